#pragma once
// A window with the chrome page over all of it: frameless with rounded
// corners unless it asks for the system's frame. Its size changes and the
// system's close request go to the backend; it carries out the window
// requests that concern the frame alone and measures itself in physical
// pixels.

#include <QWidget>
#include <functional>

#include "platform/host/backend.h"

namespace parvello::host::qt {

class WindowFrame final : public QWidget {
 public:
  struct Handlers {
    std::function<void()> resized;
    // Runs from the event loop, after the close event has been refused.
    std::function<void()> close_requested;
  };
  WindowFrame(Handlers handlers, bool decorated)
      : QWidget(nullptr, decorated ? Qt::WindowFlags(Qt::Window) : Qt::Window | Qt::FramelessWindowHint),
        handlers_(std::move(handlers)),
        decorated_(decorated) {}

  // The system draws this window's frame and corners.
  bool decorated() const { return decorated_; }

  // Every request but Close, which the backend carries out itself.
  void apply(const WindowRequest& request);
  // Rounded corners, square when maximized or full screen; none when decorated.
  void update_mask();
  PhysicalSize inner_size() const;
  PhysicalPosition outer_position() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  Handlers handlers_;
  bool decorated_;
};

}  // namespace parvello::host::qt
