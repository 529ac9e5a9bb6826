#include "platform/facilities/window_state.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

// A physical length or coordinate in logical pixels, rounded and kept in
// the range of the entry's type.
template <class T>
T to_logical(double physical, double scale) {
  const double v = std::round(physical / (scale > 0 ? scale : 1.0));
  if (std::isnan(v)) return 0;
  return static_cast<T>(std::clamp(v, static_cast<double>(std::numeric_limits<T>::min()),
                                   static_cast<double>(std::numeric_limits<T>::max())));
}

// A monitor's work area in logical pixels.
host::Bounds work_area_of(const host::Monitor& m) {
  const host::PhysicalRect area = m.work_area.value_or(host::PhysicalRect{m.position, m.size});
  const double scale = m.scale_factor > 0 ? m.scale_factor : 1.0;
  return {area.position.x / scale, area.position.y / scale, area.size.width / scale, area.size.height / scale};
}

double overlap(const host::Bounds& a, const host::Bounds& b) {
  const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

host::Bounds fit_on_monitors(const host::Bounds& kept, host::LogicalPosition elsewhere,
                             const std::vector<host::Monitor>& monitors) {
  if (monitors.empty()) return kept;
  // The monitor that holds most of the window, else the primary one.
  std::size_t best = 0;
  double most = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (double o = overlap(kept, work_area_of(monitors[i])); o > most) most = o, best = i;
  }
  const host::Bounds area = work_area_of(monitors[best]);
  host::Bounds fitted = kept;
  if (most == 0) fitted.x = elsewhere.x, fitted.y = elsewhere.y;
  fitted.width = std::min(kept.width, area.width);
  fitted.height = std::min(kept.height, area.height);
  fitted.x = std::clamp(fitted.x, area.x, area.x + area.width - fitted.width);
  fitted.y = std::clamp(fitted.y, area.y, area.y + area.height - fitted.height);
  return fitted;
}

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

// Reads the window's present geometry into its entry (main thread), in
// logical pixels: the window's own scale turns the physical size and place
// back into the units the file keeps, so a run at another scale reads them
// as they were.
void refresh_entry(StateShared& shared, const host::HostWindow& window) {
  // A full-screen window covers its monitor for a while: its entry keeps the
  // size, place and state it will return to.
  if (window.is_fullscreen().value_or(false)) return;
  auto size = window.inner_size();
  auto position = window.outer_position();
  const double scale = window.scale_factor().value_or(1.0);
  bool maximized = window.is_maximized().value_or(false);
  std::lock_guard lock(shared.mutex);
  WindowGeometry* g = &shared.entry(window.label());
  g->maximized = maximized;
  // A maximized window keeps the size and place it will return to.
  if (maximized) return;
  if (size && size->width > 0 && size->height > 0) {
    g->width = to_logical<std::uint32_t>(size->width, scale);
    g->height = to_logical<std::uint32_t>(size->height, scale);
  }
  if (position) {
    g->x = g->prev_x = to_logical<std::int32_t>(position->x, scale);
    g->y = g->prev_y = to_logical<std::int32_t>(position->y, scale);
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
  const double scale = window.scale_factor().value_or(1.0);
  // Where the window was placed, and its size, in logical pixels.
  const auto placed = window.outer_position();
  const auto inner = window.inner_size();
  const host::LogicalPosition elsewhere{placed ? placed->x / scale : 0, placed ? placed->y / scale : 0};
  const host::Bounds before{elsewhere.x, elsewhere.y, inner ? inner->width / scale : 0,
                            inner ? inner->height / scale : 0};
  host::Bounds kept = before;
  if (flags & kStatePosition) {
    kept.x = stored->maximized ? stored->prev_x : stored->x;
    kept.y = stored->maximized ? stored->prev_y : stored->y;
  }
  if ((flags & kStateSize) && stored->width > 0 && stored->height > 0) {
    kept.width = stored->width;
    kept.height = stored->height;
  }
  // The window comes back wholly inside a monitor's work area, however the
  // screens have changed since.
  const auto monitors = app.monitors();
  const host::Bounds fitted = monitors ? fit_on_monitors(kept, elsewhere, *monitors) : kept;
  if (fitted.width > 0 && fitted.height > 0 &&
      ((flags & kStateSize) || fitted.width != before.width || fitted.height != before.height)) {
    (void)window.set_size(host::LogicalSize{fitted.width, fitted.height});
  }
  if ((flags & kStatePosition) || fitted.x != before.x || fitted.y != before.y) {
    (void)window.set_position({static_cast<std::int32_t>(std::lround(fitted.x * scale)),
                               static_cast<std::int32_t>(std::lround(fitted.y * scale))});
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
