// The page sweep: every 5 s (20 s under Energy Saver) it settles the loading
// flag of tabs whose loading document is on screen and ready, and with ad
// blocking on it probes the tabs again so elements added after loading get
// hidden too.
#pragma once

#include <chrono>
#include <string>

#include "platform/host/app_host.h"

namespace parvello::velmoray {

inline constexpr std::chrono::seconds kSweepInterval{5};
inline constexpr std::chrono::seconds kSweepIntervalEnergySaver{20};
inline constexpr std::string_view kReadinessProbe =
    "JSON.stringify({url:location.href,ready:document.readyState !== 'loading'})";

runtime::Task<void> page_sweep(host::AppHost app);
// One pass of the sweep (after its sleep).
void page_sweep_pass(const host::AppHost& app);
// The readiness probe's answer, on the main thread.
void on_readiness_probe_result(const host::AppHost& app, const std::string& label, const host::Result<std::string>& answer);

}  // namespace parvello::velmoray
