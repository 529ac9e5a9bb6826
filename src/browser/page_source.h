// Page source: the live document of a window's active tab, captured by a
// page script as a saved-page document (a three-line header and the
// markup), shown in a Page Source tab or written by save page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "contract/command_table.h"
#include "contract/records/kept_source.h"
#include "contract/records/tabs.h"
#include "platform/host/app_host.h"
#include "platform/json/json.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

inline constexpr std::size_t kMaxPageSourceBytes = 4'194'304;

struct PageSource {
  std::string html;
  std::string title;
  static constexpr auto json_record() {
    return json::record<PageSource>("PageSource", json::required("html", &PageSource::html),
                                    json::field("title", &PageSource::title))
        .objects_only();
  }
};

// The script that answers the document as the JSON text of a `PageSource`.
std::string_view page_source_script();
// The title made safe inside an HTML comment.
std::string escape_comment_title(std::string_view title);
// The saved-page document from the page's answer (the script's JSON value
// as text), or the text that says why there is none.
host::Result<std::string> saved_page_document(std::optional<std::string_view> answer);

std::optional<std::string> active_tab_url(BrowserState& state, const std::string& window_label);
runtime::Task<host::Result<std::string>> fetch_page_source(host::AppHost app, std::shared_ptr<BrowserState> state,
                                                           std::string window_label);

runtime::Task<Answered<TabView>> view_source_command(host::AppHost app, const host::Invocation& inv);
Answered<std::optional<KeptSource>> view_source_for_command(const host::AppHost& app, const host::Invocation& inv,
                                                            std::string tab_id);

}  // namespace parvello
