// The inbox's list of fixed rows: where rows are after the model moves,
// adds and drops them, scrolling and the keyboard, and what a repaint draws.

#include "features/messages/presentation/widgets/inbox_list_view.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHoverEvent>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTest>

namespace {

// Height of each row in pixels, and the base of all positions below: row n starts at n * 50 minus
// the scroll value. The view is 420 px high, which is no multiple of it, so the last band is cut.
constexpr int rowHeight = 50;

// Records the rows it paints and the row painted under the pointer.
class PaintLog : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Draws nothing and only notes what the view asks for. The method is const, which is why the
  // three records are mutable.
  void paint(QPainter*, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painted << index.data().toString();
    rects << option.rect;
    if (option.state & QStyle::State_MouseOver) hovered = index.data().toString();
  }
  mutable QStringList painted;
  mutable QList<QRect> rects;
  mutable QString hovered;
};

class InboxListViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    QStringList names;
    // Each row's text is its first position, so after moves and removals the text tells which row
    // it is while the index tells where it stands.
    for (int i = 0; i < 1000; ++i) names << QString::number(i);
    model.setStringList(names);
    view.setModel(&model);
    view.setItemDelegate(&log);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without a frame or a horizontal bar the viewport keeps the full height of 420 px that the
    // sums below use.
    view.setFrameShape(QFrame::NoFrame);
    // The view counts as shown and gets laid out and painted, but no window appears on the screen.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(300, 420);
    view.show();
    QCoreApplication::processEvents();
  }
  // The row shown at the middle of each row's band, top to bottom.
  QStringList shown() {
    QStringList out;
    // Probes at 25, 75 and so on up to 375. The middle of the ninth band would be at 425, below
    // the viewport, so the cut row is not in the list.
    for (int y = rowHeight / 2; y < view.viewport()->height(); y += rowHeight)
      out << view.indexAt(QPoint(150, y)).data().toString();
    return out;
  }
  // The viewport repaints before the call returns, so the logs are complete right after it. The
  // hovered text is not reset here.
  void repaint() {
    log.painted.clear();
    log.rects.clear();
    view.viewport()->repaint();
  }

  QStringListModel model;
  PaintLog log;
  // Declared after the model and the delegate, so it is destroyed before them and never points at
  // one that is gone.
  InboxListView view{rowHeight};
};

TEST_F(InboxListViewTest, RowsStayWhereTheirNumbersPutThemAsTheModelMovesAddsAndDrops) {
  const int height = view.viewport()->height();
  EXPECT_EQ(view.verticalScrollBar()->maximum(), 1000 * rowHeight - height);
  EXPECT_EQ(view.visualRect(model.index(3)), QRect(0, 3 * rowHeight, view.viewport()->width(), rowHeight));
  EXPECT_FALSE(view.indexAt(QPoint(150, 1000 * rowHeight)).isValid());

  // The steps give 0, 900, 1, 2, 3, then new, 0, 900, 1, 2, 3, and removing rows 3 and 4 drops "1"
  // and "2". That leaves 1000 + 1 - 2 = 999 rows.
  ASSERT_TRUE(model.moveRows({}, 900, 1, {}, 1));
  ASSERT_TRUE(model.insertRows(0, 1));
  model.setData(model.index(0), "new");
  ASSERT_TRUE(model.removeRows(3, 2));
  // Asked at once, before the view's delayed update ran.
  EXPECT_EQ(shown().mid(0, 5), (QStringList{"new", "0", "900", "3", "4"}));
  QCoreApplication::processEvents();
  EXPECT_EQ(view.verticalScrollBar()->maximum(), 999 * rowHeight - height);

  // Scrolled per pixel, to the last row.
  view.scrollTo(model.index(998));
  EXPECT_EQ(view.verticalScrollBar()->value(), 999 * rowHeight - height);
  EXPECT_EQ(view.visualRect(model.index(998)).bottom(), height - 1);
  EXPECT_EQ(view.indexAt(QPoint(10, height - 1)).row(), 998);
  // At 270 px the first probe, 25 px down, reaches 295, and 295 / 50 is row 5.
  view.verticalScrollBar()->setValue(5 * rowHeight + 20);
  EXPECT_EQ(shown().first(), "5") << "the sixth row under the first band";
  view.scrollTo(model.index(7), QAbstractItemView::PositionAtTop);
  EXPECT_EQ(view.visualRect(model.index(7)).top(), 0);
  view.scrollTo(model.index(7));
  EXPECT_EQ(view.verticalScrollBar()->value(), 7 * rowHeight) << "a row in view does not scroll";

  // Rows that come while hidden count once the view shows again.
  view.hide();
  // Appended after row 998, so there are 1199 rows and the last is 1198. No events are processed
  // before the scroll below, so the view must already count them.
  ASSERT_TRUE(model.insertRows(999, 200));
  view.show();
  view.scrollTo(model.index(1198));
  EXPECT_EQ(view.visualRect(model.index(1198)).bottom(), height - 1);

  // From right to left the rows keep their bands.
  view.setLayoutDirection(Qt::RightToLeft);
  QCoreApplication::processEvents();
  EXPECT_EQ(view.visualRect(model.index(1198)), QRect(0, height - rowHeight, view.viewport()->width(), rowHeight));
  EXPECT_EQ(view.indexAt(QPoint(view.viewport()->width() - 1, height - 1)).row(), 1198);
}

TEST_F(InboxListViewTest, TheKeyboardMovesTheCurrentRowAndKeepsItInView) {
  view.setFocus();
  // Whole rows only: 420 / 50 gives 8, so Page Down goes from row 0 to row 8 and Page Up from 999
  // to 991.
  const int page = view.viewport()->height() / rowHeight;
  struct Step {
    Qt::Key key;
    int row;
  };
  const Step steps[] = {{Qt::Key_Down, 0},          {Qt::Key_Down, 1},    {Qt::Key_Up, 0},      {Qt::Key_Up, 0},
                        {Qt::Key_PageDown, page},   {Qt::Key_End, 999},   {Qt::Key_Down, 999},  {Qt::Key_PageUp, 999 - page},
                        {Qt::Key_Home, 0}};
  // Starts without a current row, so the first Down has to land on row 0 and not on row 1.
  view.setCurrentIndex({});
  for (const Step& step : steps) {
    QTest::keyClick(&view, step.key);
    EXPECT_EQ(view.currentIndex().row(), step.row) << "after key " << step.key;
    // The whole rectangle must be inside, so a row cut at the bottom edge does not pass as in
    // view.
    EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(view.currentIndex())));
  }
}

TEST_F(InboxListViewTest, ARepaintDrawsTheRowsItCoversWithTheOneUnderThePointer) {
  repaint();
  // Rounded up to take in the cut row: (420 + 49) / 50 is 9.
  const int rows = (view.viewport()->height() + rowHeight - 1) / rowHeight;
  EXPECT_EQ(log.painted.size(), rows) << "only the rows on screen, of a thousand";
  EXPECT_EQ(log.painted.first(), "0");

  // A row from far below moves on top: the rows on screen shift by one.
  ASSERT_TRUE(model.moveRows({}, 900, 1, {}, 0));
  QCoreApplication::processEvents();
  repaint();
  EXPECT_EQ(log.painted.mid(0, 3), (QStringList{"900", "0", "1"}));
  EXPECT_EQ(log.rects.at(1), QRect(0, rowHeight, view.viewport()->width(), rowHeight));

  view.verticalScrollBar()->setValue(rowHeight / 2);
  // The hover is sent straight to the viewport, so the result does not hang on where the real
  // pointer is. With 25 px scrolled, y = 100 is 125 px into the list, row 2, which holds "1" after
  // the move.
  QHoverEvent over(QEvent::HoverMove, QPointF(100, 2 * rowHeight), view.viewport()->mapToGlobal(QPointF(100, 2 * rowHeight)),
                   QPointF(-1, -1));
  QApplication::sendEvent(view.viewport(), &over);
  repaint();
  EXPECT_EQ(log.hovered, "1") << "the band at 100 px, half a row scrolled";
  EXPECT_EQ(log.painted.size(), rows);
  // The delegate writes this only when a row is under the pointer, so the old value has to go
  // before the check that no row is.
  log.hovered.clear();
  QHoverEvent left(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(100, 2 * rowHeight));
  QApplication::sendEvent(view.viewport(), &left);
  repaint();
  EXPECT_TRUE(log.hovered.isEmpty());
}

}  // namespace
