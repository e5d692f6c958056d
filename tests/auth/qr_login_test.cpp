// Sign-in by QR code against the fake backend on the fake clock: the service
// calls and the pending approval, the sign-in screen's panel polling to each
// end (the drawn code decoded back to its payload), the approving screen,
// and a pending approval resumed after a sign-in only once the user
// confirmed it for the account that signed in.

#include "auth_test_support.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/widgets/qr_approval_prompt.h"
#include "core/shared/widgets/qr_code_image.h"
#include "features/auth/presentation/controller/login_controller.h"
#include "features/auth/presentation/controller/qr_approve_login_controller.h"
#include "features/auth/presentation/controller/qr_login_panel_controller.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "features/auth/presentation/screens/qr_approve_login_screen.h"
#include "features/auth/presentation/social_login_controller.h"
#include "features/auth/presentation/widgets/qr_login_panel.h"
#include "features/auth/services/qr_login_service.h"
#include "features/auth/services/qr_approval_resume.h"
#include "shell/links/app_link_service.h"
#include "shell/navigation/my_app.h"
#include "support/recording_presenter.h"
#include "support/recording_url_launcher.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

namespace {

FakeReply qrOk(const QJsonObject& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }
// The body is the same for each failure, so the caller can tell them apart only by the HTTP
// status.
FakeReply qrFailure(int status) {
  return FakeReply::json(QJsonObject{{"success", false}, {"message", "no"}}, status);
}
// The extra fields are inserted after the status, so an extra "status" would replace it.
FakeReply qrPoll(const char* status, const QJsonObject& extra = {}) {
  QJsonObject data{{"status", status}};
  for (auto it = extra.begin(); it != extra.end(); ++it) data.insert(it.key(), it.value());
  return qrOk(data);
}
// A complete set of tokens for a user that no other reply here uses, so a session that holds
// "u-qr" can only come from a QR approval.
const QJsonObject kTokens{{"token", "access-qr"}, {"refreshToken", "refresh-qr"}, {"userId", "u-qr"}, {"role", "Member"}};

// Fixture for both sides of a QR sign-in. It replaces the confirmation dialog with a recorder and
// gives the backend a standing session, while replies queued by a test are served before the
// standing ones.
class QrLoginTest : public SignInScreensWorld {
protected:
  void SetUp() override {
    SignInScreensWorld::SetUp();
    QrApprovalPrompt::setAsk([this](QWidget*, std::optional<QString> name) -> QCoro::Task<bool> {
      asked.append(name.value_or(QStringLiteral("<none>")));
      co_return answer;
    });
    // Sixty seconds is the lifetime that the expiry test counts down.
    backend.on("POST", "/QrLogin/Create", qrOk({{"sessionId", "s-1"}, {"qrPayload", "halvix://qr-login?sid=s-1"},
                                                  {"expiresInSeconds", 60}}));
  }
  // The app is destroyed first, as its screens may still use the prompt and the launcher. The ask
  // hook captures this fixture, so it must be removed before the fixture goes away.
  void TearDown() override {
    app.reset();
    QrApprovalPrompt::setAsk({});
    UrlLauncher::setInstance(nullptr);
    SignInScreensWorld::TearDown();
  }
  // The app passes through "/" before it settles on its first real page, so the wait is for
  // another name. A failed ASSERT here only leaves this helper, which is why callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void openApp() {
    startApp();
    ASSERT_TRUE(driveUntil(clock, [&] { return nav()->routes().size() >= 1 && nav()->currentName() != "/"; }));
    settle();
  }
  // Searches the current route's page alone, because pages underneath stay alive and may hold
  // widgets of the same name. Gives null when there is no route, no page or no such child, so it
  // can be polled while a page is still being built.
  template <typename T>
  T* top(const char* name) const {
    auto* page = nav()->currentRoute() ? nav()->currentRoute()->page() : nullptr;
    return page ? page->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  // Sends a real mouse click to the button's centre. The enabled check comes first because a click
  // on a disabled button does nothing and would only show up later as a time-out somewhere else.
  void press(const char* name) {
    auto* button = top<HalvixButton>(name);
    ASSERT_TRUE(button) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }
  // The approving screen for `sid`, opened over whatever is shown.
  void openApproval(const QString& sid) {
    // Encoded so that an id of blanks or with markup characters survives the query: three spaces
    // travel as "%20%20%20".
    nav()->pushNamed(QStringLiteral("/qr-login?sid=") + QString::fromLatin1(QUrl::toPercentEncoding(sid)));
    // Compared by prefix, since the route name may carry the query as well.
    ASSERT_TRUE(driveUntil(clock, [&] { return nav()->currentName().startsWith("/qr-login"); }));
    settle();
  }
  // Null when no approving screen is open; the tests dereference it directly, so they call it just
  // while one is.
  QrApproveLoginController* approval() const {
    auto list = app->findChildren<QrApproveLoginScreen*>();
    return list.isEmpty() ? nullptr : list.back()->controller();
  }
  // Saves the request through the service and then overwrites its timestamp, so the order matters:
  // the other way round, the save could replace the backdated time. With 301 the stamp lies 301000
  // ms in the past; a negative number puts it in the future.
  void savePendingAgo(const QString& sid, int seconds) {
    QrLoginService::savePendingApproval(sid);
    Preferences::instance().setInt(QrLoginService::pendingAtKey, clock.nowUtc().toMSecsSinceEpoch() - seconds * 1000LL);
  }

  // One entry for each time the confirmation was requested, so an empty list proves that the user
  // was not asked.
  QStringList asked;
  // What the replaced dialog returns; set it before the step that asks.
  bool answer = true;
};

TEST_F(QrLoginTest, TheServiceReadsSessionsAndPollAnswersLeniently) {
  // Served ahead of the fixture's reply. The keys are in Pascal case and there is no expiry, which
  // covers the lenient reading and the default in one go.
  backend.enqueue("POST", "/QrLogin/Create", qrOk({{"SessionId", "s-2"}, {"QrPayload", "p"}}));
  const auto created = runTask(QrLoginService::createSession("app"));
  ASSERT_TRUE(created);
  EXPECT_EQ(created->sessionId, "s-2");
  EXPECT_EQ(created->expiresInSeconds, 120) << "no expiry given: two minutes";
  const auto sent = backend.requestsTo("/QrLogin/Create");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].json().value("surface"), "app");
  // The device that shows the code is not signed in yet, so the request must go out without
  // credentials.
  EXPECT_FALSE(sent[0].hasHeader("Authorization"));

  struct Case {
    const char* label;
    QJsonObject data;
    QrPollStatus status;
    // Whether usable tokens are expected in the result. It is separate from the status because an
    // approval can arrive without them.
    bool tokens;
  };
  // Three rules are covered: case does not matter in the status, a token that is not text drops
  // the tokens but keeps the approval, and an unknown or absent status means waiting, so that it
  // does not end a code that may still be approved.
  const std::vector<Case> cases = {
      {"approved in capitals with tokens", {{"status", "APPROVED"}, {"tokens", kTokens}}, QrPollStatus::approved, true},
      {"approved, tokens in Pascal case", {{"Status", "approved"}, {"Tokens", kTokens}}, QrPollStatus::approved, true},
      {"approved without tokens", {{"status", "approved"}}, QrPollStatus::approved, false},
      {"approved with a token that is not text", {{"status", "approved"}, {"tokens", QJsonObject{{"token", 5}}}},
       QrPollStatus::approved, false},
      {"consumed", {{"status", "consumed"}}, QrPollStatus::consumed, false},
      {"rejected", {{"status", "rejected"}}, QrPollStatus::rejected, false},
      {"expired", {{"status", "expired"}}, QrPollStatus::expired, false},
      {"an unknown status waits", {{"status", "waiting"}}, QrPollStatus::pending, false},
      {"no status waits", {}, QrPollStatus::pending, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Maps the data directly, with no request involved, so nothing has to be queued for these
    // rows.
    const QrPollResult r = QrLoginService::mapPollResponse(c.data);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.tokens.has_value(), c.tokens);
  }

  // Queued replies are used in order, so the first poll below gets the 404 and the second the 500.
  // The difference matters to the panel, which ends the code on the first and goes on polling
  // after the second.
  backend.enqueue("GET", "/QrLogin/Poll/s-3", qrFailure(404));
  backend.enqueue("GET", "/QrLogin/Poll/s-3", qrFailure(500));
  EXPECT_EQ(runTask(QrLoginService::poll("s-3"))->status, QrPollStatus::expired) << "404: the code is gone";
  EXPECT_EQ(runTask(QrLoginService::poll("s-3"))->status, QrPollStatus::error);
  EXPECT_EQ(runTask(QrLoginService::poll(""))->status, QrPollStatus::expired);
  EXPECT_EQ(backend.requestsTo("/QrLogin/Poll/s-3").size(), 2) << "an empty id asks nothing";
}

// The two ages, 301 and 299 seconds, lie on either side of the 300-second limit.
TEST_F(QrLoginTest, APendingApprovalLastsFiveMinutes) {
  savePendingAgo("s-old", 301);
  // Reading is not passive: it also removes an entry that is too old, as the next check on the
  // stored key shows.
  EXPECT_FALSE(QrLoginService::readPendingApproval());
  EXPECT_FALSE(Preferences::instance().contains(QrLoginService::pendingSidKey)) << "an old entry is cleared";
  savePendingAgo("s-new", 299);
  EXPECT_EQ(QrLoginService::readPendingApproval().value_or(""), "s-new");
  QrLoginService::clearPendingApproval();
  EXPECT_FALSE(QrLoginService::readPendingApproval());
  // An empty id leaves nothing to resume, so it must not read back as a pending request.
  QrLoginService::savePendingApproval("");
  EXPECT_FALSE(QrLoginService::readPendingApproval());
  // An age of minus 60 seconds would pass a plain "less than five minutes" test, so a time in the
  // future has to be refused in its own right and the entry removed.
  savePendingAgo("s-future", -60);
  EXPECT_FALSE(QrLoginService::readPendingApproval()) << "saved in the future would never expire";
  EXPECT_FALSE(Preferences::instance().contains(QrLoginService::pendingSidKey));
}

TEST_F(QrLoginTest, TheServersExpiryIsKeptWithinBounds) {
  struct Case {
    // A JSON value rather than a number, because the table also feeds in text.
    QJsonValue given;
    int seconds;
  };
  // Zero and negative values are raised to the minimum. Digits sent as text are read as a number
  // and then cut to the maximum. A number as large as 1e300 and a word like "soon" give no usable
  // count, so they fall back to the default and not to a bound.
  const std::vector<Case> cases = {{60, 60},         {0, QrLoginSession::minExpirySeconds},
                                   {-5, QrLoginSession::minExpirySeconds},
                                   {"99999999999999", QrLoginSession::maxExpirySeconds},
                                   {1e300, QrLoginSession::defaultExpirySeconds},
                                   {"soon", QrLoginSession::defaultExpirySeconds}};
  for (const auto& c : cases) {
    // The value is wrapped in an array because QJsonDocument takes an array or an object at its
    // top level, not a bare value.
    SCOPED_TRACE(QJsonDocument(QJsonArray{c.given}).toJson(QJsonDocument::Compact).toStdString());
    backend.enqueue("POST", "/QrLogin/Create",
                    qrOk({{"sessionId", "s-2"}, {"qrPayload", "p"}, {"expiresInSeconds", c.given}}));
    const auto created = runTask(QrLoginService::createSession("app"));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->expiresInSeconds, c.seconds);
  }
}

// A payload too long for any QR code is an error on screen, not an empty
// white square; the longest one that fits is drawn.
TEST_F(QrLoginTest, APayloadNoCodeCanHoldSaysTheStartFailed) {
  // One letter takes one byte in UTF-8, so this is exactly at the limit, and the "b" added below
  // goes one byte over it.
  const QString longest(QrLoginSession::maxPayloadBytes, QLatin1Char('a'));
  EXPECT_FALSE(QrCodeImage::render(longest, QrLoginPanel::codeSize).isNull());
  backend.enqueue("POST", "/QrLogin/Create", qrOk({{"sessionId", "s-2"}, {"qrPayload", longest + "b"}}));
  // Both callbacks are left empty, since a start that fails is not expected to report an approval.
  QrLoginPanelController panel("app", {}, {});
  runTask(panel.start());
  EXPECT_EQ(panel.status(), QrPanelStatus::startFailed);
  // The rejected session must not be kept, or something could still be polled for it.
  EXPECT_FALSE(panel.session());
  // Four seconds cover two polling intervals, enough for a wrongly started poll to reach the
  // backend.
  clock.advance(Millis(4000));
  settle();
  EXPECT_TRUE(backend.requestsTo("/QrLogin/Poll/s-2").isEmpty());
}

// The panel's controller on the fake clock: one code per case, polled every
// two seconds until it ends.
TEST_F(QrLoginTest, ThePanelPollsToEachEnd) {
  struct Case {
    const char* label;
    // The backend's answers in the order in which they are polled; the last one is the answer that
    // ends the code.
    std::vector<FakeReply> polls;
    QrPanelStatus end;
    bool approved;
  };
  // The longer rows show what does not end a code: a pending answer, an approval with missing or
  // empty tokens, and a server error. In each of them polling has to carry on to the next answer.
  const std::vector<Case> cases = {
      {"approved after waiting", {qrPoll("pending"), qrPoll("approved", {{"tokens", kTokens}})}, QrPanelStatus::approved, true},
      {"an approval without a token keeps polling",
       {qrPoll("approved"), qrPoll("approved", {{"tokens", QJsonObject{{"token", ""}}}}), qrPoll("approved", {{"tokens", kTokens}})},
       QrPanelStatus::approved, true},
      {"expired", {qrPoll("expired")}, QrPanelStatus::expired, false},
      {"consumed counts as expired", {qrPoll("consumed")}, QrPanelStatus::expired, false},
      {"a 404 ends the code", {qrFailure(500), qrFailure(404)}, QrPanelStatus::expired, false},
      {"refused", {qrPoll("rejected")}, QrPanelStatus::declined, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // All cases poll the same path, so requests left from an earlier case would satisfy the
    // counting wait below too soon.
    backend.clearLog();
    for (const auto& reply : c.polls) backend.enqueue("GET", "/QrLogin/Poll/s-1", reply);
    // Answers a poll beyond the scripted ones, so an extra request is met with "pending" instead
    // of an unexpected reply.
    backend.on("GET", "/QrLogin/Poll/s-1", qrPoll("pending"));
    // Declared before the panel, whose callback refers to it, so it is destroyed after the panel.
    std::vector<SessionTokens> approvals;
    QrLoginPanelController panel("app", {}, [&](SessionTokens t) { approvals.push_back(t); });
    runTask(panel.start());
    ASSERT_EQ(panel.status(), QrPanelStatus::scanPrompt);
    for (size_t i = 0; i < c.polls.size(); ++i) {
      clock.advance(Millis(2000));
      // The fake clock fires the timer, but the request itself travels in real time, so the test
      // waits for request number i + 1 before it moves on.
      ASSERT_TRUE(backend.waitForRequest("/QrLogin/Poll/s-1", Millis(5000), int(i) + 1));
      // The backend has seen the request, but the panel may not have handled the reply yet. This
      // short real wait lets it do so before the clock advances again.
      QTest::qWait(40);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.status() == c.end; }, 3000)) << int(panel.status());
    EXPECT_EQ(approvals.size(), c.approved ? 1u : 0u);
    if (c.approved) {
      EXPECT_EQ(approvals[0].userId, "u-qr");
    }
    // A declined code counts as expired here too: each ending without an approval puts the panel
    // in the state where a new code can be requested.
    EXPECT_EQ(panel.isExpired(), !c.approved);
    const auto polled = backend.requestsTo("/QrLogin/Poll/s-1").size();
    // Ten seconds are five polling intervals, so a timer that was left running would show up in
    // the count.
    clock.advance(Millis(10000));
    settle();
    EXPECT_EQ(backend.requestsTo("/QrLogin/Poll/s-1").size(), polled) << "an ended code is not polled again";
  }
}

TEST_F(QrLoginTest, TheCodeExpiresOnItsOwnTimeAndAFailedStartSaysSo) {
  // The backend keeps saying "pending", so only the panel's own countdown can end the code.
  backend.on("GET", "/QrLogin/Poll/s-1", qrPoll("pending"));
  QrLoginPanelController panel("app", {}, {});
  runTask(panel.start());
  // The session lasts 60 seconds: at 59 it must still be valid, and one more second ends it.
  clock.advance(Millis(59000));
  settle();
  EXPECT_FALSE(panel.isExpired());
  clock.advance(Millis(1000));
  settle();
  EXPECT_TRUE(panel.isExpired());
  EXPECT_EQ(panel.status(), QrPanelStatus::expired);

  backend.enqueue("POST", "/QrLogin/Create", qrOk({{"sessionId", "s-9"}}));
  runTask(panel.start());
  EXPECT_EQ(panel.status(), QrPanelStatus::startFailed) << "a session without a payload";
  // The panel was expired just before, so this also shows that a new start clears the earlier
  // expiry.
  EXPECT_FALSE(panel.isExpired()) << "no new-code button after a failed start";
  backend.enqueue("POST", "/QrLogin/Create", qrFailure(500));
  runTask(panel.start());
  EXPECT_EQ(panel.status(), QrPanelStatus::startFailed);
  // A failed request must end the loading state as well, or the panel would seem to be starting
  // for ever.
  EXPECT_FALSE(panel.isLoading());
}

// On the sign-in screen: the drawn code reads back as the payload, and an
// approval signs in and enters the dashboard.
TEST_F(QrLoginTest, TheSignInScreensPanelShowsTheCodeAndSignsInOnApproval) {
  // Reading the code back needs this external tool; without it the whole test is skipped,
  // including the sign-in part.
  if (QStandardPaths::findExecutable("zbarimg").isEmpty()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
  backend.on("GET", "/QrLogin/Poll/s-1", qrPoll("pending"));
  ASSERT_NO_FATAL_FAILURE(openApp());
  ASSERT_EQ(nav()->currentName(), "/login");
  press("qr-login-open");
  // The label can exist before its picture does, so the wait is for a visible pixmap of the
  // expected width.
  ASSERT_TRUE(driveUntil(clock, [&] {
    auto* code = top<QLabel>("qr-login-code");
    return code && code->isVisible() && !code->pixmap().isNull() && code->pixmap().width() == 200;
  }));
  settle();
  EXPECT_EQ(top<QLabel>("qr-login-status")->text(), "Scan with the Halvix app on your signed-in phone.");

  // The decoder reads from a file, so the picture goes through a temporary directory that is
  // removed at the end of the test.
  QTemporaryDir tmp;
  const QString png = tmp.filePath("code.png");
  ASSERT_TRUE(top<QLabel>("qr-login-code")->pixmap().save(png));
  QProcess zbar;
  // With --raw the tool prints the bare payload without the code type in front, and -q leaves out
  // its statistics. The trailing newline is trimmed before the comparison.
  zbar.start("zbarimg", {"--raw", "-q", png});
  ASSERT_TRUE(zbar.waitForFinished(10000));
  EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), "halvix://qr-login?sid=s-1");

  // The pictures go to the directory named by the environment variable, or to the system's
  // temporary one when it is not set.
  const QDir shots(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("auth"));
  QDir().mkpath(shots.path());
  EXPECT_TRUE(app->grab().save(shots.filePath("qr_panel_code.png")));

  // Queued only now, so that the polls before it were answered "pending" and the code stayed on
  // screen long enough to be read and photographed.
  backend.enqueue("GET", "/QrLogin/Poll/s-1", qrPoll("approved", {{"tokens", kTokens}}));
  clock.advance(Millis(2000));
  ASSERT_TRUE(driveUntil(clock, [&] { return nav()->currentName() == "/dashboard"; }));
  EXPECT_EQ(session().token.value_or(""), "access-qr");
  EXPECT_EQ(session().userId.value_or(""), "u-qr");
  const auto success = authEvents("login.success");
  ASSERT_FALSE(success.isEmpty());
  EXPECT_EQ(success.back().value("method"), "qr");
  // Signing in by QR must trigger the app link service's recheck, and do so once.
  EXPECT_EQ(AppLinkService::instance().recheckCount(), 1);
}

TEST_F(QrLoginTest, ThePanelShotsOfAnExpiredAndADeclinedCode) {
  // The first poll already brings the refusal, so no waiting phase has to be scripted.
  backend.on("GET", "/QrLogin/Poll/s-1", qrPoll("rejected"));
  ASSERT_NO_FATAL_FAILURE(openApp());
  press("qr-login-open");
  // The label is looked up for null before its text is read, as it does not exist until the panel
  // has been built.
  ASSERT_TRUE(driveUntil(clock, [&] { return top<QLabel>("qr-login-status") &&
                                             top<QLabel>("qr-login-status")->text() == "Sign-in was declined on the other device."; },
                         8000, Millis(50)));
  settle();
  // A declined code offers the same way on as an expired one.
  EXPECT_TRUE(top<HalvixButton>("qr-login-new-code")->isVisible());
  const QDir shots(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("auth"));
  QDir().mkpath(shots.path());
  EXPECT_TRUE(app->grab().save(shots.filePath("qr_panel_declined.png")));
  auto* close = top<QWidget>("qr-login-close");
  ASSERT_TRUE(close);
  // Closing the panel must bring back the button that opens it, so the user can start again.
  QTest::mouseClick(close, Qt::LeftButton);
  settle();
  EXPECT_TRUE(top<HalvixButton>("qr-login-open")->isVisible());
}

// The approving side, signed in: the confirmation names the account, and
// the backend's refusals read as their own sentences.
TEST_F(QrLoginTest, ApprovingFromASignedInDeviceAsksFirstAndSaysHowItEnded) {
  signIn("u1");
  // The blanks around the first name must not reach the button or the confirmation, which both
  // expect "Ann Lee".
  backend.on("GET", "/User/get", qrOk({{"id", "u1"}, {"firstName", " Ann "}, {"lastName", "Lee"}}));
  ASSERT_NO_FATAL_FAILURE(openApp());
  struct Case {
    const char* label;
    bool yes;
    // Empty for the refusal, where no request may be sent and so no reply is needed.
    std::optional<FakeReply> reply;
    QString title;
    QString body;
  };
  // The backend's status picks the sentence: 409 for a used code, 404 for an expired one and a
  // general text for another failure such as 500.
  const std::vector<Case> cases = {
      {"no leaves the chooser", false, std::nullopt, "", ""},
      {"approved", true, qrOk({}), "Approved", "Your other screen is now signed in."},
      {"already used", true, qrFailure(409), "Not approved", "That code was already used."},
      {"expired", true, qrFailure(404), "Not approved", "That code expired — ask the other screen to show a new one."},
      {"anything else", true, qrFailure(500), "Not approved", "Couldn't sign in that screen — please try again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    asked.clear();
    answer = c.yes;
    backend.clearLog();
    if (c.reply) backend.enqueue("POST", "/QrLogin/Approve", *c.reply);
    ASSERT_NO_FATAL_FAILURE(openApproval("abcdefghijkl"));
    // The button can appear before the account is loaded, with a label that names nobody. Waiting
    // for the full label makes sure that the confirmation gets the name.
    ASSERT_TRUE(driveUntil(clock, [&] { return top<HalvixButton>("qr-approve-this-app") &&
                                               top<HalvixButton>("qr-approve-this-app")->label() == "Approve as Ann Lee"; }));
    // Shows the first eight characters of the id, "abcdefgh" out of "abcdefghijkl"; the request
    // checked further down must still carry all twelve.
    EXPECT_EQ(top<QLabel>("qr-approve-request")->text(), "Request abcdefgh · expires within 2 minutes");
    press("qr-approve-this-app");
    settle();
    EXPECT_EQ(asked, QStringList{"Ann Lee"});
    if (!c.yes) {
      // A refusal returns to the choice of account instead of a result, and the backend hears
      // nothing of it.
      EXPECT_EQ(approval()->phase(), QrApproveLoginController::Phase::choosing);
      EXPECT_TRUE(backend.requestsTo("/QrLogin/Approve").isEmpty());
    } else {
      ASSERT_TRUE(driveUntil(clock, [&] { return approval()->phase() == QrApproveLoginController::Phase::result; }));
      settle();
      EXPECT_EQ(top<QLabel>("qr-approve-panel-title")->text(), c.title);
      EXPECT_EQ(top<QLabel>("qr-approve-panel-body")->text(), c.body);
      const auto sent = backend.requestsTo("/QrLogin/Approve");
      ASSERT_EQ(sent.size(), 1);
      EXPECT_EQ(sent[0].json().value("sessionId"), "abcdefghijkl");
      EXPECT_EQ(sent[0].header("Authorization"), "Bearer access-1");
    }
    // Removes this round's screen, so the next round opens a new one instead of finding the old
    // result.
    nav()->pop();
    settle();
  }
}

TEST_F(QrLoginTest, TheChooserFollowsTheSessionIdAndTheSignInState) {
  ASSERT_NO_FATAL_FAILURE(openApp());
  // An id made of blanks counts as no id at all, so the screen explains itself and offers no
  // account.
  ASSERT_NO_FATAL_FAILURE(openApproval("   "));
  EXPECT_EQ(top<QLabel>("qr-approve-panel-title")->text(), "This link is incomplete");
  press("qr-approve-close");
  settle();
  // The id comes from a link and could contain markup. Plain text format shows "<b>" as typed, and
  // at six characters the id is short enough to appear whole.
  ASSERT_NO_FATAL_FAILURE(openApproval("ab<b>5"));
  EXPECT_EQ(top<QLabel>("qr-approve-request")->text(), "Request ab<b>5 · expires within 2 minutes");
  EXPECT_EQ(top<QLabel>("qr-approve-request")->textFormat(), Qt::PlainText);
  EXPECT_FALSE(top<QWidget>("qr-approve-this-app")) << "signed out: nothing to approve with";
  EXPECT_FALSE(top<QWidget>("qr-approve-divider"));
  // These ways to sign in do not depend on a session, so they must be there while signed out.
  for (const char* name : {"qr-approve-google", "qr-approve-microsoft", "qr-approve-email", "qr-approve-browser"})
    EXPECT_TRUE(top<QWidget>(name)) << name;
  EXPECT_TRUE(top<QWidget>("qr-approve-google")->isEnabled()) << "signed out: a browser sign-in can come first";
  nav()->pop();
  settle();

  signIn("u1");
  // The account cannot be read, so the button falls back to a general label and the confirmation
  // has no name to show.
  backend.on("GET", "/User/get", qrFailure(500));
  ASSERT_NO_FATAL_FAILURE(openApproval("s-7"));
  ASSERT_TRUE(driveUntil(clock, [&] { return top<HalvixButton>("qr-approve-this-app") != nullptr; }));
  settle();
  EXPECT_EQ(top<HalvixButton>("qr-approve-this-app")->label(), "Use this signed-in app");
  // Refused on purpose: only the question matters here, and no reply for an approval is set up.
  answer = false;
  press("qr-approve-this-app");
  settle();
  EXPECT_EQ(asked, QStringList{"<none>"}) << "no name known: the dialog says \"this account\"";
}

// Sign in first: the request waits as a pending approval; the sign-in that
// follows asks the user before it hands over the account that signed in.
TEST_F(QrLoginTest, SigningInFirstApprovesOnlyAfterTheConfirmationNamesTheNewAccount) {
  backend.on("POST", "/token/create", tokensFor("u2"));
  // This account has no first or last name, so the confirmation falls back to the account name
  // with an @ in front.
  backend.on("GET", "/User/get", qrOk({{"id", "u2"}, {"accountName", "bea"}}));
  struct Case {
    const char* label;
    bool yes;
    // How long the user takes between choosing to sign in and finishing; it ages the stored
    // request on the fake clock.
    int waitSeconds;
    bool approved;
    QString snack;
  };
  // At 301 seconds the request is just past its five-minute life, so the answer "yes" in that row
  // must have no effect.
  const std::vector<Case> cases = {
      {"confirmed", true, 0, true, "Signed in your other device."},
      {"refused", false, 0, false, ""},
      {"after the five minutes", true, 301, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The app is taken down before the storage and the services, so no live screen reacts to their
    // removal. The services are kept in AppRoot and outlive the app, so they need their own reset
    // to give the next round a clean start.
    app.reset();
    runTask(AuthStorage::clear());
    QrLoginService::clearPendingApproval();
    AppRoot::current().destroy<AppLinkService>();
  AppRoot::current().destroy<QrApprovalResume>();
    AppRoot::current().destroy<QrApprovalResume>();
    backend.clearLog();
    asked.clear();
    snacks.shown.clear();
    answer = c.yes;
    // Queued even for the rows that must not approve, so that a wrong approval would go through
    // and be caught by the request count.
    backend.enqueue("POST", "/QrLogin/Approve", qrOk({}));
    ASSERT_NO_FATAL_FAILURE(openApp());
    ASSERT_NO_FATAL_FAILURE(openApproval("s-8"));
    press("qr-approve-email");
    // The route count is checked along with the name, because another sign-in screen may have been
    // the app's first page.
    ASSERT_TRUE(driveUntil(clock, [&] { return nav()->currentName() == "/login" && nav()->routes().size() == 2; }));
    settle();
    EXPECT_EQ(QrLoginService::readPendingApproval().value_or(""), "s-8");
    // The request is already stored at this point, so moving the clock ages it as a slow sign-in
    // would.
    clock.advance(Millis(c.waitSeconds * 1000LL));
    // More than one sign-in screen can be alive here; the last one found is taken as the one on
    // top.
    auto* screen = app->findChildren<LoginScreen*>().back();
    for (auto [field, text] : {std::pair{"login-identifier", "bea"}, std::pair{"login-password", "pw"}}) {
      // The text field wraps the real line edit, and the key events have to go to the inner
      // editor.
      auto* line = qobject_cast<QLineEdit*>(screen->findChild<HalvixTextField*>(field)->editor());
      QTest::keyClicks(line, text);
    }
    press("login-submit");
    ASSERT_TRUE(driveUntil(clock, [&] { return nav()->currentName() == "/dashboard"; }));
    if (c.approved) {
      ASSERT_TRUE(driveUntil(clock, [&] { return snacks.lastText() == c.snack; }));
    } else {
      // The refusal comes after the account is read from the backend, and
      // an expired request is dropped without asking: wait for either.
      ASSERT_TRUE(driveUntil(clock, [&] {
        // In the refused round the request can disappear before or after the question is recorded,
        // so both are waited for. In the expired round no question comes, and the missing request
        // is enough.
        return !QrLoginService::readPendingApproval() && (c.waitSeconds > 0 || !asked.isEmpty());
      }));
      // The checks below are about things that must not happen. Thirty steps of 20 ms give a late
      // approval or message 600 ms of fake time to show itself first.
      for (int i = 0; i < 30; ++i) {
        clock.advance(Millis(20));
        QCoreApplication::processEvents();
      }
    }
    if (c.waitSeconds > 0) {
      EXPECT_TRUE(asked.isEmpty()) << "an expired request is not even asked about";
    } else {
      EXPECT_EQ(asked, QStringList{"@bea"}) << "the account that just signed in";
    }
    EXPECT_EQ(backend.requestsTo("/QrLogin/Approve").size(), c.approved ? 1 : 0);
    if (c.approved) {
      // Proves that the approval was made with the session from this sign-in.
      EXPECT_EQ(backend.requestsTo("/QrLogin/Approve")[0].header("Authorization"), "Bearer access-u2");
    }
    EXPECT_EQ(snacks.lastText(), c.snack);
    EXPECT_FALSE(QrLoginService::readPendingApproval()) << "the request is used up either way";
  }
}

// A browser sign-in started from the chooser returns before it completes;
// the request waits for it instead of being dropped at once, and the
// session the browser brings back resumes it.
TEST_F(QrLoginTest, ABrowserSignInKeepsTheRequestPendingUntilItCompletes) {
  backend.on("GET", "/User/get", qrOk({{"id", "u2"}, {"accountName", "bea"}}));
  backend.on("POST", "/QrLogin/Approve", qrOk({}));
  // The launcher is told to report success, and a raw pointer is kept because setInstance takes
  // ownership. It is valid until the launcher is replaced in the second half of the test.
  auto opening = std::make_unique<RecordingUrlLauncher>(true);
  RecordingUrlLauncher* launcher = opening.get();
  UrlLauncher::setInstance(std::move(opening));
  ASSERT_NO_FATAL_FAILURE(openApp());
  ASSERT_NO_FATAL_FAILURE(openApproval("s-9"));
  press("qr-approve-google");
  ASSERT_TRUE(driveUntil(clock, [&] { return !launcher->opened.isEmpty(); }));
  settle();
  ASSERT_EQ(launcher->opened.size(), 1);
  EXPECT_EQ(launcher->opened[0].path(), "/Token/Google");
  // Opening the browser is not the end of the sign-in, so the screen must stay busy while it waits
  // for the session.
  EXPECT_TRUE(approval()->isBusy());
  EXPECT_FALSE(top<HalvixButton>("qr-approve-email")->isEnabled()) << "busy: the chooser waits";
  EXPECT_EQ(QrLoginService::readPendingApproval().value_or(""), "s-9") << "kept for the browser's return";

  // The browser came back and the session was stored: the screen's poll
  // enters the app and the request is asked about for the new account.
  signIn("u2", "access-u2", "refresh-u2");
  // The session was stored directly, in place of the browser's return. One polling interval is
  // what it takes for the screen to look for it.
  clock.advance(SocialLoginController::pollInterval);
  ASSERT_TRUE(driveUntil(clock, [&] { return backend.requestsTo("/QrLogin/Approve").size() == 1; }));
  EXPECT_EQ(asked, QStringList{"@bea"});
  EXPECT_EQ(backend.requestsTo("/QrLogin/Approve")[0].json().value("sessionId"), "s-9");
  EXPECT_EQ(backend.requestsTo("/QrLogin/Approve")[0].header("Authorization"), "Bearer access-u2");

  // The second half starts again signed out and with fresh services. The app is gone before the
  // launcher is replaced, so nothing still waits on the old one.
  app.reset();
  runTask(AuthStorage::clear());
  AppRoot::current().destroy<AppLinkService>();
  AppRoot::current().destroy<QrApprovalResume>();
  // This launcher reports that no browser could be opened, so no session can ever arrive from it.
  UrlLauncher::setInstance(std::make_unique<RecordingUrlLauncher>(false));
  ASSERT_NO_FATAL_FAILURE(openApp());
  ASSERT_NO_FATAL_FAILURE(openApproval("s-10"));
  press("qr-approve-microsoft");
  // Both must hold: the chooser is usable again, and the request is no longer stored, so a later
  // unrelated sign-in cannot pick it up.
  ASSERT_TRUE(driveUntil(clock, [&] { return !approval()->isBusy() && !QrLoginService::readPendingApproval(); }))
      << "a sign-in that never started gives the request up";
  EXPECT_EQ(snacks.lastText(), "Unable to open browser");
}

}  // namespace
