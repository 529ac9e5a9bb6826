/*
 * Flattens a rounded rectangle's outline into an integer-point polygon for the region; negative
 * radii count as zero.
 */
#include "platform/host/qt/qt_geometry.h"

#include <QPainterPath>

namespace parvello::host::qt {

QRegion rounded_region(QRect rect, double radius) {
  if (radius <= 0) return QRegion(rect);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect), radius, radius);
  return QRegion(path.toFillPolygon().toPolygon());
}

}  // namespace parvello::host::qt
