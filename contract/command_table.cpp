#include "contract/command_table.h"

#include <unordered_map>

namespace parvello {

const CommandSpec* find_command(std::string_view name) {
  // Built once; the lookup is an exact match of the whole name.
  static const std::unordered_map<std::string_view, const CommandSpec*> index = [] {
    std::unordered_map<std::string_view, const CommandSpec*> map;
    for (const auto& spec : command_table()) map.emplace(spec.name, &spec);
    return map;
  }();
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

}  // namespace parvello
