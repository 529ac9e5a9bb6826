/*
 * Finds the handler registered for a page call and starts it, and turns single JSON arguments into
 * the C++ types handlers take. `dispatch` only looks up the entry and picks its sync or async
 * function; that function, built by `add` in the header, then calls back into check_payload and
 * decode_arg before the handler runs. Registration has to come first, as a command without an
 * entry is reported as unknown.
 */
#include "src/dispatch/dispatcher.h"

namespace parvello {

std::expected<void, std::string> check_payload(const host::Invocation& invocation, const CommandSpec& spec) {
  // The key of the text: the command's first argument, none for a command
  // that takes none.
  return host::check_arguments_object(invocation, spec.args.empty() ? std::string_view() : spec.args.front().key);
}

// T is fixed at compile time by the table row, so just one branch is compiled for each kind.
// Errors pass through unchanged.
template <ArgType T>
std::expected<ArgValue<T>, std::string> decode_arg(const host::Invocation& invocation, const CommandArg& arg) {
  if constexpr (T == ArgType::OneOf) {
    return host::decode_command_arg(invocation, arg.key, arg.choices);
  } else if constexpr (T == ArgType::TypedText || T == ArgType::StoredAddress) {
    // Both kinds are read as an ordinary string first, so they fail with the same texts as a plain
    // one; only the wrapping differs.
    auto text = host::decode_command_arg<std::string>(invocation, arg.key);
    if (!text) return std::unexpected(std::move(text.error()));
    if constexpr (T == ArgType::TypedText) {
      return TypedText::typed_in_interface(std::move(*text));
    } else {
      return StoredAddress::from_interface(std::move(*text));
    }
  } else if constexpr (T == ArgType::OptionalTypedText) {
    auto text = host::decode_command_arg<std::optional<std::string>>(invocation, arg.key);
    if (!text) return std::unexpected(std::move(text.error()));
    // Two layers: the outer one is a decoding failure, the inner one an absent text. Absence is a
    // success holding an empty optional.
    if (!*text) return std::optional<TypedText>{};
    return std::optional<TypedText>{TypedText::typed_in_interface(std::move(**text))};
  } else if constexpr (T == ArgType::Index) {
    auto index = host::decode_command_arg<host::Index>(invocation, arg.key);
    if (!index) return std::unexpected(std::move(index.error()));
    return index->value;
  } else {
    return host::decode_command_arg<ArgValue<T>>(invocation, arg.key);
  }
}

// The header only declares decode_arg, so a new ArgType needs a line here as well as an
// ArgValueOf; without it, commands using the type fail to link.
template std::expected<ArgValue<ArgType::Text>, std::string> decode_arg<ArgType::Text>(const host::Invocation&, const CommandArg&);
template std::expected<ArgValue<ArgType::Boolean>, std::string> decode_arg<ArgType::Boolean>(const host::Invocation&, const CommandArg&);
template std::expected<ArgValue<ArgType::U64>, std::string> decode_arg<ArgType::U64>(const host::Invocation&, const CommandArg&);
template std::expected<ArgValue<ArgType::Index>, std::string> decode_arg<ArgType::Index>(const host::Invocation&, const CommandArg&);
template std::expected<ArgValue<ArgType::U32>, std::string> decode_arg<ArgType::U32>(const host::Invocation&, const CommandArg&);
template std::expected<ArgValue<ArgType::Number>, std::string> decode_arg<ArgType::Number>(const host::Invocation&, const CommandArg&);
template std::expected<ArgValue<ArgType::OptionalText>, std::string> decode_arg<ArgType::OptionalText>(const host::Invocation&, const CommandArg&);
template std::expected<ArgValue<ArgType::OptionalU64>, std::string> decode_arg<ArgType::OptionalU64>(const host::Invocation&, const CommandArg&);
template std::expected<ArgValue<ArgType::OptionalBoolean>, std::string> decode_arg<ArgType::OptionalBoolean>(const host::Invocation&, const CommandArg&);
template std::expected<ArgValue<ArgType::OneOf>, std::string> decode_arg<ArgType::OneOf>(const host::Invocation&, const CommandArg&);
template std::expected<ArgValue<ArgType::TypedText>, std::string> decode_arg<ArgType::TypedText>(const host::Invocation&, const CommandArg&);
template std::expected<ArgValue<ArgType::OptionalTypedText>, std::string> decode_arg<ArgType::OptionalTypedText>(const host::Invocation&, const CommandArg&);
template std::expected<ArgValue<ArgType::StoredAddress>, std::string> decode_arg<ArgType::StoredAddress>(const host::Invocation&, const CommandArg&);

// The first registration wins. The entry keeps a pointer to the spec and a view of its name, so
// the table must outlive the handlers.
bool CommandHandlers::insert(const CommandSpec& spec, SyncCommandHandler sync, AsyncCommandHandler async) {
  if (handlers_.contains(spec.name)) return false;
  handlers_.emplace(spec.name, Entry{&spec, std::move(sync), std::move(async)});
  return true;
}

bool CommandHandlers::dispatch(const host::AppHost& app, host::Invocation invocation) const {
  // The table's names are the keys: a near miss in case, blanks or dashes
  // finds nothing.
  auto it = handlers_.find(invocation.command);
  if (it == handlers_.end()) return false;
  const Entry& entry = it->second;
  // `add` fills only the function matching the row's mode; calling the empty one would throw
  // std::bad_function_call.
  if (entry.spec->mode == CommandMode::Sync) {
    entry.sync(app, std::move(invocation));
  } else {
    app.spawn_task(entry.async(app, std::move(invocation)));
  }
  // True means found, not succeeded: a bad argument or a refused caller is answered through the
  // invocation and still gives true.
  return true;
}

}  // namespace parvello
