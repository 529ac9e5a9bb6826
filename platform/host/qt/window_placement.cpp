#include "platform/host/qt/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace parvello::host::qt {

QSize minimum_on_screen(QSize wanted, QSize floor, QSize free) {
  // A screen smaller than the minimum would hold the window's far side (its
  // window buttons, the panels' controls) out of reach, even at 0,0.
  const auto axis = [](int w, int least, int room) { return std::min(w, std::max(least, room)); };
  return QSize(axis(wanted.width(), floor.width(), free.width()), axis(wanted.height(), floor.height(), free.height()));
}

void fit_minimum(QWidget& frame, QSize wanted, QSize floor) {
  QScreen* screen = frame.windowHandle() ? frame.windowHandle()->screen() : QGuiApplication::primaryScreen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QSize free = screen ? screen->availableGeometry().size() : wanted;
  frame.setMinimumSize(minimum_on_screen(wanted, floor, free));
}

void place_new_window(QWidget& frame, bool resizable, const std::vector<QPoint>& shown, std::size_t windows) {
  // Qt centres only a window smaller than 8/9 of the screen and leaves a
  // bigger one at 0,0 when no window manager places it; every window starts
  // in the middle of the primary screen's free area (the screen it opens on),
  // no larger than that area and wholly inside it.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect free = screen->availableGeometry();
    if (resizable) {
      const QSize fitted = frame.size().boundedTo(free.size()).expandedTo(frame.minimumSize());
      if (fitted != frame.size()) frame.resize(fitted);
    }
    QRect placed(QPoint(), frame.size());
    placed.moveCenter(free.center());
    frame.move(place_apart(placed.topLeft(), frame.size(), free, shown, windows));
  }
}

// A window that would open exactly over a shown one (a second or private
// window starts in the same middle) steps down and right until it covers
// none, so both can be seen. Every spot keeps the whole window on the free
// area: a step that would run past its right or bottom edge goes back to
// that area's left or top edge (on that axis only, so a small area still
// has spots to give).
QPoint place_apart(QPoint at, QSize size, const QRect& free, const std::vector<QPoint>& shown, std::size_t windows) {
  constexpr int kStep = 32;
  // The furthest top-left corner that keeps the window on the free area (its
  // top-left one when the window is larger than the area).
  const QPoint last(std::max(free.left(), free.left() + free.width() - size.width()),
                    std::max(free.top(), free.top() + free.height() - size.height()));
  const auto taken = [&shown](QPoint p) { return std::find(shown.begin(), shown.end(), p) != shown.end(); };
  at = QPoint(std::clamp(at.x(), free.left(), last.x()), std::clamp(at.y(), free.top(), last.y()));
  for (std::size_t tries = 0; tries <= 4 * windows && taken(at); ++tries) {
    at += QPoint(kStep, kStep);
    if (at.x() > last.x()) at.setX(free.left());
    if (at.y() > last.y()) at.setY(free.top());
  }
  return at;
}

}  // namespace parvello::host::qt
