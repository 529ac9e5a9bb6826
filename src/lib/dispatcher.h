// The one entry of page calls into the program. A handler is registered
// under a name of the command table (context/command_table.h) and receives
// its arguments already decoded, in the table's order and types; the table
// also decides the mode and whether the own-interface guard runs first.
//
//   handlers.add<"set_tab_muted">(&set_tab_muted_command);
//   // Task<void> set_tab_muted_command(AppHost, Invocation, std::string tab_id, bool muted)
//
// A name outside the table, a handler whose parameters differ from the
// table's argument types and a sync handler for an async command (or the
// other way round) do not compile. Every command of the table has a handler
// (the dispatcher test checks it).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "context/command_table.h"
#include "platform/host/app_host.h"
#include "src/lib/guard.h"

namespace parvello {

// The C++ type a handler receives for each argument type of the table.
template <ArgType T>
struct ArgValueOf;
template <>
struct ArgValueOf<ArgType::Text> {
  using type = std::string;
};
template <>
struct ArgValueOf<ArgType::Boolean> {
  using type = bool;
};
template <>
struct ArgValueOf<ArgType::U64> {
  using type = std::uint64_t;
};
template <>
struct ArgValueOf<ArgType::Index> {
  using type = std::size_t;
};
template <>
struct ArgValueOf<ArgType::U32> {
  using type = std::uint32_t;
};
template <>
struct ArgValueOf<ArgType::Number> {
  using type = double;
};
template <>
struct ArgValueOf<ArgType::OptionalText> {
  using type = std::optional<std::string>;
};
template <>
struct ArgValueOf<ArgType::OptionalU64> {
  using type = std::optional<std::uint64_t>;
};
template <>
struct ArgValueOf<ArgType::OneOf> {
  using type = std::string;
};
template <ArgType T>
using ArgValue = typename ArgValueOf<T>::type;

// Decodes one argument with the framework's texts (`host::decode_command_arg`):
// a missing key, a wrong JSON type or a text outside the choices fails.
template <ArgType T>
std::expected<ArgValue<T>, std::string> decode_arg(const host::Invocation& invocation, const CommandArg& arg);

// A command name as a template argument: `add<"get_tabs">(...)`.
template <std::size_t N>
struct CommandName {
  char text[N]{};
  consteval CommandName(const char (&name)[N]) { std::copy_n(name, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

namespace dispatch_detail {

inline constexpr std::size_t kNoCommand = static_cast<std::size_t>(-1);

template <CommandName Name>
consteval std::size_t index_of() {
  for (std::size_t i = 0; i < command_table().size(); ++i) {
    if (command_table()[i].name == Name.view()) return i;
  }
  return kNoCommand;
}

template <CommandName Name>
consteval const CommandSpec& spec_of() {
  static_assert(index_of<Name>() != kNoCommand, "not a command of context/command_table.h");
  return command_table()[index_of<Name>()];
}

// The type of argument I of the command.
template <CommandName Name, std::size_t I>
inline constexpr ArgType kArgType = spec_of<Name>().args[I].type;

template <CommandName Name, std::size_t... I>
auto args_tuple(std::index_sequence<I...>) -> std::tuple<ArgValue<kArgType<Name, I>>...>;

}  // namespace dispatch_detail

// The decoded arguments of a command, in the table's order.
template <CommandName Name>
using ArgsOf = decltype(dispatch_detail::args_tuple<Name>(
    std::make_index_sequence<dispatch_detail::spec_of<Name>().args.size()>{}));

namespace dispatch_detail {

// Decodes argument I unless an earlier one failed.
template <CommandName Name, std::size_t I>
void decode_into(const host::Invocation& invocation, std::optional<ArgValue<kArgType<Name, I>>>& out,
                 std::optional<std::string>& error) {
  if (error) return;
  auto value = decode_arg<kArgType<Name, I>>(invocation, spec_of<Name>().args[I]);
  if (value) {
    out = std::move(*value);
  } else {
    error = std::move(value.error());
  }
}

template <CommandName Name, std::size_t... I>
std::expected<ArgsOf<Name>, std::string> decode_all(const host::Invocation& invocation, std::index_sequence<I...>) {
  std::optional<std::string> error;
  std::tuple<std::optional<ArgValue<kArgType<Name, I>>>...> values;
  (decode_into<Name, I>(invocation, std::get<I>(values), error), ...);  // in order
  if (error) return std::unexpected(std::move(*error));
  return ArgsOf<Name>{std::move(*std::get<I>(values))...};
}

}  // namespace dispatch_detail

// Decodes every argument of the command in the table's order; the first
// failure is the answer.
template <CommandName Name>
std::expected<ArgsOf<Name>, std::string> decode_args(const host::Invocation& invocation) {
  return dispatch_detail::decode_all<Name>(invocation,
                                           std::make_index_sequence<dispatch_detail::spec_of<Name>().args.size()>{});
}

using SyncCommandHandler = std::function<void(const host::AppHost&, host::Invocation)>;
using AsyncCommandHandler = std::function<runtime::Task<void>(host::AppHost, host::Invocation)>;

// Answers through the resolver once; the resolver's own guard makes a second
// answer harmless.
inline void answer(host::Invocation& invocation, host::CommandResult result) {
  host::answer_command(invocation.resolver, std::move(result));
}

namespace dispatch_detail {

// The parameter list of a function pointer, or of a class whose call
// operator is not a template; none for anything else.
template <class F>
struct FnParams {};
template <class R, class... P>
struct FnParams<R (*)(P...)> {
  using type = std::tuple<std::remove_cvref_t<P>...>;
};
template <class C, class R, class... P>
struct FnParams<R (C::*)(P...) const> : FnParams<R (*)(P...)> {};
template <class C, class R, class... P>
struct FnParams<R (C::*)(P...)> : FnParams<R (*)(P...)> {};

template <class F, class = void>
struct Params : FnParams<F> {};
template <class F>
struct Params<F, std::void_t<decltype(&F::operator())>> : FnParams<decltype(&F::operator())> {};

template <class F>
concept HasParams = requires { typename Params<F>::type; };

template <class Context, class Tuple>
struct Prepend;
template <class A, class B, class... T>
struct Prepend<std::tuple<A, B>, std::tuple<T...>> {
  using type = std::tuple<A, B, T...>;
};

// A handler whose parameter types can be read must take exactly the
// table's types; a generic one must at least be callable with them.
template <class F, class Context, class Args>
consteval bool takes_exactly() {
  if constexpr (HasParams<F>) {
    return std::is_same_v<typename Params<F>::type, typename Prepend<Context, Args>::type>;
  } else {
    return true;
  }
}

// Whether the guard refuses the caller of a guarded command.
inline bool refused(const CommandSpec& spec, const host::AppHost& app, const host::Invocation& invocation) {
  return spec.guarded && caller_outside_browser_ui(app, invocation.webview_label, invocation.window_label);
}

template <CommandName Name, class Handler>
runtime::Task<void> run_async(Handler handler, host::AppHost app, host::Invocation invocation) {
  auto args = decode_args<Name>(invocation);
  if (!args) co_return answer(invocation, std::unexpected(std::move(args.error())));
  if (refused(spec_of<Name>(), app, invocation)) {
    co_return answer(invocation, std::unexpected(std::string(kOwnInterfaceOnly)));
  }
  // Named first: g++ 12 mishandles temporaries inside co_await.
  runtime::Task<void> work = std::apply(
      [&](auto&... values) { return handler(std::move(app), std::move(invocation), std::move(values)...); }, *args);
  co_await std::move(work);
}

}  // namespace dispatch_detail

class CommandHandlers {
 public:
  // Registers the handler of `Name`. Sync handlers are called as
  // `(const host::AppHost&, host::Invocation, args...)`, async ones as
  // `(host::AppHost, host::Invocation, args...)` returning a task. The
  // dispatcher decodes the arguments first (answering the first failure),
  // then runs the own-interface guard where the table asks for it. False when
  // the command has a handler already.
  template <CommandName Name, class Handler>
  bool add(Handler handler) {
    constexpr const CommandSpec& spec = dispatch_detail::spec_of<Name>();
    using Args = ArgsOf<Name>;
    if constexpr (spec.mode == CommandMode::Sync) {
      static_assert(dispatch_detail::takes_exactly<Handler, std::tuple<host::AppHost, host::Invocation>, Args>(),
                    "a sync handler takes (const host::AppHost&, host::Invocation) and the table's argument types");
      return insert(spec, SyncCommandHandler([handler = std::move(handler)](const host::AppHost& app,
                                                                            host::Invocation invocation) {
                      auto args = decode_args<Name>(invocation);
                      if (!args) return answer(invocation, std::unexpected(std::move(args.error())));
                      if (dispatch_detail::refused(dispatch_detail::spec_of<Name>(), app, invocation)) {
                        return answer(invocation, std::unexpected(std::string(kOwnInterfaceOnly)));
                      }
                      std::apply([&](auto&... values) { handler(app, std::move(invocation), std::move(values)...); },
                                 *args);
                    }),
                    {});
    } else {
      static_assert(dispatch_detail::takes_exactly<Handler, std::tuple<host::AppHost, host::Invocation>, Args>(),
                    "an async handler takes (host::AppHost, host::Invocation) and the table's argument types");
      return insert(spec, {}, AsyncCommandHandler([handler = std::move(handler)](host::AppHost app,
                                                                                  host::Invocation invocation) {
                      return dispatch_detail::run_async<Name>(handler, std::move(app), std::move(invocation));
                    }));
    }
  }

  bool has(std::string_view name) const { return handlers_.contains(name); }

  // True when the command was known and its handler now owns the call.
  bool dispatch(const host::AppHost& app, host::Invocation invocation) const;

 private:
  struct Entry {
    const CommandSpec* spec = nullptr;
    SyncCommandHandler sync;
    AsyncCommandHandler async;
  };
  bool insert(const CommandSpec& spec, SyncCommandHandler sync, AsyncCommandHandler async);
  std::unordered_map<std::string_view, Entry> handlers_;
};

// The handler of every command of the table.
CommandHandlers program_command_handlers();

}  // namespace parvello
