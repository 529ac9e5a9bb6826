/*
 * Checks the geometry behind the resize edges, which edges a point takes, their cursor and the
 * rectangle a drag gives, through static functions that need no window.
 */
#include "platform/host/qt/frame_edges.h"

#include <gtest/gtest.h>

namespace parvello::host::qt {
namespace {

TEST(FrameEdges, EdgesAndCursorsAlongTheBorder) {
  const QSize size(800, 600);
  // The points sit on the limits: 794 is the first column of the right band (800 less 6), and (10,
  // 599) is outside the left band but within the corner's reach of 16, so it takes the left edge
  // too.
  const struct {
    QPoint at;
    Qt::Edges edges;
    Qt::CursorShape cursor;
  } cases[] = {
      {{799, 300}, Qt::RightEdge, Qt::SizeHorCursor},
      {{794, 300}, Qt::RightEdge, Qt::SizeHorCursor},
      {{0, 300}, Qt::LeftEdge, Qt::SizeHorCursor},
      {{400, 0}, Qt::TopEdge, Qt::SizeVerCursor},
      {{400, 599}, Qt::BottomEdge, Qt::SizeVerCursor},
      {{2, 2}, Qt::TopEdge | Qt::LeftEdge, Qt::SizeFDiagCursor},
      {{10, 599}, Qt::BottomEdge | Qt::LeftEdge, Qt::SizeBDiagCursor},
      {{799, 590}, Qt::BottomEdge | Qt::RightEdge, Qt::SizeFDiagCursor},
      {{790, 1}, Qt::TopEdge | Qt::RightEdge, Qt::SizeBDiagCursor},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FrameEdges::edges_at(c.at, size), c.edges) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(FrameEdges::cursor_for(c.edges), c.cursor) << c.at.x() << "," << c.at.y();
  }
  // Inside the band, and outside the window, nothing.
  for (QPoint inside : {QPoint(793, 300), QPoint(400, 6), QPoint(400, 300), QPoint(800, 300), QPoint(-1, 5)}) {
    EXPECT_EQ(FrameEdges::edges_at(inside, size), Qt::Edges()) << inside.x() << "," << inside.y();
  }
}

TEST(FrameEdges, DraggedEdgesKeepTheOppositeOnesAndTheMinimum) {
  const QRect start(100, 50, 800, 600);
  const QSize minimum(400, 300);
  // Only the right edge is dragged, so the 40 down changes nothing.
  EXPECT_EQ(FrameEdges::dragged(start, Qt::RightEdge, {120, 40}, minimum), QRect(100, 50, 920, 600));
  EXPECT_EQ(FrameEdges::dragged(start, Qt::LeftEdge, {-30, 0}, minimum), QRect(70, 50, 830, 600));
  // Moving the top-left corner inwards by 20 and 10 takes the same amounts off the width and
  // height.
  EXPECT_EQ(FrameEdges::dragged(start, Qt::TopEdge | Qt::LeftEdge, {20, 10}, minimum), QRect(120, 60, 780, 590));
  EXPECT_EQ(FrameEdges::dragged(start, Qt::BottomEdge, {0, -50}, minimum), QRect(100, 50, 800, 550));
  // Never under the minimum; the far edge stays put.
  EXPECT_EQ(FrameEdges::dragged(start, Qt::RightEdge, {-700, 0}, minimum), QRect(100, 50, 400, 600));
  // Unchecked, the corner would land at (800, 550); it stops at 500 (100 + 800 - 400) and 350 (50
  // + 600 - 300).
  EXPECT_EQ(FrameEdges::dragged(start, Qt::LeftEdge | Qt::TopEdge, {700, 500}, minimum), QRect(500, 350, 400, 300));
}

}  // namespace
}  // namespace parvello::host::qt
