// What the design system gives every screen for the keyboard and screen
// readers: pressable surfaces with role, name and state; arrow keys along a
// row that mirror right to left; icon buttons named by their tooltip, and a
// field's own icons by what they do; the shared focus ring for keyboard
// focus only; Tab kept inside a panel; the keyboard kept across a rebuild;
// painted parts that act where they are announced; announcements; lists
// opened by Enter; rows and tabs that show and take the keyboard with their
// widget; arrows along radio groups and a section's rows; the control the
// keys reach scrolled into sight; text that scales.

#include "support/access_events.h"
#include "support/announcements.h"
#include "support/contrast.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_focus.h"
#include "core/design_system/halvix_list_keys.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_pressable.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

QAccessibleInterface* iface(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }

// A window that has the keyboard, holding a row of pressables.
class AccessWindow : public ::testing::Test {
protected:
  void SetUp() override {
    HalvixAccessibility::install();
    window = std::make_unique<QWidget>();
    window->resize(400, 200);
    row = new QWidget(window.get());
    auto* layout = new QHBoxLayout(row);
    for (int i = 0; i < 3; ++i) {
      auto* p = new HalvixPressable(QAccessible::PageTab, row);
      p->setObjectName(QStringLiteral("tab-%1").arg(i));
      p->setName(QStringLiteral("Tab %1").arg(i));
      p->setArrowKeys(Qt::Horizontal);
      p->setOnActivate([this, i] { pressed << i; });
      p->setFixedSize(60, 40);
      layout->addWidget(p);
      tabs << p;
    }
    HalvixFocus::markArrowScope(row);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  std::unique_ptr<QWidget> window;
  QWidget* row = nullptr;
  QList<HalvixPressable*> tabs;
  QList<int> pressed;
};

TEST_F(AccessWindow, APressableIsOneNamedControlThatEnterSpaceAndTheReaderPress) {
  HalvixPressable* tab = tabs[1];
  tab->setSelected(true);
  QAccessibleInterface* a = iface(tab);
  EXPECT_EQ(a->role(), QAccessible::PageTab);
  EXPECT_EQ(a->text(QAccessible::Name), "Tab 1");
  EXPECT_TRUE(a->state().focusable && a->state().selectable && a->state().selected);
  tab->setFocus(Qt::TabFocusReason);
  for (Qt::Key k : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) QTest::keyClick(tab, k);
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(pressed, (QList<int>{1, 1, 1, 1}));
  tab->setEnabled(false);
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(pressed.size(), 4) << "a switched-off control does nothing";

  tab->setExpandable(true, false);
  EXPECT_TRUE(a->state().expandable && a->state().collapsed && !a->state().expanded);
}

TEST_F(AccessWindow, ArrowKeysWalkTheRowInReadingOrderAndStopAtItsEnds) {
  struct Case {
    Qt::LayoutDirection direction;
    int from;
    Qt::Key key;
    int to;
  };
  const Case cases[] = {
      {Qt::LeftToRight, 1, Qt::Key_Right, 2}, {Qt::LeftToRight, 1, Qt::Key_Left, 0},
      {Qt::RightToLeft, 1, Qt::Key_Right, 0}, {Qt::RightToLeft, 1, Qt::Key_Left, 2},
      {Qt::LeftToRight, 2, Qt::Key_Right, 2}, {Qt::LeftToRight, 0, Qt::Key_Left, 0},
      {Qt::LeftToRight, 1, Qt::Key_Down, 1},
  };
  for (const Case& c : cases) {
    window->setLayoutDirection(c.direction);
    tabs[c.from]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tabs[c.from], c.key);
    EXPECT_EQ(QApplication::focusWidget(), tabs[c.to]) << c.from << " key " << c.key << " rtl " << (c.direction == Qt::RightToLeft);
  }
}

TEST_F(AccessWindow, TheRingShowsForTheKeyboardOnlyAndFollowsIt) {
  tabs[0]->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(HalvixFocusRing::current());
  EXPECT_EQ(HalvixFocusRing::current()->target(), tabs[0]);
  EXPECT_EQ(HalvixFocusRing::current()->geometry(), tabs[0]->rect()) << "laid over the control";
  QTest::keyClick(tabs[0], Qt::Key_Right);
  ASSERT_TRUE(HalvixFocusRing::current());
  EXPECT_EQ(HalvixFocusRing::current()->target(), tabs[1]);
  QTest::mouseClick(tabs[2], Qt::LeftButton);
  EXPECT_EQ(QApplication::focusWidget(), tabs[2]);
  EXPECT_EQ(HalvixFocusRing::current(), nullptr) << "no ring after a click";
  // A field draws its focused border itself.
  auto* button = new QPushButton("Go", window.get());
  button->show();
  button->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(HalvixFocusRing::current());
  EXPECT_EQ(HalvixFocusRing::current()->target(), button);
}

TEST_F(AccessWindow, AnIconButtonIsNamedByItsTooltipUnlessItHasANameOfItsOwn) {
  auto* icon = new QToolButton(window.get());
  icon->setToolTip("Open menu");
  EXPECT_EQ(iface(icon)->text(QAccessible::Name), "Open menu");
  icon->setToolTip("Close menu");
  EXPECT_EQ(iface(icon)->text(QAccessible::Name), "Close menu") << "follows the tooltip";
  auto* named = new QToolButton(window.get());
  named->setAccessibleName("Send");
  named->setToolTip("Send the message now");
  EXPECT_EQ(iface(named)->text(QAccessible::Name), "Send");
}

// A field's own icons (its clear button, a search glyph) say what they are.
TEST_F(AccessWindow, AFieldsOwnIconsSayWhatTheyAre) {
  auto* field = new QLineEdit(window.get());
  field->setClearButtonEnabled(true);
  field->addAction(QIcon(), QLineEdit::LeadingPosition);
  field->setGeometry(0, 0, 300, 40);
  field->show();
  // Named after its icons were made, as a screen's texts come later.
  field->setAccessibleName(QStringLiteral("Search chats"));
  QTest::keyClicks(field, "lamp");
  QStringList names;
  for (QToolButton* icon : field->findChildren<QToolButton*>())
    if (icon->isVisible()) names << iface(icon)->text(QAccessible::Name);
  names.sort();
  EXPECT_EQ(names, (QStringList{"Clear", "Search chats"}));
}

TEST_F(AccessWindow, TabStaysInsideAPanelThatKeepsItAndAKeeperBringsItBackAfterARebuild) {
  auto* panel = new QWidget(window.get());
  auto* layout = new QHBoxLayout(panel);
  auto* a = new QPushButton("a", panel);
  auto* b = new QPushButton("b", panel);
  a->setObjectName("a");
  b->setObjectName("b");
  layout->addWidget(a);
  layout->addWidget(b);
  panel->setGeometry(0, 100, 400, 60);
  panel->show();
  EXPECT_EQ(HalvixFocus::first(panel), a);
  ASSERT_TRUE(HalvixFocus::enter(panel));
  EXPECT_EQ(QApplication::focusWidget(), a);
  for (QWidget* expected : {static_cast<QWidget*>(b), static_cast<QWidget*>(a), static_cast<QWidget*>(b)}) {
    ASSERT_TRUE(HalvixFocus::cycleWithin(panel, true));
    EXPECT_EQ(QApplication::focusWidget(), expected);
  }
  ASSERT_TRUE(HalvixFocus::cycleWithin(panel, false));
  EXPECT_EQ(QApplication::focusWidget(), a);

  // Made anew: the control of the same name gets the keyboard back.
  b->setFocus(Qt::TabFocusReason);
  {
    const HalvixFocusKeeper keep(panel);
    delete a;
    delete b;
    for (const char* name : {"a", "b"}) {
      auto* again = new QPushButton(QString::fromLatin1(name), panel);
      again->setObjectName(QString::fromLatin1(name));
      layout->addWidget(again);
    }
  }
  // Meanwhile the keys wait on the panel itself.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() && QApplication::focusWidget() != panel; }, 2000));
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "b");
}

// Three painted parts; the one the keyboard is on is the one acted on.
class PaintedParts final : public QWidget, public HalvixAccessibleParts {
public:
  explicit PaintedParts(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName("Sockets");
    setGeometry(0, 0, 300, 30);
  }
  int partCount() const override { return 3; }
  HalvixAccessibleState partState(int index) const override {
    HalvixAccessibleState s;
    s.role = QAccessible::CheckBox;
    s.checkable = true;
    s.checked = on[index];
    s.name = QStringLiteral("Socket %1").arg(index + 1);
    return s;
  }
  QRect partRect(int index) const override { return {index * 100, 0, 100, 30}; }
  void activatePart(int index) override { on[index] = !on[index]; }
  int focusedPart() const override { return at; }
  bool on[3] = {false, true, false};
  int at = 1;
};

TEST_F(AccessWindow, PaintedPartsAreChildrenThatActWhereTheyAreAnnounced) {
  auto* parts = new PaintedParts(window.get());
  parts->show();
  parts->setFocus(Qt::TabFocusReason);
  QAccessibleInterface* list = iface(parts);
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_EQ(list->text(QAccessible::Name), "Sockets");
  ASSERT_EQ(list->childCount(), 3);
  QAccessibleInterface* focused = list->focusChild();
  ASSERT_TRUE(focused);
  EXPECT_EQ(focused->text(QAccessible::Name), "Socket 2");
  EXPECT_TRUE(focused->state().focused && focused->state().checked);
  EXPECT_EQ(list->indexOfChild(focused), 1);
  EXPECT_EQ(focused->rect().size(), QSize(100, 30));
  EXPECT_EQ(list->childAt(parts->mapToGlobal(QPoint(250, 10)).x(), parts->mapToGlobal(QPoint(250, 10)).y()), list->child(2));
  focused->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_FALSE(parts->on[1]);
  EXPECT_FALSE(parts->on[0] || parts->on[2]) << "only the announced part changed";
  EXPECT_FALSE(list->child(0)->state().focused);
  // A widget of parts rings its part itself.
  EXPECT_EQ(HalvixFocusRing::current(), nullptr);
}

TEST_F(AccessWindow, AnnouncementsCarryTheirTextAndSkipBlanks) {
  Announcements said;
  HalvixAccessibility::announce(tabs[0], "  The lamp is on.  ");
  HalvixAccessibility::announce(tabs[0], "   ");
  HalvixAccessibility::announce(tabs[0], "New message");
  EXPECT_EQ(said.all(), (QStringList{"The lamp is on.", "New message"}));
  QWidget* region = HalvixAccessibility::liveRegion(window.get());
  EXPECT_EQ(region, HalvixAccessibility::liveRegion(tabs[2])) << "one per window";
  EXPECT_EQ(iface(region)->role(), QAccessible::Notification);
  EXPECT_EQ(region->focusPolicy(), Qt::NoFocus);
}

TEST_F(AccessWindow, AListOpensItsCurrentRowByEnterOrSpaceAndShowsWhereTheKeyboardIs) {
  struct Case {
    HalvixListKeys::Start start;
    int firstCurrent;
  };
  for (const Case& c : {Case{HalvixListKeys::Start::firstShown, 0}, Case{HalvixListKeys::Start::lastShown, 2}}) {
    auto* list = new QListView(window.get());
    list->setModel(new QStringListModel({"Ann", "Ben", "Cai"}, list));
    list->setGeometry(0, 0, 200, 120);
    list->show();
    QList<int> opened;
    HalvixListKeys::attach(list, [&](const QModelIndex& i) { opened << i.row(); }, c.start);
    list->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(list->currentIndex().row(), c.firstCurrent);
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(opened, (QList<int>{c.firstCurrent, std::max(0, c.firstCurrent - 1)}));
    delete list;
  }
}

// Each move key says which row is current, also at the list's edge where
// the row stays (Down on the last, End at the end): a reader is never left
// without an answer. Read on a reader's bus.
TEST(ReaderListKeys, AMoveKeyAtTheListsEdgeStillSaysTheCurrentRow) {
  if (!AccessEvents::available()) {
    if (AccessEvents::expected()) FAIL() << "the accessibility bus did not take the program";
    GTEST_SKIP() << "needs the accessibility bus: ctest runs it under with_access_bus.sh";
  }
  HalvixAccessibility::install();
  QWidget window;
  auto* list = new QListView(&window);
  auto* model = new QStandardItemModel(list);
  for (const char* name : {"Ann: hi", "Ben: on my way", "Cai: see you"})
    model->appendRow(new QStandardItem(QString::fromLatin1(name)));
  list->setModel(model);
  HalvixListKeys::attach(list, {}, HalvixListKeys::Start::lastShown);
  list->setGeometry(0, 0, 200, 120);
  window.resize(200, 120);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  list->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(list->currentIndex().row(), 2);
  AccessEvents events;
  for (const auto& [key, row] : {std::pair{Qt::Key_Down, "Cai: see you"}, std::pair{Qt::Key_End, "Cai: see you"},
                                 std::pair{Qt::Key_Up, "Ben: on my way"}, std::pair{Qt::Key_Home, "Ann: hi"},
                                 std::pair{Qt::Key_Up, "Ann: hi"}}) {
    events.clear();
    QTest::keyClick(list, key);
    QCoreApplication::processEvents();
    QStringList heard;
    for (const AccessEvent& e : events.about(list))
      if (e.type == QAccessible::Focus) heard << e.name;
    EXPECT_EQ(heard, QStringList{row}) << "key " << key;
  }
}

// A list's rows and a tab bar's tabs go with their widget: a page that is
// covered (here: hidden) shows none of them to a reader, and the current
// one is focused only while its widget has the keyboard.
TEST_F(AccessWindow, RowsAndTabsShowAndTakeTheKeyboardOnlyWithTheirWidget) {
  auto* page = new QWidget(window.get());
  page->setGeometry(0, 50, 400, 150);
  auto* list = new QListView(page);
  auto* model = new QStandardItemModel(list);
  for (const char* name : {"Ann", "Ben", "Cai"}) model->appendRow(new QStandardItem(QString::fromLatin1(name)));
  model->item(1)->setData("Ben, 2 unread", Qt::AccessibleTextRole);
  list->setModel(model);
  list->setGeometry(0, 0, 200, 150);
  QList<int> opened;
  HalvixListKeys::attach(list, [&](const QModelIndex& i) { opened << i.row(); });
  auto* bar = new QTabBar(page);
  bar->addTab("Live");
  bar->addTab("Recorded");
  bar->setGeometry(210, 0, 180, 30);
  page->show();
  list->setCurrentIndex(model->index(1, 0));

  QAccessibleInterface* rows = iface(list);
  QAccessibleInterface* tabsOf = iface(bar);
  ASSERT_EQ(rows->childCount(), 3);
  ASSERT_EQ(tabsOf->childCount(), 2);
  EXPECT_EQ(rows->child(1)->role(), QAccessible::ListItem);
  EXPECT_EQ(rows->child(1)->text(QAccessible::Name), "Ben, 2 unread") << "what the row says for a reader";
  EXPECT_EQ(rows->child(2)->text(QAccessible::Name), "Cai");
  EXPECT_EQ(tabsOf->child(1)->text(QAccessible::Name), "Recorded");
  EXPECT_EQ(tabsOf->text(QAccessible::Name), "Live") << "a bar without a name is read by its current tab";

  struct Case {
    const char* what;
    std::function<void()> make;
    bool shown;
    QWidget* keyboard;
  };
  const QList<Case> cases = {
      {"shown, the keyboard elsewhere", [&] { tabs[0]->setFocus(); }, true, nullptr},
      {"shown, the list has the keyboard", [&] { list->setFocus(); }, true, list},
      {"shown, the bar has the keyboard", [&] { bar->setFocus(); }, true, bar},
      {"covered", [&] { page->hide(); }, false, nullptr},
  };
  for (const Case& c : cases) {
    c.make();
    for (QAccessibleInterface* parent : {rows, tabsOf})
      for (int i = 0; i < parent->childCount(); ++i) {
        const QAccessible::State st = parent->child(i)->state();
        EXPECT_EQ(!st.invisible, c.shown) << c.what << ": child " << i << " of " << parent->role();
        const bool current = parent == rows ? i == 1 : i == 0;
        const bool keyboardHere = c.keyboard && c.keyboard == parent->object();
        EXPECT_EQ(st.focused, current && keyboardHere) << c.what << ": child " << i << " of " << parent->role();
        EXPECT_EQ(st.selected, current) << c.what;
      }
  }
  page->show();
  // The reader's press does what Enter does.
  rows->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  tabsOf->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(opened, QList<int>{2});
  EXPECT_EQ(list->currentIndex().row(), 2);
  EXPECT_EQ(bar->currentIndex(), 1);
  // Rows come and go with the model.
  model->insertRows(0, 1);
  EXPECT_EQ(rows->childCount(), 4);
  model->removeRows(0, 3);
  EXPECT_EQ(rows->childCount(), 1);
  EXPECT_EQ(rows->child(0)->text(QAccessible::Name), "Cai");
}

// The arrow keys walk a group of radios (taking each choice, wrapping at
// the ends, mirrored right to left) without leaving for another group, and
// walk the rows of a settings section, as a sheet of choices is read.
TEST_F(AccessWindow, ArrowsWalkARadioGroupAndTheRowsOfASection) {
  auto* page = new QWidget(window.get());
  page->setGeometry(0, 50, 400, 150);
  auto* column = new QVBoxLayout(page);
  QVariant chosen = 0;
  QList<HalvixRadio*> radios;
  QList<HalvixRadio*> others;
  for (auto* list : {&radios, &others}) {
    auto* group = new QWidget(page);
    HalvixFocus::markArrowScope(group);
    auto* row = new QHBoxLayout(group);
    for (int i = 0; i < 3; ++i) {
      auto* r = new HalvixRadio(i, 0, [&chosen, list, &radios](const QVariant& v) {
        if (list == &radios) chosen = v;
      });
      row->addWidget(r);
      list->append(r);
    }
    column->addWidget(group);
  }
  page->show();
  radios[0]->setFocus(Qt::TabFocusReason);
  struct Step {
    Qt::Key key;
    int focusedAt;
  };
  for (const Step& step : {Step{Qt::Key_Down, 1}, Step{Qt::Key_Right, 2}, Step{Qt::Key_Down, 0}, Step{Qt::Key_Up, 2},
                           Step{Qt::Key_Left, 1}}) {
    QTest::keyClick(QApplication::focusWidget(), step.key);
    EXPECT_EQ(QApplication::focusWidget(), radios[step.focusedAt]) << step.key;
    EXPECT_EQ(chosen.toInt(), step.focusedAt) << "the choice follows the keyboard";
  }
  page->setLayoutDirection(Qt::RightToLeft);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
  EXPECT_EQ(QApplication::focusWidget(), radios[2]) << "left is forward right to left";

  auto* section = new HalvixSettingsSection(QStringLiteral("Language"), window.get());
  QList<QWidget*> rows;
  for (const char* name : {"System", "English", "Deutsch"}) {
    auto* r = new HalvixSettingsRow(QString::fromLatin1(name), QIcon());
    r->setOnTap([] {});
    section->addRow(r);
    rows << r;
  }
  section->setGeometry(0, 0, 400, 200);
  section->show();
  rows[0]->setFocus(Qt::TabFocusReason);
  QTest::keyClick(rows[0], Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), rows[1]);
  QTest::keyClick(rows[1], Qt::Key_Down);
  QTest::keyClick(rows[2], Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), rows[2]) << "it stops at the last row";
  QTest::keyClick(rows[2], Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), rows[1]);
}

// A control the keys reach comes into sight inside the scroll area holding
// it, wherever the key was pressed (Shift+Tab wrapping in from a bar above,
// a shortcut); a click leaves the scroll where the user put it.
TEST_F(AccessWindow, TheKeysBringTheControlTheyReachIntoSight) {
  auto* area = new QScrollArea(window.get());
  area->setGeometry(0, 50, 400, 120);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  QPushButton* last = nullptr;
  for (int i = 0; i < 12; ++i) {
    last = new QPushButton(QStringLiteral("Row %1").arg(i));
    last->setFixedHeight(40);
    column->addWidget(last);
  }
  area->setWidget(content);
  area->setWidgetResizable(true);
  area->show();
  struct Case {
    Qt::FocusReason reason;
    bool inSight;
  };
  for (const Case& c : {Case{Qt::BacktabFocusReason, true}, Case{Qt::TabFocusReason, true},
                        Case{Qt::ShortcutFocusReason, true}, Case{Qt::MouseFocusReason, false}}) {
    tabs[0]->setFocus(Qt::MouseFocusReason);
    area->verticalScrollBar()->setValue(0);
    last->setFocus(c.reason);
    ASSERT_EQ(QApplication::focusWidget(), last);
    EXPECT_EQ(last->visibleRegion().boundingRect() == last->rect(), c.inSight) << c.reason;
  }
}

// An off switch on a card, in every design, palette and brightness: its
// edge stands out from the card and its knob from its track by at least
// 3:1, as a control must to be seen at all.
TEST(SwitchContrast, AnOffSwitchStandsOutFromItsCardInEveryLook) {
  auto& host = HalvixThemeHost::instance();
  host.setAnimationsEnabled(false);
  struct Reset {
    ~Reset() { HalvixThemeHost::instance().setAnimationsEnabled(true); }
  } reset;
  double worstEdge = 99, worstKnob = 99;
  for (HalvixDesign design : kHalvixDesigns)
    for (HalvixPalette palette : kHalvixPalettes)
      for (HalvixBrightness brightness : {HalvixBrightness::light, HalvixBrightness::dark}) {
        SCOPED_TRACE(QStringLiteral("%1/%2/%3")
                         .arg(halvixName(design), halvixName(palette), brightness == HalvixBrightness::light ? "light" : "dark")
                         .toStdString());
        host.setThemes(HalvixTokens::themeFor(design, palette, HalvixBrightness::light),
                       HalvixTokens::themeFor(design, palette, HalvixBrightness::dark),
                       brightness == HalvixBrightness::light ? HalvixThemeMode::light : HalvixThemeMode::dark);
        const HalvixColors c = *host.colors();
        for (const QColor& card : {c.surface, c.surfaceAlt}) {
          QWidget box;
          box.setAutoFillBackground(true);
          QPalette fill = box.palette();
          fill.setColor(QPalette::Window, card);
          box.setPalette(fill);
          auto* off = new HalvixSwitch(false, {}, std::nullopt, &box);
          off->setGeometry(0, 0, 50, 40);
          box.resize(60, 40);
          const QImage shot = box.grab().toImage();
          const int mid = 20;
          double edge = 0;
          for (int x = 0; x < 3; ++x) edge = std::max(edge, contrastRatio(shot.pixelColor(x, mid), card));
          // The knob's middle against the track beside it.
          const double knob = contrastRatio(shot.pixelColor(3 + 11, mid), shot.pixelColor(40, mid));
          EXPECT_GE(edge, 3.0) << "edge " << qPrintable(shot.pixelColor(1, mid).name()) << " on " << qPrintable(card.name());
          EXPECT_GE(knob, 3.0);
          worstEdge = std::min(worstEdge, edge);
          worstKnob = std::min(worstKnob, knob);
        }
      }
  RecordProperty("worstEdge", QString::number(worstEdge, 'f', 2).toStdString());
  RecordProperty("worstKnob", QString::number(worstKnob, 'f', 2).toStdString());
}

// A row of tabs is named by the tab that is selected: moving to another tab
// tells a reader the new name, so it is not left saying the first one.
TEST(SegmentedReader, MovingToAnotherTabTellsTheReaderItsName) {
  if (!AccessEvents::available()) {
    if (AccessEvents::expected()) FAIL() << "the accessibility bus did not take the program";
    GTEST_SKIP() << "needs the accessibility bus: ctest runs it under with_access_bus.sh";
  }
  HalvixAccessibility::install();
  QWidget window;
  HalvixSegmented* tabs = nullptr;
  tabs = new HalvixSegmented(QStringLiteral("0"), {{QStringLiteral("0"), QStringLiteral("Profile")}, {QStringLiteral("1"), QStringLiteral("Password")}},
                             [&](const QString& key) { tabs->setSelected(key); }, &window);
  window.resize(300, 80);
  window.show();
  tabs->setFocus();
  AccessEvents events;
  QTest::keyClick(tabs, Qt::Key_Right);
  QStringList names;
  for (const AccessEvent& e : events.about(tabs))
    if (e.type == QAccessible::NameChanged) names << e.name;
  EXPECT_EQ(names, QStringList{QStringLiteral("Password")});
  EXPECT_EQ(iface(tabs)->text(QAccessible::Name), QStringLiteral("Password"));
}

TEST(TextScale, FollowsTheDesktopsLargerTextAndNeverShrinksTheDesign) {
  struct Case {
    qreal desktopPoints;
    qreal scale;
  };
  for (const Case& c : {Case{0, 1}, Case{9, 1}, Case{10, 1}, Case{11, 1.1}, Case{15, 1.5}, Case{40, 3}})
    EXPECT_DOUBLE_EQ(HalvixTextScale::forDesktopPoints(c.desktopPoints), c.scale) << c.desktopPoints;

  struct Reset {
    ~Reset() { HalvixTextScale::setValue(1); }
  } reset;
  for (const qreal scale : {1.0, 1.5}) {
    HalvixTextScale::setValue(scale);
    const QFont f = HalvixPaint::font(QStringLiteral("Inter"), 400, 14);
    EXPECT_LT(f.pixelSize(), 0) << "sized in points";
    EXPECT_EQ(QFontInfo(f).pixelSize(), qRound(14 * scale)) << scale;
    EXPECT_DOUBLE_EQ(HalvixTextScale::designPixels(f), 14) << "what it was asked for, at any scale";
  }
}

}  // namespace
