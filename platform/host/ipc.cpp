/*
 * Decides whether a caller may run a command, turns its JSON arguments into C++ values and passes
 * on at most one answer per call. A Resolver points at a CallState; an explicit answer, or a drop
 * once dispatching is over, ends in settle, where a flag under the mutex lets the first one
 * through. Decoding runs from lookup to convert, and failures are wrapped by invalid_args, so
 * errors travel as text in std::expected. AccessList holds allow and deny entries by command key
 * and compares both labels and origins through label_matches.
 */
#include "platform/host/ipc.h"

#include "platform/log/log.h"

#include <type_traits>

namespace parvello::host {

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

std::string unanswered_text(std::string_view command) {
  return "Command " + std::string(command) + " ended without an answer";
}

std::string state_not_managed_text(std::string_view field, std::string_view command) {
  return "state not managed for field `" + std::string(field) + "` on command `" +
         std::string(command) + "`. You must call `.manage()` before using this command";
}

namespace detail {
bool CallState::settle(CommandResult result) {
  // An error text may echo what the caller sent (a command's name, an
  // address, a path): its control characters are written out, as in the
  // log, so none reaches a page or a terminal as an escape sequence. Every
  // answer passes here, the framework's own refusals included.
  if (!result) result = std::unexpected(log::escape_controls(result.error()));
  // The callback is taken out under the lock but run after it is released. The mutex is not
  // recursive, so a callback that asked answered() or tried to answer again while it was held
  // would deadlock.
  std::function<void(CommandResult)> out;
  {
    std::lock_guard lock(mutex);
    if (answered) return false;
    // Set in the same locked section as the test above, so of two threads answering at once one
    // delivers and the other gets false.
    answered = true;
    out = std::move(deliver);
    // A moved-from std::function has an unspecified value; clearing it makes sure the state keeps
    // neither the callback nor what it captured.
    deliver = nullptr;
  }
  // With no callback set the call still counts as answered and the result is discarded.
  if (out) out(std::move(result));
  return true;
}
}  // namespace detail

Resolver::Resolver(std::shared_ptr<detail::CallState> state) : state_(std::move(state)) {}

// Empties the source, so its destructor returns at once and the call keeps a single owner to
// answer for it.
Resolver::Resolver(Resolver&& other) noexcept : state_(std::move(other.state_)) {}

Resolver& Resolver::operator=(Resolver&& other) noexcept {
  if (this != &other) {
    // The old call moves into a local whose destructor runs at the end of this block, so
    // overwriting a resolver treats its unanswered call just as destroying it would. The self-move
    // test above keeps the resolver from dropping its own call.
    Resolver dropped(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

Resolver::~Resolver() {
  if (!state_) return;
  bool answer_now = false;
  {
    // This inner scope must end before settle is called below, since settle locks the same mutex.
    // An answer slipping in between is harmless: settle tests the flag again and the unanswered
    // text is ignored.
    std::lock_guard lock(state_->mutex);
    if (state_->answered) return;
    if (state_->dispatching) {
      state_->dropped = true;
    } else {
      answer_now = true;
    }
  }
  if (answer_now) state_->settle(std::unexpected(unanswered_text(state_->command)));
}

void Resolver::answer(CommandResult result) {
  if (state_) state_->settle(std::move(result));
}

// A default-built or moved-from resolver has no call left to answer, so it reports true.
bool Resolver::answered() const {
  if (!state_) return true;
  std::lock_guard lock(state_->mutex);
  return state_->answered;
}

void answer_command(Resolver& resolver, CommandResult result) { resolver.answer(std::move(result)); }

namespace {

std::string invalid_args(const Invocation& inv, std::string_view key, std::string detail) {
  return "invalid args `" + std::string(key) + "` for command `" + inv.command + "`: " + detail;
}

// Finds the argument; an error text for a bytes payload.
std::expected<const json::Value*, std::string> lookup(const Invocation& inv, std::string_view key) {
  // Tested first because std::get on the wrong alternative would throw std::bad_variant_access. On
  // success the result points into the invocation's payload and must not outlive it; a null
  // pointer means the key is absent, which the callers judge for themselves.
  if (std::holds_alternative<std::vector<std::uint8_t>>(inv.payload)) {
    return std::unexpected(invalid_args(inv, key,
                                        "command " + inv.command + " expected a value for key " +
                                            std::string(key) + " but the IPC call used a bytes payload"));
  }
  return std::get<json::Value>(inv.payload).find(key);
}

std::string missing(const Invocation& inv, std::string_view key) {
  return invalid_args(inv, key, "command " + inv.command + " missing required key " + std::string(key));
}

// Names the kind for the refusal in check_arguments_object, which has already accepted null and
// objects, so the last two cases are there to complete the switch.
std::string_view json_kind_name(const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::Bool: return "a boolean";
    case json::Value::Kind::UInt:
    case json::Value::Kind::Int:
    case json::Value::Kind::Float: return "a number";
    case json::Value::Kind::String: return "a string";
    case json::Value::Kind::Array: return "an array";
    case json::Value::Kind::Null:
    case json::Value::Kind::Object: break;
  }
  return "an object";
}

// Converts with the JSON reader, whose failure text becomes the detail.
template <class T>
std::expected<T, std::string> convert(const json::Value& v) {
  // Index is a struct of this program, so the number is read as std::size_t and then wrapped; a
  // failure carries the reader's text for that number type.
  if constexpr (std::is_same_v<T, Index>) {
    auto n = json::from_value<std::size_t>(v);
    if (!n) return std::unexpected(n.error().to_string());
    return Index{*n};
  } else {
    auto r = json::from_value<T>(v);
    if (!r) return std::unexpected(r.error().to_string());
    return std::move(*r);
  }
}

// Tells decode_command_arg whether T is a std::optional. Inner exists only in the specialization,
// so it may be named only inside the branch that tests value.
template <class T>
struct Optional : std::false_type {};
template <class T>
struct Optional<std::optional<T>> : std::true_type {
  using Inner = T;
};

}  // namespace

std::expected<void, std::string> check_arguments_object(const Invocation& invocation, std::string_view first_key) {
  if (std::holds_alternative<json::Value>(invocation.payload)) {
    const auto& args = std::get<json::Value>(invocation.payload);
    if (args.is_null() || args.is_object()) return {};
    return std::unexpected(invalid_args(invocation, first_key,
                                        "command " + invocation.command +
                                            " expected its arguments as an object, not " +
                                            std::string(json_kind_name(args))));
  }
  // A command with arguments reports the bytes at its first key.
  if (!first_key.empty()) return {};
  return std::unexpected(invalid_args(invocation, first_key,
                                      "command " + invocation.command +
                                          " expected its arguments as an object but the IPC call used a bytes payload"));
}

template <class T>
std::expected<T, std::string> decode_command_arg(const Invocation& inv, std::string_view key) {
  auto found = lookup(inv, key);
  if (!found) return std::unexpected(found.error());
  const json::Value* v = *found;
  // Chosen at compile time. For an optional, an absent key and an explicit null both give an empty
  // value, but a present value of the wrong type is still an error. For other types null goes to
  // convert like any other value.
  if constexpr (Optional<T>::value) {
    if (!v || v->is_null()) return T{};
    auto inner = convert<typename Optional<T>::Inner>(*v);
    if (!inner) return std::unexpected(invalid_args(inv, key, inner.error()));
    return T{std::move(*inner)};
  } else {
    if (!v) return std::unexpected(missing(inv, key));
    auto value = convert<T>(*v);
    if (!value) return std::unexpected(invalid_args(inv, key, value.error()));
    return std::move(*value);
  }
}

// The template's body is in this source file, so other files can link only against the types
// instantiated here. A command that needs a new argument type needs a line in this list.
template std::expected<std::string, std::string> decode_command_arg<std::string>(const Invocation&, std::string_view);
template std::expected<bool, std::string> decode_command_arg<bool>(const Invocation&, std::string_view);
template std::expected<std::uint64_t, std::string> decode_command_arg<std::uint64_t>(const Invocation&, std::string_view);
template std::expected<std::uint32_t, std::string> decode_command_arg<std::uint32_t>(const Invocation&, std::string_view);
template std::expected<Index, std::string> decode_command_arg<Index>(const Invocation&, std::string_view);
template std::expected<double, std::string> decode_command_arg<double>(const Invocation&, std::string_view);
template std::expected<std::optional<std::string>, std::string> decode_command_arg<std::optional<std::string>>(const Invocation&, std::string_view);
template std::expected<std::optional<std::uint64_t>, std::string> decode_command_arg<std::optional<std::uint64_t>>(const Invocation&, std::string_view);
template std::expected<std::optional<bool>, std::string> decode_command_arg<std::optional<bool>>(const Invocation&, std::string_view);

// The text is first decoded as a string, then compared exactly and case-sensitively, so "Out" does
// not pass for "out". With an empty list every text is refused.
std::expected<std::string, std::string> decode_command_arg(const Invocation& inv, std::string_view key,
                                                           std::span<const std::string_view> allowed) {
  auto found = lookup(inv, key);
  if (!found) return std::unexpected(found.error());
  const json::Value* v = *found;
  if (!v) return std::unexpected(missing(inv, key));
  auto text = convert<std::string>(*v);
  if (!text) return std::unexpected(invalid_args(inv, key, text.error()));
  for (auto name : allowed) {
    if (*text == name) return *text;
  }
  std::string detail = json::unknown_variant_message(*text, allowed.data(), allowed.size());
  return std::unexpected(invalid_args(inv, key, detail));
}

// Each mismatch lets the last star swallow one more character. For "*-1" against "tab-1" the star
// is at 0 and '-' fails on 't', 'a' and 'b', moving resume to 1, 2 and 3; from there "-1" matches
// and both ends are reached. Going back to the last star alone is enough, as an earlier star
// taking more could not help.
bool label_matches(std::string_view pattern, std::string_view label) {
  // Iterative glob with backtracking to the last star.
  std::size_t p = 0, l = 0, star = std::string_view::npos, resume = 0;
  while (l < label.size()) {
    // The star is tested before the equal-character case, so it stays a wildcard even where the
    // label itself holds a '*'.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The label is used up here, and trailing stars may match nothing; any other pattern character
  // left over means no match.
  return p == pattern.size();
}

// Entries under one key add up, and a later one does not replace an earlier one.
void AccessList::allow(std::string key, Entry entry) { allowed_[std::move(key)].push_back(std::move(entry)); }

void AccessList::deny(std::string key, Entry entry) { denied_[std::move(key)].push_back(std::move(entry)); }

void AccessList::allow_all(std::span<const std::string_view> keys, const Entry& entry) {
  for (auto key : keys) allow(std::string(key), entry);
}

// Two conditions must hold: the page's origin fits the entry, and at least one label pattern
// matches. Either label is enough, so a window pattern admits every webview inside that window. An
// entry without label patterns matches nobody.
bool AccessList::entry_matches(const Entry& entry, std::string_view webview_label,
                               std::string_view window_label, std::string_view origin,
                               bool from_app_origin) {
  bool context = false;
  // For the application's own pages the local flag alone decides; the remote patterns are not
  // consulted, and the flag does not help other origins.
  if (from_app_origin) {
    context = entry.local;
  } else {
    for (const auto& pattern : entry.remote_origins) {
      if (label_matches(pattern, origin)) context = true;
    }
  }
  if (!context) return false;
  for (const auto& pattern : entry.webview_patterns) {
    if (label_matches(pattern, webview_label)) return true;
  }
  for (const auto& pattern : entry.window_patterns) {
    if (label_matches(pattern, window_label)) return true;
  }
  return false;
}

bool AccessList::admits(std::string_view key, std::string_view webview_label, std::string_view window_label,
                        std::string_view origin, bool from_app_origin) const {
  // Denials are read first, so a matching one wins however many allow entries match. A denial for
  // other labels or origins leaves the call to the allow list.
  if (auto it = denied_.find(key); it != denied_.end()) {
    for (const auto& entry : it->second) {
      if (entry_matches(entry, webview_label, window_label, origin, from_app_origin)) return false;
    }
  }
  auto it = allowed_.find(key);
  // A key that was never allowed is refused, so a new command stays closed until it is listed.
  if (it == allowed_.end()) return false;
  for (const auto& entry : it->second) {
    if (entry_matches(entry, webview_label, window_label, origin, from_app_origin)) return true;
  }
  return false;
}

}  // namespace parvello::host
