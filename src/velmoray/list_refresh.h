// The filter-list refresh: at start and then hourly, every list whose cached
// copy is missing or a day old is downloaded, checked and stored; when one
// was stored the engine is rebuilt and exchanged.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/host/app_host.h"
#include "platform/http/http_client.h"

namespace parvello::velmoray {

inline constexpr std::chrono::seconds kListRequestTimeout{45};
inline constexpr std::int64_t kListFreshForMs = 86'400'000;
inline constexpr std::chrono::seconds kRefreshPause{3'600};
inline constexpr std::size_t kListSizeLimit = 16'777'216;

// "Velmoray: could not refresh <name>; keeping cached rules", or, when there
// is no usable cached copy to keep, "Velmoray: could not refresh <name>; no
// cached copy, next try in an hour".
std::string refresh_failure_line(std::string_view list_name, bool cached_copy = true);

// "Velmoray: the cached copy of <name> is damaged; downloading it again"
std::string damaged_copy_line(std::string_view list_name);

// What a pass finds of a list's cached copy. A copy is damaged when it
// cannot be read or fails the test every download passed
// (`looks_like_filter_list`); the engine leaves such a copy out, so the pass
// downloads it again whatever its age.
enum class CachedCopy { Missing, Damaged, Usable };
CachedCopy inspect_cached_list(const std::filesystem::path& cached);

// The filter-list host ("https://…", no trailing slash): the launch's
// "filterLists" endpoint, else the build's setting; a test tool's launch
// without one gets a server that refuses at once.
std::string filter_list_base(const host::LaunchContext& launch);

// A copy is fresh when its last-write time is not after `now_unix_ms` and
// less than a day before it.
bool list_is_fresh(const std::filesystem::path& cached, std::int64_t now_unix_ms);

// The client of the refresh: 45 s per request and no User-Agent.
std::expected<http::Client, http::Error> filter_list_client();

// Downloads one list and checks it: a status below 400, at most 16 MiB,
// `looks_like_filter_list`. None on any failure.
std::optional<std::string> download_filter_list(const http::Client& client, const std::string& url);

// Writes `<name>.tmp` and renames it over `<name>.txt`; true when stored.
bool store_filter_list(const std::filesystem::path& dir, std::string_view name, std::string_view body);

// The task body: passes forever, 3,600 s apart; each pass's end sets the
// `Velmoray` state's next try.
runtime::Task<void> refresh_filter_lists(host::AppHost app, std::filesystem::path dir);

// One pass; true when a list was stored and the engine exchanged.
runtime::Task<bool> refresh_pass(host::AppHost app, const http::Client& client, std::filesystem::path dir);

}  // namespace parvello::velmoray
