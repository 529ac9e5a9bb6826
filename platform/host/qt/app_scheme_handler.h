#pragma once
// Answers the application origin from the application's own files.

#include <QWebEngineUrlSchemeHandler>

#include "platform/host/app_assets.h"

namespace parvello::host::qt {

class AppSchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  AppSchemeHandler(AppAssetSource assets, QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  AppAssetSource assets_;
};

}  // namespace parvello::host::qt
