#include "platform/host/qt/request_interceptor.h"

#include "platform/host/qt/content_page.h"
#include "platform/host/qt/qt_engine.h"
#include "platform/host/qt/qt_enums.h"
#include "platform/host/qt/qt_strings.h"

namespace parvello::host::qt {

RequestInterceptor::RequestInterceptor(ContentPage* page) : QWebEngineUrlRequestInterceptor(page), page_(page) {}

void RequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
  QtEngine* engine = page_->engine();
  if (!engine) {
    // A page whose webview went loads nothing more; one that goes still
    // sends what its unload handlers send.
    info.block(!page_->going());
    return;
  }
  if (page_->holds_request(info.requestUrl(), info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)) {
    info.block(true);
    return;
  }
  WebResourceRequest r;
  r.uri = ss(info.requestUrl().toString());
  r.method = ss(QString::fromLatin1(info.requestMethod()));
  r.resource_context = resource_context_of(info.resourceType());
  r.source_kinds = 1;  // the document
  // The engine cannot answer a request with a made-up response here: an
  // answered request is blocked, and the page sees it fail.
  if (engine->raise_web_resource_requested(r)) info.block(true);
}

}  // namespace parvello::host::qt
