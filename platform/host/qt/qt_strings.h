#pragma once
// Text between the host interface (UTF-8 std::string) and Qt (QString).

#include <QString>
#include <string>

namespace parvello::host::qt {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }

}  // namespace parvello::host::qt
