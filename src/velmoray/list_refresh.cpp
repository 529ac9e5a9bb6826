/*
 * Keeps the filter lists on disk current and puts a rebuilt engine in service when one of them
 * changed. An endless task runs a pass, publishes the time of the next try and sleeps. A pass
 * takes the lists one at a time, with file and network work on the blocking pool, and a failed
 * list does not stop the others. The engine is rebuilt at most once per pass, after the last list,
 * and the open tabs are then filtered afresh.
 */
#include "src/velmoray/list_refresh.h"

#include <functional>
#include <memory>

#include "platform/fs/fs.h"
#include "platform/log/log.h"
#include "platform/text/utf8.h"
#include "src/velmoray/cosmetic.h"
#include "src/velmoray/velmoray_engine.h"
#include "src/velmoray/verdict_cache.h"

namespace parvello::velmoray {

namespace {

// A test tool's launch that names no list host never reaches the network:
// port 0 refuses at once.
constexpr std::string_view kTestToolListBase = "http://127.0.0.1:0";

// Gives none on any error, which `list_is_fresh` takes as not fresh.
std::optional<std::int64_t> last_write_unix_ms(const std::filesystem::path& path) {
  std::error_code error;
  const auto written = std::filesystem::last_write_time(path, error);
  if (error) return std::nullopt;
  // The file clock may count from another epoch, so the time is converted before it is compared
  // with Unix milliseconds.
  const auto system = std::chrono::file_clock::to_sys(written);
  return std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
}

// Frees a replaced engine on the blocking pool.
runtime::Task<void> drop_engine_task(host::AppHost app, std::shared_ptr<filter::Engine> old) {
  // Copies of the job share this outer pointer, so the reset inside the job lets go of the engine
  // for all of them. Capturing `old` directly would leave a reference in the coroutine's frame,
  // and the engine could be freed there instead of on the pool.
  auto holder = std::make_shared<std::shared_ptr<filter::Engine>>(std::move(old));
  std::function<void()> drop = [holder] { holder->reset(); };
  (void)co_await app.spawn_blocking_task(drop);
}

}  // namespace

std::string refresh_failure_line(std::string_view list_name, bool cached_copy) {
  return "Velmoray: could not refresh " + std::string(list_name) +
         (cached_copy ? "; keeping cached rules" : "; no cached copy, next try in an hour");
}

std::string damaged_copy_line(std::string_view list_name) {
  return "Velmoray: the cached copy of " + std::string(list_name) + " is damaged; downloading it again";
}

CachedCopy inspect_cached_list(const std::filesystem::path& cached) {
  std::error_code error;
  // Only a certain absence counts as missing. When the check itself fails, the read below decides.
  if (!std::filesystem::exists(cached, error) && !error) return CachedCopy::Missing;
  auto content = fs::read_file(cached);
  return content && looks_like_filter_list(*content) ? CachedCopy::Usable : CachedCopy::Damaged;
}

std::string filter_list_base(const host::LaunchContext& launch) {
  if (auto it = launch.endpoints.find("filterLists"); it != launch.endpoints.end()) return it->second;
  return launch.data_dir ? std::string(kTestToolListBase) : std::string(PARVELLO_FILTER_LIST_BASE);
}

bool list_is_fresh(const std::filesystem::path& cached, std::int64_t now_unix_ms) {
  // A write time ahead of the clock is not trusted; otherwise a clock set back could keep an old
  // list fresh for far longer than a day.
  auto written = last_write_unix_ms(cached);
  if (!written || *written > now_unix_ms) return false;
  // A copy 86,399,999 ms old is fresh; at exactly 86,400,000 ms it is not.
  return now_unix_ms - *written < kListFreshForMs;
}

std::expected<http::Client, http::Error> filter_list_client() {
  http::ClientOptions options;
  options.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kListRequestTimeout);
  options.user_agent = std::nullopt;
  return http::Client::create(std::move(options));
}

std::optional<std::string> download_filter_list(const http::Client& client, const std::string& url) {
  std::string body;
  bool failed = false;
  // Returning false from a callback refuses the rest. `failed` remembers that refusal whatever the
  // call itself then reports.
  auto status = client.stream(
      http::Request{http::Method::Get, url, {}, {}},
      [&](int code) {
        if (code >= 400 && code <= 599) {
          failed = true;
          return false;
        }
        return true;
      },
      [&](std::span<const std::uint8_t> chunk) {
        // Each chunk is tested before it joins: a body of exactly the limit passes.
        if (body.size() + chunk.size() > kListSizeLimit) {
          failed = true;
          return false;
        }
        body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return true;
      });
  // On any of these, whatever was gathered so far is dropped.
  if (!status || failed || !looks_like_filter_list(body)) return std::nullopt;
  return body;
}

bool store_filter_list(const std::filesystem::path& dir, std::string_view name, std::string_view body) {
  // The body goes to a temporary file in the same folder and is then renamed, so a failed or
  // interrupted write leaves the previous cached copy as it was.
  const auto temporary = temporary_list_path(dir, name);
  if (!fs::write_file_bytes(temporary, body)) return false;
  std::error_code error;
  std::filesystem::rename(temporary, cached_list_path(dir, name), error);
  return !error;
}

runtime::Task<bool> refresh_pass(host::AppHost app, const http::Client& client, std::filesystem::path dir) {
  // The jobs copy what they need from locals of this frame.
  const std::filesystem::path folder = dir;
  // The jobs hold only this pointer, so the client must outlive the pass; `refresh_filter_lists`
  // keeps it in its own frame while it awaits.
  const http::Client* http = &client;
  bool changed = false;
  const std::string base = filter_list_base(app.launch());
  for (const ListSource& source : kListSources) {
    const std::string url = base + std::string(source.path);
    // Read anew for each list, as the downloads before it can take a while.
    const auto now_ms = static_cast<std::int64_t>(app.now_unix_ms());
    enum class Outcome { Fresh, Failed, NotStored, Stored };
    struct Result {
      Outcome outcome;
      bool cached_copy;
    };
    const std::string_view name = source.name;
    // The cached copy is read here, on the blocking pool, to tell a damaged
    // one from a fresh one.
    std::function<Result()> fetch = [http, url, folder, name, now_ms] {
      const auto cached = cached_list_path(folder, name);
      const CachedCopy copy = inspect_cached_list(cached);
      if (copy == CachedCopy::Damaged) log::log_line(damaged_copy_line(name));
      const bool usable = copy == CachedCopy::Usable;
      if (usable && list_is_fresh(cached, now_ms)) return Result{Outcome::Fresh, true};
      auto body = download_filter_list(*http, url);
      // `usable` travels with the failure so that the log line can say whether old rules remain.
      if (!body) return Result{Outcome::Failed, usable};
      return Result{store_filter_list(folder, name, *body) ? Outcome::Stored : Outcome::NotStored, usable};
    };
    auto result = co_await app.spawn_blocking_task(fetch);
    if (!result) {
      log::log_line(refresh_failure_line(source.name));
    } else if (result->outcome == Outcome::Failed) {
      log::log_line(refresh_failure_line(source.name, result->cached_copy));
    } else if (result->outcome == Outcome::Stored) {
      changed = true;
    }
  }
  // With nothing stored, the engine and the open tabs are left as they are.
  if (!changed) co_return false;

  auto velmoray = app.try_state<Velmoray>();
  if (!velmoray) co_return false;
  struct Built {
    std::shared_ptr<filter::Engine> engine;
    std::size_t lists_loaded = 0;
  };
  // Builds from the whole folder, so lists that did not change this time are included too.
  std::function<Built()> build = [folder] {
    Built built;
    built.engine = std::make_shared<filter::Engine>(build_velmoray_engine(folder, &built.lists_loaded));
    return built;
  };
  auto built = co_await app.spawn_blocking_task(build);
  // If the build did not complete, the engine in use stays in service.
  if (!built) co_return false;
  std::shared_ptr<filter::Engine> replaced = velmoray->exchange(std::move(built->engine));
  velmoray->set_lists_loaded(built->lists_loaded);
  // The old engine is freed on the pool, off the request path, unawaited.
  app.spawn_task(drop_engine_task(app, std::move(replaced)));
  // Raised after the exchange: done first, the new number could be seen while the old engine was
  // still answering.
  verdict_generation().fetch_add(1);
  // Comes last so that the new probes get their selectors from the new engine.
  apply_velmoray_to_open_tabs(app);
  co_return true;
}

runtime::Task<void> refresh_filter_lists(host::AppHost app, std::filesystem::path dir) {
  auto client = filter_list_client();
  if (!client) co_return;
  // Without this state a pass still downloads and stores lists, but builds no engine.
  auto velmoray = app.try_state<Velmoray>();
  auto next_try_at = [&](std::int64_t at) {
    if (velmoray) velmoray->set_next_refresh_unix_ms(at);
  };
  while (true) {
    // While a pass runs, the published time is its own start.
    next_try_at(static_cast<std::int64_t>(app.now_unix_ms()));
    (void)co_await refresh_pass(app, *client, dir);
    // The pause counts from the end of the pass: one that starts at 12:00 and takes two minutes is
    // followed by the next at 13:02. A pass that failed waits just as long.
    next_try_at(static_cast<std::int64_t>(app.now_unix_ms()) +
                std::chrono::duration_cast<std::chrono::milliseconds>(kRefreshPause).count());
    // A sleep that reports false ends the task.
    if (!co_await app.async_sleep(kRefreshPause)) co_return;
  }
}

}  // namespace parvello::velmoray
