// Cosmetic filtering: a probe in the page reports the class names and ids it
// uses, the engine picks the hide selectors for them on the blocking pool,
// and an injected sheet hides them. At most two probes run at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/app_host.h"
#include "src/velmoray/velmoray_engine.h"

namespace parvello::velmoray {

inline constexpr std::size_t kProbesInFlightLimit = 2;
inline constexpr std::chrono::seconds kProbeExpiry{30};
inline constexpr std::size_t kProbeAnswerLimit = 4'194'304;
inline constexpr std::size_t kProbeNamesLimit = 13'000;

// The webviews whose probe or pass is under way, with the monotonic instant
// each probe started.
class ProbesInFlight {
 public:
  // Drops entries 30 s old or more (the clock read afresh for each; one the
  // clock reads as younger than zero stays), then records `label` unless it
  // has an entry or two are under way. True when it recorded it.
  bool try_begin(const std::string& label, const std::function<std::chrono::nanoseconds()>& now);
  void release(std::string_view label);
  std::size_t size() const;
  // The tab number of the webview probed last (0 before any).
  std::uint64_t last_probed_tab() const;
  // Tests that share the process-wide map start from an empty one.
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::chrono::nanoseconds, std::less<>> entries_;
  std::uint64_t last_probed_tab_ = 0;
};

ProbesInFlight& process_probes_in_flight();

// The probe's answer.
struct CosmeticProbe {
  std::string url;
  std::vector<std::string> classes;
  std::vector<std::string> ids;
};
std::optional<CosmeticProbe> read_cosmetic_probe(std::string_view answer);

// The selectors to hide for a probe: the page's host selectors and, unless
// generic hiding is off for it, those keyed on its classes and ids less the
// exceptions; sorted by bytes, each once.
std::vector<std::string> cosmetic_selectors(const filter::Engine& engine, const CosmeticProbe& probe);

// The injection script for one pass; none when a literal cannot be written.
std::optional<std::string> cosmetic_injection_script(std::string_view url, const std::vector<std::string>& selectors);

std::string_view cosmetic_probe_script();
std::string_view cosmetic_cleanup_script();
std::string_view cosmetic_injection_template();

// The entry point for one webview: with ad blocking off, runs the cleanup
// script; with it on, starts a probe when the limits allow.
void inject_cosmetic_probe(const host::AppHost& app, const host::HostWebview& webview);
// The probe's answer, on the main thread.
void on_cosmetic_probe_result(const host::AppHost& app, const std::string& label, host::Result<std::string> answer);
// One pass, on the blocking pool; releases the label's entry on every exit.
void apply_cosmetic_filters(const host::AppHost& app, const std::string& label, std::string answer);

// Tab webviews ("tab-<n>") by number, starting after the one probed last, so
// repeated calls reach every tab in turn.
std::vector<host::HostWebview> tab_webviews_in_turn(const host::AppHost& app);
// Every tab applies or removes cosmetic filtering.
void apply_velmoray_to_open_tabs(const host::AppHost& app);

}  // namespace parvello::velmoray
