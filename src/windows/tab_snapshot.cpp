/*
 * Turns tab records into the views sent to a window's interface and into one list of the tabs of
 * all strips. Window snapshots are copied under the strips lock; their PDF marks and views are
 * worked out on the copy afterwards. `emit_tabs_changed` reads the strip only when its posted task
 * runs, so the event carries the tabs as they are then, not as they were at the call.
 */
#include "src/windows/tab_snapshot.h"

#include "src/dispatch/event_emit.h"
#include "src/tab_model/app_handles.h"
#include "platform/text/text.h"

namespace parvello {

bool is_pdf_address(std::string_view text) {
  // For "report.PDF?x=1" the cut is 10, the path "report.PDF" and its last four characters match
  // whatever their case. Without "?" or "#" the whole text is the path.
  const std::size_t cut = text.find_first_of("?#");
  if (cut == 0) return false;
  std::string_view path = text::trim_end(text.substr(0, cut));
  // Without this check `path.size() - 4` would wrap around for a shorter path and `substr` would
  // throw.
  if (path.size() < 4) return false;
  return text::equals_ignore_ascii_case(path.substr(path.size() - 4), ".pdf");
}

bool tab_shows_pdf(std::string_view url, std::string_view title) {
  // Tested first, so an internal page is not marked even if its title ends in ".pdf". For other
  // pages the title catches a document whose address does not show it.
  if (internal_route_of(url)) return false;
  return is_pdf_address(url) || is_pdf_address(title);
}

TargetView target_view(const TabTarget& target) {
  switch (target.kind) {
    case TabTarget::Kind::Web:
      return WebTarget{{}, StoredAddress::kept(target.text)};
    case TabTarget::Kind::Internal:
      return InternalTarget{{}, std::string(internal_route_text(target.route))};
    case TabTarget::Kind::NotFound:
      return NotFoundTarget{{}, target.text};
    case TabTarget::Kind::Failed:
      break;
  }
  // Reached by `break` for the failed kind, the only one that carries a reason besides its text.
  return FailedTarget{{}, StoredAddress::kept(target.text), std::string(failure_reason_text(target.reason))};
}

namespace {

std::optional<PageView> page_view(const TabRecord& tab) {
  auto page = page_on_screen(tab);
  if (!page) return std::nullopt;
  return PageView{StoredAddress::kept(page->url), std::move(page->title)};
}

}  // namespace

TabView tab_view(const TabRecord& tab) {
  std::vector<AutofillFieldView> autofill;
  autofill.reserve(tab.autofill.size());
  for (const auto& f : tab.autofill) autofill.push_back({f.kind, f.type, f.name});
  // The values are matched to fields by position. Several neighbours are plain flags, so a swapped
  // pair could compile and show the wrong state. `tab.pdf` is passed on as it stands, so callers
  // needing a fresh mark run `with_pdf_marked` first.
  return TabView{tab.id,       tab.label,  tab.title,  StoredAddress::kept(shown_address(tab)), tab.active, tab.loading,
                 target_view(tab.target), page_view(tab), tab.favicon, tab.pdf, tab.pinned, tab.audio, tab.muted,
                 std::move(autofill), tab.group_id, tab.group_name, tab.group_color, tab.group_collapsed};
}

std::vector<TabView> tab_views(const std::vector<TabRecord>& tabs) {
  std::vector<TabView> views;
  views.reserve(tabs.size());
  for (const auto& t : tabs) views.push_back(tab_view(t));
  return views;
}

namespace {

// The tabs with `pdf` worked out afresh from each one's address and title.
std::vector<TabRecord> with_pdf_marked(std::vector<TabRecord> tabs) {
  // Changes only the copy passed in; the records in the strip keep their own `pdf` value.
  for (auto& t : tabs) t.pdf = tab_shows_pdf(t.url, t.title);
  return tabs;
}

// The window's tabs as they are now, none when it has no strip (gone).
std::optional<std::vector<TabRecord>> existing_window_tabs(BrowserState& state, std::string_view label) {
  // Searches by label rather than through `strip_for_window`, so a missing strip (none) stays
  // distinct from a strip without tabs (an empty list).
  auto tabs = state.strips.with([&](const std::vector<WindowTabs>& strips) -> std::optional<std::vector<TabRecord>> {
    for (const auto& strip : strips) {
      if (strip.label == label) return strip.tabs;
    }
    return std::nullopt;
  });
  if (!tabs) return std::nullopt;
  return with_pdf_marked(std::move(*tabs));
}

}  // namespace

std::vector<TabRecord> window_tabs_snapshot(BrowserState& state, std::string_view label) {
  return with_pdf_marked(state.strips.with([&](auto& strips) { return strip_for_window(strips, label).tabs; }));
}

void emit_tabs_changed(const host::AppHost& app, std::string_view window_label) {
  (void)app.post_to_main_thread([weak = WeakApp(app), label = std::string(window_label)] {
    auto app = weak.lock();
    auto state = app ? app->try_state<BrowserState>() : nullptr;
    if (!state) return;
    if (auto tabs = existing_window_tabs(*state, label)) send_event_to<"tabs-changed">(*app, label, tab_views(*tabs));
  });
}

// Matches the tab's webview label, not its id. The window's label is copied out, so the emit
// happens after the lock is released; no match sends nothing.
void emit_tabs_changed_for_tab(const host::AppHost& app, std::string_view webview_label) {
  auto state = app.try_state<BrowserState>();
  if (!state) return;
  auto window = state->strips.with([&](auto& strips) -> std::optional<std::string> {
    for (const auto& s : strips) {
      for (const auto& t : s.tabs) {
        if (t.label == webview_label) return s.label;
      }
    }
    return std::nullopt;
  });
  if (window) emit_tabs_changed(app, *window);
}

std::vector<OpenTab> open_tabs(BrowserState& state) {
  // Window kinds are gathered before the strips are locked, so the two locks are not nested here.
  // Every kind but Main and Normal counts as private.
  auto not_ordinary = state.window_manager.with([](const WindowManager& wm) {
    std::vector<std::string> labels;
    for (const auto& w : wm.windows) {
      if (w.kind != WindowKind::Main && w.kind != WindowKind::Normal) labels.push_back(w.label);
    }
    return labels;
  });
  return state.strips.with([&](const auto& strips) {
    std::vector<OpenTab> list;
    std::uint64_t index = 0;
    for (const auto& s : strips) {
      const bool is_private = std::find(not_ordinary.begin(), not_ordinary.end(), s.label) != not_ordinary.end();
      for (const auto& t : s.tabs) {
        list.push_back(OpenTab{t.id, s.label, is_private, t.title, StoredAddress::kept(shown_address(t)), t.active,
                               t.pinned, t.audio, t.muted, index});
      }
      // Counts strips, not tabs, and empty ones too: strips of 2, 0 and 1 tabs give the indexes 0,
      // 0 and 2.
      ++index;
    }
    return list;
  });
}

}  // namespace parvello
