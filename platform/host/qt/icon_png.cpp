/*
 * Renders an icon once, asked for at 32 by 32, and encodes it to PNG in memory, giving nothing if
 * a step fails.
 */
#include "platform/host/qt/icon_png.h"

#include <QBuffer>
#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace parvello::host::qt {

std::optional<std::string> icon_png_base64(const QIcon& icon) {
  if (icon.isNull()) return std::nullopt;
  const QImage image = icon.pixmap(QSize(32, 32)).toImage();
  // An icon that is not null can still yield no pixels.
  if (image.isNull()) return std::nullopt;
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
  return png.toBase64().toStdString();
}

}  // namespace parvello::host::qt
