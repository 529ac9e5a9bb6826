#pragma once
// One engine download as the host interface's download operation. It keeps
// its last state when Qt deletes the request.

#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/engine.h"

namespace parvello::host::qt {

class QtDownload final : public DownloadOperation {
 public:
  QtDownload(QWebEngineDownloadRequest* request, std::uint64_t key);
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

  // The application is going: nothing is called back any more.
  void drop_handlers() { handlers_.clear(); }
  // Qt reported a change: the state is kept and the handlers run.
  void changed();

 private:
  QPointer<QWebEngineDownloadRequest> d_;
  std::string uri_;
  std::uint64_t key_ = 0;
  State state_ = State::InProgress;
  DownloadInterruptReason reason_ = DownloadInterruptReason::None;
  std::int64_t last_bytes_ = 0;
  std::vector<std::function<void()>> handlers_;
};

}  // namespace parvello::host::qt
