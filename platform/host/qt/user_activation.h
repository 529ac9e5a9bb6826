#pragma once
// The user's own input to a page, as the window system delivered it: a
// press of a mouse button or a key in a content view. A request of the page
// that follows it moments later counts as the user's (the engine keeps the
// same window for a page's own popups); anything else the page does on its
// own, on a timer or at load, does not. The page cannot make such input up:
// what its scripts dispatch never reaches the window system.

#include <QEvent>
#include <chrono>
#include <optional>

namespace parvello::host::qt {

// Whether an input event the window system delivered gives the page a
// gesture: a mouse button press, the end of a touch, or a key other than a lone
// modifier or Escape.
bool gives_user_activation(QEvent::Type type, int key);

class UserActivation {
 public:
  using Clock = std::chrono::steady_clock;
  // How long an input counts, the engine's own span for a gesture.
  static constexpr std::chrono::milliseconds kLifespan{5000};

  void note_input(Clock::time_point at) {
    last_input_ = at;
    used_ = false;
  }
  // True while the last input is at most `kLifespan` old and not used up.
  bool active(Clock::time_point now) const;
  // The same; an active input is then used up, so one input hands at most
  // one address to another program.
  bool consume(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_input_;
  bool used_ = false;
};

}  // namespace parvello::host::qt
