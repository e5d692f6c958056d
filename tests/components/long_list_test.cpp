#include "core/shared/widgets/clear_scroll_area.h"
#include "core/shared/widgets/lazy_rows.h"
#include "core/widgets/pages/elided_label.h"

#include "component_test_support.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QImage>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <algorithm>

namespace {

// A page with a long list of 40 px rows in a 300 px scroll area, made ten at
// a time, and a button after the list made with the page.
struct LongList {
  explicit LongList(QStringList names) : names(std::move(names)) {
    page.resize(400, 300);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    rows = new QVBoxLayout;
    column->addLayout(rows);
    area = clearScrollArea(content, &page);
    lazy = new LazyRows(area, this->names.size(), [this, content](qsizetype i) {
      auto* row = new QPushButton(this->names[i], content);
      row->setObjectName(QStringLiteral("row-%1").arg(i));
      row->setFixedHeight(40);
      row->setFocusPolicy(Qt::StrongFocus);
      rows->addWidget(row);
      return row;
    }, 10);
    footer = new QPushButton(QStringLiteral("Done"), content);
    column->addWidget(footer);
    column->addStretch(1);
    page.show();
    settle();
  }
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  QPushButton* row(qsizetype i) const { return area->widget()->findChild<QPushButton*>(QStringLiteral("row-%1").arg(i)); }
  // What a search of the list finds: its row, made if it was not yet, in view.
  QPushButton* find(const QString& name) {
    const qsizetype at = names.indexOf(name);
    if (at < 0) return nullptr;
    lazy->makeUpTo(at + 1);
    QPushButton* found = row(at);
    settle();
    area->ensureWidgetVisible(found);
    settle();
    return found;
  }

  QStringList names;
  QWidget page;
  QScrollArea* area = nullptr;
  QVBoxLayout* rows = nullptr;
  LazyRows* lazy = nullptr;
  QPushButton* footer = nullptr;
};

QStringList people(int count) {
  QStringList names;
  for (int i = 0; i < count; ++i) names << QStringLiteral("Person %1").arg(i);
  return names;
}

}  // namespace

TEST(LazyRows, MakesRowsAsTheListNearsItsEndInOrderAndInTheTabOrder) {
  LongList list(people(200));
  // A screenful and half a screen more, not the whole list.
  EXPECT_GE(list.lazy->made(), 12);
  EXPECT_LT(list.lazy->made(), 40);
  EXPECT_FALSE(list.row(list.lazy->made()));
  QScrollBar* bar = list.area->verticalScrollBar();
  qsizetype before = list.lazy->made();
  for (int step = 0; step < 100 && list.lazy->made() < 200; ++step) {
    bar->setValue(bar->maximum());
    list.settle();
    ASSERT_GT(list.lazy->made(), before) << "scrolled to the end at step " << step;
    before = list.lazy->made();
  }
  ASSERT_EQ(list.lazy->made(), 200);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(list.rows->itemAt(i)->widget(), list.row(i)) << i;
  // Rows made after the page's button come before it when tabbing, as they stand.
  EXPECT_EQ(list.row(9)->nextInFocusChain(), list.row(10));
  EXPECT_EQ(list.row(150)->nextInFocusChain(), list.row(151));
  // A list shorter than a step is made whole, and stops.
  LongList few(people(3));
  EXPECT_EQ(few.lazy->made(), 3);
  EXPECT_TRUE(few.row(2));
}

TEST(LazyRows, ASearchFindsARowFarDownAndTheListGoesOnFromIt) {
  LongList list(people(500));
  ASSERT_LT(list.lazy->made(), 40);
  QPushButton* found = list.find(QStringLiteral("Person 431"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->text(), QStringLiteral("Person 431"));
  EXPECT_GE(list.lazy->made(), 432);
  const QRect shown(QPoint(0, 0), list.area->viewport()->size());
  EXPECT_TRUE(shown.contains(QRect(found->mapTo(list.area->viewport(), QPoint(0, 0)), found->size())));
  EXPECT_EQ(list.find(QStringLiteral("Nobody")), nullptr);
  // Every row before it is there once, and scrolling on makes the rest.
  for (int i = 0; i < list.lazy->made(); ++i) ASSERT_EQ(list.rows->itemAt(i)->widget(), list.row(i)) << i;
  QScrollBar* bar = list.area->verticalScrollBar();
  for (int step = 0; step < 100 && list.lazy->made() < 500; ++step) {
    bar->setValue(bar->maximum());
    list.settle();
  }
  EXPECT_EQ(list.lazy->made(), 500);
  EXPECT_EQ(list.rows->count(), 500);
}

TEST(ElidedLabel, CutsToTheWidthItIsGivenAndAsksForItsWholeText) {
  useComponentDesign(HalvixDesign::tidal);
  const QString name = QStringLiteral("Maximilian Alexander Featherstonehaugh-Cholmondeley");
  QWidget row;
  auto* line = new QHBoxLayout(&row);
  line->setContentsMargins(0, 0, 0, 0);
  auto* label = new ElidedLabel(name, &row);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  line->addWidget(label, 1);
  // Not laid out yet: the whole text, whatever a new widget's width is.
  EXPECT_EQ(label->text(), name);
  const QFontMetrics metrics(bold);
  EXPECT_EQ(label->sizeHint().width(), metrics.horizontalAdvance(name) + 1);
  EXPECT_EQ(label->minimumSizeHint().width(), metrics.horizontalAdvance(QChar(0x2026)));
  QLabel plain(name);
  plain.setFont(bold);
  EXPECT_EQ(label->sizeHint().height(), plain.sizeHint().height());
  struct Case {
    int width;
    bool whole;
  } cases[] = {{140, false}, {metrics.horizontalAdvance(name) + 20, true}, {60, false}};
  row.show();
  for (const Case& c : cases) {
    row.resize(c.width, 30);
    QCoreApplication::processEvents();
    EXPECT_EQ(label->text() == name, c.whole) << c.width << " " << label->text().toStdString();
    EXPECT_LE(metrics.horizontalAdvance(label->text()), std::max(c.width, metrics.horizontalAdvance(QChar(0x2026))));
    EXPECT_EQ(label->toolTip(), name);
  }
  // A new text is cut at once to the width the label has.
  label->setFullText(name + name);
  EXPECT_NE(label->text(), name + name);
  EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
  label->setFullText(QStringLiteral("Ada"));
  EXPECT_EQ(label->text(), QStringLiteral("Ada"));
}

// The page's own background shows through a clear scroll area and its
// content: neither paints a fill of its own over it.
TEST(ClearScrollArea, ShowsThePageBehindItsContent) {
  class RedPage final : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
  };
  RedPage page;
  page.resize(200, 200);
  auto* content = new QWidget;
  content->setMinimumHeight(400);
  QPalette blue = content->palette();
  blue.setColor(QPalette::Window, Qt::blue);
  content->setPalette(blue);
  clearScrollArea(content, &page);
  page.show();
  QCoreApplication::processEvents();
  QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::black);
  page.render(&frame);
  EXPECT_EQ(frame.pixel(100, 100), qRgb(255, 0, 0));
}
