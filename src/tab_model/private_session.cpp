/*
 * Ends a private session when its last window is forgotten. Callbacks registered through
 * `keep_for_private_session` gather in per-application state, and `forget_window` runs them after
 * telling the application that the session ended.
 */
#include "src/tab_model/private_session.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace parvello {

namespace {

struct PrivateSessionKeepers {
  std::mutex mutex;
  std::vector<std::function<void(const host::AppHost&)>> drops;
};

std::shared_ptr<PrivateSessionKeepers> keepers_of(const host::AppHost& app) {
  return app.state_or_make<PrivateSessionKeepers>();
}

}  // namespace

void keep_for_private_session(const host::AppHost& app, std::function<void(const host::AppHost&)> drop) {
  auto keepers = keepers_of(app);
  // Without the shared state, `drop` is discarded unregistered.
  if (!keepers) return;
  std::lock_guard lock(keepers->mutex);
  keepers->drops.push_back(std::move(drop));
}

void forget_window(const host::AppHost& app, BrowserState& state, std::string_view label) {
  const std::optional<std::uint64_t> ended =
      state.window_manager.with([&](WindowManager& wm) { return wm.forget(label); });
  state.menu_context.with([&](std::optional<MenuContext>& context) {
    if (context && context->window_label == label) context.reset();
  });
  // Empty unless this window's leaving ended a session.
  if (!ended) return;
  app.end_private_session(*ended);
  std::vector<std::function<void(const host::AppHost&)>> drops;
  if (auto keepers = keepers_of(app)) {
    std::lock_guard lock(keepers->mutex);
    // Copied, not moved, so the callbacks remain for later sessions; run after unlocking, one may
    // register another without locking this mutex twice.
    drops = keepers->drops;
  }
  for (const auto& drop : drops) drop(app);
}

}  // namespace parvello
