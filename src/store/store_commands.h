// The Store's interface commands as entries for the dispatcher: each decodes
// its arguments in parameter order, runs its worker and answers a JSON value
// or an error text. All of them are synchronous.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/json/json.h"

namespace parvello {

class Store;
class StoreEvents;

// Reads one argument by its camelCase key. The shell implements it with the
// framework's argument decoding; a failure's text is the call's answer.
class CommandArgs {
 public:
  virtual ~CommandArgs() = default;
  virtual std::expected<std::string, std::string> text(std::string_view key) = 0;
  virtual std::expected<bool, std::string> boolean(std::string_view key) = 0;
  virtual std::expected<std::uint64_t, std::string> u64(std::string_view key) = 0;
  virtual std::expected<std::uint64_t, std::string> index(std::string_view key) = 0;
  virtual std::expected<double, std::string> number(std::string_view key) = 0;
  // A missing key or null is none.
  virtual std::expected<std::optional<std::string>, std::string> optional_text(std::string_view key) = 0;
  virtual std::expected<std::optional<std::uint64_t>, std::string> optional_u64(std::string_view key) = 0;
};

using CommandAnswer = std::expected<json::Value, std::string>;

struct StoreCommand {
  std::string_view name;
  CommandAnswer (*run)(Store& store, StoreEvents& events, CommandArgs& args);
};

// The 33 commands of settings, the download folder, history and bookmarks.
std::span<const StoreCommand> store_commands();
const StoreCommand* find_store_command(std::string_view name);

}  // namespace parvello
