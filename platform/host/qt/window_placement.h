#pragma once
// Where a new window opens: in the middle of the primary screen's free
// area, no larger than that area and wholly inside it, and never exactly
// over a window already shown; and the minimum size that lets it fit a
// small screen.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstddef>
#include <vector>

class QWidget;

namespace parvello::host::qt {

// The minimum size of a window on a screen whose free area is `free`:
// `wanted`, or on a smaller screen that area, but never below `floor`.
QSize minimum_on_screen(QSize wanted, QSize floor, QSize free);

// Gives `frame` the minimum size `minimum_on_screen` answers for the screen
// it is on (the primary one before it is shown).
void fit_minimum(QWidget& frame, QSize wanted, QSize floor);

// Sizes (a resizable window only) and moves a new window; `shown` holds the
// positions of the windows shown, `windows` how many windows there are.
void place_new_window(QWidget& frame, bool resizable, const std::vector<QPoint>& shown, std::size_t windows);

// A window that would open exactly over a shown one steps down and right
// from `at` until it covers none, every spot wholly on `free`.
QPoint place_apart(QPoint at, QSize size, const QRect& free, const std::vector<QPoint>& shown, std::size_t windows);

}  // namespace parvello::host::qt
