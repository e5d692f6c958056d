// The sessions page offscreen: the current session first with its pill and
// no button, an id-less one last without a button, the app-bar action only
// while something can be signed out, the relative times, and the single and
// all sign-outs with their answers.

#include "support/scoped_locale.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/widgets/pages/elided_label.h"
#include "features/sessions/presentation/controller/active_sessions_controller.h"
#include "features/sessions/presentation/screens/active_sessions_screen.h"
#include "l10n/keys/comm.h"

#include <QJsonArray>
#include <QLabel>

#include <memory>

namespace {

// Drives the sessions page against a fake backend and a test clock, and checks the widgets it
// builds together with the controller behind them. A fixture test registers a reply for the
// session list first and then calls open(), which builds the screen and waits for the load to end;
// tiles can be looked up after that. The confirm and message ports are lambdas that record into
// asked and shown, so a sign-out runs through without a real dialog. Replies are registered again
// in mid-test, and request counts taken before and after a step show whether it reloaded.
FakeReply screenEnvelope(const QJsonValue& data) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

class SessionsScreenTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
  }
  void TearDown() override {
    // The screen goes before the base teardown, and queued events run while the test world is
    // still up. Left to the fixture's destructor, the screen would outlive TestWorld::TearDown().
    screen.reset();
    QCoreApplication::processEvents();
    TestWorld::TearDown();
  }
  // Counts back from the test clock, not the system one, so the page and the test agree on what
  // "120 seconds ago" means.
  QString ago(qint64 seconds) const { return clock.nowUtc().addSecs(-seconds).toString(Qt::ISODateWithMs); }

  // Builds a new screen on each call and drops the one before. The wait is an EXPECT because an
  // ASSERT needs a function returning void; a load that never ends is reported here and the test
  // goes on.
  ActiveSessionsScreen& open() {
    ActiveSessionsPorts ports;
    // The strings come by value because this is a coroutine: its frame then holds its own copies.
    // confirmAnswer is read when the question is asked, so a test can change it after open().
    ports.confirm = [this](QString title, QString body, QString) -> QCoro::Task<bool> {
      asked << title + " | " + body;
      co_return confirmAnswer;
    };
    ports.showMessage = [this](const QString& text, Millis duration) { shown.append({text, duration}); };
    screen = std::make_unique<ActiveSessionsScreen>(std::move(ports));
    screen->resize(720, 900);
    screen->show();
    EXPECT_TRUE(driveUntil(clock, [this] { return !screen->controller()->isLoading(); }));
    return *screen;
  }
  // Null when the page has no tile with that number. The two helpers below accept null, so a
  // missing tile gives an empty title and no button; a title check beside a "no button" check
  // proves the tile is there.
  QWidget* tile(int i) const { return screen->findChild<QWidget*>(QStringLiteral("session-tile-%1").arg(i)); }
  static QString titleOf(QWidget* tile) {
    auto* l = tile ? tile->findChild<ElidedLabel*>("session-title") : nullptr;
    return l ? l->fullText() : QString();
  }
  static HalvixButton* signOutOf(QWidget* tile) { return tile ? tile->findChild<HalvixButton*>("session-sign-out") : nullptr; }

  std::unique_ptr<ActiveSessionsScreen> screen;
  QStringList asked;
  bool confirmAnswer = true;
  // Text and display time of each message, in the order shown.
  QList<std::pair<QString, Millis>> shown;
};

TEST_F(SessionsScreenTest, TheCurrentSessionLeadsWithItsPillAndAnIdlessOneTrailsWithoutAButton) {
  // The list arrives in the reverse of the expected order, newest first: 5 s, 120 s, 7200 s.
  // Neither the backend's order nor recency alone would put "This PC" on top and the id-less
  // session last.
  backend.on("GET", "/token/sessions",
             screenEnvelope(QJsonObject{{"sessions", QJsonArray{
                 QJsonObject{{"deviceType", "User"}, {"lastSeen", ago(5)}},
                 QJsonObject{{"sessionId", "p"}, {"deviceName", "Pixel 8"}, {"deviceType", "User"}, {"lastSeen", ago(120)}},
                 QJsonObject{{"sessionId", "me"}, {"deviceName", "This PC"}, {"lastSeen", ago(7200)}, {"current", true}},
             }}}));
  open();
  const AppLocalizations& t = AppLocalizations::of(screen.get());
  EXPECT_EQ(titleOf(tile(0)), "This PC");
  EXPECT_TRUE(tile(0)->findChild<QLabel*>("session-this-device"));
  EXPECT_FALSE(signOutOf(tile(0)));
  EXPECT_EQ(titleOf(tile(1)), "Pixel 8");
  EXPECT_TRUE(signOutOf(tile(1)));
  EXPECT_FALSE(tile(1)->findChild<QLabel*>("session-this-device"));
  // Without a device name the title falls back to a fixed text; the device type appears in the
  // subtitle instead.
  EXPECT_EQ(titleOf(tile(2)), t.text(tx::commSessionsAppWebSignin));
  EXPECT_FALSE(signOutOf(tile(2)));
  auto* subtitle = tile(2)->findChild<ElidedLabel*>("session-subtitle");
  ASSERT_TRUE(subtitle);
  EXPECT_EQ(subtitle->fullText(), t.text(tx::commSessionsLastActive, QStringLiteral("User"), t.text(tx::commSessionsTimeJustNow)));
  auto* all = screen->findChild<HalvixButton*>("sessions-logout-all");
  ASSERT_TRUE(all);
  // The second session can be signed out, so the action shows. isHidden() asks about the button's
  // own state, whatever its parents do.
  EXPECT_FALSE(all->isHidden());
}

TEST_F(SessionsScreenTest, WithNothingToSignOutTheAppBarActionIsAbsent) {
  // Two sessions, neither of which can be signed out: one is the current one, the other has no id.
  backend.on("GET", "/token/sessions",
             screenEnvelope(QJsonObject{{"sessions", QJsonArray{QJsonObject{{"sessionId", "me"}, {"current", true}},
                                                                QJsonObject{{"deviceType", "Hub"}}}}}));
  open();
  // The button stays in the widget tree and is hidden, so it can be looked up here without a null
  // check.
  EXPECT_TRUE(screen->findChild<HalvixButton*>("sessions-logout-all")->isHidden());
}

TEST(SessionsRelative, WholeUnitsUpToThirtyDaysThenTheDate) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  // The last case below prints a date, which depends on the reader's locale and time zone; both
  // are pinned for the length of the test.
  const ScopedLocale reader("en_US");
  const ScopedTimeZone zone("UTC");
  const QDateTime now(QDate(2026, 3, 7), QTime(12, 0), Qt::UTC);
  // Seconds before now, with units cut off and not rounded: 23 h 59 min is still 23 hours. A time
  // 30 s in the future reads as just now. Thirty days before March 7 is February 5, the first case
  // to show a date.
  const std::pair<qint64, QString> cases[] = {
      {-30, t.text(tx::commSessionsTimeJustNow)},
      {59, t.text(tx::commSessionsTimeJustNow)},
      {59 * 60, t.text(tx::commSessionsTimeMinAgo, 59)},
      {60 * 60, t.text(tx::commSessionsTimeHoursAgo, 1)},
      {23 * 3600 + 59 * 60, t.text(tx::commSessionsTimeHoursAgo, 23)},
      {29 * 86400, t.text(tx::commSessionsTimeDaysAgo, 29)},
      {30 * 86400, "Feb 5, 2026"},
  };
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(ActiveSessionsController::relative(now.addSecs(-seconds), now, t), text) << seconds;
  EXPECT_EQ(ActiveSessionsController::relative(std::nullopt, now, t), t.text(tx::commSessionsTimeUnknown));
  EXPECT_EQ(ActiveSessionsController::iconFor("HubLite"), "router");
  // A voice hub has its own icon although its type also contains "Hub", so it must not fall into
  // the router case.
  EXPECT_EQ(ActiveSessionsController::iconFor("VoiceHub"), "speaker");
  EXPECT_EQ(ActiveSessionsController::iconFor("Device"), "memory");
  EXPECT_EQ(ActiveSessionsController::iconFor("user"), "phone");
}

TEST_F(SessionsScreenTest, ASignOutMarksItsSessionBusyAndReloadsOnlyWhenRevoked) {
  backend.on("GET", "/token/sessions",
             screenEnvelope(QJsonObject{{"sessions", QJsonArray{QJsonObject{{"sessionId", "a"}, {"deviceName", "Tablet"}},
                                                                QJsonObject{{"sessionId", "b"}, {"deviceType", "Hub"}}}}}));
  // The two-second delay keeps the request open long enough to observe the busy state.
  backend.on("POST", "/token/revokeSession", screenEnvelope(QJsonObject{{"revoked", true}}).after(Millis(2000)));
  open();
  ActiveSessionsController& c = *screen->controller();
  const AppLocalizations& t = AppLocalizations::of(screen.get());
  const qsizetype loads = backend.requestsTo("/token/sessions").size();
  // Shared ownership keeps the flag alive for the coroutine even if a failed ASSERT leaves the
  // test early.
  auto pending = std::make_shared<bool>(false);
  // Everything the coroutine needs is passed as a parameter, not captured: the lambda object is
  // gone at the end of this statement while the coroutine is still waiting. The session is a copy,
  // so the reload can replace the list under it.
  [](ActiveSessionsController& ctl, SessionInfo s, std::shared_ptr<bool> done) -> QCoro::Task<> {
    co_await ctl.signOut(s);
    *done = true;
  }(c, c.sessions()[0], pending);
  ASSERT_TRUE(driveUntil(clock, [&] { return c.isSigningOut("a"); }));
  EXPECT_FALSE(c.isSigningOut("b")) << "only that session is busy";
  EXPECT_TRUE(signOutOf(tile(0))->isDisabled());
  EXPECT_TRUE(signOutOf(tile(0))->isLoading());
  EXPECT_FALSE(signOutOf(tile(1))->isDisabled());
  ASSERT_TRUE(driveUntil(clock, [&] { return *pending; }));
  EXPECT_EQ(asked.value(0), t.text(tx::commSessionsSignOutTitle) + " | " + t.text(tx::commSessionsSignOutBody, QStringLiteral("Tablet")));
  EXPECT_EQ(shown.value(0).first, t.text(tx::commSessionsSignedOutSoon));
  // One more request than before the sign-out: the reload after a confirmed revoke.
  EXPECT_EQ(backend.requestsTo("/token/sessions").size(), loads + 1);

  // Blocked: the message for 6 s and no reload.
  backend.on("POST", "/token/revokeSession",
             screenEnvelope(QJsonObject{{"blocked", true}, {"unlockAtUtc", clock.nowUtc().addSecs(300).toString(Qt::ISODate)}}));
  shown.clear();
  taskResult(c.signOut(c.sessions()[1]));
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].second, ActiveSessionsController::blockedMessageTime);
  // Still the count after the first sign-out, so the blocked answer added no request.
  EXPECT_EQ(backend.requestsTo("/token/sessions").size(), loads + 1);

  // Declined: nothing is sent.
  confirmAnswer = false;
  // Earlier steps already sent revokes, so the check compares with a fresh count and not with
  // zero.
  const qsizetype revokes = backend.requestsTo("/token/revokeSession").size();
  taskResult(c.signOut(c.sessions()[1]));
  EXPECT_EQ(backend.requestsTo("/token/revokeSession").size(), revokes);
}

TEST_F(SessionsScreenTest, SigningOutAllOthersAlwaysReloadsAndSaysWhatHappened) {
  backend.on("GET", "/token/sessions", screenEnvelope(QJsonObject{{"sessions", QJsonArray{QJsonObject{{"sessionId", "a"}}}}}));
  open();
  ActiveSessionsController& c = *screen->controller();
  const AppLocalizations& t = AppLocalizations::of(screen.get());
  struct Case {
    FakeReply reply;
    QString message;
  };
  // A count of zero, a count of three, a server error and a blocked answer without an unlock time
  // each have their own message.
  const Case cases[] = {
      {screenEnvelope(QJsonObject{{"revokedCount", 0}}), t.text(tx::commSessionsNoOthers)},
      {screenEnvelope(QJsonObject{{"revokedCount", 3}}), t.text(tx::commSessionsLoggedOutN, 3)},
      {FakeReply::json(QJsonObject{{"success", false}}, 500), t.text(tx::commSessionsLogoutAllError)},
      {screenEnvelope(QJsonObject{{"blocked", true}}), t.text(tx::commSessionsNewDeviceTryLater)},
  };
  for (const Case& k : cases) {
    backend.on("POST", "/token/revokeOtherSessions", k.reply);
    shown.clear();
    const qsizetype loads = backend.requestsTo("/token/sessions").size();
    taskResult(c.signOutAll());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].first, k.message);
    // The busy flag must drop after the failed and blocked answers too.
    EXPECT_FALSE(c.isSigningOutAll());
    EXPECT_EQ(backend.requestsTo("/token/sessions").size(), loads + 1) << k.message.toStdString();
  }
}

TEST_F(SessionsScreenTest, AFailedLoadShowsTheErrorWithRetry) {
  backend.on("GET", "/token/sessions", FakeReply::json(QJsonObject{{"success", false}}, 500));
  // open() returns here as well, because a failed load also ends the loading state.
  open();
  auto* error = screen->findChild<QLabel*>("sessions-error-text");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), AppLocalizations::of(screen.get()).text(tx::commSessionsLoadError));
  // Registered before the retry is pressed, or the second load would get the error again. Data
  // without a "sessions" key counts as an empty list, which brings up the empty label.
  backend.on("GET", "/token/sessions", screenEnvelope(QJsonObject{}));
  auto* retry = screen->findChild<HalvixButton*>("sessions-retry");
  ASSERT_TRUE(retry);
  retry->activate();
  ASSERT_TRUE(driveUntil(clock, [this] { return screen->findChild<QLabel*>("sessions-empty") != nullptr; }));
}

}  // namespace
