#pragma once
// The chrome page stays on the application origin: the page bridge trusts
// the origin of the page's address, so nothing else may ever load in it.

#include <QWebEnginePage>
#include <string>

namespace parvello::host::qt {

class ChromePage final : public QWebEnginePage {
 public:
  ChromePage(QWebEngineProfile* profile, QObject* parent, std::string app_origin)
      : QWebEnginePage(profile, parent), app_origin_(std::move(app_origin)) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool main_frame) override;
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

 private:
  std::string app_origin_;
};

}  // namespace parvello::host::qt
