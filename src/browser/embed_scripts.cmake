# Writes the page scripts into a header as byte arrays, so the program carries
# them without reading files at run time. Called with -DOUT=<header> and
# -DSCRIPTS=<name=path;...>.
set(body "// Generated from src/browser/scripts by embed_scripts.cmake.\n#pragma once\n#include <string_view>\nnamespace parvello::page_scripts_embedded {\n")
foreach(entry IN LISTS SCRIPTS)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "inline constexpr char ${name}_bytes[] = {${bytes}'\\0'};\n")
  string(APPEND body "inline constexpr std::string_view ${name}{${name}_bytes, ${size}};\n")
endforeach()
string(APPEND body "}  // namespace parvello::page_scripts_embedded\n")
file(WRITE "${OUT}.tmp" "${body}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
