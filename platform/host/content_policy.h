#pragma once
// What the application origin's pages may load, and who may reach the page
// bridge. Both backends and the interface page (a meta element in
// ui/index.html, since Qt 6.4 cannot add headers to a scheme's answers)
// carry this one policy; a test keeps the page's copy equal to it.

#include <string_view>

namespace parvello::host {

// Only the origin's own scripts, style sheets and fonts; images from the
// origin, `data:`, the object addresses the page makes of its own stored
// pictures (`blob:`, New Tab's background) and the http(s) addresses of
// page icons; no inline script
// or style element, no frames, no plugins, workers, connections or forms.
inline constexpr std::string_view kApplicationContentPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self' data:; "
    "img-src 'self' data: blob: http: https:; frame-src 'none'; child-src 'none'; worker-src 'none'; "
    "object-src 'none'; base-uri 'none'; form-action 'none'";

// The chrome page shows the application origin in its main frame and
// nothing in any other frame. The bridge trusts the page's origin and cannot
// tell frames apart, so it answers the interface page's main frame only by
// there being no other frame: none may load (this, and the policy's
// `frame-src 'none'`), and only the origin's own scripts run to make one.
bool chrome_page_accepts(std::string_view url_origin, std::string_view app_origin, bool main_frame);

}  // namespace parvello::host
