/*
 * Decides for each request of a tab whether it goes out or is answered on the spot. The callback
 * registered on the native webview passes the request to on_web_resource_requested, which maps its
 * context to a type name and asks for a verdict through the process-wide cache. Each earlier test
 * that fails returns none, so the verdict is asked for last.
 */
#include "src/velmoray/request_filter.h"

#include "src/store/settings.h"
#include "src/tab_model/app_handles.h"
#include "src/velmoray/activity.h"
#include "src/velmoray/verdict_cache.h"

namespace parvello::velmoray {

std::optional<std::string_view> request_type_for(host::ResourceContext context) {
  using C = host::ResourceContext;
  switch (context) {
    case C::Document: return std::nullopt;
    case C::Stylesheet: return "stylesheet";
    case C::Image: return "image";
    case C::Media: return "media";
    case C::Font: return "font";
    case C::Script: return "script";
    case C::XmlHttpRequest:
    // Both contexts share one name, so the verdict lookup cannot tell them apart.
    case C::Fetch: return "xmlhttprequest";
    default: return "other";
  }
}

host::WebResourceResponse blocked_response() {
  host::WebResourceResponse response;
  response.status = 204;
  response.reason = "No Content";
  // The reply must not be stored, or the page could get the empty answer again after blocking is
  // switched off.
  response.headers = {{"Content-Length", "0"}, {"Cache-Control", "no-store"}};
  return response;
}

void install_request_filter(const host::AppHost& app, const std::string& tab_id) {
  // The engine keeps the callback, so it holds the app weakly; a request that comes after the app
  // is gone passes.
  const WeakApp weak(app);
  (void)app.with_native_webview(tab_id, [weak, tab_id](host::EngineWebview& engine) {
    engine.on_web_resource_requested(
        [weak, tab_id](const host::WebResourceRequest& request) -> std::optional<host::WebResourceResponse> {
          auto app = weak.lock();
          if (!app) return std::nullopt;
          return on_web_resource_requested(*app, tab_id, request);
        });
  });
}

std::optional<host::WebResourceResponse> on_web_resource_requested(const host::AppHost& app,
                                                                   const std::string& tab_id,
                                                                   const host::WebResourceRequest& request) {
  auto store = managed_store_of(app);
  if (!store || !read_setting(*store, &SettingsFile::velmoray)) return std::nullopt;
  auto source = app.webview_url(tab_id);
  if (!source) return std::nullopt;
  // The document's own URL passes whatever its context says. This is an exact text comparison.
  if (request.uri == *source) return std::nullopt;
  const auto type = request_type_for(request.resource_context);
  if (!type) return std::nullopt;
  auto velmoray = app.try_state<Velmoray>();
  if (!velmoray) return std::nullopt;
  const VerdictContext context{*velmoray, process_verdict_cache(), verdict_generation(), &verdict_engine_checks()};
  if (!request_verdict(context, request.uri, *source, *type, request.method)) return std::nullopt;
  // The first handler that answers wins, and this one answers now: count it.
  record_blocked_request(tab_id, request.uri);
  return blocked_response();
}

}  // namespace parvello::velmoray
