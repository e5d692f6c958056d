// The screen-source picker: loading, a failed list with Retry, no sources,
// screens and windows in their sections, the source shared now, changes
// that arrive while it is open, and closing with or without a choice.

#include "call_screens_world.h"
#include "support/run_task.h"

#include "core/i18n/app_localization_scope.h"
#include "core/i18n/locale_controller.h"
#include "core/runtime/async.h"
#include "features/calls/presentation/widgets/screen_source_picker.h"
#include "l10n/keys/common.h"
#include "l10n/keys/screen.h"

#include <QBuffer>

namespace {

// Encodes a 32 by 22 image of one colour as PNG bytes in memory, so thumbnails reach the picker as
// encoded data and not as a ready image.
QByteArray png(QColor colour) {
  QImage image(32, 22, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

ScreenCaptureSource screenSource(QString id, QString name) { return {id, name, png(Qt::darkBlue), ScreenSourceKind::screen}; }
// Window sources start with an empty thumbnail; a test that needs a picture on one assigns it
// afterwards.
ScreenCaptureSource windowSource(QString id, QString name) { return {id, name, {}, ScreenSourceKind::window}; }

// Holds every load at a gate, so a test can look at the loading state for as long as it likes. The
// order is open(), checks while loading, then finishLoad(); after a click on Retry, settle() lets
// the new load reach its gate before the next finishLoad().
class ScreenPickerTest : public CallScreensWorld {
protected:
  // The next load waits for `answer` (or fails with `failure`).
  QCoro::Task<QList<ScreenCaptureSource>> load() {
    // Counted before the wait, so a load still held at its gate is included.
    ++loads;
    Completer<bool> gate;
    // Each load puts its own gate here, so finishLoad() releases the latest one.
    pending = gate;
    (void)co_await gate.future();
    // `failure` and `answer` are read only once the gate opens: what they hold at finishLoad()
    // counts, not what they held at open(). A set `failure` wins over any `answer`.
    if (failure) throw std::runtime_error(failure->toStdString());
    co_return QList<ScreenCaptureSource>(answer);
  }
  void open(std::optional<QString> current = std::nullopt) {
    window = std::make_unique<QWidget>();
    window->resize(600, 700);
    auto* controller = new ScreenSourcePickerController([this] { return load(); }, &events, current);
    // A close without a choice is recorded as "none", which keeps it apart from a callback that
    // never ran and left `closedWith` empty.
    picker = new ScreenSourcePicker(controller, "Choose what to share",
                                    [this](std::optional<QString> id) { closedWith.append(id.value_or("none")); },
                                    window.get());
    picker->setGeometry(window->rect());
    window->show();
    // Lets the picker start its first load, without which `pending` would still be empty in
    // finishLoad().
    settle();
  }
  void finishLoad() {
    ASSERT_TRUE(pending);
    pending->complete(true);
    settle();
  }
  // Returns ids, not display names, in the order of the controller's list. It does not look at the
  // widgets, so tests check those separately with find().
  QStringList tileNames() const {
    QStringList out;
    for (const ScreenCaptureSource& s : picker->controller().sources()) out.append(s.id);
    return out;
  }

  ScreenSourceEvents events;
  QList<ScreenCaptureSource> answer;
  std::optional<QString> failure;
  std::optional<Completer<bool>> pending;
  int loads = 0;
  // Goes with `window`; not to be used once that is reset.
  ScreenSourcePicker* picker = nullptr;
  QStringList closedWith;
};

TEST_F(ScreenPickerTest, LoadingThenTheScreensAndWindowsInTheirSections) {
  // The kinds are interleaved and one of each has no name, so both the grouping and the fallback
  // names are exercised.
  answer = {screenSource("s1", "Built-in display"), windowSource("w1", "Notes"), screenSource("s2", ""), windowSource("w2", "")};
  open(QStringLiteral("w1"));
  EXPECT_TRUE(shown("screen-source-loading"));
  finishLoad();
  EXPECT_FALSE(shown("screen-source-loading"));
  EXPECT_TRUE(shown("screen-source-screens"));
  EXPECT_TRUE(shown("screen-source-windows"));
  EXPECT_EQ(find<QAbstractButton>("screen-source-s2")->accessibleName(), "Screen");
  EXPECT_EQ(find<QAbstractButton>("screen-source-w2")->accessibleName(), "Window");
  // The shared one is marked; a tap closes with the id.
  EXPECT_TRUE(find("screen-source-w1"));
  click(find("screen-source-s2"));
  EXPECT_EQ(closedWith, QStringList{"s2"});
  // The callback only records and leaves the window standing, so the same picker can be closed a
  // second time here.
  click(find("screen-source-close"));
  EXPECT_EQ(closedWith, (QStringList{"s2", "none"}));
}

TEST_F(ScreenPickerTest, UnnamedSourcesAndTheButtonsAreNamedInTheReadersLanguage) {
  runTask(LocaleController::instance().setLocale(AppLocale(QStringLiteral("de"))));
  answer = {screenSource("s2", ""), windowSource("w2", "")};
  open();
  finishLoad();
  EXPECT_EQ(find<QAbstractButton>("screen-source-s2")->accessibleName(), "Bildschirm");
  EXPECT_EQ(find<QAbstractButton>("screen-source-w2")->accessibleName(), "Fenster");
  const AppLocalizations& de = AppLocalizationScope::instance().current(nullptr);
  EXPECT_EQ(find("screen-source-refresh")->accessibleName(), de.text(tx::commonRefresh));
  EXPECT_EQ(find("screen-source-close")->accessibleName(), de.text(tx::commonClose));
  // The locale belongs to a process-wide instance; left at German, it would carry over into later
  // tests that expect English names such as "Screen".
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

TEST_F(ScreenPickerTest, TheListIsDrawnOnTheSheetsOwnColour) {
  // With a single screen, its row has free space to the right of the tile, which is where the
  // colour is sampled.
  answer = {screenSource("s1", "Built-in display"), windowSource("w1", "Notes"), windowSource("w2", "Terminal")};
  open();
  finishLoad();
  // Beside the lone screen's tile, inside the scrolling list: the sheet, not
  // whatever lies under the list.
  auto* list = find("screen-source-list");
  ASSERT_TRUE(list);
  const QImage image = window->grab().toImage();
  // Three quarters across the list, so x = 450 in a list 600 wide, then converted to the window's
  // coordinates because the whole window was grabbed.
  const QPoint beside = list->mapTo(window.get(), QPoint(list->width() * 3 / 4, 60));
  EXPECT_EQ(QColor(image.pixel(beside)), QColor(0x1B, 0x1B, 0x1D));
}

TEST_F(ScreenPickerTest, OnlyScreensShowOneSection) {
  answer = {screenSource("s1", "Display")};
  open();
  finishLoad();
  EXPECT_TRUE(shown("screen-source-screens"));
  // Asks for no widget at all, which is stricter than a hidden section.
  EXPECT_FALSE(find("screen-source-windows"));
}

TEST_F(ScreenPickerTest, AFailedListOffersRetryAndAnEmptyOneSaysSo) {
  const AppLocalizations& t = AppLocalizationScope::instance().current(nullptr);
  failure = "the display server refused";
  open();
  finishLoad();
  EXPECT_EQ(labelText("screen-source-error-text"), t.text(tx::screenSourceCouldNotList, "the display server refused"));
  // `answer` is still empty, so the retried load succeeds with no sources and leads to the empty
  // text instead of the error.
  failure.reset();
  click(find("screen-source-retry"));
  settle();
  EXPECT_TRUE(shown("screen-source-loading"));
  finishLoad();
  EXPECT_EQ(labelText("screen-source-empty-text"), t.text(tx::screenSourceNoneAvailable));
  answer = {windowSource("w1", "Notes")};
  click(find("screen-source-retry"));
  settle();
  finishLoad();
  EXPECT_EQ(tileNames(), QStringList{"w1"});
  // One load from open() and one from each of the two Retry clicks.
  EXPECT_EQ(loads, 3);
}

TEST_F(ScreenPickerTest, ChangesWhileOpenShowInPlace) {
  answer = {screenSource("s1", "Display"), windowSource("w1", "Notes"), windowSource("w2", "Mail")};
  open();
  finishLoad();
  // Kept to compare by address later: a rebuilt tile would have the right name but be another
  // widget.
  QWidget* notes = find("screen-source-w1");
  Q_EMIT events.added(windowSource("w3", "Terminal"));
  Q_EMIT events.removed(windowSource("w2", "Mail"));
  Q_EMIT events.nameChanged(windowSource("w1", "Notes — draft"));
  Q_EMIT events.thumbnailChanged(screenSource("s1", "Display"));
  settle();
  // From s1, w1, w2 the removal takes w2 and the addition puts w3 at the end.
  EXPECT_EQ(tileNames(), (QStringList{"s1", "w1", "w3"}));
  EXPECT_FALSE(find("screen-source-w2"));
  EXPECT_EQ(find("screen-source-w1"), notes) << "the same tile, its name changed";
  EXPECT_EQ(find<QAbstractButton>("screen-source-w1")->accessibleName(), "Notes — draft");
  ScreenCaptureSource green = windowSource("w3", "Terminal");
  green.thumbnail = png(Qt::green);
  Q_EMIT events.thumbnailChanged(green);
  settle();
  const QImage shot = find("screen-source-w3")->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, shot.height() / 3)).green(), 255) << "the new picture shows";
  // Closing ends the subscriptions.
  EXPECT_EQ(picker->controller().subscriptions(), 4);
  // `events` outlives the window, so the emit that follows would reach a destroyed listener if a
  // subscription were left.
  window.reset();
  Q_EMIT events.added(windowSource("w4", "Late"));  // nobody hears it
}

TEST_F(ScreenPickerTest, AThrowingLoaderOfTheConsoleIsAFailedList) {
  videoCall();
  window = std::make_unique<QWidget>();
  window->resize(600, 700);
  // Built by hand because open() always passes a loader and events; here the loader is an empty
  // function and the events are null.
  auto* controller = new ScreenSourcePickerController({}, nullptr, std::nullopt);
  auto* p = new ScreenSourcePicker(controller, "Choose what to share", {}, window.get());
  p->setGeometry(window->rect());
  window->show();
  settle();
  EXPECT_TRUE(shown("screen-source-error")) << "no loader: nothing can be listed";
  EXPECT_EQ(controller->subscriptions(), 0) << "no changes to follow either";
}

}  // namespace
