#include "src/browser/tab_favicon.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/crypto/encoding.h"
#include "platform/text/text.h"
#include "platform/url/url.h"
#include "src/browser/content_tab.h"
#include "src/tab_model/app_handles.h"

namespace parvello {

namespace {

using host::AppHost;
using content_tab::emit_tabs_changed_for_tab;
using content_tab::browser_state_or_null;
using content_tab::with_tab_by_label;

std::optional<std::string> window_of_tab_label(BrowserState& state, std::string_view label) {
  return state.strips.with([&](std::vector<WindowTabs>& strips) {
    for (const WindowTabs& strip : strips) {
      for (const TabRecord& tab : strip.tabs) {
        if (tab.label == label) return std::optional(strip.label);
      }
    }
    return std::optional<std::string>();
  });
}

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// The icon bytes the page loaded, as a data: address; none unless they are
// base64 of a PNG. Re-encoded, so only the decoded bytes reach the chrome.
std::optional<std::string> png_data_address(const std::optional<std::string>& png_base64) {
  if (!png_base64) return std::nullopt;
  auto bytes = crypto::base64_decode(text::trim(*png_base64));
  if (!bytes || bytes->size() <= kPngSignature.size() ||
      !std::equal(kPngSignature.begin(), kPngSignature.end(), bytes->begin(),
                  [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
    return std::nullopt;
  }
  return "data:image/png;base64," + crypto::base64_encode(*bytes);
}

// An icon is an image the chrome loads: an address of the web or a data:
// image. Anything else (a javascript: address among them) is never stored.
bool is_icon_address(std::string_view address) {
  auto parsed = url::parse(text::trim(address));
  if (!parsed) return false;
  const std::string_view scheme = parsed->scheme();
  return scheme == "http" || scheme == "https" || scheme == "data";
}

}  // namespace

void set_tab_favicon(const AppHost& app, BrowserState& state, std::string_view label, const host::FaviconChange& change) {
  const std::optional<std::string> window = window_of_tab_label(state, label);
  if (!window) return;
  // A private page's icon address would be fetched again by the chrome,
  // outside the private session: such a tab shows only the icon its page
  // loaded, or none. A change that brings no such icon (the page's report of
  // an address, the engine's change without an image) says nothing of the
  // icon on screen, whichever comes first: the tab keeps it until its next
  // load clears it.
  std::optional<std::string> favicon;
  if (is_private_window(state, *window)) {
    favicon = png_data_address(change.png_base64);
    if (!favicon) return;
  } else {
    if (text::trim(change.url).empty() || !is_icon_address(change.url)) return;
    favicon = change.url;
  }
  const bool changed = with_tab_by_label(state, label, [&](TabRecord& tab) {
                         if (tab.favicon == favicon) return false;
                         tab.favicon = favicon;
                         return true;
                       }).value_or(false);
  if (changed) emit_tabs_changed_for_tab(app, label);
}

void wire_favicon_changed(const AppHost& app, const std::string& tab_id) {
  const WeakApp weak(app);
  (void)app.with_native_webview(tab_id, [weak, tab_id](host::EngineWebview& engine) {
    engine.on_favicon_changed([weak, tab_id](const host::FaviconChange& change) {
      auto app = weak.lock();
      if (!app) return;
      if (auto state = browser_state_or_null(*app)) set_tab_favicon(*app, *state, tab_id, change);
    });
  });
}

}  // namespace parvello
