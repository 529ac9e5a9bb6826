/*
 * Carries cosmetic filtering through a chain of steps: a probe script is evaluated in the page,
 * its answer is screened on the main thread, then a pool job parses it, picks selectors and
 * evaluates an injection script built from a template. The label's entry in the process-wide
 * in-flight map is taken before the probe goes out, and whichever step ends the chain must release
 * it, or the tab is refused until the entry expires. The ad-blocking setting is read before the
 * probe and again in the pass, because it can change in between.
 */
#include "src/velmoray/cosmetic.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "platform/json/records.h"
#include "src/store/settings.h"
#include "src/tab_model/app_handles.h"
#include "src/velmoray/activity.h"
#include "src/velmoray/velmoray_scripts_embedded.h"

namespace parvello::velmoray {

namespace {

constexpr std::string_view kUrlSlot = "__VELMORAY_URL__";
constexpr std::string_view kSelectorsSlot = "__VELMORAY_SELECTORS__";

// All three keys are required and an array in place of the object is refused; keys not named here
// are ignored.
struct ProbeRecord {
  std::string url;
  std::vector<std::string> classes;
  std::vector<std::string> ids;
  static constexpr auto json_record() {
    return json::record<ProbeRecord>("CosmeticProbe", json::required("url", &ProbeRecord::url),
                                     json::required("classes", &ProbeRecord::classes),
                                     json::required("ids", &ProbeRecord::ids))
        .objects_only();
  }
};

// "tab-<n>" gives n; anything else none.
std::optional<std::uint64_t> tab_number(std::string_view label) {
  constexpr std::string_view prefix = "tab-";
  if (!label.starts_with(prefix)) return std::nullopt;
  const std::string_view digits = label.substr(prefix.size());
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The whole remainder must be one number: "tab-12" gives 12, "tab-12x" stops at the x, and
  // "tab-" or a value beyond 64 bits gives none.
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return n;
}

// Without a settings store, blocking counts as off.
bool ad_blocking_on(const host::AppHost& app) {
  auto store = managed_store_of(app);
  return store && read_setting(*store, &SettingsFile::velmoray);
}

// Runs one pass on the blocking pool. The entry goes with the pass, or here
// when the pass never ran.
runtime::Task<void> cosmetic_pass_task(host::AppHost app, std::string label, std::shared_ptr<std::string> answer) {
  // A named job, as the runtime's awaiting is written for: the coroutine
  // keeps it in its own frame.
  std::function<void()> pass = [app, label, answer] { apply_cosmetic_filters(app, label, std::move(*answer)); };
  auto ran = co_await app.spawn_blocking_task(pass);
  if (!ran) process_probes_in_flight().release(label);
}

}  // namespace

bool ProbesInFlight::try_begin(const std::string& label, const std::function<std::chrono::nanoseconds()>& now) {
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    const auto instant = now();
    if (instant >= it->second && instant - it->second >= kProbeExpiry) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  if (entries_.contains(label) || entries_.size() >= kProbesInFlightLimit) return false;
  entries_.emplace(label, now());
  // Only an admitted "tab-<n>" label moves this mark. Refused tabs leave it alone, so the next
  // round starts right after the last tab that really got a probe.
  if (auto n = tab_number(label)) last_probed_tab_ = *n;
  return true;
}

// Releasing a label without an entry does nothing; the entry may already have expired.
void ProbesInFlight::release(std::string_view label) {
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(label); it != entries_.end()) entries_.erase(it);
}

std::size_t ProbesInFlight::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::uint64_t ProbesInFlight::last_probed_tab() const {
  std::lock_guard lock(mutex_);
  return last_probed_tab_;
}

void ProbesInFlight::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  last_probed_tab_ = 0;
}

ProbesInFlight& process_probes_in_flight() {
  static ProbesInFlight probes;
  return probes;
}

std::optional<CosmeticProbe> read_cosmetic_probe(std::string_view answer) {
  auto record = json::read<ProbeRecord>(answer);
  if (!record) return std::nullopt;
  return CosmeticProbe{std::move(record->url), std::move(record->classes), std::move(record->ids)};
}

std::vector<std::string> cosmetic_selectors(const filter::Engine& engine, const CosmeticProbe& probe) {
  filter::CosmeticResources resources = engine.url_cosmetic_resources(probe.url);
  std::vector<std::string> selectors = std::move(resources.hide_selectors);
  // With generic hiding off, only the host selectors remain. Otherwise the exceptions go to the
  // engine, which leaves those selectors out; only `hide_selectors` was moved from above, so they
  // are still intact.
  if (!resources.generichide) {
    auto keyed = engine.hidden_class_id_selectors(probe.classes, probe.ids, resources.exceptions);
    selectors.insert(selectors.end(), std::make_move_iterator(keyed.begin()), std::make_move_iterator(keyed.end()));
  }
  // `std::unique` drops only neighbouring repeats, so the sort must come first. A selector can
  // come from both a host rule and a keyed one.
  std::sort(selectors.begin(), selectors.end());
  selectors.erase(std::unique(selectors.begin(), selectors.end()), selectors.end());
  return selectors;
}

std::string_view cosmetic_probe_script() { return velmoray_scripts_embedded::velmoray_probe; }
std::string_view cosmetic_cleanup_script() { return velmoray_scripts_embedded::velmoray_cleanup; }
std::string_view cosmetic_injection_template() { return velmoray_scripts_embedded::velmoray_inject; }

std::optional<std::string> cosmetic_injection_script(std::string_view url, const std::vector<std::string>& selectors) {
  const std::string url_literal = json::write(std::string(url));
  const std::string selectors_literal = json::write(selectors);
  // Even an empty list is written as [] and an empty address as a pair of quotes, so an empty
  // literal means the writing failed.
  if (url_literal.empty() || selectors_literal.empty()) return std::nullopt;
  // The slots are found in the template before anything is inserted, so a
  // literal can never be taken for a slot.
  const std::string_view tpl = cosmetic_injection_template();
  const std::size_t url_at = tpl.find(kUrlSlot);
  const std::size_t selectors_at = tpl.find(kSelectorsSlot);
  // The slices below rely on the address slot coming first; in the other order the length
  // subtraction would wrap around.
  if (url_at == std::string_view::npos || selectors_at == std::string_view::npos || selectors_at < url_at) {
    return std::nullopt;
  }
  std::string script;
  script.reserve(tpl.size() + url_literal.size() + selectors_literal.size());
  script.append(tpl.substr(0, url_at));
  script.append(url_literal);
  // The text between the slots: with a 16-character address slot at 10 and the selector slot at
  // 50, it starts at 26 and is 24 characters long.
  script.append(tpl.substr(url_at + kUrlSlot.size(), selectors_at - url_at - kUrlSlot.size()));
  script.append(selectors_literal);
  script.append(tpl.substr(selectors_at + kSelectorsSlot.size()));
  return script;
}

void inject_cosmetic_probe(const host::AppHost& app, const host::HostWebview& webview) {
  if (!ad_blocking_on(app)) {
    (void)webview.eval(std::string(cosmetic_cleanup_script()));
    return;
  }
  const std::string label = webview.label();
  ProbesInFlight& probes = process_probes_in_flight();
  // The entry is taken before the script is sent, so a second call for the same tab cannot start
  // another probe meanwhile. A refused tab is not queued; it waits for a later call.
  if (!probes.try_begin(label, [&app] { return app.monotonic_now(); })) return;
  // The answer can arrive after this function has returned, so the callback holds its own copies
  // of `app` and `label`. The clock lambda above may use a reference because it is called only
  // within `try_begin`.
  auto posted = webview.eval_with_result_text(
      std::string(cosmetic_probe_script()),
      [app, label](host::Result<std::string> answer) { on_cosmetic_probe_result(app, label, std::move(answer)); });
  // Frees the place at once instead of leaving it taken until the entry expires.
  if (!posted) probes.release(label);
}

void on_cosmetic_probe_result(const host::AppHost& app, const std::string& label, host::Result<std::string> answer) {
  // The main thread only looks at the answer's size; reading it is the pool's work.
  if (!answer || *answer == "null" || answer->size() > kProbeAnswerLimit) {
    process_probes_in_flight().release(label);
    return;
  }
  // `std::function` needs copyable captures; sharing the string by pointer lets the job be copied
  // without copying an answer of up to 4 MiB.
  app.spawn_task(cosmetic_pass_task(app, label, std::make_shared<std::string>(std::move(*answer))));
}

void apply_cosmetic_filters(const host::AppHost& app, const std::string& label, std::string answer) {
  // Declared before the first check, so its destructor runs on each return below and also after
  // the injection has been evaluated.
  struct Release {
    std::string label;
    ~Release() { process_probes_in_flight().release(label); }
  } release{label};

  if (answer.size() > kProbeAnswerLimit) return;
  auto probe = read_cosmetic_probe(answer);
  if (!probe) return;
  // Classes and ids share one limit: 12,000 classes with 1,001 ids make 13,001 and are refused.
  if (probe->classes.size() + probe->ids.size() > kProbeNamesLimit) return;
  // The tab may have closed since the probe was sent, so it is looked up again by label.
  auto webview = app.find_webview(label);
  if (!webview) return;
  if (!ad_blocking_on(app)) return;
  auto velmoray = app.try_state<Velmoray>();
  if (!velmoray) return;
  const std::vector<std::string> selectors =
      velmoray->read([&](const filter::Engine& engine) { return cosmetic_selectors(engine, *probe); });
  // Recorded before the script is built, so the count is set even when no script results; 0
  // replaces an older count.
  process_activity_map().set_cosmetic_rules(label, selectors.size());
  // The probed address goes along because the script compares it with `location.href`; the page
  // may have moved on since the probe.
  auto script = cosmetic_injection_script(probe->url, selectors);
  if (!script) return;
  (void)webview->eval(*script);
}

std::vector<host::HostWebview> tab_webviews_in_turn(const host::AppHost& app) {
  std::vector<std::pair<std::uint64_t, host::HostWebview>> tabs;
  for (auto& webview : app.all_webviews()) {
    if (auto n = tab_number(webview.label())) tabs.emplace_back(*n, std::move(webview));
  }
  std::sort(tabs.begin(), tabs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::uint64_t last = process_probes_in_flight().last_probed_tab();
  // Finds the first tab numbered above the last one probed: tabs 1, 2, 5 with 2 last give 5, 1, 2.
  // When none is higher, `first` is the end, the rotation changes nothing and the round starts at
  // the lowest number.
  auto first = std::find_if(tabs.begin(), tabs.end(), [last](const auto& t) { return t.first > last; });
  std::rotate(tabs.begin(), first, tabs.end());
  std::vector<host::HostWebview> out;
  out.reserve(tabs.size());
  for (auto& [n, webview] : tabs) out.push_back(std::move(webview));
  return out;
}

// The order is fixed before the loop, so probes started in it do not reshuffle it. With tabs 1 to
// 5 and nothing under way, 1 and 2 get probes and the rest are refused if neither finishes
// meanwhile; the next call starts at 3.
void apply_velmoray_to_open_tabs(const host::AppHost& app) {
  for (const auto& webview : tab_webviews_in_turn(app)) inject_cosmetic_probe(app, webview);
}

}  // namespace parvello::velmoray
