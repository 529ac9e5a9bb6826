/*
 * Prepares the embedded script texts for injection by plain text replacement, without parsing the
 * JavaScript. The content script's values come from the caller, while the find engine takes its
 * token from find_token.
 */
#include "src/browser/page_scripts.h"

#include "src/browser/page_scripts_embedded.h"
#include "src/browser/page_tokens.h"

namespace parvello {

namespace {

// Replaces every occurrence; the template never contains the value itself.
std::string replace_all(std::string text, std::string_view placeholder, std::string_view value) {
  // The search resumes behind the inserted value, so a value that contains the placeholder cannot
  // loop. The placeholder must not be empty.
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

}  // namespace

std::string_view content_script_template() { return page_scripts_embedded::content_script; }

std::string content_script(std::string_view token, bool autofill_enabled) {
  std::string script(page_scripts_embedded::content_script);
  // The token goes in bare because the template has the quotes around it.
  script = replace_all(std::move(script), "__PARVELLO_SHORTCUT_TOKEN__", token);
  script = replace_all(std::move(script), "__PARVELLO_SHORTCUT_SCHEME__", SHORTCUT_SCHEME);
  return replace_all(std::move(script), "__PARVELLO_AUTOFILL_ENABLED__", autofill_enabled ? "true" : "false");
}

std::string_view dark_scheme_shim() { return page_scripts_embedded::dark_scheme_shim; }

std::string find_engine_script(std::string_view script_template) {
  // This template has no quotes of its own, so the literal brings them.
  return replace_all(std::string(script_template), "__TOKEN__", js_string_literal(find_token()));
}

std::string find_engine_script() { return find_engine_script(page_scripts_embedded::find_engine); }

std::string_view key_table() { return page_scripts_embedded::key_table; }

}  // namespace parvello
