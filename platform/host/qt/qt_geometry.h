#pragma once
// Shapes of windows and views.

#include <QRect>
#include <QRegion>

namespace parvello::host::qt {

// The corner radius of a browser window that is neither maximised nor full screen.
inline constexpr double kCornerRadius = 8;

// The rectangle with rounded corners, as a mask; a plain one for radius 0.
QRegion rounded_region(QRect rect, double radius);

}  // namespace parvello::host::qt
