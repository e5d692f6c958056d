/*
 * Drives the list with simulated mouse and key events and checks two things: the move it asks for,
 * and the order after the fixture has carried it out. The list itself does not change the order;
 * it emits reorderRequested, and OrderedRows answers by moving the key and handing over freshly
 * built rows. Row and handle pointers taken before a move are therefore stale after it, so the
 * tests fetch them again by index. The layouts are activated by hand, because the drag tests read
 * row geometry and aim the mouse with it.
 */
#include "core/design_system/halvix_accessible.h"
#include "core/design_system/widgets/halvix_reorderable_list.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <memory>

namespace {

// A list of labelled rows that lays itself out again in the order asked for,
// the way a screen answers the list.
struct OrderedRows {
  QStringList order{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  // Owned by the window through its parent, so the raw pointer stays good as long as the window
  // does.
  HalvixReorderableList* list = new HalvixReorderableList(window.get());

  OrderedRows() {
    window->resize(320, 400);
    auto* column = new QVBoxLayout(window.get());
    column->addWidget(list);
    column->addStretch(1);
    QObject::connect(list, &HalvixReorderableList::reorderRequested, list, [this](int from, int slot) {
      // The slot is a gap between rows, 0 to 4 for four rows, counted while the dragged row is
      // still in place. QStringList::move wants the index after removal, so dragging a from 0 to
      // slot 4 has to become index 3, giving b, c, d, a.
      order.move(from, HalvixReorderableList::finalIndex(from, slot));
      relayout();
    });
    relayout();
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  void relayout() {
    QList<HalvixReorderableList::Row> rows;
    for (const QString& key : order) {
      // Each relayout makes new widgets, even for keys that were there before.
      auto* row = new QWidget;
      row->setFixedHeight(48);
      auto* line = new QHBoxLayout(row);
      auto* handle = new HalvixDragHandle;
      handle->setRowLabel(key);
      line->addWidget(handle);
      line->addWidget(new QLabel(key));
      rows.append({key, row, handle});
    }
    list->setRows(rows);
    // Activating both layouts sets the geometry now instead of at the next layout event; the tests
    // read row positions straight after this.
    window->layout()->activate();
    list->layout()->activate();
  }

  // Old rows go and the new ones take their places, as between two user actions.
  void settle() {
    // Deferred deletes are sent explicitly because processEvents outside a running event loop does
    // not deliver them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    window->layout()->activate();
    list->layout()->activate();
  }

  // A point of the list in the handle's coordinates.
  QPoint onHandle(HalvixDragHandle* handle, int listY) const {
    // The handle gets the move and release events even when the pointer is far outside it, so a
    // position in the list has to be expressed in the handle's own coordinates.
    return handle->mapFromGlobal(list->mapToGlobal(QPoint(list->width() / 2, listY)));
  }
};

}  // namespace

TEST(HalvixReorderableList, DragByHandleAsksForTheDropSlot) {
  OrderedRows rows;
  QSignalSpy asked(rows.list, &HalvixReorderableList::reorderRequested);
  HalvixDragHandle* first = rows.list->handle(0);
  QTest::mousePress(first, Qt::LeftButton, {}, first->rect().center());
  // Four pixels above the bottom edge is in the lower half of the last row, which means the gap
  // after it, slot 4.
  const int belowLast = rows.list->rowWidget(3)->geometry().bottom() - 4;
  QTest::mouseMove(first, rows.onHandle(first, belowLast));
  EXPECT_EQ(rows.list->dropSlot(), 4);
  QTest::mouseRelease(first, Qt::LeftButton, {}, rows.onHandle(first, belowLast));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0][0].toInt(), 0);
  EXPECT_EQ(asked[0][1].toInt(), 4);
  EXPECT_EQ(rows.order, (QStringList{"b", "c", "d", "a"}));
  // With no drag under way the slot reads -1.
  EXPECT_EQ(rows.list->dropSlot(), -1);
  rows.settle();

  // A tap on a handle, or a drop back where the row was, moves nothing.
  HalvixDragHandle* second = rows.list->handle(1);
  QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
  // Ten pixels below the centre is still inside a 48-pixel row. The gaps on both sides of row 1,
  // slots 1 and 2, leave it at index 1, so the signal count stays at 1.
  const int ownPlace = rows.list->rowWidget(1)->geometry().center().y() + 10;
  QTest::mousePress(second, Qt::LeftButton, {}, second->rect().center());
  QTest::mouseMove(second, rows.onHandle(second, ownPlace));
  QTest::mouseRelease(second, Qt::LeftButton, {}, rows.onHandle(second, ownPlace));
  EXPECT_EQ(asked.size(), 1);
}

TEST(HalvixReorderableList, PressingTheRowOutsideItsHandleStartsNoDrag) {
  OrderedRows rows;
  QSignalSpy asked(rows.list, &HalvixReorderableList::reorderRequested);
  QWidget* row = rows.list->rowWidget(0);
  QTest::mousePress(row, Qt::LeftButton, {}, QPoint(row->width() - 10, 20));
  // At y 190 the pointer is more than three row heights down, far enough to reorder if a drag had
  // begun.
  QTest::mouseMove(row, QPoint(row->width() - 10, 190));
  QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(row->width() - 10, 190));
  EXPECT_TRUE(asked.isEmpty());
}

TEST(HalvixReorderableList, KeyboardMovesKeepFocusAndAnnounceThePosition) {
  OrderedRows rows;
  QStringList said;
  QObject::connect(&HalvixAnnouncer::instance(), &HalvixAnnouncer::announced, rows.list,
                   [&said](const QString& text) { said << text; });
  rows.list->handle(2)->setFocus();
  QTest::keyClick(rows.list->handle(2), Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(rows.order, (QStringList{"a", "c", "b", "d"}));
  // The move replaced the handle that had the focus, so the focus must be on the new handle at the
  // row's new index.
  EXPECT_EQ(QApplication::focusWidget(), rows.list->handle(1));
  ASSERT_FALSE(said.isEmpty());
  // The announced position counts from 1: index 1 is read as position 2.
  EXPECT_EQ(said.last(), QStringLiteral("Position 2 of 4"));

  // Control works like Alt. Row c goes from index 1 to 2, then from 2 to 3, so the second key
  // press has to go to the handle at its new index.
  QTest::keyClick(rows.list->handle(1), Qt::Key_Down, Qt::ControlModifier);
  QTest::keyClick(rows.list->handle(2), Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(rows.order, (QStringList{"a", "b", "d", "c"}));
  // The ends stop the row; a plain arrow is left to the page.
  QTest::keyClick(rows.list->handle(3), Qt::Key_Down, Qt::AltModifier);
  QTest::keyClick(rows.list->handle(0), Qt::Key_Up, Qt::AltModifier);
  QTest::keyClick(rows.list->handle(0), Qt::Key_Down);
  EXPECT_EQ(rows.order, (QStringList{"a", "b", "d", "c"}));
  // The accessible name is built from the label that relayout gave the handle, here the key c.
  EXPECT_EQ(rows.list->handle(3)->accessibleState().name, QStringLiteral("Move c"));
  EXPECT_EQ(rows.list->handle(3)->accessibleState().role, QAccessible::Grip);
}
