// What the interface sees of tabs: the JSON of a tab and of its target, the
// PDF rule, the `tabs-changed` event and the tab queries.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "context/json_forms.h"
#include "platform/host/app_host.h"
#include "platform/json/json.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

bool is_pdf_address(std::string_view text);
// A tab shows a PDF when its address or title names one, never on an internal page.
bool tab_shows_pdf(std::string_view url, std::string_view title);

// A tab's target as the interface sees it: one record per kind.
struct WebTarget {
  forms::Word<"web"> kind;
  std::string url;
  static constexpr auto json_record() {
    return json::record<WebTarget>("WebTarget", json::required("kind", &WebTarget::kind),
                                   json::required("url", &WebTarget::url))
        .objects_only();
  }
};
struct InternalTarget {
  forms::Word<"internal"> kind;
  std::string route;
  static constexpr auto json_record() {
    return json::record<InternalTarget>("InternalTarget", json::required("kind", &InternalTarget::kind),
                                        json::required("route", &InternalTarget::route))
        .objects_only();
  }
};
struct NotFoundTarget {
  forms::Word<"notfound"> kind;
  std::string route;
  static constexpr auto json_record() {
    return json::record<NotFoundTarget>("NotFoundTarget", json::required("kind", &NotFoundTarget::kind),
                                        json::required("route", &NotFoundTarget::route))
        .objects_only();
  }
};
struct FailedTarget {
  forms::Word<"failed"> kind;
  std::string url;
  std::string reason;
  static constexpr auto json_record() {
    return json::record<FailedTarget>("FailedTarget", json::required("kind", &FailedTarget::kind),
                                      json::required("url", &FailedTarget::url),
                                      json::required("reason", &FailedTarget::reason))
        .objects_only();
  }
};
using TargetView = std::variant<WebTarget, InternalTarget, NotFoundTarget, FailedTarget>;

// A form field the page reported, as the tab carries it.
struct AutofillFieldView {
  std::string kind;
  std::string type;
  std::string name;
  static constexpr auto json_record() {
    return json::record<AutofillFieldView>("AutofillField", json::required("kind", &AutofillFieldView::kind),
                                           json::required("type", &AutofillFieldView::type),
                                           json::required("name", &AutofillFieldView::name))
        .objects_only();
  }
};

// A tab as the interface sees it: one entry of `tabs-changed`.
struct TabView {
  std::string id;
  std::string label;
  std::string title;
  std::string url;
  bool active = false;
  bool loading = false;
  TargetView target;
  std::optional<std::string> favicon;
  bool pdf = false;
  bool pinned = false;
  bool audio = false;
  bool muted = false;
  std::vector<AutofillFieldView> autofill;
  std::optional<std::string> group_id;
  std::optional<std::string> group_name;
  std::optional<std::string> group_color;
  bool group_collapsed = false;
  static constexpr auto json_record() {
    return json::record<TabView>(
               "TabView", json::required("id", &TabView::id), json::required("label", &TabView::label),
               json::required("title", &TabView::title), json::required("url", &TabView::url),
               json::required("active", &TabView::active), json::required("loading", &TabView::loading),
               json::required("target", &TabView::target), json::required("favicon", &TabView::favicon),
               json::required("pdf", &TabView::pdf), json::required("pinned", &TabView::pinned),
               json::required("audio", &TabView::audio), json::required("muted", &TabView::muted),
               json::required("autofill", &TabView::autofill), json::required("group_id", &TabView::group_id),
               json::required("group_name", &TabView::group_name),
               json::required("group_color", &TabView::group_color),
               json::required("group_collapsed", &TabView::group_collapsed))
        .objects_only();
  }
};

TargetView target_view(const TabTarget& target);
TabView tab_view(const TabRecord& tab);
std::vector<TabView> tab_views(const std::vector<TabRecord>& tabs);
json::Value target_json(const TabTarget& target);
json::Value tab_json(const TabRecord& tab);

// A copy of the window's tabs (strip created when missing), `pdf` recomputed.
std::vector<TabRecord> window_tabs_snapshot(BrowserState& state, std::string_view label);
json::Value tabs_changed_payload(const std::vector<TabRecord>& tabs);
// Sends the window's whole tab list to that window. Call with no lock held.
void emit_tabs_changed(const host::AppHost& app, BrowserState& state, std::string_view label);
// The same for the window holding the tab with this webview label, if any.
void emit_tabs_changed_for_tab(const host::AppHost& app, BrowserState& state, std::string_view webview_label);

// Every tab of every window, windows in strip order.
json::Value open_tabs_json(BrowserState& state);

}  // namespace parvello
