// The one entry of page calls into the program. A handler is registered
// under a name of the command table (contract/command_table.h) and receives
// its arguments already decoded, in the table's order and types; the table
// also decides the mode and whether the own-interface guard runs first.
//
//   handlers.add<"find_next">(&find_next_command);
//   // Task<Answered<FindStatus>> find_next_command(AppHost, const Invocation&)
//
// A handler returns its answer and the dispatcher sends it, once (see
// `CommandHandlers::add` for the forms). Each subsystem registers its
// commands in one `add_*_commands(CommandHandlers&)` of its own folder.
//
// A name outside the table, a handler whose parameters differ from the
// table's argument types, an answer that is not the row's and a sync handler
// for an async command (or the other way round) do not compile. Every command of the table has a handler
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
#include <vector>

#include "contract/addresses.h"
#include "contract/command_table.h"
#include "contract/record_names.h"
#include "platform/host/app_host.h"
#include "platform/json/records.h"
#include "platform/text/utf8.h"
#include "src/dispatch/guard.h"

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
struct ArgValueOf<ArgType::OptionalBoolean> {
  using type = std::optional<bool>;
};
template <>
struct ArgValueOf<ArgType::OneOf> {
  using type = std::string;
};
template <>
struct ArgValueOf<ArgType::TypedText> {
  using type = TypedText;
};
template <>
struct ArgValueOf<ArgType::OptionalTypedText> {
  using type = std::optional<TypedText>;
};
template <>
struct ArgValueOf<ArgType::StoredAddress> {
  using type = StoredAddress;
};
template <ArgType T>
using ArgValue = typename ArgValueOf<T>::type;

// Arguments come as an object, or not at all (`host::check_arguments_object`,
// the same rule as the framework's own commands).
std::expected<void, std::string> check_payload(const host::Invocation& invocation, const CommandSpec& spec);

// Decodes one argument with the framework's texts (`host::decode_command_arg`):
// a missing key, a wrong JSON type or a text outside the choices fail. A
// text of a typed-text or stored-address argument is made the kind its row
// names, by that kind's maker for the interface's texts.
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
  static_assert(index_of<Name>() != kNoCommand, "not a command of contract/command_table.h");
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

// Checks the payload's shape, then decodes every argument of the command in
// the table's order; the first failure is the answer.
template <CommandName Name>
std::expected<ArgsOf<Name>, std::string> decode_args(const host::Invocation& invocation) {
  if (auto shape = check_payload(invocation, dispatch_detail::spec_of<Name>()); !shape) {
    return std::unexpected(std::move(shape.error()));
  }
  return dispatch_detail::decode_all<Name>(invocation,
                                           std::make_index_sequence<dispatch_detail::spec_of<Name>().args.size()>{});
}

using SyncCommandHandler = std::function<void(const host::AppHost&, host::Invocation)>;
using AsyncCommandHandler = std::function<runtime::Task<void>(host::AppHost, host::Invocation)>;

template <class A>
class LaterAnswer;

namespace dispatch_detail {

// Answers through the resolver once; the resolver's own guard makes a second
// answer harmless. The dispatcher's one way of answering.
inline void answer(host::Invocation& invocation, host::CommandResult result) {
  host::answer_command(invocation.resolver, std::move(result));
}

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
template <class... C, class... T>
struct Prepend<std::tuple<C...>, std::tuple<T...>> {
  using type = std::tuple<C..., T...>;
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

// What a handler returns on success: T of an Answered<T> (or a plain T).
template <class R>
struct AnswerValue {
  using type = R;
};
template <class T>
struct AnswerValue<std::expected<T, std::string>> {
  using type = T;
};

using record_names::is_record_named;
using record_names::ListOf;
using record_names::OptionalOf;

// Whether a handler answering a V on success answers what row `Name` says.
// JSON built by hand (json::Value) answers no row: a handler returns its
// row's value and the dispatcher writes it.
template <CommandName Name, class V>
consteval bool answer_fits() {
  constexpr CommandSpec spec = spec_of<Name>();
  if constexpr (spec.answer == Answer::Null) {
    return std::is_void_v<V>;
  } else if constexpr (spec.answer == Answer::Boolean) {
    return std::is_same_v<V, bool>;
  } else if constexpr (spec.answer == Answer::Text) {
    return std::is_same_v<V, std::string>;
  } else if constexpr (spec.answer == Answer::OptionalText) {
    return std::is_same_v<V, std::optional<std::string>>;
  } else if constexpr (spec.answer == Answer::Number) {
    return std::is_arithmetic_v<V> && !std::is_same_v<V, bool>;
  } else if constexpr (spec.answer == Answer::OptionalNumber) {
    if constexpr (OptionalOf<V>::value) {
      using N = typename OptionalOf<V>::element;
      return std::is_arithmetic_v<N> && !std::is_same_v<N, bool>;
    } else {
      return false;
    }
  } else if constexpr (spec.answer == Answer::Object) {
    return is_record_named<V>(spec.record);
  } else if constexpr (spec.answer == Answer::OptionalObject) {
    if constexpr (OptionalOf<V>::value) {
      return is_record_named<typename OptionalOf<V>::element>(spec.record);
    } else {
      return false;
    }
  } else if constexpr (spec.answer == Answer::Texts) {
    return std::is_same_v<V, std::vector<std::string>>;
  } else if constexpr (spec.answer == Answer::List) {
    if constexpr (ListOf<V>::value) {
      return is_record_named<typename ListOf<V>::element>(spec.record);
    } else {
      return false;
    }
  } else {
    return false;
  }
}

// What a handler's return value R answers on success: a value of the row's
// type, alone or in an Answered.
template <class R>
using AnswerOf = typename AnswerValue<R>::type;

// A value as its record writes it. A returned text is moved into the JSON
// value, not copied: a revealed secret (vault_reveal) leaves no copy behind.
// Text that is not UTF-8 is taken as the writer gives it back.
template <class V>
json::Value answer_value(V&& value) {
  using T = std::remove_cvref_t<V>;
  constexpr bool kMovable = !std::is_lvalue_reference_v<V>;
  if constexpr (kMovable && std::is_same_v<T, std::string>) {
    if (text::is_valid_utf8(value)) return json::Value(std::move(value));
  } else if constexpr (kMovable && std::is_same_v<T, std::optional<std::string>>) {
    if (!value) return json::Value();
    if (text::is_valid_utf8(*value)) return json::Value(std::move(*value));
  }
  return json::to_value(value);
}

// The answer as the framework sends it: the value written by its record.
template <class R>
host::CommandResult to_command_result(R&& returned) {
  using V = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<V, Answered<void>>) {
    if (!returned) return std::unexpected(std::move(returned.error()));
    return json::Value();  // a Null row answers null
  } else if constexpr (std::is_same_v<V, std::expected<typename AnswerValue<V>::type, std::string>>) {
    if (!returned) return std::unexpected(std::move(returned.error()));
    return answer_value(*std::forward<R>(returned));
  } else {
    return answer_value(std::forward<R>(returned));
  }
}

}  // namespace dispatch_detail

// The answer of a handler that can only answer after it has returned: one
// waiting for a dialog's callback, say. `A` is what the handler would
// otherwise return, its row's answer (the dispatcher refuses another at
// compile time). Move-only; the first `send` is the answer, and one dropped
// without sending answers the framework's "unanswered" text.
template <class A>
class LaterAnswer {
 public:
  explicit LaterAnswer(host::Resolver resolver) : resolver_(std::move(resolver)) {}
  void send(Answered<A> answer) {
    host::answer_command(resolver_, dispatch_detail::to_command_result(std::move(answer)));
  }
  bool answered() const { return resolver_.answered(); }

 private:
  host::Resolver resolver_;
};

namespace dispatch_detail {

template <class T>
struct LaterOf : std::false_type {};
template <class A>
struct LaterOf<LaterAnswer<A>> : std::true_type {
  using answer = A;
};

// The LaterAnswer<A> a handler takes after the invocation; void when its
// third parameter is none (or its parameters cannot be read).
template <class Params>
struct ThirdIsLater {
  using type = void;
};
template <class P0, class P1, class P2, class... Rest>
  requires LaterOf<P2>::value
struct ThirdIsLater<std::tuple<P0, P1, P2, Rest...>> {
  using type = P2;
};
template <class F>
struct LaterParam {
  using type = void;
};
template <class F>
  requires HasParams<F>
struct LaterParam<F> {
  using type = typename ThirdIsLater<typename Params<F>::type>::type;
};

// How a handler answers:
// - Returns: it returns the answer (sync: the row's answer, see
//   answer_fits; async: a task of one), which the dispatcher sends.
// - Later: it takes a LaterAnswer after the invocation and sends through it,
//   from a callback after it has returned, or (an async handler returning a
//   task) before work that must follow the answer.
// - None: neither; such a handler does not compile.
enum class Form { Returns, Later, None };

template <class T>
struct TaskValue {};
template <class T>
struct TaskValue<runtime::Task<T>> {
  using type = T;
};

template <class F, class App, class Args>
struct FormOf;
template <class F, class App, class... A>
struct FormOf<F, App, std::tuple<A...>> {
  static consteval Form value(CommandMode mode) {
    using Later = typename LaterParam<F>::type;
    if constexpr (!std::is_void_v<Later> && std::is_invocable_v<F&, App, const host::Invocation&, Later, A...>) {
      return Form::Later;
    } else if constexpr (std::is_invocable_v<F&, App, const host::Invocation&, A...>) {
      using R = std::invoke_result_t<F&, App, const host::Invocation&, A...>;
      if (mode == CommandMode::Sync) return std::is_void_v<R> ? Form::None : Form::Returns;
      if constexpr (requires { typename TaskValue<R>::type; }) {
        return std::is_void_v<typename TaskValue<R>::type> ? Form::None : Form::Returns;
      } else {
        return Form::None;
      }
    } else {
      return Form::None;
    }
  }
};

// Whether the guard refuses the caller of a guarded command.
// What a handler of the Returns form answers on success.
template <class F, class App, class Args>
struct ReturnOf;
template <class F, class App, class... A>
struct ReturnOf<F, App, std::tuple<A...>> {
  using type = std::remove_cvref_t<std::invoke_result_t<F&, App, const host::Invocation&, A...>>;
};

inline bool refused(const CommandSpec& spec, const host::AppHost& app, const host::Invocation& invocation) {
  return spec.guarded && caller_outside_browser_ui(app, invocation.webview_label, invocation.window_label);
}

// Decodes the arguments and runs the guard; the failure to answer, if any.
template <CommandName Name>
std::expected<ArgsOf<Name>, std::string> admit(const host::AppHost& app, const host::Invocation& invocation) {
  auto args = decode_args<Name>(invocation);
  if (!args) return args;
  if (refused(spec_of<Name>(), app, invocation)) return std::unexpected(std::string(kOwnInterfaceOnly));
  return args;
}

template <CommandName Name, Form HandlerForm, class Handler>
void run_sync(const Handler& handler, const host::AppHost& app, host::Invocation invocation) {
  auto args = admit<Name>(app, invocation);
  if (!args) return answer(invocation, std::unexpected(std::move(args.error())));
  std::apply(
      [&](auto&... values) {
        if constexpr (HandlerForm == Form::Returns) {
          answer(invocation, to_command_result(handler(app, std::as_const(invocation), std::move(values)...)));
        } else {
          typename LaterParam<Handler>::type later(std::move(invocation.resolver));
          handler(app, std::as_const(invocation), std::move(later), std::move(values)...);
        }
      },
      *args);
}

template <CommandName Name, Form HandlerForm, class Handler>
runtime::Task<void> run_async(Handler handler, host::AppHost app, host::Invocation invocation) {
  auto args = admit<Name>(app, invocation);
  if (!args) co_return answer(invocation, std::unexpected(std::move(args.error())));
  if constexpr (HandlerForm == Form::Returns) {
    // The invocation lives in this frame until the handler's task is done, so
    // the handler may hold it by reference. Named first: g++ 12 mishandles
    // temporaries inside co_await.
    auto work = std::apply(
        [&](auto&... values) { return handler(app, std::as_const(invocation), std::move(values)...); }, *args);
    auto returned = co_await std::move(work);
    answer(invocation, to_command_result(std::move(returned)));
  } else {
    typename LaterParam<Handler>::type later(std::move(invocation.resolver));
    auto call = [&](auto&... values) {
      return handler(app, std::as_const(invocation), std::move(later), std::move(values)...);
    };
    if constexpr (std::is_void_v<decltype(std::apply(call, *args))>) {
      std::apply(call, *args);
    } else {
      // A task that goes on after it has answered; the invocation lives
      // in this frame until it ends.
      runtime::Task<void> work = std::apply(call, *args);
      co_await std::move(work);
    }
  }
}

}  // namespace dispatch_detail

class CommandHandlers {
 public:
  // Registers the handler of `Name`. The dispatcher decodes the arguments
  // first (answering the first failure), then runs the own-interface guard
  // where the table asks for it, then calls the handler in one of its forms:
  //
  //   sync:  Answered<A> f(const host::AppHost&, const host::Invocation&, args...)
  //   async: runtime::Task<Answered<A>> f(host::AppHost, const host::Invocation&, args...)
  //   later: void f(const host::AppHost& (sync) or host::AppHost (async),
  //                 const host::Invocation&, LaterAnswer<A>, args...)
  //          (an async one may return runtime::Task<void> instead)
  //
  // and sends the returned answer once. A is the row's answer (answer_fits:
  // its record, a list or an optional of it, bool, std::string,
  // std::optional<std::string>, a number or an optional one, a list of
  // texts; void for a Null row, so that Answered<void> is "done or
  // failed"), written by its json_record(); an A of another type, JSON built
  // by hand included, does not compile. A handler of any other shape, or one
  // whose parameters differ from the table's, does not compile. False when
  // the command has a handler already.
  template <CommandName Name, class Handler>
  bool add(Handler handler) {
    using namespace dispatch_detail;
    constexpr const CommandSpec& spec = spec_of<Name>();
    using Args = ArgsOf<Name>;
    if constexpr (spec.mode == CommandMode::Sync) {
      constexpr Form form = FormOf<Handler, const host::AppHost&, Args>::value(CommandMode::Sync);
      using Later = typename LaterParam<Handler>::type;
      using Context = std::conditional_t<form == Form::Later, std::tuple<host::AppHost, host::Invocation, Later>,
                                         std::tuple<host::AppHost, host::Invocation>>;
      static_assert(form != Form::None && takes_exactly<Handler, Context, Args>(),
                    "a sync handler takes (const host::AppHost&, const host::Invocation&) and the table's argument "
                    "types, and returns its answer (or takes a LaterAnswer after the invocation)");
      if constexpr (form == Form::Returns) {
        static_assert(answer_fits<Name, AnswerOf<typename ReturnOf<Handler, const host::AppHost&, Args>::type>>(),
                      "the handler's answer is not what its row of contract/command_table.h answers");
      } else {
        static_assert(answer_fits<Name, typename LaterOf<Later>::answer>(),
                      "the handler's answer is not what its row of contract/command_table.h answers");
      }
      return insert(spec,
                    SyncCommandHandler([handler = std::move(handler)](const host::AppHost& app,
                                                                      host::Invocation invocation) {
                      run_sync<Name, form>(handler, app, std::move(invocation));
                    }),
                    {});
    } else {
      constexpr Form form = FormOf<Handler, host::AppHost, Args>::value(CommandMode::Async);
      using Later = typename LaterParam<Handler>::type;
      using Context = std::conditional_t<form == Form::Later, std::tuple<host::AppHost, host::Invocation, Later>,
                                         std::tuple<host::AppHost, host::Invocation>>;
      static_assert(form != Form::None && takes_exactly<Handler, Context, Args>(),
                    "an async handler takes (host::AppHost, const host::Invocation&) and the table's argument "
                    "types, and returns a task of its answer (or takes a LaterAnswer after the invocation)");
      if constexpr (form == Form::Returns) {
        using R = typename TaskValue<typename ReturnOf<Handler, host::AppHost, Args>::type>::type;
        static_assert(answer_fits<Name, AnswerOf<R>>(),
                      "the handler's answer is not what its row of contract/command_table.h answers");
      } else {
        static_assert(answer_fits<Name, typename LaterOf<Later>::answer>(),
                      "the handler's answer is not what its row of contract/command_table.h answers");
      }
      return insert(spec, {}, AsyncCommandHandler([handler = std::move(handler)](host::AppHost app,
                                                                                  host::Invocation invocation) {
                      return run_async<Name, form>(handler, std::move(app), std::move(invocation));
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

// The handler of every command of the table: calls each subsystem's
// registration (the application shell's program_commands.cpp).
CommandHandlers program_command_handlers();

}  // namespace parvello
