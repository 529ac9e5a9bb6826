#include "platform/host/qt/qt_downloads.h"

#include <filesystem>

#include "platform/host/qt/content_page.h"
#include "platform/host/qt/qt_engine.h"
#include "platform/host/qt/qt_strings.h"

namespace parvello::host::qt {

namespace {
std::filesystem::path destination_of(const QWebEngineDownloadRequest* d) {
  return std::filesystem::path(ss(d->downloadDirectory())) / ss(d->downloadFileName());
}

// A request's own id counts within its profile only, and the normal,
// private and per-store profiles each count from 1: the key the program
// sees is numbered here, across every profile. Main thread only.
std::uint64_t next_download_key() {
  static std::uint64_t next = 0;
  return ++next;
}
}  // namespace

std::shared_ptr<QtDownload> start_download(QWebEngineDownloadRequest* d, QObject* context, EngineLookup engine_of) {
  auto* page = dynamic_cast<ContentPage*>(d->page());
  if (!page || !page->engine()) {
    d->cancel();
    return nullptr;
  }
  QtEngine& engine = *page->engine();
  DownloadEvent requested;
  requested.kind = DownloadEvent::Kind::Requested;
  requested.url = ss(d->url().toString());
  requested.destination = destination_of(d);
  const std::uint64_t key = next_download_key();
  requested.key = key;
  if (!engine.raise_download(requested)) {
    d->cancel();
    return nullptr;
  }
  if (requested.destination) {
    d->setDownloadDirectory(qs(requested.destination->parent_path().string()));
    d->setDownloadFileName(qs(requested.destination->filename().string()));
  }
  d->accept();
  auto op = std::make_shared<QtDownload>(d, key);
  std::string label = engine.label();
  auto report = [op, label, d, engine_of] {
    op->changed();
    auto s = op->state();
    if (s == DownloadOperation::State::InProgress) return;
    QtEngine* still = engine_of(label);
    if (!still) return;
    DownloadEvent finished;
    finished.kind = DownloadEvent::Kind::Finished;
    finished.url = op->uri();
    finished.destination = destination_of(d);
    finished.success = s == DownloadOperation::State::Completed;
    finished.key = op->key();
    finished.reason = finished.success ? DownloadInterruptReason::None : op->interrupt_reason();
    still->raise_download(finished);
  };
  QObject::connect(d, &QWebEngineDownloadRequest::stateChanged, context, report);
  QObject::connect(d, &QWebEngineDownloadRequest::isPausedChanged, context, [op] { op->changed(); });
  engine.raise_download_starting(op);
  return op;
}

}  // namespace parvello::host::qt
