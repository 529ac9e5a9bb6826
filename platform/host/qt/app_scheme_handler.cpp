/*
 * Answers GET requests by looking up the URL's path in the asset source and replying with the body
 * and its content type, or failing the job.
 */
#include "platform/host/qt/app_scheme_handler.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>

#include "platform/host/qt/qt_strings.h"

namespace parvello::host::qt {

AppSchemeHandler::AppSchemeHandler(AppAssetSource assets, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), assets_(std::move(assets)) {}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  if (job->requestMethod() != "GET" || !assets_) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  auto asset = assets_(ss(job->requestUrl().path()));
  if (!asset) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // The job owns the buffer, which must outlive this call; setData copies the bytes, since `asset`
  // is a local.
  auto* buffer = new QBuffer(job);
  buffer->setData(reinterpret_cast<const char*>(asset->body.data()), static_cast<qsizetype>(asset->body.size()));
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray::fromStdString(asset->content_type), buffer);
}

}  // namespace parvello::host::qt
