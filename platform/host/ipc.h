#pragma once
// Calls from pages: the invocation a command handler receives, the resolver
// that answers it exactly once, the access-control list consulted before
// anything runs, and the decoding of command arguments.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/host/types.h"
#include "platform/json/json.h"

namespace parvello::host {

// A command's outcome: its JSON answer or the error text the page receives.
using CommandResult = std::expected<json::Value, std::string>;

// The framework's texts for calls that never reach a handler, or leave it unanswered.
std::string not_allowed_text(std::string_view command);   // "Command {} not allowed by ACL"
std::string not_found_text(std::string_view command);     // "Command {} not found"
std::string unanswered_text(std::string_view command);    // a handler dropped the call

class HostCore;

namespace detail {
struct CallState;
}

// Answers one call. Move-only; the first answer wins and later ones are
// ignored. A resolver destroyed without answering answers for its owner
// (see `unanswered_text`), so a failed or dropped handler still answers.
class Resolver {
 public:
  Resolver() = default;
  explicit Resolver(std::shared_ptr<detail::CallState> state);
  Resolver(Resolver&&) noexcept;
  Resolver& operator=(Resolver&&) noexcept;
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;
  ~Resolver();

  void answer(CommandResult result);
  void resolve(json::Value value) { answer(std::move(value)); }
  void reject(std::string error) { answer(std::unexpected(std::move(error))); }
  bool answered() const;

 private:
  std::shared_ptr<detail::CallState> state_;
};

// One call, as the command handler receives it. The labels and the origin
// were taken from the engine, never from the message.
struct Invocation {
  std::string webview_label;
  std::string window_label;
  std::string origin;
  std::string command;
  // The argument object, or raw bytes for calls that send bytes.
  std::variant<json::Value, std::vector<std::uint8_t>> payload;
  Resolver resolver;
  // The application the call reached (see `host_of` in app_host.h).
  std::shared_ptr<HostCore> core;
};

// Answers the call through its resolver, once.
void answer_command(Resolver& resolver, CommandResult result);

// Argument decoding with the framework's texts. `Index` is a position in a list.
struct Index {
  std::size_t value = 0;
  bool operator==(const Index&) const = default;
};

// Decodes the argument `key` of the invocation as T, one of: std::string,
// bool, std::uint64_t, Index, std::uint32_t, double, std::optional<std::string>,
// std::optional<std::uint64_t>. A missing key (for optional types also null)
// is absent. Failures read "invalid args `{key}` for command `{command}`: {detail}".
template <class T>
std::expected<T, std::string> decode_command_arg(const Invocation& invocation, std::string_view key);

// Decodes a text that must be one of `allowed`.
std::expected<std::string, std::string> decode_command_arg(const Invocation& invocation,
                                                           std::string_view key,
                                                           std::span<const std::string_view> allowed);

// Arguments come as an object, or not at all (null): anything else (an
// array, a text, a number, a boolean, bytes) is refused with the framework's
// invalid-args text, for a command without arguments too, never read as
// "none given". `first_key` is the command's first argument, empty for one
// that takes none; bytes given to a command with arguments are reported by
// the decoding of that argument.
std::expected<void, std::string> check_arguments_object(const Invocation& invocation, std::string_view first_key);

// The text for managed state that a command needs and nobody stored.
std::string state_not_managed_text(std::string_view field, std::string_view command);

// Glob match of a whole label: "*" is any run of characters, anything else
// matches itself, case-sensitively.
bool label_matches(std::string_view pattern, std::string_view label);

// The access-control list: which command keys which callers may call.
// Program commands are keyed by name ("get_tabs"); framework commands by
// "plugin:<part>|<command>" ("plugin:window|start_dragging").
class AccessList {
 public:
  struct Entry {
    // Local: pages served from the application origin. Remote: pages whose
    // origin matches one of these patterns (none in this program).
    bool local = true;
    std::vector<std::string> remote_origins;
    std::vector<std::string> webview_patterns;
    std::vector<std::string> window_patterns;
  };

  void allow(std::string key, Entry entry);
  void deny(std::string key, Entry entry);
  // Allows each key with the same entry.
  void allow_all(std::span<const std::string_view> keys, const Entry& entry);

  // True when the call may go on.
  bool admits(std::string_view key, std::string_view webview_label, std::string_view window_label,
              std::string_view origin, bool from_app_origin) const;
  std::size_t size() const { return allowed_.size(); }

 private:
  static bool entry_matches(const Entry& entry, std::string_view webview_label,
                            std::string_view window_label, std::string_view origin,
                            bool from_app_origin);
  std::map<std::string, std::vector<Entry>, std::less<>> allowed_;
  std::map<std::string, std::vector<Entry>, std::less<>> denied_;
};

namespace detail {
struct CallState {
  std::mutex mutex;
  bool answered = false;
  // While the framework still runs the dispatcher, a dropped resolver only
  // marks the call; the framework answers when the dispatcher returns.
  bool dispatching = true;
  bool dropped = false;
  std::string command;
  std::function<void(CommandResult)> deliver;  // runs the answer out (main thread)

  // Answers once, an error's control characters written out; false when the
  // call was answered already.
  bool settle(CommandResult result);
};
}  // namespace detail

}  // namespace parvello::host
