// The program's 140 commands: name, owning subsystem, mode, whether the
// own-interface guard runs first, and the argument keys with their types.
// The dispatcher and the access-control list both read this one table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace parvello {

enum class CommandMode : std::uint8_t { Sync, Async };

enum class ArgType : std::uint8_t {
  Text,
  Boolean,
  U64,
  Index,
  U32,
  Number,
  OptionalText,
  OptionalU64,
  OneOf,  // a text equal to one of `choices`
};

struct CommandArg {
  std::string_view key;  // camelCase, as the interface sends it
  ArgType type = ArgType::Text;
  std::span<const std::string_view> choices = {};
};

struct CommandSpec {
  std::string_view name;
  int subsystem = 0;
  CommandMode mode = CommandMode::Sync;
  bool guarded = false;
  std::span<const CommandArg> args = {};
  bool called_by_interface = true;
};

// In the order of the table: by subsystem, then by name.
std::span<const CommandSpec> command_table();

// Exact, case-sensitive match of the whole name; null for any other text.
const CommandSpec* find_command(std::string_view name);

}  // namespace parvello
