/*
 * Decides split view and carries it out in two steps: split_view_toggle works on the strip alone
 * and returns a SplitChange, and toggle_split_view applies that change to the window's webviews.
 * The strip's two split fields hold the mode, and split_view on without a partner means choosing.
 * The change is worked out before those fields are written, because it depends on the partner
 * shown until then.
 */
#include "src/windows/split_view.h"

#include "platform/url/url.h"
#include "src/windows/layout.h"
#include "src/windows/page_content.h"

namespace parvello {

namespace {

// Gives none for a target that is not a web page or an address that does not parse; the callers
// turn that into an error before they write to the strip.
std::optional<SplitPane> pane_of(const TabRecord& tab) {
  if (tab.target.kind != TabTarget::Kind::Web) return std::nullopt;
  auto parsed = url::parse(tab.target.text);
  if (!parsed) return std::nullopt;
  return SplitPane{tab.label, parsed->href()};
}

const TabRecord* tab_by_id(const WindowTabs& strip, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const auto& t : strip.tabs) {
    if (t.id == *id) return &t;
  }
  return nullptr;
}

// The shown partner's webview label when a change drops it from the right pane.
std::vector<std::string> previous_partner(const WindowTabs& strip, const std::optional<std::string>& next) {
  // With B shown as partner, pairing with C gives B's label, while pairing with B again gives
  // nothing, so B is not hidden just before it is shown.
  if (!strip.split_view || !strip.split_partner || strip.split_partner == next) return {};
  // A partner that has since become the active tab belongs in the left pane, so it must stay
  // visible.
  if (const TabRecord* t = tab_by_id(strip, strip.split_partner); t && t->id != strip.active_tab) return {t->label};
  return {};
}

}  // namespace

std::expected<SplitChange, std::string> split_view_toggle(const std::optional<std::string>& tab_id,
                                                          WindowTabs& strip) {
  if (!tab_id) {
    if (!strip.split_view) return SplitChange{};
    SplitChange change;
    // When the strip has no active tab, every tab's label goes on the list.
    for (const auto& t : strip.tabs) {
      if (!strip.active_tab || t.id != *strip.active_tab) change.hide.push_back(t.label);
    }
    strip.split_view = false;
    strip.split_partner.reset();
    return change;
  }
  if (!strip.active_tab) return std::unexpected(std::string("no active tab"));
  if (tab_id->empty()) {
    const TabRecord* active = tab_by_id(strip, strip.active_tab);
    if (!active) return std::unexpected(std::string("active tab is unavailable"));
    auto pane = pane_of(*active);
    if (!pane) return std::unexpected(std::string("split view requires a web page in the active tab"));
    SplitChange change{{*pane}, true, previous_partner(strip, std::nullopt)};
    strip.split_view = true;
    strip.split_partner.reset();
    return change;
  }
  if (*tab_id == *strip.active_tab) return std::unexpected(std::string("choose a different tab for split view"));
  const TabRecord* active = tab_by_id(strip, strip.active_tab);
  std::optional<SplitPane> left = active ? pane_of(*active) : std::nullopt;
  if (!left) return std::unexpected(std::string("split view requires a web page in the active tab"));
  std::optional<SplitPane> right;
  for (const auto& t : strip.tabs) {
    if (t.id != *tab_id) continue;
    right = pane_of(t);
    if (right) break;
  }
  if (!right) return std::unexpected(std::string("choose an open web tab for split view"));
  SplitChange change{{*left, *right}, true, previous_partner(strip, tab_id)};
  strip.split_partner = *tab_id;
  strip.split_view = true;
  return change;
}

host::Result<bool> toggle_split_view(const host::AppHost& app, BrowserState& state, const std::string& window_label,
                                     const std::optional<std::string>& tab_id) {
  // The strips lock covers the decision alone; an error returns before any webview is touched.
  auto change = state.strips.with(
      [&](auto& strips) { return split_view_toggle(tab_id, strip_for_window(strips, window_label)); });
  if (!change) return std::unexpected(change.error());
  for (const auto& label : change->hide) {
    // A tab without a webview has nothing to hide and is passed over.
    if (auto view = app.find_webview(label)) (void)view->hide();
  }
  layout_window(app, state, window_label);
  if (!change->split_on) return false;

  auto window = app.find_window(window_label);
  if (!window) return std::unexpected("window not found: " + window_label);
  bool built = false;
  for (const auto& pane : change->panes) {
    auto view = wake_tab_webview(app, state, *window, window_label, pane.label, pane.url);
    if (!view) {
      // When the left pane was built and the right one fails, the left is still laid out before
      // the error returns.
      if (built) layout_window(app, state, window_label);
      return std::unexpected(view.error());
    }
    built = built || view->newly_built;
    (void)view->webview.show();
  }
  // A newly built pane sits at the single content rectangle until laid out.
  if (built) layout_window(app, state, window_label);
  return true;
}

}  // namespace parvello
