/*
 * Wraps one engine download as an operation that can be queried, paused and cancelled, and that
 * reports its end at most once. Its getters read the live request while there is one and the
 * values stored by changed() afterwards. follow() connects the request's signals to changed() and
 * request_gone(). The constructor connects nothing, so follow() has to be called with the shared
 * pointer before any change is noticed.
 */
#include "platform/host/qt/qt_download.h"

#include "platform/host/qt/qt_mappings.h"
#include "platform/host/qt/qt_strings.h"

namespace parvello::host::qt {

namespace {
Result<> gone() { return std::unexpected(Error("the download is gone")); }
}  // namespace

std::filesystem::path destination_of(const QWebEngineDownloadRequest* d) {
  return std::filesystem::path(ss(d->downloadDirectory())) / ss(d->downloadFileName());
}

QtDownload::QtDownload(QWebEngineDownloadRequest* request, std::uint64_t key, std::filesystem::path destination,
                       std::function<bool(DownloadEvent&)> finished)
    : d_(request),
      profile_(request->parent()),
      engine_id_(request->id()),
      uri_(ss(request->url().toString())),
      key_(key),
      destination_(std::move(destination)),
      finished_(std::move(finished)) {}

QtDownload::~QtDownload() { stop_following(); }

// The stored count dates from the last state or pause signal, so it can lag behind what had
// arrived when the request went.
std::int64_t QtDownload::bytes_received() const { return d_ ? d_->receivedBytes() : last_bytes_; }

// A negative total means the size is unknown: -1 gives nullopt, while 0 is a real size.
std::optional<std::int64_t> QtDownload::total_bytes() const {
  const std::int64_t total = d_ ? d_->totalBytes() : last_total_.value_or(-1);
  if (total < 0) return std::nullopt;
  return total;
}

DownloadOperation::State QtDownload::state() const {
  if (!d_ || ended_) return state_;
  switch (d_->state()) {
    case QWebEngineDownloadRequest::DownloadCompleted: return State::Completed;
    case QWebEngineDownloadRequest::DownloadCancelled:
    case QWebEngineDownloadRequest::DownloadInterrupted: return State::Interrupted;
    default: return State::InProgress;
  }
}

DownloadInterruptReason QtDownload::interrupt_reason() const {
  if (!d_ || ended_) return reason_;
  if (d_->state() == QWebEngineDownloadRequest::DownloadCancelled) return DownloadInterruptReason::UserCanceled;
  // A completed request keeps the reason of the drop its resumption mended.
  if (d_->state() == QWebEngineDownloadRequest::DownloadCompleted) return DownloadInterruptReason::None;
  return download_interrupt_reason_of(static_cast<int>(d_->interruptReason()));
}

// Success here and in resume() and cancel() means only that the request was still there to be
// told.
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

// Both profile and id must match; once the profile is gone nothing matches, not even a request
// without a parent.
bool QtDownload::is_resumed_by(const QWebEngineDownloadRequest* request) const {
  return profile_ && request->parent() == profile_.data() && request->id() == engine_id_;
}

void QtDownload::follow(const std::shared_ptr<QtDownload>& self, QWebEngineDownloadRequest* request,
                        QObject* context) {
  QtDownload& op = *self;
  op.stop_following();
  const bool resumed = op.d_ && op.d_ != request;
  op.d_ = request;
  // The directory and name must be set before accept(), after which Qt no longer changes them. A
  // destination of /a/b/f.zip gives /a/b and f.zip.
  if (resumed) {
    request->setDownloadDirectory(qs(op.destination_.parent_path().string()));
    request->setDownloadFileName(qs(op.destination_.filename().string()));
    request->accept();
  }
  // Each connection keeps the download alive while its request lives; a
  // local copy keeps it through a call that drops the connections.
  op.connections_.push_back(QObject::connect(request, &QWebEngineDownloadRequest::stateChanged, context, [self] {
    auto keep = self;
    keep->changed();
  }));
  op.connections_.push_back(QObject::connect(request, &QWebEngineDownloadRequest::isPausedChanged, context, [self] {
    auto keep = self;
    keep->changed();
  }));
  op.connections_.push_back(QObject::connect(request, &QObject::destroyed, context, [self](QObject* gone) {
    auto keep = self;
    keep->request_gone(gone);
  }));
}

void QtDownload::stop_following() {
  for (auto& c : connections_) QObject::disconnect(c);
  connections_.clear();
}

void QtDownload::changed() {
  if (ended_) return;
  if (d_) {
    state_ = state();
    reason_ = interrupt_reason();
    last_bytes_ = d_->receivedBytes();
    last_total_ = d_->totalBytes();
  }
  // A copy, since a handler may call drop_handlers() and clear the list during the loop. That also
  // sets ended_, so the finish below is then not reported.
  auto handlers = handlers_;
  for (auto& h : handlers) h();
  if (state_ == State::InProgress || ended_) return;
  // From here state() and interrupt_reason() give the stored values, and later signals are
  // ignored. A cancelled download ends as Interrupted with UserCanceled, so success is false.
  ended_ = true;
  DownloadEvent finished;
  finished.kind = DownloadEvent::Kind::Finished;
  finished.url = uri_;
  finished.destination = d_ ? destination_of(d_) : destination_;
  finished.success = state_ == State::Completed;
  finished.key = key_;
  finished.reason = finished.success ? DownloadInterruptReason::None : reason_;
  // The local copy keeps the callback alive if the report itself leads to drop_handlers().
  if (auto report = finished_) (void)report(finished);
}

void QtDownload::request_gone(QObject*) {
  if (ended_) return;
  // Its profile went with the request: the transfer ended where it stood.
  state_ = State::Interrupted;
  // Stored before changed(), which keeps both values when d_ is null and passes them to the
  // handlers and the finish event.
  reason_ = DownloadInterruptReason::UserShutdown;
  changed();
}

void QtDownload::drop_handlers() {
  ended_ = true;
  handlers_.clear();
  finished_ = nullptr;
}

}  // namespace parvello::host::qt
