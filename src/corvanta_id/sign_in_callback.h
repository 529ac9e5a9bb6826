// The sign-in callback `parvello://auth/callback?…`: its intake from deep
// links and content pages, and its completion against the pending sign-in.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/app_host.h"
#include "platform/json/json.h"
#include "platform/runtime/runtime.h"

namespace parvello::corvanta_id {

// The decoded pairs of a callback's query; none when a key repeats.
std::optional<std::map<std::string, std::string>> callback_parameters(std::string_view query);

// Checks one handed-over URL and, when it matches the pending sign-in,
// starts the token exchange. A URL that is no callback ends silently.
runtime::Task<void> complete_sign_in_callback(host::AppHost app, std::string url);
// Starts the completion as its own task; safe on any thread.
void handle_sign_in_callback_url(const host::AppHost& app, const std::string& url);

// The deep links of an event payload: every element when the payload is an
// array of texts that all parse as absolute URLs; none otherwise.
std::optional<std::vector<std::string>> deep_link_urls(const json::Value& payload);
// The native listener of "deep-link://new-url".
void on_deep_link_urls(const host::AppHost& app, const json::Value& payload);

}  // namespace parvello::corvanta_id
