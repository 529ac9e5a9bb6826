#pragma once
// A browser window: frameless, with the chrome page over all of it. Its
// size changes and the system's close request go to the backend.

#include <QWidget>
#include <functional>

namespace parvello::host::qt {

class WindowFrame final : public QWidget {
 public:
  struct Handlers {
    std::function<void()> resized;
    // Runs from the event loop, after the close event has been refused.
    std::function<void()> close_requested;
  };
  explicit WindowFrame(Handlers handlers)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), handlers_(std::move(handlers)) {}

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  Handlers handlers_;
};

}  // namespace parvello::host::qt
