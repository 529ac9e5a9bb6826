#include "platform/host/qt/key_hold.h"

namespace parvello::host::qt {

void KeyHold::hold(Window window, Clock::time_point now, bool for_chrome) {
  Hold& hold = holds_[window];
  hold.since = now;
  hold.for_chrome = for_chrome;
}

bool KeyHold::for_chrome(Window window) const {
  auto it = holds_.find(window);
  return it != holds_.end() && it->second.for_chrome;
}

void KeyHold::keep(Window window, const QEvent& event) {
  auto it = holds_.find(window);
  if (it == holds_.end()) return;
  it->second.keys.emplace_back(event.clone());
}

KeyHold::Held KeyHold::release(Window window) {
  auto it = holds_.find(window);
  if (it == holds_.end()) return {};
  Held keys = std::move(it->second.keys);
  holds_.erase(it);
  return keys;
}

void KeyHold::put_back(Window window, Held rest) {
  auto it = holds_.find(window);
  if (it == holds_.end()) return;
  Held& keys = it->second.keys;
  while (!rest.empty()) {
    keys.push_front(std::move(rest.back()));
    rest.pop_back();
  }
}

std::vector<KeyHold::Window> KeyHold::overdue(Clock::time_point now, Clock::duration limit) const {
  std::vector<Window> out;
  for (const auto& [window, hold] : holds_) {
    if (now - hold.since > limit) out.push_back(window);
  }
  return out;
}

}  // namespace parvello::host::qt
