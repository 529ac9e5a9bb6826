// The request hook of every tab's content webview: a request the filter
// engine blocks is answered at once with an empty 204 and counted for the tab.
// Every failure leaves the request untouched.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/host/app_host.h"

namespace parvello::velmoray {

// The engine's request type for a resource context; none for documents
// (top-level and frames), which always pass.
std::optional<std::string_view> request_type_for(host::ResourceContext context);

// The answer a blocked request gets.
host::WebResourceResponse blocked_response();

// Registers the hook on the tab's engine (a main-thread job).
void install_request_filter(const host::AppHost& app, const std::string& tab_id);

// The hook's body, on the main thread: the answer for a blocked request, or none.
std::optional<host::WebResourceResponse> on_web_resource_requested(const host::AppHost& app,
                                                                   const std::string& tab_id,
                                                                   const host::WebResourceRequest& request);

}  // namespace parvello::velmoray
