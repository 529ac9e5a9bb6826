#pragma once
// A content page's requests, offered to the engine's web-resource handlers.

#include <QWebEngineUrlRequestInterceptor>

namespace parvello::host::qt {

class ContentPage;

class RequestInterceptor final : public QWebEngineUrlRequestInterceptor {
 public:
  explicit RequestInterceptor(ContentPage* page);
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

 private:
  ContentPage* page_;
};

}  // namespace parvello::host::qt
