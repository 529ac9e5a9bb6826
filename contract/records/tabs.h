// A tab as the interface sees it: what the tab commands answer and
// `tabs-changed` carries; the open tabs of every window; a tab being dragged
// between two windows' strips.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "contract/json_forms.h"
#include "contract/addresses.h"
#include "platform/json/json.h"

namespace parvello {

// A tab's target as the interface sees it: one record per kind.
struct WebTarget {
  forms::Word<"web"> kind;
  StoredAddress url;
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
  StoredAddress url;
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

// The document a tab has on screen: the address it committed at, with its
// own title.
struct PageView {
  StoredAddress url;
  std::string title;
  static constexpr auto json_record() {
    return json::record<PageView>("PageView", json::required("url", &PageView::url),
                                  json::required("title", &PageView::title))
        .objects_only();
  }
};

// A tab as the interface sees it: one entry of `tabs-changed`. `url` is what
// the address field shows, which may be an address still loading; `page` is
// the document on screen, none while the tab awaits one.
struct TabView {
  std::string id;
  std::string label;
  std::string title;
  StoredAddress url;
  bool active = false;
  bool loading = false;
  TargetView target;
  std::optional<PageView> page;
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
               json::required("target", &TabView::target), json::required("page", &TabView::page),
               json::required("favicon", &TabView::favicon),
               json::required("pdf", &TabView::pdf), json::required("pinned", &TabView::pinned),
               json::required("audio", &TabView::audio), json::required("muted", &TabView::muted),
               json::required("autofill", &TabView::autofill), json::required("group_id", &TabView::group_id),
               json::required("group_name", &TabView::group_name),
               json::required("group_color", &TabView::group_color),
               json::required("group_collapsed", &TabView::group_collapsed))
        .objects_only();
  }
};

// One tab of `get_open_tabs`: every window's tabs, windows numbered in strip order.
struct OpenTab {
  std::string id;
  std::string window;
  bool window_is_private = false;
  std::string title;
  StoredAddress url;
  bool active = false;
  bool pinned = false;
  bool audio = false;
  bool muted = false;
  std::uint64_t window_index = 0;
  static constexpr auto json_record() {
    return json::record<OpenTab>("OpenTab", json::required("id", &OpenTab::id),
                                 json::required("window", &OpenTab::window),
                                 json::required("windowIsPrivate", &OpenTab::window_is_private),
                                 json::required("title", &OpenTab::title), json::required("url", &OpenTab::url),
                                 json::required("active", &OpenTab::active),
                                 json::required("pinned", &OpenTab::pinned), json::required("audio", &OpenTab::audio),
                                 json::required("muted", &OpenTab::muted),
                                 json::required("windowIndex", &OpenTab::window_index))
        .objects_only();
  }
};

// The drag note another window's strip reads when a drag enters it.
struct PendingTabDrag {
  std::string tab_id;
  std::string source_window;
  std::string title;
  bool acceptable = false;
  static constexpr auto json_record() {
    return json::record<PendingTabDrag>("PendingTabDrag", json::required("tabId", &PendingTabDrag::tab_id),
                                        json::required("sourceWindow", &PendingTabDrag::source_window),
                                        json::required("title", &PendingTabDrag::title),
                                        json::required("acceptable", &PendingTabDrag::acceptable))
        .objects_only();
  }
};

}  // namespace parvello
