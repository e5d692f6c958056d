// The phone lines page offscreen: the company-only state, loading, the
// simulated lines ringing, answered and hung up, the call button's rules,
// events for new lines, load failures with retry, actions that fail, and shots.

#include "dashboard_widgets/widget_world.h"
#include "phone_lines/fake_phone_native.h"
#include "support/look_shots.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_phone_field.h"
#include "core/shared/services/company_access.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/phone_lines/data/datasources/simulated_phone_line_gateway.h"
#include "features/phone_lines/presentation/screens/phone_lines_screen.h"
#include "features/phone_lines/presentation/widgets/phone_line_tile.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The warnings of the phone lines' log category, while installed.
QStringList& phoneLinesWarnings() {
  // A static list, because a Qt message handler is a plain function and cannot capture one that
  // belongs to a test.
  static QStringList lines;
  return lines;
}
void phoneLinesCaptureWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // The category can be null, so it is tested before it is read. The comparison goes through
  // QLatin1String because two char pointers would compare by address. While this handler is
  // installed, messages that do not match are dropped and not passed on.
  if (type == QtWarningMsg && context.category && QLatin1String(context.category) == QLatin1String("halvix.phone_lines"))
    phoneLinesWarnings() << message;
}

// Holds one page in a window together with the fake backend and virtual clock of WidgetWorld. The
// order within a test matters: the driver's answers are set first, because opening the page starts
// the load; the company is joined before or after that, depending on the state wanted; then open()
// builds the page. From there a test acts on controls found by object name and calls settle()
// before it looks, since results arrive through the event loop. Tests that want simulated lines
// with repeatable rings pass the controller from seeded().
class PhoneLinesScreenTest : public WidgetWorld {
protected:
  void SetUp() override {
    WidgetWorld::SetUp();
    // The base set-up has to come first, as the layout goes on its window. Zero margins let the
    // page fill the window to the edges.
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
  }
  void TearDown() override {
    // The page goes before the world it runs in. Deleting is harmless when a test has already done
    // so, because the pointer is null by then.
    delete screen.data();
    WidgetWorld::TearDown();
  }

  // The event loop and the clock a little further, and the controls that
  // were replaced gone.
  void settle() {
    WidgetWorld::settle();
    // Qt holds deleteLater() back until control returns to an event loop, and a test body runs
    // outside one. Without this line findChild() could still return a control that has been
    // replaced.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void joinCompany() {
    // The answer has to be in place before refresh() asks for it.
    backend.on("GET", "/orgs", ok(QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Acme"}, {"ownerUserId", "u1"}}}));
    runTask(CompanyAccess::refresh());
  }
  // The page as the route builds it, or over a controller the test made.
  void open(PhoneLinesController* controller = nullptr) {
    screen = new PhoneLinesScreen(controller, window.get());
    window->layout()->addWidget(screen);
    // A controller made by the test is told to load here. The page opened without one is already
    // loading when the first test looks at it.
    if (controller) fireAndForget(controller->load(), QStringLiteral("test.load"));
    settle();
  }
  // A controller whose simulated lines draw from a seeded generator.
  PhoneLinesController* seeded(quint32 seed = 7) {
    // A fixed seed repeats the same draws on each run, so rings come at the same virtual times.
    return new PhoneLinesController(nullptr, std::make_unique<SimulatedPhoneLineGateway>(QRandomGenerator(seed)));
  }

  template <typename T>
  T* find(const QString& name) const {
    // Null once the page is gone or when no such child exists, so a plain EXPECT_FALSE can check
    // for absence.
    return screen ? screen->findChild<T*>(name) : nullptr;
  }
  PhoneLineTile* tile(const QString& id) const { return find<PhoneLineTile>("phone-line-tile-" + id); }
  // Asks whether the widget would show if its window did, so the answer does not depend on the
  // window itself being on screen.
  static bool visible(QWidget* w) { return w && w->isVisibleTo(w->window()); }
  static QString text(PhoneLineTile* t, const char* name) {
    auto* label = t ? t->findChild<QLabel*>(QLatin1String(name)) : nullptr;
    // A hidden label reads as empty, so "" in a test means that no text is shown, whatever the
    // label still holds.
    return label && !label->isHidden() ? label->text() : QString();
  }
  static HalvixButton* button(PhoneLineTile* t, const char* name) {
    auto* b = t ? t->findChild<HalvixButton*>(QLatin1String(name)) : nullptr;
    // A hidden button counts as missing, while a disabled one is still returned so that a test can
    // check its state.
    return b && visible(b) ? b : nullptr;
  }
  QStringList tileOrder() const {
    QStringList ids;
    if (!screen) return ids;
    // The order is taken from the controller's list, not from the positions of the tiles in the
    // layout.
    for (const auto& line : screen->controller()->lines()) ids.append(line.id);
    return ids;
  }
  // Advances the virtual clock until `id` rings.
  bool ringOn(const QString& id) {
    // At most 600 steps of one virtual second, ten minutes in all. Small steps matter: the search
    // stops within a second of the ring, before the ring itself has run out, which one long jump
    // could skip over.
    for (int i = 0; i < 600; ++i) {
      clock.advance(1s);
      QCoreApplication::processEvents();
      const auto& lines = screen->controller()->lines();
      for (const auto& line : lines)
        if (line.id == id && line.state == PhoneLineState::ringing) return true;
    }
    return false;
  }

  // Turns null by itself when the page is deleted, which find() and TearDown() depend on.
  QPointer<PhoneLinesScreen> screen;
};

TEST_F(PhoneLinesScreenTest, WithoutACompanyOnlyTheExplanationShowsThenTheLinesOnceOneArrives) {
  FakePhoneNative native;
  // With the answer held back, the load stays open for as long as the test needs it.
  native.holdList = true;
  open();
  EXPECT_TRUE(screen->controller()->loading());
  EXPECT_EQ(screen->shownState(), "company-only") << "also while the lines load";
  auto* empty = find<QWidget>("phone-lines-company-only");
  ASSERT_TRUE(visible(empty));
  QStringList shown;
  for (auto* l : empty->findChildren<QLabel*>()) shown.append(l->text());
  EXPECT_TRUE(shown.contains("Company accounts only"));
  EXPECT_TRUE(shown.contains("Phone lines are part of the company workspace. Create or join a company to manage "
                             "physical phone lines here."));
  EXPECT_TRUE(screen->scaffold()->showsBack()) << "the back button shows with no page to go back to";
  EXPECT_EQ(screen->scaffold()->currentRoute(), "/dashboard/phone-lines");

  // The company arrives while the list is still held, so the page moves from the explanation to
  // loading. This shows that membership is looked at before the load state.
  joinCompany();
  settle();
  EXPECT_EQ(screen->shownState(), "loading");
  // No lines were set, so the held call is answered with an invalid QVariant, which the gateway
  // reads as an empty list.
  native.release();  // the driver has no lines: the simulated ones take over
  settle();
  EXPECT_EQ(screen->shownState(), "lines");
  EXPECT_FALSE(visible(find<QWidget>("phone-lines-company-only")));
  auto* banner = find<HalvixBanner>("phone-lines-simulated");
  ASSERT_TRUE(visible(banner));
  EXPECT_EQ(banner->titleLabel()->text(), "Simulated data");
  EXPECT_TRUE(banner->findChild<QLabel*>("halvix-banner-message")->text().startsWith(
      "No USB telephony adapter detected, so these are demo lines. Native USB telephony detection arrives in Phase 2."));
  EXPECT_EQ(text(tile("sim-line-0"), "phone-line-label"), "Front desk");
  EXPECT_EQ(text(tile("sim-line-1"), "phone-line-label"), "Line 2");
  EXPECT_EQ(text(tile("sim-line-1"), "phone-line-adapter"), "Simulated USB telephony adapter");
  // Looks for the widget itself, a stricter check than visibility: no error banner has been built
  // at all.
  EXPECT_FALSE(find<QWidget>("phone-lines-error"));

  // Leaving the company empties the page again, whatever the controller holds.
  backend.on("GET", "/orgs", ok(QJsonArray{}));
  runTask(CompanyAccess::refresh());
  settle();
  EXPECT_EQ(screen->shownState(), "company-only");
}

TEST_F(PhoneLinesScreenTest, ARingingLineIsAnsweredAndHungUp) {
  joinCompany();
  auto* controller = seeded();
  open(controller);
  // Either line may ring first, depending on the draws. The second search starts where the first
  // one left the clock.
  ASSERT_TRUE(ringOn("sim-line-0") || ringOn("sim-line-1"));
  settle();
  QString id;
  for (const auto& l : controller->lines())
    if (l.state == PhoneLineState::ringing) id = l.id;
  PhoneLineTile* t = tile(id);
  ASSERT_TRUE(t);
  // Copied before the call is answered, because the same number is expected in the text of the
  // call that follows.
  const QString number = *t->line().remoteNumber;
  EXPECT_EQ(text(t, "phone-line-remote"), "Incoming call from " + number);
  // The chip is checked through its accessible name, the text a screen reader is given.
  EXPECT_EQ(t->findChild<HalvixChip*>("phone-line-status")->accessibleState().name, "Ringing");
  ASSERT_TRUE(button(t, "phone-line-answer"));
  EXPECT_EQ(button(t, "phone-line-answer")->label(), "Answer");
  ASSERT_TRUE(button(t, "phone-line-decline"));
  EXPECT_FALSE(t->findChild<HalvixPhoneField*>());

  // QApplication::focusWidget() is null while no window of the application is active, so the focus
  // check below needs the window activated first.
  window->activateWindow();
  (void)QTest::qWaitForWindowActive(window.get(), 2000);
  // Focus is put on the button that is about to disappear. It has to move to the hang-up button of
  // the same tile.
  button(t, "phone-line-answer")->setFocus();
  button(t, "phone-line-answer")->activate();
  settle();
  // The same pointer means that the tile was updated in place, so t stays valid for the checks
  // that follow.
  EXPECT_EQ(tile(id), t) << "the tile is kept by its line id";
  EXPECT_EQ(QApplication::focusWidget(), button(t, "phone-line-hangup")) << "the keyboard stays on the line";
  EXPECT_EQ(text(t, "phone-line-remote"), "In call with " + number);
  EXPECT_FALSE(button(t, "phone-line-answer"));
  EXPECT_FALSE(button(t, "phone-line-decline"));
  ASSERT_TRUE(button(t, "phone-line-hangup"));
  EXPECT_EQ(button(t, "phone-line-hangup")->label(), "Hang up");
  int shownButtons = 0;
  // Hidden buttons may remain as children of the tile, so the visible ones are counted.
  for (auto* b : t->findChildren<HalvixButton*>()) shownButtons += visible(b) ? 1 : 0;
  EXPECT_EQ(shownButtons, 1) << "one hang-up button";

  button(t, "phone-line-hangup")->activate();
  settle();
  EXPECT_EQ(t->line().state, PhoneLineState::idle);
  EXPECT_EQ(text(t, "phone-line-remote"), "");
  EXPECT_TRUE(button(t, "phone-line-call"));
}

TEST_F(PhoneLinesScreenTest, TheCallButtonNeedsDigitsAndALineThatIsNotOffline) {
  FakePhoneNative native;
  native.lines = QVariantList{FakePhoneNative::line("L1", "Reception", "idle"),
                              FakePhoneNative::line("L2", "Fax", "offline")};
  joinCompany();
  open();
  EXPECT_FALSE(visible(find<QWidget>("phone-lines-simulated"))) << "the driver's lines are not demo lines";
  PhoneLineTile* idle = tile("L1");
  ASSERT_TRUE(idle);
  HalvixButton* call = button(idle, "phone-line-call");
  ASSERT_TRUE(call);
  EXPECT_TRUE(call->isDisabled()) << "an empty field";
  auto* field = idle->findChild<HalvixPhoneField*>();
  QTest::keyClicks(field->nationalInput(), "2079460000");
  settle();
  EXPECT_FALSE(call->isDisabled());
  // The digits are removed by key presses, so the field reacts as it does to a person typing.
  field->nationalInput()->selectAll();
  QTest::keyClick(field->nationalInput(), Qt::Key_Backspace);
  settle();
  EXPECT_TRUE(idle->number().value().isEmpty()) << "a country code alone writes no number";
  EXPECT_TRUE(call->isDisabled());

  QTest::keyClicks(field->nationalInput(), "2079460000");
  call->activate();
  settle();
  ASSERT_FALSE(native.calls.isEmpty());
  EXPECT_EQ(native.calls.last().method, "dial");
  EXPECT_EQ(native.calls.last().arguments.toMap().value("lineId"), "L1");
  // Only the end is compared, because the field puts a country code in front of the digits typed.
  EXPECT_TRUE(native.calls.last().arguments.toMap().value("number").toString().endsWith("2079460000"));

  PhoneLineTile* offline = tile("L2");
  auto* offField = offline->findChild<HalvixPhoneField*>();
  ASSERT_TRUE(offField);
  EXPECT_FALSE(offField->nationalInput()->isEnabled());
  EXPECT_EQ(offField->messageLabel()->text(), "Line offline");
  // The number is set past the disabled input, so the button has a number to dial and the line's
  // state is the one thing left to keep it disabled.
  offline->number().setValue("+442079460000");
  settle();
  EXPECT_TRUE(button(offline, "phone-line-call")->isDisabled()) << "an offline line";
  EXPECT_EQ(offline->findChild<HalvixChip*>("phone-line-status")->accessibleState().name, "Offline");
}

TEST_F(PhoneLinesScreenTest, DriverEventsReplaceLinesAndAppendUnknownOnes) {
  FakePhoneNative native;
  native.lines = QVariantList{FakePhoneNative::line("L1", "Reception", "idle")};
  joinCompany();
  open();
  // Kept to show after the events that the tile of a known line is reused.
  PhoneLineTile* first = tile("L1");
  native.push(QVariantMap{{"type", "ringing"}, {"line", FakePhoneNative::line("L1", "Reception", "ringing", "+15550100")}});
  native.push(QVariantMap{{"type", "connected"}, {"line", FakePhoneNative::line("L9", "<b>New</b> line", "idle")}});
  native.push(QVariantMap{{"type", 5}, {"id", "L1"}});  // a malformed event changes nothing
  native.push(QVariant());
  settle();
  // Four events, two effects: L1 is replaced where it stands, and L9, which the list did not hold,
  // goes to the end.
  EXPECT_EQ(tileOrder(), (QStringList{"L1", "L9"}));
  EXPECT_EQ(tile("L1"), first);
  EXPECT_EQ(text(first, "phone-line-remote"), "Incoming call from +15550100");
  auto* label = tile("L9")->findChild<QLabel*>("phone-line-label");
  EXPECT_EQ(label->text(), "<b>New</b> line");
  // text() returns the same string in either format, so the format has to be checked separately to
  // know that the tags are shown as characters.
  EXPECT_EQ(label->textFormat(), Qt::PlainText) << "a driver's names are never rich text";
  EXPECT_EQ(first->findChild<QLabel*>("phone-line-remote")->textFormat(), Qt::PlainText);
}

TEST_F(PhoneLinesScreenTest, ALoadFailureShowsInTheAlertBannerAndRetryReloads) {
  FakePhoneNative native;
  // A refused call would read as an empty list, so an exception is used to reach the failure path.
  native.throwOn = "listLines";
  joinCompany();
  open();
  auto* banner = find<HalvixBanner>("phone-lines-error");
  ASSERT_TRUE(visible(banner));
  EXPECT_EQ(banner->titleLabel()->text(), "Could not load phone lines");
  EXPECT_TRUE(banner->findChild<QLabel*>("halvix-banner-message")->text().contains("driver crashed"));
  EXPECT_EQ(banner->findChild<QLabel*>("halvix-banner-message")->textFormat(), Qt::PlainText);
  EXPECT_TRUE(visible(find<QWidget>("phone-lines-simulated"))) << "no source is active yet: both banners show";
  EXPECT_TRUE(visible(find<QWidget>("phone-lines-none")));

  // The cause is removed before the retry, so the second load succeeds, brings in L1 and takes
  // both the error and the empty state away.
  native.throwOn.clear();
  native.lines = QVariantList{FakePhoneNative::line("L1", "Reception", "idle")};
  auto* retry = find<HalvixButton>("phone-lines-retry");
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->label(), "Retry");
  retry->activate();
  settle();
  EXPECT_FALSE(visible(find<QWidget>("phone-lines-error")));
  EXPECT_FALSE(visible(find<QWidget>("phone-lines-none")));
  EXPECT_EQ(tileOrder(), QStringList{"L1"});

  // A later failure keeps the lines that were shown.
  native.throwOn = "listLines";
  // The task ends normally although the driver throws: the controller catches the failure and the
  // page shows it in the banner.
  runTask(screen->controller()->load());
  settle();
  EXPECT_TRUE(visible(find<QWidget>("phone-lines-error")));
  EXPECT_EQ(tileOrder(), QStringList{"L1"});
  EXPECT_TRUE(visible(tile("L1")));
}

TEST_F(PhoneLinesScreenTest, ADriverThatThrowsOnAnActionLeavesThePageRunning) {
  FakePhoneNative native;
  // One line in each state that offers an action: idle has the call button, ringing the answer
  // button, and a line in a call the hang-up button.
  native.lines = QVariantList{FakePhoneNative::line("L1", "Reception", "idle"),
                              FakePhoneNative::line("L2", "Sales", "ringing", "+15550100"),
                              FakePhoneNative::line("L3", "Support", "inCall", "+15550199")};
  joinCompany();
  open();
  phoneLinesWarnings().clear();
  // Installed after the page has opened, so that what is collected comes from the actions; the
  // previous handler is put back after the loop.
  const QtMessageHandler previous = qInstallMessageHandler(phoneLinesCaptureWarnings);
  const struct {
    const char* method;
    const char* line;
    const char* logged;
  } cases[] = {
      {"dial", "L1", "dial on line L1 failed: driver crashed"},
      {"answer", "L2", "answer on line L2 failed: driver crashed"},
      {"hangup", "L3", "hang-up on line L3 failed: driver crashed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    // Names one method at a time. A failed action leaves its own line as it was and does not touch
    // the others, so the next case still finds its button.
    native.throwOn = QLatin1String(c.method);
    phoneLinesWarnings().clear();
    if (native.throwOn == "dial") {
      // The call button stays disabled without a number, so one is set and settled before the
      // button is pressed.
      tile(c.line)->number().setValue("+442079460000");
      settle();
      button(tile(c.line), "phone-line-call")->activate();
    } else if (native.throwOn == "answer") {
      button(tile(c.line), "phone-line-answer")->activate();
    } else {
      button(tile(c.line), "phone-line-hangup")->activate();
    }
    settle();
    EXPECT_TRUE(screen);
    EXPECT_EQ(screen->shownState(), "lines");
    // The report's name is built from the method, for example "phone_lines.dial" for the first
    // case.
    const auto reports = crashes->at("phone_lines." + native.throwOn);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].level, "warning");
    ASSERT_EQ(phoneLinesWarnings().size(), 1) << "written to this computer's log as well";
    EXPECT_TRUE(phoneLinesWarnings()[0].contains(QLatin1String(c.logged))) << phoneLinesWarnings()[0].toStdString();
    EXPECT_FALSE(phoneLinesWarnings()[0].contains("+44")) << "the dialled number stays out of the log";
  }
  qInstallMessageHandler(previous);
  // Counted again after all three cases, to show that the later failures added nothing to the
  // first one's report.
  EXPECT_TRUE(crashes->at("phone_lines.dial").size() == 1) << "reported once, by the controller";
  EXPECT_FALSE(visible(find<QWidget>("phone-lines-error"))) << "action failures are not load failures";
}

TEST_F(PhoneLinesScreenTest, Shots) {
  window->resize(460, 760);
  LookShots shots(clock);
  // The theme blends in over the clock: a second of it for each look, short
  // of any ring's or call's end.
  const auto blend = [this](const char* shown) {
    // The outer call takes the name of a part and returns the callback for the shot. The callback
    // advances the clock, settles, and checks that the part is visible, so a shot of the wrong
    // state fails the test.
    return [this, shown](bool) {
      clock.advance(1000ms);
      settle();
      EXPECT_TRUE(visible(find<QWidget>(QLatin1String(shown)))) << shown;
    };
  };
  // The simulated adapter names itself and its lines.
  const QSet<QString> simulated{"Simulated USB telephony adapter", "Front desk", "Line 2"};
  // Opened before any company is joined, which gives the company-only state for the first shot.
  open();
  shots.takeOf("phone_lines", "company_only", window.get(),
               {.parts = {"app-bar-title", "phone-lines-company-only", "halvix-empty-title", "halvix-empty-message"}},
               blend("phone-lines-company-only"));
  // Removed before the next open(), which would otherwise add a second page to the same layout.
  delete screen.data();

  joinCompany();
  open(seeded());
  // The ring has to be current when the shot is taken, so the page is photographed right after the
  // clock reaches it.
  ASSERT_TRUE(ringOn("sim-line-0") || ringOn("sim-line-1"));
  shots.takeOf("phone_lines", "simulated_ringing", window.get(),
               {.parts = {"phone-lines-simulated", "phone-line-tile-sim-line-0", "phone-line-answer", "phone-line-decline",
                          "phone-line-tile-sim-line-1", "phone-line-call"},
                .ownTexts = simulated},
               blend("phone-line-answer"));
  // A copy: answering changes the controller's list under the loop.
  const QList<PhoneLine> ringing = screen->controller()->lines();
  for (const auto& l : ringing)
    if (l.state == PhoneLineState::ringing) runTask(screen->controller()->answer(l.id));
  settle();
  shots.takeOf("phone_lines", "in_call", window.get(),
               {.parts = {"phone-line-tile-sim-line-0", "phone-line-remote", "phone-line-hangup", "phone-line-tile-sim-line-1"},
                .ownTexts = simulated},
               blend("phone-line-hangup"));
  delete screen.data();

  FakePhoneNative native;
  // The company joined above still holds, so the failed load shows its error and not the
  // company-only explanation.
  native.throwOn = "listLines";
  open();
  shots.takeOf("phone_lines", "load_error", window.get(),
               {.parts = {"phone-lines-error", "phone-lines-retry", "phone-lines-none", "phone-lines-scan-again"}},
               blend("phone-lines-error"));
}

}  // namespace
