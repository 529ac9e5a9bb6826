#include "platform/host/qt/engine_zoom_watch.h"

#include <algorithm>
#include <cmath>

namespace parvello::host::qt {

namespace {

// The engine's own step of a page's factor for a notch of the wheel.
constexpr double kEngineStep = 0.1;
// The engine keeps a factor as a power of a base of its own, which gives
// back the factor set only to its last digits: a change smaller than this
// is none.
constexpr double kSameFactor = 0.005;

}  // namespace

void EngineZoomWatch::wheel_sent(double factor) {
  // A turn already on its way may change the factor still: the one known
  // stands until it is seen.
  if (watching_) return;
  watching_ = true;
  factor_ = factor;
}

void EngineZoomWatch::set(double factor) { factor_ = factor; }

void EngineZoomWatch::new_document() { watching_ = false; }

int EngineZoomWatch::seen(double factor) {
  if (!watching_) return 0;
  const double change = factor - factor_;
  if (std::abs(change) < kSameFactor) return 0;
  factor_ = factor;
  // Several of the engine's steps between two looks are as many steps.
  const int steps = std::max(1, static_cast<int>(std::lround(std::abs(change) / kEngineStep)));
  return change > 0 ? steps : -steps;
}

}  // namespace parvello::host::qt
