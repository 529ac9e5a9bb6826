// Compiled, never run, by the tests `dispatch_answer_*` and `dispatch_address_*`
// (src/dispatch/CMakeLists.txt): a handler whose answer is its row's
// compiles, one whose answer is another type does not; nor one that takes
// the address of navigate_tab as a plain text, or the address of
// open_stored_address as typed text.
#include <cstdint>
#include <optional>
#include <string>

#include "contract/records/find.h"
#include "contract/records/store.h"
#include "src/dispatch/dispatcher.h"

namespace parvello {

// Each macro selects one registration that `add` must refuse at compile time. With no macro set,
// the last branch must compile: it gives the same commands handlers that fit, so a refusal above
// comes from the handler and not from a broken include or a renamed command.
void register_for_the_check(CommandHandlers& handlers) {
#if defined(ANSWER_TEXT_FOR_NUMBER)
  handlers.add<"clear_history_since">(
      [](const host::AppHost&, const host::Invocation&, std::uint64_t) -> Answered<std::string> { return "3"; });
#elif defined(ANSWER_TEXT_FOR_NULL)
  handlers.add<"clear_history">(
      [](const host::AppHost&, const host::Invocation&) -> Answered<std::string> { return "cleared"; });
#elif defined(ANSWER_HAND_BUILT)
  // The value inside is the number 3, but answer_fits looks at the static type alone: json::Value
  // is not arithmetic, so a Number row refuses it.
  handlers.add<"clear_history_since">(
      [](const host::AppHost&, const host::Invocation&, std::uint64_t) -> Answered<json::Value> { return json::Value(3); });
#elif defined(ANSWER_LATER_OF_ANOTHER_TYPE)
  // The lambda returns void, so the A of its LaterAnswer is what gets checked. The row answers an
  // optional text, and a plain std::string is refused even though it would convert to one.
  handlers.add<"pick_download_dir">([](host::AppHost, const host::Invocation&, LaterAnswer<std::string>) {});
#elif defined(ADDRESS_TYPED_AS_TEXT)
  // Only the second text is wrong: the row has TypedText there, and parameter types must match
  // exactly.
  handlers.add<"navigate_tab">([](host::AppHost, const host::Invocation&, std::string, std::string)
                                   -> runtime::Task<Answered<void>> { co_return Answered<void>{}; });
#elif defined(ADDRESS_STORED_AS_TYPED)
  handlers.add<"open_stored_address">(
      [](host::AppHost, const host::Invocation&, TypedText, std::optional<std::string>, std::optional<std::uint64_t>,
         std::optional<bool>) -> runtime::Task<Answered<void>> { co_return Answered<void>{}; });
#elif defined(ANSWER_OTHER_RECORD)
  handlers.add<"find_next">([](host::AppHost, const host::Invocation&) -> runtime::Task<Answered<HistoryEntry>> {
    co_return HistoryEntry{};
  });
#else
  handlers.add<"clear_history_since">(
      [](const host::AppHost&, const host::Invocation&, std::uint64_t) -> Answered<std::uint64_t> { return 3; });
  handlers.add<"find_next">([](host::AppHost, const host::Invocation&) -> runtime::Task<Answered<FindStatus>> {
    co_return FindStatus{};
  });
  // `{}` is a success without a value, which a Null row sends as null.
  handlers.add<"clear_history">([](const host::AppHost&, const host::Invocation&) -> Answered<void> { return {}; });
  handlers.add<"navigate_tab">([](host::AppHost, const host::Invocation&, std::string, TypedText)
                                   -> runtime::Task<Answered<void>> { co_return Answered<void>{}; });
  handlers.add<"open_stored_address">(
      [](host::AppHost, const host::Invocation&, StoredAddress, std::optional<std::string>,
         std::optional<std::uint64_t>, std::optional<bool>, std::optional<bool>) -> runtime::Task<Answered<void>> {
        co_return Answered<void>{};
      });
  // An empty optional is a valid answer here and goes out as JSON null.
  handlers.add<"pick_download_dir">(
      [](host::AppHost, const host::Invocation&, LaterAnswer<std::optional<std::string>> later) {
        later.send(std::optional<std::string>());
      });
#endif
}

}  // namespace parvello
