#include "platform/host/qt/qt_download.h"

#include "platform/host/qt/qt_mappings.h"
#include "platform/host/qt/qt_strings.h"

namespace parvello::host::qt {

namespace {
Result<> gone() { return std::unexpected(Error("the download is gone")); }
}  // namespace

QtDownload::QtDownload(QWebEngineDownloadRequest* request, std::uint64_t key)
    : d_(request), uri_(ss(request->url().toString())), key_(key) {}

std::int64_t QtDownload::bytes_received() const { return d_ ? d_->receivedBytes() : last_bytes_; }

std::optional<std::int64_t> QtDownload::total_bytes() const {
  if (!d_ || d_->totalBytes() < 0) return std::nullopt;
  return d_->totalBytes();
}

DownloadOperation::State QtDownload::state() const {
  if (!d_) return state_;
  switch (d_->state()) {
    case QWebEngineDownloadRequest::DownloadCompleted: return State::Completed;
    case QWebEngineDownloadRequest::DownloadCancelled:
    case QWebEngineDownloadRequest::DownloadInterrupted: return State::Interrupted;
    default: return State::InProgress;
  }
}

DownloadInterruptReason QtDownload::interrupt_reason() const {
  if (!d_) return reason_;
  if (d_->state() == QWebEngineDownloadRequest::DownloadCancelled) return DownloadInterruptReason::UserCanceled;
  return download_interrupt_reason_of(static_cast<int>(d_->interruptReason()));
}

Result<> QtDownload::pause() {
  if (!d_) return gone();
  d_->pause();
  return {};
}

Result<> QtDownload::resume() {
  if (!d_) return gone();
  d_->resume();
  return {};
}

Result<> QtDownload::cancel() {
  if (!d_) return gone();
  d_->cancel();
  return {};
}

void QtDownload::changed() {
  if (d_) {
    state_ = state();
    reason_ = interrupt_reason();
    last_bytes_ = d_->receivedBytes();
  }
  auto handlers = handlers_;
  for (auto& h : handlers) h();
}

}  // namespace parvello::host::qt
