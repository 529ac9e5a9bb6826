#include "platform/facilities/window_state.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/fs/fs.h"
#include "platform/log/log.h"

namespace parvello::facilities {

namespace {

// One entry to and from its JSON object, member by member. The generic
// record conversion goes through text and back for every entry, which for a
// file of 100,000 windows spent seconds in the allocator.
json::Value geometry_value(const WindowGeometry& g) {
  json::Object o;
  auto& m = o.members();
  m.reserve(10);
  m.emplace_back("width", g.width);
  m.emplace_back("height", g.height);
  m.emplace_back("x", g.x);
  m.emplace_back("y", g.y);
  m.emplace_back("prev_x", g.prev_x);
  m.emplace_back("prev_y", g.prev_y);
  m.emplace_back("maximized", g.maximized);
  m.emplace_back("visible", g.visible);
  m.emplace_back("decorated", g.decorated);
  m.emplace_back("fullscreen", g.fullscreen);
  return json::Value(std::move(o));
}

// The record's rules: every member present with its exact type (integers
// written as integers, in range), unknown members ignored.
std::optional<WindowGeometry> geometry_of(const json::Value& v) {
  if (!v.is_object()) return std::nullopt;
  bool ok = true;
  auto u32 = [&](std::string_view key, std::uint32_t& out) {
    const json::Value* m = v.find(key);
    auto n = m && m->is_u64() ? m->as_u64() : std::nullopt;
    if (!n || *n > UINT32_MAX) ok = false;
    else out = static_cast<std::uint32_t>(*n);
  };
  auto i32 = [&](std::string_view key, std::int32_t& out) {
    const json::Value* m = v.find(key);
    auto n = m && !m->is_f64() ? m->as_i64() : std::nullopt;
    if (!n || *n < INT32_MIN || *n > INT32_MAX) ok = false;
    else out = static_cast<std::int32_t>(*n);
  };
  auto flag = [&](std::string_view key, bool& out) {
    const json::Value* m = v.find(key);
    auto b = m ? m->as_bool() : std::nullopt;
    if (!b) ok = false;
    else out = *b;
  };
  WindowGeometry g;
  u32("width", g.width);
  u32("height", g.height);
  i32("x", g.x);
  i32("y", g.y);
  i32("prev_x", g.prev_x);
  i32("prev_y", g.prev_y);
  flag("maximized", g.maximized);
  flag("visible", g.visible);
  flag("decorated", g.decorated);
  flag("fullscreen", g.fullscreen);
  if (!ok) return std::nullopt;
  return g;
}

bool all_zero(const WindowGeometry& g) {
  return g.width == 0 && g.height == 0 && g.x == 0 && g.y == 0 && g.prev_x == 0 && g.prev_y == 0;
}

}  // namespace

WindowStates read_window_states(const std::filesystem::path& path, fs::UnusableFile* kept) {
  WindowStates out;
  auto bytes = fs::read_file(path);
  if (!bytes) {
    if (kept) kept->mark_unusable_unless_missing(bytes.error());
    return out;
  }
  auto value = json::parse(*bytes);
  if (!value || !value->as_object()) {
    if (kept) kept->mark_unusable();
    return out;
  }
  out.reserve(value->as_object()->size());
  for (const auto& [label, entry] : *value->as_object()) {
    auto geometry = geometry_of(entry);
    // One bad entry makes the whole file suspect.
    if (!geometry) {
      if (kept) kept->mark_unusable();
      return {};
    }
    out.emplace_back(label, *geometry);
  }
  return out;
}

std::string serialize_window_states(const WindowStates& states) {
  // The members are set as a whole: Object::set looks each key up, which
  // made a large file quadratic. The labels are unique already.
  json::Object::Members members;
  members.reserve(states.size());
  for (const auto& [label, g] : states) members.emplace_back(label, geometry_value(g));
  json::Object o;
  o.members() = std::move(members);
  return json::write_pretty(json::Value(std::move(o)));
}

fs::WriteResult write_window_states(const std::filesystem::path& path, const WindowStates& states,
                                    fs::UnusableFile* kept) {
  auto ticket = fs::take_write_ticket(path);
  const std::string bytes = serialize_window_states(states);
  return kept ? fs::write_json_atomic(std::move(ticket), bytes, *kept)
              : fs::write_json_atomic(std::move(ticket), bytes);
}

namespace {

struct StateShared {
  std::mutex mutex;
  std::filesystem::path path;
  std::unique_ptr<fs::UnusableFile> kept;
  WindowStates states;
  std::unordered_map<std::string, std::size_t> index;  // label -> place in `states`
  std::uint32_t flags = 0;

  WindowGeometry* find(const std::string& label) {
    auto it = index.find(label);
    return it == index.end() ? nullptr : &states[it->second].second;
  }
  WindowGeometry& entry(const std::string& label) {
    auto [it, added] = index.try_emplace(label, states.size());
    if (added) states.emplace_back(label, WindowGeometry{});
    return states[it->second].second;
  }
};

bool corner_on_a_monitor(const WindowGeometry& g, std::int32_t x, std::int32_t y,
                         const std::vector<host::Monitor>& monitors) {
  const std::int64_t xs[] = {x, std::int64_t{x} + g.width};
  const std::int64_t ys[] = {y, std::int64_t{y} + g.height};
  for (const auto& m : monitors) {
    for (auto cx : xs) {
      for (auto cy : ys) {
        if (cx >= m.position.x && cx < std::int64_t{m.position.x} + m.size.width && cy >= m.position.y &&
            cy < std::int64_t{m.position.y} + m.size.height) {
          return true;
        }
      }
    }
  }
  return false;
}

// Reads the window's present geometry into its entry (main thread).
void refresh_entry(StateShared& shared, const host::HostWindow& window) {
  auto size = window.inner_size();
  auto position = window.outer_position();
  bool maximized = window.is_maximized().value_or(false);
  std::lock_guard lock(shared.mutex);
  WindowGeometry* g = &shared.entry(window.label());
  g->maximized = maximized;
  // A maximized window keeps the size and place it will return to.
  if (maximized) return;
  if (size && size->width > 0 && size->height > 0) {
    g->width = size->width;
    g->height = size->height;
  }
  if (position) {
    g->x = g->prev_x = position->x;
    g->y = g->prev_y = position->y;
  }
}

void apply_entry(StateShared& shared, const host::AppHost& app, const host::HostWindow& window) {
  std::optional<WindowGeometry> stored;
  {
    std::lock_guard lock(shared.mutex);
    if (const WindowGeometry* g = shared.find(window.label()); g && !all_zero(*g)) stored = *g;
  }
  if (!stored) {
    refresh_entry(shared, window);
    return;
  }
  const std::uint32_t flags = shared.flags;
  if (flags & kStatePosition) {
    std::int32_t x = stored->maximized ? stored->prev_x : stored->x;
    std::int32_t y = stored->maximized ? stored->prev_y : stored->y;
    auto monitors = app.monitors();
    if (monitors && corner_on_a_monitor(*stored, x, y, *monitors)) (void)window.set_position({x, y});
  }
  if ((flags & kStateSize) && stored->width > 0 && stored->height > 0) {
    double scale = window.scale_factor().value_or(1.0);
    (void)window.set_size(host::LogicalSize{stored->width / scale, stored->height / scale});
  }
  if ((flags & kStateMaximized) && stored->maximized) (void)window.maximize();
}

}  // namespace

host::Plugin window_state_plugin(WindowStateOptions options) {
  auto shared = std::make_shared<StateShared>();
  shared->flags = options.flags;
  host::Plugin plugin;
  plugin.name = "window-state";
  plugin.initialize = [shared, file = options.file_name](host::AppHost& app) -> host::Result<> {
    std::filesystem::path dir = app.data_dir();
    std::lock_guard lock(shared->mutex);
    shared->path = dir / file;
    shared->kept = std::make_unique<fs::UnusableFile>(shared->path);
    shared->states = read_window_states(shared->path, shared->kept.get());
    shared->index.clear();
    shared->index.reserve(shared->states.size());
    for (std::size_t i = 0; i < shared->states.size(); ++i) shared->index.emplace(shared->states[i].first, i);
    return {};
  };
  plugin.on_window_created = [shared](host::AppHost& app, const host::HostWindow& window) {
    apply_entry(*shared, app, window);
    // Entries stay fresh while the window lives; its last state is taken
    // when it is asked to close.
    // The handler lives in the window's own record, so it holds the
    // application weakly.
    window.on_window_event([weak_shared = std::weak_ptr<StateShared>(shared),
                            weak_core = std::weak_ptr<host::HostCore>(app.core()),
                            label = window.label()](const host::WindowEvent& e) {
      if (e.kind != host::WindowEvent::Kind::Resized && e.kind != host::WindowEvent::Kind::CloseRequested) return;
      auto owner = weak_shared.lock();
      auto core = weak_core.lock();
      if (!owner || !core) return;
      if (auto w = host::AppHost(core).find_window(label)) refresh_entry(*owner, *w);
    });
  };
  plugin.on_run_event = [shared](host::AppHost& app, const host::RunEvent& event) {
    if (event.kind == host::RunEvent::Kind::ExitRequested) {
      for (const auto& window : app.all_windows()) refresh_entry(*shared, window);
    } else if (event.kind == host::RunEvent::Kind::Exit) {
      std::lock_guard lock(shared->mutex);
      if (shared->path.empty()) return;
      // The exit save runs in the background of an ending program: a failure
      // leaves the last good file and is logged.
      auto written = write_window_states(shared->path, shared->states, shared->kept.get());
      if (!written) {
        log::log_line("parvello: could not save " + shared->path.string() + ": " + written.error().message());
      }
    }
  };
  return plugin;
}

}  // namespace parvello::facilities
