/*
 * Drives dialogs, bottom sheets and snack bars in plain windows and checks what a user's action
 * returns to the caller and what remains on screen. Showing a dialog or sheet yields a task; a
 * small coroutine awaits it and fills a shared record that the test reads right after the
 * simulated click or key. Closed overlays go by deferred deletion, so those events are flushed
 * before widgets are looked up by object name again. The presenter instance and the dock finder
 * are static settings shared between tests, and the tests that set them reset them at their end.
 */
#include "core/design_system/widgets/halvix_overlays.h"

#include "component_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QTest>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

template <typename T>
struct Pending {
  bool done = false;
  // Stays empty when an overlay closes without an answer, so done has to show that the task has
  // finished.
  std::optional<T> value;
};

// QCoro tasks start eagerly, so this runs up to the co_await at once and resumes when the
// overlay's task completes. The shared pointer is copied into the coroutine frame and keeps the
// record alive even if a failed assertion ends the test first.
template <typename T>
QCoro::Task<> collect(QCoro::Task<std::optional<T>> task, std::shared_ptr<Pending<T>> out) {
  out->value = co_await std::move(task);
  out->done = true;
}

// findChild returns the first match, or null when there is none. A closed dialog that still awaits
// its deletion could therefore be found in place of the current one.
HalvixButton* button(QWidget& window, const char* name) {
  return window.findChild<HalvixButton*>(QString::fromLatin1(name));
}

QWidget* layer(QWidget& window) { return window.findChild<QWidget*>(QStringLiteral("halvix-dialog-layer")); }

}  // namespace

TEST(HalvixDialog, BooleanResultsOnlyForBoolean) {
  QWidget window;
  window.resize(800, 600);
  window.show();

  enum class Act { confirm, cancel, outside };
  struct Case {
    Act act;
    std::optional<bool> expected;
  } cases[] = {{Act::confirm, true}, {Act::cancel, false}, {Act::outside, std::nullopt}};
  for (const auto& c : cases) {
    int confirms = 0;
    auto out = std::make_shared<Pending<bool>>();
    HalvixDialogOptions options;
    options.onConfirm = [&] { ++confirms; };
    auto task = collect<bool>(HalvixDialog::show<bool>(&window, QStringLiteral("Delete device?"),
                                                       new QLabel(QStringLiteral("<b>Kitchen</b> plug")),
                                                       QStringLiteral("Delete"), options),
                              out);
    // The dialog has to be waiting for the user at this point, otherwise the check of done after
    // the click would prove nothing.
    ASSERT_FALSE(out->done);
    switch (c.act) {
      case Act::confirm: QTest::mouseClick(button(window, "halvix-dialog-confirm"), Qt::LeftButton); break;
      case Act::cancel: QTest::mouseClick(button(window, "halvix-dialog-cancel"), Qt::LeftButton); break;
      // The point (5, 5) is in the corner of the layer, outside the panel. Such a click dismisses
      // the dialog, and the answer is empty, which a caller can tell from the false of the cancel
      // button.
      case Act::outside: QTest::mouseClick(layer(window), Qt::LeftButton, {}, QPoint(5, 5)); break;
    }
    ASSERT_TRUE(out->done);
    EXPECT_EQ(out->value, c.expected);
    EXPECT_EQ(confirms, c.act == Act::confirm ? 1 : 0);
    // No event loop runs here that would carry out deferred deletions, so they are sent by hand.
    // Without this the layer would still be found below, and the next round could click the old
    // buttons.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(layer(window), nullptr);
  }
}

TEST(HalvixDialog, WithoutResultTypeOnlyRunsTheAction) {
  // The result type decides at compile time whether the buttons carry an answer: bool and optional
  // bool do, int and monostate do not.
  static_assert(HalvixDialog::wantsAnswer<bool>());
  static_assert(HalvixDialog::wantsAnswer<std::optional<bool>>());
  static_assert(!HalvixDialog::wantsAnswer<int>());
  static_assert(!HalvixDialog::wantsAnswer<std::monostate>());
  QWidget window;
  window.resize(800, 600);
  window.show();
  for (const char* which : {"halvix-dialog-confirm", "halvix-dialog-cancel"}) {
    int confirms = 0;
    // Calling show without a template argument gives a task of optional monostate, hence the type
    // of this record. Confirm and cancel both finish it with an empty value, and the confirm count
    // tells them apart.
    auto out = std::make_shared<Pending<std::monostate>>();
    HalvixDialogOptions options;
    options.confirmVariant = HalvixButtonVariant::danger;
    options.onConfirm = [&] { ++confirms; };
    auto task = collect<std::monostate>(
        HalvixDialog::show(&window, QStringLiteral("Sign out?"), nullptr, QStringLiteral("Sign out"), options), out);
    EXPECT_EQ(button(window, "halvix-dialog-confirm")->variant(), HalvixButtonVariant::danger);
    // The chosen variant applies to the confirm button alone; cancel stays a ghost button.
    EXPECT_EQ(button(window, "halvix-dialog-cancel")->variant(), HalvixButtonVariant::ghost);
    QTest::mouseClick(button(window, which), Qt::LeftButton);
    ASSERT_TRUE(out->done);
    EXPECT_FALSE(out->value.has_value());
    EXPECT_EQ(confirms, QByteArray(which).contains("confirm") ? 1 : 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST(HalvixDialog, FailingActionKeepsTheDialogOpen) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  auto out = std::make_shared<Pending<bool>>();
  HalvixDialogOptions options;
  options.onConfirm = [] { throw std::runtime_error("backend said no"); };
  auto task = collect<bool>(
      HalvixDialog::show<bool>(&window, QStringLiteral("Unlink?"), nullptr, QStringLiteral("Unlink"), options), out);
  QTest::mouseClick(button(window, "halvix-dialog-confirm"), Qt::LeftButton);
  // The exception ends neither the test nor the dialog: the task is still pending, and the cancel
  // button goes on working and answers false.
  EXPECT_FALSE(out->done);
  QTest::mouseClick(button(window, "halvix-dialog-cancel"), Qt::LeftButton);
  ASSERT_TRUE(out->done);
  EXPECT_EQ(out->value, false);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The content handed to a dialog goes once the dialog has answered: with its
// panel when it showed, at once when the presenter answered without building
// it (a dismissal, a window that is closing).
TEST(HalvixDialog, TheContentGoesOnceTheDialogHasAnswered) {
  // A presenter that finishes at once with an invalid QVariant and leaves the content unused,
  // which the dialog reports as no answer. Nothing displays a snack bar here, so the bar is
  // deleted as soon as it is handed over.
  struct AnswersAtOnce final : HalvixOverlayPresenter {
    QCoro::Task<QVariant> present(QWidget*, Request) override { co_return QVariant(); }
    void showSnackBar(QWidget*, QWidget* bar, Millis) override { delete bar; }
  } answersAtOnce;
  QWidget window;
  window.resize(800, 600);
  window.show();
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "answered without showing");
    // With a null instance the dialog appears as a layer in the window itself; otherwise the stub
    // above answers.
    HalvixOverlayPresenter::setInstance(shown ? nullptr : &answersAtOnce);
    // A QPointer becomes null when its label is destroyed, so the test can see that the content is
    // gone without touching a dangling pointer.
    const QPointer<QLabel> content(new QLabel(QStringLiteral("Kitchen plug")));
    auto out = std::make_shared<Pending<bool>>();
    auto task = collect<bool>(
        HalvixDialog::show<bool>(&window, QStringLiteral("Delete device?"), content, QStringLiteral("Delete")), out);
    if (shown) {
      // The label was created without a parent. Having this window as its top-level widget shows
      // that the dialog has taken it into its panel.
      ASSERT_EQ(content->window(), &window);
      QTest::mouseClick(button(window, "halvix-dialog-cancel"), Qt::LeftButton);
    }
    ASSERT_TRUE(out->done);
    EXPECT_EQ(out->value, shown ? std::optional<bool>(false) : std::nullopt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(content.isNull());
    // The stub is a local of this test, so the static instance must stop pointing at it before the
    // test returns.
    HalvixOverlayPresenter::setInstance(nullptr);
  }
}

TEST(HalvixBottomSheet, ClosesWithItsValueOrNothing) {
  QWidget window;
  window.resize(800, 1000);
  window.show();
  // The content builder receives the close function; a copy kept out here lets the test close the
  // sheet with a value of its choice.
  HalvixOverlayPresenter::Close closeSheet;
  auto out = std::make_shared<Pending<QString>>();
  auto task = collect<QString>(HalvixBottomSheet::show<QString>(
                                   &window,
                                   [&](const HalvixOverlayPresenter::Close& close) {
                                     closeSheet = close;
                                     auto* tall = new QWidget;
                                     // Three times the height of the window, so the sheet can stay
                                     // within 900 just by capping itself.
                                     tall->setMinimumHeight(3000);
                                     return tall;
                                   },
                                   QStringLiteral("Forward to"), true),
                               out);
  auto* sheet = window.findChild<QWidget*>(QStringLiteral("halvix-bottom-sheet"));
  ASSERT_NE(sheet, nullptr);
  EXPECT_LE(sheet->height(), 900);  // never more than 90 % of the window
  closeSheet(QStringLiteral("Ann"));
  ASSERT_TRUE(out->done);
  EXPECT_EQ(out->value, QStringLiteral("Ann"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  auto dismissed = std::make_shared<Pending<QString>>();
  auto second = collect<QString>(
      HalvixBottomSheet::show<QString>(&window, [](const auto&) { return new QLabel(QStringLiteral("x")); },
                                       QStringLiteral("Options")),
      dismissed);
  // Escape on the layer dismisses the sheet: the task finishes, but its value stays empty.
  QTest::keyClick(window.findChild<QWidget*>(QStringLiteral("halvix-sheet-layer")), Qt::Key_Escape);
  ASSERT_TRUE(dismissed->done);
  EXPECT_FALSE(dismissed->value.has_value());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A sheet that may grow is as tall as its content up to its cap, so nothing
// at its foot hides behind a scroll bar; a sheet whose content heads itself
// leaves no blank title row.
TEST(HalvixBottomSheet, AGrowingSheetTakesItsContentsHeightAndAnUntitledOneNoTitleRow) {
  QWidget window;
  window.resize(800, 1000);
  window.show();
  struct Case {
    int contentHeight;
    QString title;
  };
  // The cap is 90 % of the 1000 pixel window, that is 900. Content of 600 fits below it with or
  // without a title, and content of 3000 runs into it.
  for (const Case& c : {Case{600, QString()}, Case{600, QStringLiteral("Forward to")}, Case{3000, QString()}}) {
    SCOPED_TRACE(c.contentHeight);
    HalvixOverlayPresenter::Close closeSheet;
    auto out = std::make_shared<Pending<QString>>();
    auto task = collect<QString>(HalvixBottomSheet::show<QString>(
                                     &window,
                                     [&](const HalvixOverlayPresenter::Close& close) {
                                       closeSheet = close;
                                       auto* content = new QWidget;
                                       content->setFixedHeight(c.contentHeight);
                                       return content;
                                     },
                                     c.title, true),
                                 out);
    auto* sheet = window.findChild<QWidget*>(QStringLiteral("halvix-bottom-sheet"));
    ASSERT_NE(sheet, nullptr);
    // Without a title the label must be missing altogether; an empty label would still take up a
    // row.
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("halvix-overlay-title")) != nullptr, !c.title.isEmpty());
    auto* scroll = sheet->findChild<QScrollArea*>(QStringLiteral("halvix-bottom-sheet-scroll"));
    ASSERT_NE(scroll, nullptr);
    if (c.contentHeight < 900) {
      EXPECT_GE(sheet->height(), c.contentHeight);
      // A scroll range of zero means that the viewport holds the whole content, even after a title
      // has taken its share of the sheet.
      EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "all of it shows";
    } else {
      EXPECT_LE(sheet->height(), 900);
    }
    // The value does not matter here. The sheet is closed and flushed so that the next round's
    // lookup by name finds the new one.
    closeSheet(QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST(HalvixSnackbar, ShowsThePlainMessageAndReplacesTheLast) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  HalvixSnackbar::show(&window, QStringLiteral("<i>first</i>"), HalvixTone::alert);
  HalvixSnackbar::show(&window, QStringLiteral("second"), HalvixTone::success);
  // The replaced bar may linger until its deferred deletion is carried out, and the count below
  // would then see two.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const auto bars = window.findChildren<QWidget*>(QStringLiteral("halvix-snackbar"));
  ASSERT_EQ(bars.size(), 1);
  auto* text = bars[0]->findChild<QLabel*>(QStringLiteral("halvix-snackbar-message"));
  EXPECT_EQ(text->text(), "second");
  // As plain text, tags such as those in the first message appear as typed and are not read as
  // markup.
  EXPECT_EQ(text->textFormat(), Qt::PlainText);
}

// The message reads at 4.5:1 or better against its bar, light or dark.
TEST(HalvixSnackbar, TheMessageIsLegibleInEitherTheme) {
  // Relative luminance as WCAG defines it: each sRGB channel is made linear and then weighted by
  // how bright it looks. Black gives 0 and white 1, so the ratio below runs from 1 for equal
  // colours to 1.05 / 0.05 = 21.
  const auto luminance = [](QColor c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  for (const HalvixThemeMode mode : {HalvixThemeMode::light, HalvixThemeMode::dark}) {
    SCOPED_TRACE(mode == HalvixThemeMode::light ? "light" : "dark");
    // Set before the window and the bar exist, so both are built under the mode being measured.
    useComponentDesign(HalvixDesign::tidal, mode);
    QWidget window;
    window.resize(800, 600);
    window.show();
    HalvixSnackbar::show(&window, QStringLiteral("The server did not take the message"), HalvixTone::alert);
    QCoreApplication::processEvents();
    auto* bar = window.findChild<QWidget*>(QStringLiteral("halvix-snackbar"));
    ASSERT_TRUE(bar);
    auto* text = bar->findChild<QLabel*>(QStringLiteral("halvix-snackbar-message"));
    const QImage painted = bar->grab().toImage();
    // Read from the painted image, so it is the colour really shown. The point at mid-width, three
    // pixels from the top, keeps clear of the message.
    const QColor background = painted.pixelColor(painted.width() / 2, 3);
    const double a = luminance(background), b = luminance(text->palette().color(QPalette::WindowText));
    // The lighter colour goes on top of the fraction whichever it is, because a theme may set
    // light text on dark or the reverse.
    EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 4.5) << background.name().toStdString();
  }
}

// A bar floats over the page at the foot of the dock: the page, its bottom
// bar and its fields keep their places while it shows. It stands above the
// bottom bar and, once a field under it takes the keyboard, above that field.
TEST(HalvixSnackbar, FloatsOverThePageAboveItsBottomBarAndTheFocusedField) {
  QWidget window;
  window.resize(700, 800);
  // The content takes the upper 700 pixels and the bottom bar the last 100. The lower field covers
  // 630 to 669, which leaves 30 pixels above the bottom bar, so a snack bar at the dock's foot has
  // to overlap that field.
  auto* pages = new QWidget(&window);
  pages->setGeometry(window.rect());
  auto* content = new QWidget(pages);
  content->setGeometry(0, 0, 700, 700);
  auto* search = new QLineEdit(content);
  search->setGeometry(40, 20, 620, 40);
  auto* field = new QLineEdit(content);
  field->setGeometry(40, 630, 620, 40);
  auto* bottomBar = new QWidget(pages);
  bottomBar->setGeometry(0, 700, 700, 100);
  HalvixSnackbar::keepClearOf(bottomBar);
  // The finder offers the page area if it lies inside the widget asked about, and otherwise an
  // empty dock. It captures a child of this test's window, so it is cleared at the end, before
  // that window is destroyed.
  HalvixSnackbar::setDockFinder([pages](QWidget* within) -> HalvixSnackbar::Dock {
    return within->isAncestorOf(pages) ? HalvixSnackbar::Dock{pages} : HalvixSnackbar::Dock{};
  });
  window.show();
  window.activateWindow();
  // A widget gets the keyboard focus only in an active window, and both positions of the bar
  // depend on the focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Focus starts in the field at the top, far from the bar, so the first position depends on the
  // bottom bar alone.
  search->setFocus(Qt::OtherFocusReason);
  QCoreApplication::processEvents();
  const QRect pagesAt = pages->geometry(), contentAt = content->geometry(), barAt = bottomBar->geometry(),
              fieldAt = field->geometry();

  HalvixSnackbar::show(&window, QStringLiteral("Saved"));
  QCoreApplication::processEvents();
  QWidget* bar = window.findChild<QWidget*>(QStringLiteral("halvix-snackbar-layer"));
  ASSERT_TRUE(bar && bar->isVisible());
  // Measured anew on each call, as the bar moves with the focus. The result is in window
  // coordinates and can be compared with the recorded rectangles because pages and content both
  // start at the window's origin.
  const auto placed = [&] { return QRect(bar->mapTo(&window, QPoint()), bar->size()); };
  EXPECT_EQ(pages->geometry(), pagesAt);
  EXPECT_EQ(content->geometry(), contentAt);
  EXPECT_EQ(bottomBar->geometry(), barAt);
  EXPECT_EQ(field->geometry(), fieldAt);
  // QRect::bottom is the last row inside the rectangle, so a strict comparison means that no row
  // is shared.
  EXPECT_LT(placed().bottom(), barAt.top()) << "above the bottom bar";
  EXPECT_TRUE(placed().intersects(fieldAt)) << "over the page, at the dock's foot";

  field->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  // The same bar has moved up: it overlapped this field before, and now it ends above row 630.
  EXPECT_LT(placed().bottom(), fieldAt.top()) << "above the field that has the keyboard";
  EXPECT_EQ(field->geometry(), fieldAt);
  EXPECT_EQ(content->geometry(), contentAt);
  HalvixSnackbar::setDockFinder({});
}

// With a drawer open along a side, a bar shows in the room beside it, not
// over its entries; where that room is too narrow, it lies over the window.
TEST(HalvixSnackbar, StandsBesideAnOpenDrawer) {
  // In a window 700 wide, the drawer of 300 leaves 400 beside it, enough for a bar, while the one
  // of 560 leaves just 140.
  for (const int drawerWidth : {300, 560}) {
    SCOPED_TRACE(drawerWidth);
    QWidget window;
    window.resize(700, 800);
    auto* drawer = new QWidget(&window);
    drawer->setGeometry(700 - drawerWidth, 0, drawerWidth, 800);
    HalvixSnackbar::keepClearOf(drawer);
    window.show();
    QCoreApplication::processEvents();
    HalvixSnackbar::show(&window, QStringLiteral("Saved"));
    QCoreApplication::processEvents();
    QWidget* bar = window.findChild<QWidget*>(QStringLiteral("halvix-snackbar-layer"));
    ASSERT_TRUE(bar && bar->isVisible());
    const QRect placed(bar->mapTo(&window, QPoint()), bar->size());
    EXPECT_TRUE(window.rect().contains(placed));
    // In the first case the bar must end left of x = 400. In the second, a width of at least 500
    // cannot fit into the 140 beside the drawer, so it proves that the bar lies over it.
    if (drawerWidth == 300)
      EXPECT_LT(placed.right(), drawer->x()) << "beside the drawer";
    else
      EXPECT_GE(placed.width(), 500) << "the room beside is too narrow: over the window";
  }
}
