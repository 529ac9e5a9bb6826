/*
 * Watches the mouse events of a frame's native window ahead of the window itself. A hovering
 * pointer is turned into edges, and those into a cursor override for the whole application. A left
 * press on an edge is offered to the window system first; if that declines, the press point and
 * the frame's geometry are kept, and each move until the release computes the frame anew from
 * them. Hover moves still reach the window, while the moves and the release of such a drag do not.
 */
#include "platform/host/qt/frame_edges.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>
#include <algorithm>

namespace parvello::host::qt {

FrameEdges::FrameEdges(QWidget* frame) : QObject(frame), frame_(frame) {
  if (QWindow* handle = frame->windowHandle()) handle->installEventFilter(this);
}

Qt::Edges FrameEdges::edges_at(QPoint pos, QSize size) {
  const int x = pos.x(), y = pos.y(), w = size.width(), h = size.height();
  if (x < 0 || y < 0 || x >= w || y >= h) return {};
  const bool left = x < kBand, right = x >= w - kBand, top = y < kBand, bottom = y >= h - kBand;
  if (!left && !right && !top && !bottom) return {};
  Qt::Edges edges;
  // Near a corner, a press on either edge takes both.
  if (left || (x < kCorner && (top || bottom))) edges |= Qt::LeftEdge;
  if (right || (x >= w - kCorner && (top || bottom))) edges |= Qt::RightEdge;
  if (top || (y < kCorner && (left || right))) edges |= Qt::TopEdge;
  // In a window of 800 by 600, the point (799, 590) lies above the bottom band, which starts at
  // 594, but below 584 where the corner's reach starts; as `right` holds, it gets both edges.
  if (bottom || (y >= h - kCorner && (left || right))) edges |= Qt::BottomEdge;
  return edges;
}

// Expects at least one edge: an empty set would come out as the vertical cursor, so `show_cursor`
// deals with that case before calling.
Qt::CursorShape FrameEdges::cursor_for(Qt::Edges edges) {
  const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (horizontal && vertical) {
    // Top-left and bottom-right share the falling diagonal.
    const bool falling = ((edges & Qt::LeftEdge) && (edges & Qt::TopEdge)) ||
                         ((edges & Qt::RightEdge) && (edges & Qt::BottomEdge));
    return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
  }
  return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

QRect FrameEdges::dragged(QRect start, Qt::Edges edges, QPoint delta, QSize minimum) {
  QRect r = start;
  const int min_w = std::max(1, minimum.width()), min_h = std::max(1, minimum.height());
  // `right()` is the last column inside, one less than left plus width, hence the 1 added here.
  // From left 100 and width 800 it is 899, and with a minimum width of 400 the left edge stops at
  // 500.
  if (edges & Qt::LeftEdge) r.setLeft(std::min(start.left() + delta.x(), start.right() + 1 - min_w));
  if (edges & Qt::RightEdge) r.setRight(std::max(start.right() + delta.x(), start.left() + min_w - 1));
  if (edges & Qt::TopEdge) r.setTop(std::min(start.top() + delta.y(), start.bottom() + 1 - min_h));
  if (edges & Qt::BottomEdge) r.setBottom(std::max(start.bottom() + delta.y(), start.top() + min_h - 1));
  return r;
}

bool FrameEdges::resizable() const {
  return !frame_->isMaximized() && !frame_->isFullScreen() && frame_->minimumSize() != frame_->maximumSize();
}

void FrameEdges::drag_to(QPoint global) {
  // Measured from the press, not from the last move: a pointer that ran past the minimum size
  // finds the edge under it again on its way back.
  frame_->setGeometry(dragged(press_geometry_, dragging_, global - press_global_, frame_->minimumSize()));
}

void FrameEdges::show_cursor(Qt::Edges edges) {
  if (edges == hovered_) return;
  // Qt stacks override cursors, so one is pushed on entering an edge, changed in place between
  // edges and popped once on leaving. Pushing at every change would leave old ones behind.
  if (!edges) {
    QGuiApplication::restoreOverrideCursor();
  } else if (!hovered_) {
    QGuiApplication::setOverrideCursor(cursor_for(edges));
  } else {
    QGuiApplication::changeOverrideCursor(cursor_for(edges));
  }
  hovered_ = edges;
}

bool FrameEdges::eventFilter(QObject* watched, QEvent* event) {
  auto* window = qobject_cast<QWindow*>(watched);
  if (!window) return false;
  switch (event->type()) {
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (dragging_) {
        drag_to(e->globalPosition().toPoint());
        return true;
      }
      // While a button is held over the page, the page keeps its drag.
      if (e->buttons() != Qt::NoButton) return false;
      show_cursor(resizable() ? edges_at(e->position().toPoint(), window->size()) : Qt::Edges());
      return false;
    }
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton || !resizable()) return false;
      const Qt::Edges edges = edges_at(e->position().toPoint(), window->size());
      if (!edges) return false;
      // The window system resizes it (and takes the pointer) where it can;
      // without a window manager the drag is ours.
      if (window->startSystemResize(edges)) return true;
      dragging_ = edges;
      press_global_ = e->globalPosition().toPoint();
      press_geometry_ = frame_->geometry();
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (!dragging_) return false;
      // Moves can be merged away; the edge ends where the button came up.
      drag_to(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      dragging_ = {};
      return true;
    case QEvent::Leave:
      if (!dragging_) show_cursor({});
      return false;
    case QEvent::Hide:
      // The override covers the whole application, so a window hidden with it set would leave the
      // resize cursor over the others.
      dragging_ = {};
      show_cursor({});
      return false;
    default:
      return false;
  }
}

}  // namespace parvello::host::qt
