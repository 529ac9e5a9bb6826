#pragma once
// One engine download as the host interface's download operation, from its
// request to its end, whatever the engine does with it meanwhile.
//
// The engine resumes a download whose connection dropped by asking for it
// again: a new request of the same profile with the same id, while the
// first request is never heard of again. That request belongs to the same
// download: it is given the same destination and followed in the old one's
// place (`follow`), so the program sees one download, with one key, one
// operation and one Finished. The download's end is reported once, through
// the hook of the webview it started in as that hook stood then, so it is
// heard after the webview has gone too (a download outlives its tab); a
// request the engine deletes before it ended (its profile went) ends the
// download interrupted.

#include <QMetaObject>
#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/engine.h"

namespace parvello::host::qt {

// Where the engine writes the request's download.
std::filesystem::path destination_of(const QWebEngineDownloadRequest* request);

class QtDownload final : public DownloadOperation {
 public:
  // `finished` hears the download's end; `destination` is where the engine
  // writes it, which a resumption keeps.
  QtDownload(QWebEngineDownloadRequest* request, std::uint64_t key, std::filesystem::path destination,
             std::function<bool(DownloadEvent&)> finished);
  ~QtDownload() override;

  std::string uri() const override { return uri_; }
  // The program-wide key that Requested and Finished carry too.
  std::optional<std::uint64_t> key() const override { return key_; }
  std::int64_t bytes_received() const override;
  std::optional<std::int64_t> total_bytes() const override;
  State state() const override;
  DownloadInterruptReason interrupt_reason() const override;
  Result<> pause() override;
  Result<> resume() override;
  Result<> cancel() override;
  void on_state_changed(std::function<void()> handler) override { handlers_.push_back(std::move(handler)); }

  // Whether `request` is the engine's resumption of this download: the same
  // engine download (profile and id), asked for again.
  bool is_resumed_by(const QWebEngineDownloadRequest* request) const;
  // Whether its end was reported: nothing of it is followed any more.
  bool ended() const { return ended_; }

  // Follows `request` from now on, in place of the one followed before,
  // with `self` (this download) kept alive by its connections, made with
  // `context`. A resumption is given this download's destination and
  // accepted.
  static void follow(const std::shared_ptr<QtDownload>& self, QWebEngineDownloadRequest* request, QObject* context);

  // The application is going: nothing is called back any more.
  void drop_handlers();

 private:
  // Qt reported a change: the state is kept, the handlers run, and an end
  // is reported once.
  void changed();
  // The followed request was deleted before it ended.
  void request_gone(QObject* request);
  void stop_following();

  QPointer<QWebEngineDownloadRequest> d_;
  // The engine download: its profile (the request's parent) and its id there.
  QPointer<QObject> profile_;
  quint32 engine_id_ = 0;
  std::string uri_;
  std::uint64_t key_ = 0;
  std::filesystem::path destination_;
  std::function<bool(DownloadEvent&)> finished_;
  bool ended_ = false;
  State state_ = State::InProgress;
  DownloadInterruptReason reason_ = DownloadInterruptReason::None;
  std::int64_t last_bytes_ = 0;
  std::optional<std::int64_t> last_total_;
  std::vector<std::function<void()>> handlers_;
  std::vector<QMetaObject::Connection> connections_;
};

}  // namespace parvello::host::qt
