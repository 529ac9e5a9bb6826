// Find in page: one find state per window (in its strip), every operation
// carried out by the find engine script in the window's active tab (or by
// the engine's own find where the engine's viewer shows the document), and
// the seven find commands that answer a `FindStatus`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "contract/command_table.h"
#include "contract/records/find.h"
#include "platform/host/app_host.h"
#include "platform/json/json.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

struct FindOp {
  enum class Kind { Search, Next, Previous, Refresh, Clear };
  Kind kind = Kind::Clear;
  std::string query;
  bool case_sensitive = false;
};

// The engine's answer as the page returns it. A page controls this text, so
// it is read strictly.
struct EngineResult {
  bool supported = false;
  std::int32_t match_count = 0;
  std::int32_t current_match = 0;
  static constexpr auto json_record() {
    return json::record<EngineResult>("EngineResult", json::field("supported", &EngineResult::supported),
                                      json::field("match_count", &EngineResult::match_count),
                                      json::field("current_match", &EngineResult::current_match))
        .objects_only();
  }
};

// The engine command text ({"op":…}) for one operation.
std::string find_engine_command(const FindOp& op);
// The script that calls the page's engine with one command. A document
// that the engine's own viewer shows (a PDF) holds no text a page script
// can read: there the script answers `kViewerAnswer`, and the engine's own
// find searches the document instead.
std::string find_engine_call(const FindOp& op);
inline constexpr std::string_view kViewerAnswer = R"("viewer")";
bool answers_viewer(std::string_view text);
// The page's answer: none for empty text, "null", or anything but a strict
// `EngineResult`.
std::optional<EngineResult> read_engine_result(std::string_view text);

// The window's active tab id and its webview label.
std::optional<std::pair<std::string, std::string>> active_tab_of_window(BrowserState& state,
                                                                        const std::string& window_label);

runtime::Task<FindStatus> run_find_engine(host::AppHost app, std::string window_label, FindOp op);
// Runs one operation and sends `find-changed` with its status to the window.
runtime::Task<void> emit_find_changed(host::AppHost app, std::string window_label, FindOp op);
// The page-load Finished step: with the bar open, the counts reset and the
// stored query searched again in the active tab (nothing for an empty query).
void repeat_find_after_load(const host::AppHost& app, const std::string& window_label);
// A title change of a loaded page: when it is the window's active tab and
// the open find bar found nothing there, the query is searched again. The
// engine's PDF viewer reads its document after the page has loaded and
// names it then, so a search typed or repeated before that finds only the
// viewer's own words; this one finds the document's.
void repeat_empty_find_after_title(const host::AppHost& app, const std::string& window_label,
                                   const std::string& tab_label);

runtime::Task<Answered<FindStatus>> find_open_command(host::AppHost app, const host::Invocation& inv,
                                                     std::optional<std::string> query);
runtime::Task<Answered<FindStatus>> find_search_command(host::AppHost app, const host::Invocation& inv,
                                                       std::string query, bool case_sensitive);
runtime::Task<Answered<FindStatus>> find_next_command(host::AppHost app, const host::Invocation& inv);
runtime::Task<Answered<FindStatus>> find_previous_command(host::AppHost app, const host::Invocation& inv);
runtime::Task<Answered<FindStatus>> find_refresh_command(host::AppHost app, const host::Invocation& inv);
runtime::Task<Answered<FindStatus>> find_status_command(host::AppHost app, const host::Invocation& inv);
runtime::Task<Answered<FindStatus>> find_close_command(host::AppHost app, const host::Invocation& inv);

}  // namespace parvello

