// A page's icon as the backend reports it for an off-the-record page: the
// bytes the page itself loaded, drawn once into a PNG.
#pragma once

#include <optional>
#include <string>

class QIcon;

namespace parvello::host::qt {

// Base64 of a PNG of the icon's largest size up to 32 px; none for a null icon.
std::optional<std::string> icon_png_base64(const QIcon& icon);

}  // namespace parvello::host::qt
