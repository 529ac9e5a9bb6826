#pragma once
// The box in which the user answers a site's (or a proxy's) request for a
// name and password (HTTP authentication). It names who asks: the site's
// host, or the proxy's and the site it stands before, and shows the realm
// as the server's own words, apart from the browser's. Nothing typed into
// it is kept anywhere or written out: the engine takes the answer for the
// one request that asked.

#include <QDialog>
#include <QString>
#include <QUrl>
#include <optional>

class QLineEdit;

namespace parvello::host::qt {

class SignInDialog final : public QDialog {
 public:
  // `proxy` is the asking proxy's host, none when the site itself asks.
  SignInDialog(QWidget* parent, const QUrl& url, const QString& realm, const std::optional<QString>& proxy);

  QString name() const;
  QString password() const;

 private:
  QLineEdit* name_;
  QLineEdit* password_;
};

}  // namespace parvello::host::qt
