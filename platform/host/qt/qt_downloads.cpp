#include "platform/host/qt/qt_downloads.h"

#include <filesystem>

#include "platform/host/qt/content_page.h"
#include "platform/host/qt/qt_engine.h"
#include "platform/host/qt/qt_strings.h"

namespace parvello::host::qt {

namespace {
// A request's own id counts within its profile only, and the normal,
// private and per-store profiles each count from 1: the key the program
// sees is numbered here, across every profile. Main thread only.
std::uint64_t next_download_key() {
  static std::uint64_t next = 0;
  return ++next;
}
}  // namespace

std::shared_ptr<QtDownload> take_download_request(QWebEngineDownloadRequest* d, QObject* context,
                                                  const std::vector<std::weak_ptr<QtDownload>>& followed) {
  for (const auto& weak : followed) {
    auto op = weak.lock();
    if (!op || !op->is_resumed_by(d)) continue;
    // Its page may have gone meanwhile: a resumption needs none.
    if (op->ended()) {
      d->cancel();
    } else {
      QtDownload::follow(op, d, context);
    }
    return nullptr;
  }
  // Only a new download asks for its page: the engine gives a resumption
  // none once the page that started it navigated, and the request's page()
  // then reads through a null pointer.
  auto* page = dynamic_cast<ContentPage*>(d->page());
  if (!page || !page->engine()) {
    d->cancel();
    return nullptr;
  }
  QtEngine& engine = *page->engine();
  // The page's navigation whose answer this is never commits: its webview
  // keeps the document it shows (none for a page that has shown none), and
  // the browser says whether such a download may start at all.
  if (engine.navigation().answered_by_download(d->url()) &&
      engine.raise_navigation_downloaded(
          NavigationDownloaded{ss(d->url().toString()), ss(engine.navigation().document().toString())}) ==
          NavigationDecision::Cancel) {
    d->cancel();
    return nullptr;
  }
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
  auto op = std::make_shared<QtDownload>(d, key, destination_of(d), engine.download_reporter());
  QtDownload::follow(op, d, context);
  engine.raise_download_starting(op);
  return op;
}

}  // namespace parvello::host::qt
