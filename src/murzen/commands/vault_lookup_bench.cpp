// vault_matches and vault_search over 5,000 items: the linear scans the
// panel's search box and the page's login picker pay on every call. Run
// with repetitions; the median is the figure.
#include <benchmark/benchmark.h>

#include "src/murzen/commands/decrypt_items.h"
#include "src/murzen/commands/vault_lookup.h"

namespace parvello::murzen {
namespace {

constexpr int kItems = 5000;

// Items over 500 sites (each its own registrable domain), ten logins each,
// titles and user names in mixed case.
void fill_vault(VaultState& state) {
  std::vector<ItemSummary> summaries;
  summaries.reserve(kItems);
  for (int i = 0; i < kItems; ++i) {
    const std::string site = "site" + std::to_string(i % 500) + ".co.uk";
    ItemPayload payload;
    payload.type = "login";
    payload.title = "Account " + std::to_string(i) + " at Site" + std::to_string(i % 500);
    payload.urls = {"https://" + std::string(i % 3 == 0 ? "www." : "login.") + site + "/sign-in"};
    payload.fields["username"] = "User" + std::to_string(i) + "@Example.test";
    payload.fields["password"] = "pw";
    summaries.push_back(summarize_item(std::move(payload), "item-" + std::to_string(i), 1));
  }
  state.with_lock([&](VaultData& data) {
    data.unlocked_vault.emplace();
    data.unlocked_vault->auto_lock = std::chrono::hours(24);
    data.unlocked_vault->last_activity = clock::monotonic_now();
    data.unlocked_vault->summaries = std::move(summaries);
    data.status = VaultStatus::Unlocked;
  });
}

void BM_VaultMatches(benchmark::State& bench) {
  VaultState state;
  fill_vault(state);
  for (auto _ : bench) {
    auto matches = vault_matches_for_host(state, "www.login.site250.co.uk");
    benchmark::DoNotOptimize(matches);
  }
}
BENCHMARK(BM_VaultMatches)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);

void BM_VaultSearch(benchmark::State& bench) {
  VaultState state;
  fill_vault(state);
  for (auto _ : bench) {
    auto found = vault_search(state, "  SITE25 ");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_VaultSearch)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace parvello::murzen

BENCHMARK_MAIN();
