/*
 * Queues copies of events per owner in one map until they are released or forgotten. Once a hold
 * is joined to another, what is typed for its owner lands in the other's queue, and it ends when
 * that one does. Nothing is kept for an owner before hold() has made its entry.
 */
#include "platform/host/qt/key_hold.h"

#include <iterator>

namespace parvello::host::qt {

void KeyHold::hold(Owner owner, Clock::time_point now, For what) {
  Hold& hold = holds_[owner];
  hold.since = now;
  hold.what = what;
  // Holding again undoes a join: new keys queue here, while those already moved stay with the
  // window they went to.
  hold.goes_on_in = nullptr;
}

std::optional<KeyHold::For> KeyHold::waits_for(Owner owner) const {
  auto it = holds_.find(owner);
  if (it == holds_.end()) return std::nullopt;
  return it->second.what;
}

KeyHold::Hold* KeyHold::keeper(Owner owner) {
  auto it = holds_.find(owner);
  if (it == holds_.end()) return nullptr;
  if (it->second.goes_on_in) {
    auto joined = holds_.find(it->second.goes_on_in);
    if (joined != holds_.end()) return &joined->second;
  }
  return &it->second;
}

void KeyHold::keep(Owner owner, const QEvent& event) {
  if (Hold* hold = keeper(owner)) hold->keys.emplace_back(event.clone());
}

void KeyHold::join_new_window(Owner made) {
  auto target = holds_.find(made);
  if (target == holds_.end()) return;
  for (auto& [owner, hold] : holds_) {
    if (owner == made || hold.what != For::NewWindow || hold.goes_on_in) continue;
    hold.goes_on_in = made;
    Held& keys = target->second.keys;
    // With "ab" waiting here and "d" already typed into the new window, its queue becomes "abd".
    keys.insert(keys.begin(), std::make_move_iterator(hold.keys.begin()), std::make_move_iterator(hold.keys.end()));
    hold.keys.clear();
  }
}

void KeyHold::end_joined(Owner owner) {
  for (auto it = holds_.begin(); it != holds_.end();) {
    if (it->second.goes_on_in == owner) it = holds_.erase(it);
    else ++it;
  }
}

KeyHold::Held KeyHold::release(Owner owner) {
  auto it = holds_.find(owner);
  if (it == holds_.end()) return {};
  // The keys are moved out first, since erasing the entry destroys its queue.
  Held keys = std::move(it->second.keys);
  holds_.erase(it);
  end_joined(owner);
  return keys;
}

void KeyHold::put_back(Owner owner, Held rest) {
  Hold* hold = keeper(owner);
  if (!hold) return;
  hold->keys.insert(hold->keys.begin(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
}

void KeyHold::forget(Owner owner) {
  holds_.erase(owner);
  end_joined(owner);
}

// The comparison is strict: a hold exactly `limit` old is not yet overdue.
std::vector<KeyHold::Owner> KeyHold::overdue(Clock::time_point now, Clock::duration limit) const {
  std::vector<Owner> out;
  for (const auto& [owner, hold] : holds_) {
    // A joined hold ends with the one it goes on in.
    if (!hold.goes_on_in && now - hold.since > limit) out.push_back(owner);
  }
  return out;
}

}  // namespace parvello::host::qt
