#include "platform/host/qt/window_frame.h"

#include <QCloseEvent>

namespace parvello::host::qt {

void WindowFrame::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (handlers_.resized) handlers_.resized();
}

void WindowFrame::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange && handlers_.resized) handlers_.resized();
}

void WindowFrame::closeEvent(QCloseEvent* e) {
  // The system asked (the frame has no close button of its own): the
  // window goes the same way as when the interface closes it.
  e->ignore();
  if (handlers_.close_requested) {
    QMetaObject::invokeMethod(this, handlers_.close_requested, Qt::QueuedConnection);
  }
}

}  // namespace parvello::host::qt
