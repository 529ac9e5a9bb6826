/*
 * Passes a top-level window's size and state changes and its close requests to the handlers, and
 * carries out requests made of it. Qt measures widgets in device-independent pixels, so a
 * requested position is divided by the device pixel ratio, and the size and position reported are
 * multiplied by it. A handler may be left empty; each is tested before it is used.
 */
#include "platform/host/qt/window_frame.h"

#include <QCloseEvent>
#include <QWindow>
#include <cmath>

#include "platform/host/qt/qt_geometry.h"

namespace parvello::host::qt {

void WindowFrame::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (handlers_.resized) handlers_.resized();
}

void WindowFrame::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // The state decides the corners in `update_mask`, so a change of it is reported like a resize.
  if (e->type() == QEvent::WindowStateChange && handlers_.resized) handlers_.resized();
}

void WindowFrame::closeEvent(QCloseEvent* e) {
  // The system asked (a frameless window has no close button of its own; a
  // decorated one's comes here too): the window goes the same way as when
  // the interface closes it.
  e->ignore();
  if (handlers_.close_requested) {
    // Queued, so the handler runs after this event is done with; should the window be destroyed
    // first, Qt drops the call.
    QMetaObject::invokeMethod(this, handlers_.close_requested, Qt::QueuedConnection);
  }
}

void WindowFrame::apply(const WindowRequest& request) {
  using K = WindowRequest::Kind;
  switch (request.kind) {
    case K::Show: show(); break;
    case K::Hide: hide(); break;
    case K::Focus:
      raise();
      activateWindow();
      break;
    case K::Unminimize:
      // Only the minimized bit is cleared, so a maximized window comes back maximized.
      if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
      break;
    case K::SetFullscreen:
      // A request to leave full screen does nothing to a window not in it, so a maximized one
      // stays maximized.
      if (request.flag) showFullScreen();
      else if (isFullScreen()) showNormal();
      break;
    case K::SetSize: resize(static_cast<int>(request.size.width), static_cast<int>(request.size.height)); break;
    case K::Close: break;  // the backend's: the window goes with its webviews
    case K::StartDragging:
      if (QWindow* h = windowHandle()) h->startSystemMove();
      break;
    case K::Minimize: showMinimized(); break;
    case K::ToggleMaximize:
      if (isMaximized()) showNormal();
      else showMaximized();
      break;
    case K::Maximize: showMaximized(); break;
    case K::SetPosition: {
      double dpr = devicePixelRatioF();
      move(static_cast<int>(std::lround(request.position.x / dpr)),
           static_cast<int>(std::lround(request.position.y / dpr)));
      break;
    }
  }
}

void WindowFrame::update_mask() {
  // The system draws a decorated window's frame and corners.
  if (decorated_) return;
  bool square = isMaximized() || isFullScreen();
  setMask(rounded_region(rect(), square ? 0 : kCornerRadius));
}

PhysicalSize WindowFrame::inner_size() const {
  double dpr = devicePixelRatioF();
  auto s = size();
  return PhysicalSize{static_cast<std::uint32_t>(std::lround(s.width() * dpr)),
                      static_cast<std::uint32_t>(std::lround(s.height() * dpr))};
}

PhysicalPosition WindowFrame::outer_position() const {
  double dpr = devicePixelRatioF();
  // The frame's corner, which is also what `move` places; 200 at a ratio of 1.5 is reported as
  // 300.
  auto p = frameGeometry().topLeft();
  return PhysicalPosition{static_cast<std::int32_t>(std::lround(p.x() * dpr)),
                          static_cast<std::int32_t>(std::lround(p.y() * dpr))};
}

}  // namespace parvello::host::qt
