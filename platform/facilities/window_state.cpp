#include "platform/facilities/window_state.h"

#include <cmath>
#include <mutex>
#include <set>

#include "platform/fs/fs.h"
#include "platform/fs/write_json_atomic.h"

namespace parvello::facilities {

namespace {

WindowGeometry* find(WindowStates& states, const std::string& label) {
  for (auto& [l, g] : states) {
    if (l == label) return &g;
  }
  return nullptr;
}

bool all_zero(const WindowGeometry& g) {
  return g.width == 0 && g.height == 0 && g.x == 0 && g.y == 0 && g.prev_x == 0 && g.prev_y == 0;
}

}  // namespace

WindowStates read_window_states(const std::filesystem::path& path) {
  WindowStates out;
  auto bytes = fs::read_file(path);
  if (!bytes) return out;
  auto value = json::parse(*bytes);
  if (!value || !value->as_object()) return out;
  for (const auto& [label, entry] : *value->as_object()) {
    auto geometry = json::from_value<WindowGeometry>(entry);
    // One bad entry makes the whole file suspect.
    if (!geometry) return {};
    out.emplace_back(label, *geometry);
  }
  return out;
}

std::string serialize_window_states(const WindowStates& states) {
  json::Object o;
  for (const auto& [label, g] : states) o.set(label, json::to_value(g));
  return json::write_pretty(json::Value(std::move(o)));
}

void write_window_states(const std::filesystem::path& path, const WindowStates& states) {
  (void)fs::write_json_atomic(fs::take_write_ticket(path), serialize_window_states(states));
}

host::Plugin window_state_plugin(WindowStateOptions options) {
  struct Shared {
    std::mutex mutex;
    std::filesystem::path path;
    WindowStates states;
    std::set<std::string> watched;
    std::uint32_t flags = 0;
  };
  auto shared = std::make_shared<Shared>();
  shared->flags = options.flags;
  host::Plugin plugin;
  plugin.name = "window-state";
  plugin.initialize = [shared, file = options.file_name](host::AppHost& app) -> host::Result<> {
    std::filesystem::path dir = app.launch().data_dir ? *app.launch().data_dir : fs::app_data_dir();
    std::lock_guard lock(shared->mutex);
    shared->path = dir / file;
    shared->states = read_window_states(shared->path);
    return {};
  };
  auto record_size = [shared](const std::string& label, double width, double height) {
    std::lock_guard lock(shared->mutex);
    WindowGeometry* g = find(shared->states, label);
    if (!g) {
      shared->states.emplace_back(label, WindowGeometry{});
      g = &shared->states.back().second;
    }
    g->width = static_cast<std::uint32_t>(std::lround(std::max(0.0, width)));
    g->height = static_cast<std::uint32_t>(std::lround(std::max(0.0, height)));
  };
  plugin.on_run_event = [shared, record_size](host::AppHost& app, const host::RunEvent& event) {
    if (event.kind == host::RunEvent::Kind::Ready) {
      for (const auto& window : app.all_windows()) {
        const std::string label = window.label();
        std::optional<WindowGeometry> stored;
        {
          std::lock_guard lock(shared->mutex);
          if (!shared->watched.insert(label).second) continue;
          if (const WindowGeometry* g = find(shared->states, label); g && !all_zero(*g)) stored = *g;
        }
        if (stored && (shared->flags & kStateSize) && stored->width > 0 && stored->height > 0) {
          (void)window.set_size(host::LogicalSize{double(stored->width), double(stored->height)});
        } else if (auto size = window.inner_size(); size) {
          auto scale = window.scale_factor().value_or(1.0);
          record_size(label, size->width / scale, size->height / scale);
        }
        window.on_window_event([app, label, record_size](const host::WindowEvent& e) {
          if (e.kind != host::WindowEvent::Kind::Resized) return;
          auto w = app.find_window(label);
          double scale = w ? w->scale_factor().value_or(1.0) : 1.0;
          record_size(label, e.size.width / scale, e.size.height / scale);
        });
      }
    } else if (event.kind == host::RunEvent::Kind::Exit) {
      std::lock_guard lock(shared->mutex);
      if (!shared->path.empty()) write_window_states(shared->path, shared->states);
    }
  };
  return plugin;
}

}  // namespace parvello::facilities
