#pragma once
// The resize edges and corners of a frameless window: the cursor shows the
// direction near an edge, and a press there starts the window system's own
// resize. Where the window system refuses it (no window manager runs), the
// drag moves that edge itself.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <Qt>

class QWindow;

namespace parvello::host::qt {

class FrameEdges final : public QObject {
 public:
  // Watches `frame`'s native window; call once it exists.
  explicit FrameEdges(QWidget* frame);

  // How far in from the window's border an edge can be taken, and how far
  // along an edge its corner reaches, in logical pixels.
  static constexpr int kBand = 6;
  static constexpr int kCorner = 16;

  // The edges at `pos` (the window's own coordinates) of a window of `size`;
  // none inside.
  static Qt::Edges edges_at(QPoint pos, QSize size);
  // The cursor for a set of edges.
  static Qt::CursorShape cursor_for(Qt::Edges edges);
  // `start` with the `edges` dragged by `delta`, no smaller than `minimum`
  // (the opposite edges stay where they are).
  static QRect dragged(QRect start, Qt::Edges edges, QPoint delta, QSize minimum);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show_cursor(Qt::Edges edges);
  void drag_to(QPoint global);
  bool resizable() const;

  QWidget* frame_;
  // The edges the cursor shows now (its override is set while not empty).
  Qt::Edges hovered_;
  // A drag this class carries out itself: its edges, where it started.
  Qt::Edges dragging_;
  QPoint press_global_;
  QRect press_geometry_;
};

}  // namespace parvello::host::qt
