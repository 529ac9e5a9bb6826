#pragma once
// The box in which the user answers a site's (or a proxy's) request for a
// name and password (HTTP authentication). It names who asks: the site's
// host, or the proxy's and the site it stands before, and shows the realm
// as the server's own words, apart from the browser's. Nothing typed into
// it is kept anywhere or written out: the engine takes the answer for the
// one request that asked.

#include <QLineEdit>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

#include "platform/host/qt/page_box.h"

class QWebEngineView;

namespace parvello::host::qt {

// The most of a realm the box shows, in characters, before an ellipsis.
inline constexpr int kRealmShown = 80;

// A realm as the box shows it: the server's words on one line, cut to
// kRealmShown characters (at a character's end) with an ellipsis. The engine
// reads the header's bytes as Latin-1; bytes that are UTF-8 (as servers
// send beyond ASCII) are read as UTF-8 again. Line breaks and other control
// characters become spaces, and the invisible ones that reorder or hide
// text (bidirectional overrides, zero-width marks) go, so the realm cannot
// lay out lines of its own that pass as the browser's. Empty when nothing
// is left.
QString realm_shown(const QString& realm);

struct SignInFields {
  QLineEdit* name = nullptr;
  QLineEdit* password = nullptr;
};

// `proxy` is the asking proxy's host, none when the site itself asks. Sign in
// accepts, Cancel (also Escape) refuses.
std::unique_ptr<PageBox> sign_in_box(QWebEngineView* view, const QUrl& url, const QString& realm,
                                     const std::optional<QString>& proxy, SignInFields& fields);

}  // namespace parvello::host::qt
