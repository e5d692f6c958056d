// The consent screen for an outside application, against the fake backend:
// reading the route, the phases, narrowing the grant, approving (the
// redirect rules as a table) and denying.

#include "auth_test_support.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/locale_controller.h"
#include "shell/navigation/my_app.h"
#include "core/shared/navigation/navigator.h"
#include "features/auth/presentation/controller/oauth_consent_controller.h"
#include "features/auth/presentation/screens/oauth_consent_screen.h"
#include "support/recording_presenter.h"

#include <QDesktopServices>
#include <QStringList>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <vector>

namespace {

// Takes the URLs the app hands to the browser.
class BrowserCatcher : public QObject {
  Q_OBJECT
public:
  // Kept in order and with repeats, so comparing the whole list also proves that an address was
  // opened just once.
  QList<QUrl> opened;
public Q_SLOTS:
  // QDesktopServices calls this by name through the meta-object, so it has to stay a slot taking
  // one QUrl, and renaming it means changing the strings passed to setUrlHandler.
  void open(const QUrl& url) { opened.append(url); }
};

// Wraps the payload in the backend's success envelope. It takes a QJsonValue because some answers
// carry an object and others a bare array.
FakeReply consentOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

TEST(OAuthConsentRoute, ReadsTheSidFromArgumentsAndTheRouteName) {
  struct Case {
    const char* label;
    QVariant arguments;
    QString name;
    QString sid;
  };
  // Arguments may be a map, a bare query, a path or a full address, and a sid in the route name
  // beats the one in the arguments. Both "+" and "%20" are decoded to a blank, so "s+4" gives "s
  // 4".
  const std::vector<Case> cases = {
      {"a map", QVariantMap{{"sid", " s1 "}, {"x", QVariant()}}, "/oauth-consent", "s1"},
      {"the route name's query", QVariant(), "/oauth-consent?sid=s2", "s2"},
      {"the name wins over the map", QVariantMap{{"sid", "map"}}, "/oauth-consent?sid=name", "name"},
      {"a bare query", QString("sid=s3&client=x"), "/oauth-consent", "s3"},
      {"a query with its mark and a plus", QString("?sid=s+4"), "/oauth-consent", "s 4"},
      {"a path with a query", QString("/oauth/consent?sid=s5"), "/oauth-consent", "s5"},
      {"a full address", QString("https://web.test/consent?sid=s%206"), "/oauth-consent", "s 6"},
      {"nothing", QVariant(), "/oauth-consent", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The trimming is done here, so resolveParams may return " s1 " just as it was given.
    EXPECT_EQ(OAuthConsentController::resolveParams(c.arguments, c.name).value("sid").trimmed(), c.sid);
  }
}

TEST(OAuthConsentRedirect, AcceptsHttpsAndHttpOnlyToThisMachine) {
  struct Case {
    const char* address;
    bool accepted;
  };
  // Scheme and host are compared without regard to case. The host must match as a whole:
  // "127.0.0.1.evil.example" begins like the loopback address but is another machine. An https
  // address without a host is refused, and so is every custom scheme listed.
  const std::vector<Case> cases = {
      {"https://client.example/cb?code=1", true},
      {"HTTPS://client.example/cb", true},
      {"http://127.0.0.1:53682/callback", true},
      {"http://[::1]:8080/cb", true},
      {"http://localhost:3000/cb", true},
      {"http://LOCALHOST/cb", true},
      {"http://client.example/cb", false},
      {"http://127.0.0.1.evil.example/cb", false},
      {"claude://callback", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"client.example/cb", false},
      {"https://", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(OAuthConsentController::isSafeRedirect(c.address), c.accepted);
  }
}

class OAuthConsentTest : public SignInScreensWorld {
protected:
  void SetUp() override {
    SignInScreensWorld::SetUp();
    // Both schemes are caught, since an accepted redirect may be https or loopback http; otherwise
    // the test would open the real browser.
    QDesktopServices::setUrlHandler("https", &browser, "open");
    QDesktopServices::setUrlHandler("http", &browser, "open");
    signIn("u1");
    // Standing replies that a test can override with a queued one. Some records are incomplete on
    // purpose: the third resource has no key and the third device an empty id, so two of each
    // should remain.
    backend.on("GET", "/oauth/session-info",
               consentOk(QJsonObject{{"valid", true},
                                     {"clientName", "Claude"},
                                     {"scopes", QJsonArray{"Read devices", ""}},
                                     {"resources", QJsonArray{QJsonObject{{"resource", "calendar"}, {"label", "Calendar"}},
                                                              QJsonObject{{"resource", "notes"}, {"supportsWrite", true}},
                                                              QJsonObject{{"label", "no key"}}}}}));
    backend.on("GET", "/twofactor/status", consentOk(QJsonObject{{"twoFactorEnabled", true}, {"totpEnabled", true}}));
    backend.on("GET", "/mcp-access/eligible-devices",
               consentOk(QJsonObject{{"devices", QJsonArray{QJsonObject{{"deviceId", "lamp"}, {"canWrite", true}},
                                                            QJsonObject{{"deviceId", "cam"}, {"source", "shared"}},
                                                            QJsonObject{{"deviceId", ""}}}}}));
  }
  void TearDown() override {
    // The app goes first, while the URL handlers and the backend its screens may use are still in
    // place.
    app.reset();
    // Handlers are registered for the whole process, so they are taken out while the catcher still
    // exists.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
    SignInScreensWorld::TearDown();
  }
  // Opens `route` over the dashboard and waits until it has loaded.
  void open(const QString& route, const QVariant& arguments = {}) {
    startApp(QSize(900, 1200));
    // The dashboard has to be current before the push, because it is the screen that denying
    // returns to. A failed ASSERT leaves only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(driveUntil(clock, [&] { return app->navigator()->currentName() == "/dashboard"; }));
    // Only a map gets through here; toMap turns a plain string into an empty map.
    app->navigator()->pushNamed(route, arguments.toMap());
    ASSERT_TRUE(driveUntil(clock, [&] {
      return consent() && consent()->phase() != OAuthConsentController::Phase::loading;
    }));
    settle();
  }
  // Null until a consent screen exists, which the wait in open relies on. With several screens the
  // last one found counts.
  OAuthConsentController* consent() const {
    auto list = app->findChildren<OAuthConsentScreen*>();
    return list.isEmpty() ? nullptr : list.back()->controller();
  }
  template <typename T>
  T* find(const char* name) const {
    // Needs an open consent screen, as the list is not checked for being empty. An unknown name
    // gives null, which tests use to show that a widget is absent.
    return app->findChildren<OAuthConsentScreen*>().back()->findChild<T*>(QString::fromLatin1(name));
  }
  void typeCode(const QString& code) {
    auto* line = qobject_cast<QLineEdit*>(find<HalvixTextField>("oauth-consent-code")->editor());
    // Clears what an earlier call typed, so the new code replaces it instead of being appended.
    line->selectAll();
    line->del();
    QTest::keyClicks(line, code);
  }
  void pressAuthorize() {
    auto* button = find<HalvixButton>("oauth-consent-authorize");
    // A click on a disabled button does nothing, and the caller would only notice when its wait
    // ran out; this fails at the cause.
    ASSERT_TRUE(button && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }

  BrowserCatcher browser;
};

TEST_F(OAuthConsentTest, ANarrowedGrantIsSentAndTheBrowserReturnsToTheClient) {
  backend.on("POST", "/oauth/authorize/complete", consentOk(QJsonObject{{"redirectUrl", "http://127.0.0.1:53682/cb?code=z"}}));
  ASSERT_NO_FATAL_FAILURE(open("/oauth-consent?sid=s-1&redirect_uri=https%3A%2F%2Fclient.example%2Fcb"));
  ASSERT_EQ(consent()->phase(), OAuthConsentController::Phase::consent);
  EXPECT_EQ(backend.requestsTo("/oauth/session-info")[0].query.queryItemValue("sid"), "s-1");
  // Reading the session goes without the token although the user is signed in; the completing
  // request further down does carry it.
  EXPECT_FALSE(backend.requestsTo("/oauth/session-info")[0].hasHeader("Authorization"));
  EXPECT_EQ(find<QLabel>("oauth-consent-client")->text(), "Claude will be allowed to:");
  // This host comes from the route's redirect_uri. The address opened in the end is the
  // redirectUrl of the backend's answer, here a different one.
  EXPECT_EQ(find<QLabel>("oauth-consent-return")->text(), "↗ You will return to client.example");
  EXPECT_EQ(consent()->devices().size(), 2) << "a record without an id is dropped";
  EXPECT_EQ(consent()->info()->resources.size(), 2);
  EXPECT_EQ(find<QLabel>("oauth-consent-instruction")->text(), "Enter the code from your authenticator app:");
  // Sending a code belongs to the e-mail method; with an authenticator app the button is not
  // built.
  EXPECT_FALSE(find<QWidget>("oauth-consent-send-code"));
  EXPECT_FALSE(find<HalvixButton>("oauth-consent-authorize")->isEnabled()) << "no code yet";

  consent()->setFullAccess(false);
  settle();
  // Narrowing starts with all devices ticked, so one toggle clears them and the next tap leaves
  // "cam" as the only choice.
  consent()->toggleAllDevices();
  settle();
  typeCode(" 123456 ");
  EXPECT_FALSE(find<HalvixButton>("oauth-consent-authorize")->isEnabled()) << "no device chosen";
  find<HalvixCheckbox>("oauth-consent-device-cam")->tap();
  settle();
  EXPECT_TRUE(find<HalvixButton>("oauth-consent-authorize")->isEnabled());
  consent()->setFullResourceAccess(false);
  settle();
  // The resources start ticked as well: this tap removes "notes" and leaves "calendar".
  find<HalvixCheckbox>("oauth-consent-resource-notes")->tap();
  settle();

  pressAuthorize();
  ASSERT_TRUE(driveUntil(clock, [&] { return consent()->phase() == OAuthConsentController::Phase::done; }));
  const QJsonObject body = backend.requestsTo("/oauth/authorize/complete")[0].json();
  // The whole object is compared, so an extra key would fail too. The code typed as " 123456 "
  // arrives without its blanks.
  EXPECT_EQ(body, (QJsonObject{{"sid", "s-1"},
                               {"method", "totp"},
                               {"code", "123456"},
                               {"deviceIds", QJsonArray{"cam"}},
                               {"fullAccess", false},
                               {"resourceKeys", QJsonArray{"calendar"}},
                               {"fullResourceAccess", false}}));
  EXPECT_EQ(backend.requestsTo("/oauth/authorize/complete")[0].header("Authorization"), "Bearer access-1");
  EXPECT_EQ(browser.opened, QList<QUrl>{QUrl("http://127.0.0.1:53682/cb?code=z")});
}

TEST_F(OAuthConsentTest, OnlyAnAcceptableRedirectIsOpenedAndFailuresReadAsABadCode) {
  struct Case {
    const char* label;
    FakeReply reply;
    QString error;
  };
  // The last two rows share one message: an answer that succeeds but has no address reads just
  // like a refused code. The second row also shows that the Pascal-case key is read.
  const std::vector<Case> cases = {
      {"an app's own scheme", consentOk(QJsonObject{{"redirectUrl", "claude://cb?code=z"}}),
       "The connection could not be completed (invalid redirect)."},
      {"cleartext to another host", consentOk(QJsonObject{{"RedirectUrl", "http://client.example/cb"}}),
       "The connection could not be completed (invalid redirect)."},
      {"no address", consentOk(QJsonObject{}), "Invalid or expired code. Please try again."},
      {"a refused code", FakeReply::json(QJsonObject{{"success", false}, {"message", "bad code"}}, 400),
       "Invalid or expired code. Please try again."},
  };
  ASSERT_NO_FATAL_FAILURE(open("/oauth-consent", QVariantMap{{"sid", "s-2"}}));
  // Typed once for all rows, so each failure must leave the code in place and the button enabled
  // for the next press.
  typeCode("1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    backend.enqueue("POST", "/oauth/authorize/complete", c.reply);
    pressAuthorize();
    // Checking both conditions keeps an error left from the previous row from ending the wait
    // while the new request is still running.
    ASSERT_TRUE(driveUntil(clock, [&] { return !consent()->isAuthorizing() && consent()->error() != OAuthConsentController::Error::none; }));
    settle();
    EXPECT_EQ(consent()->phase(), OAuthConsentController::Phase::consent);
    EXPECT_EQ(find<QLabel>("oauth-consent-error")->text(), c.error);
    // The list is not cleared between rows, so one opened address would fail this row and those
    // after it.
    EXPECT_TRUE(browser.opened.isEmpty());
  }
}

TEST_F(OAuthConsentTest, DenyingLeavesWithoutTellingTheBackend) {
  ASSERT_NO_FATAL_FAILURE(open("/oauth-consent?sid=s-3"));
  auto* deny = find<HalvixButton>("oauth-consent-deny");
  QTest::mouseClick(deny, Qt::LeftButton, {}, deny->rect().center());
  ASSERT_TRUE(driveUntil(clock, [&] { return app->navigator()->currentName() == "/dashboard"; }));
  EXPECT_TRUE(backend.requestsTo("/oauth/authorize/complete").isEmpty());
}

TEST_F(OAuthConsentTest, TheRequestDecidesTheCard) {
  struct Case {
    const char* label;
    QString route;
    std::optional<FakeReply> info;
    std::optional<FakeReply> status;
    OAuthConsentController::Phase phase;
  };
  // A nullopt reply falls back on the fixture's standing one. Two-step counts as on only when the
  // status says so with a JSON true: the text "true" and a failed fetch both lead to the
  // twofaRequired card.
  const std::vector<Case> cases = {
      {"no sid", "/oauth-consent", std::nullopt, std::nullopt, OAuthConsentController::Phase::invalid},
      {"an unknown session", "/oauth-consent?sid=gone", consentOk(QJsonObject{{"valid", false}}), std::nullopt,
       OAuthConsentController::Phase::invalid},
      {"the session fetch fails", "/oauth-consent?sid=x", FakeReply::json(QJsonObject{{"success", false}}, 500),
       std::nullopt, OAuthConsentController::Phase::invalid},
      {"two-step off", "/oauth-consent?sid=x", std::nullopt, consentOk(QJsonObject{{"twoFactorEnabled", "true"}}),
       OAuthConsentController::Phase::twofaRequired},
      {"the status fails", "/oauth-consent?sid=x", std::nullopt, FakeReply::json(QJsonObject{{"success", false}}, 500),
       OAuthConsentController::Phase::twofaRequired},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Only replies the row will use are queued; a leftover one would answer the next row's
    // request.
    if (c.info) backend.enqueue("GET", "/oauth/session-info", *c.info);
    if (c.status) backend.enqueue("GET", "/twofactor/status", *c.status);
    ASSERT_NO_FATAL_FAILURE(open(c.route));
    EXPECT_EQ(consent()->phase(), c.phase);
    if (c.phase == OAuthConsentController::Phase::invalid) {
      EXPECT_EQ(find<QLabel>("oauth-consent-error")->text(), "This authorization link is invalid or expired.");
    }
    // The next row's open starts a new app, so this one is closed first.
    app.reset();
  }
}

// A session without the app's name reads "an app" in the user's language,
// on the consent card and on the two-step card.
TEST_F(OAuthConsentTest, AnUnnamedAppIsSpokenOfInTheUsersLanguage) {
  const QJsonObject unnamed{{"valid", true}, {"scopes", QJsonArray{"Read devices"}}};
  struct Case {
    const char* lang;
    QString consent, twoStep;
  };
  const Case cases[] = {
      {"en", "An app will be allowed to:",
       "Turn on two-step verification for your account, then come back here to connect the app."},
      {"de", "Eine App darf:",
       "Aktiviere die Zwei-Faktor-Authentifizierung für dein Konto und kehre dann hierher zurück, um die App zu verbinden."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    // Set before the app starts, so the screen is built in this language from the beginning.
    runTask(LocaleController::instance().setLocale(AppLocale(c.lang)));
    backend.enqueue("GET", "/oauth/session-info", consentOk(unnamed));
    ASSERT_NO_FATAL_FAILURE(open("/oauth-consent?sid=s-1"));
    ASSERT_EQ(consent()->phase(), OAuthConsentController::Phase::consent);
    EXPECT_EQ(find<QLabel>("oauth-consent-client")->text(), c.consent);
    // The same unnamed session is opened again, this time with two-step off, to reach the other
    // card.
    app.reset();
    backend.enqueue("GET", "/oauth/session-info", consentOk(unnamed));
    backend.enqueue("GET", "/twofactor/status", consentOk(QJsonObject{{"twoFactorEnabled", false}}));
    ASSERT_NO_FATAL_FAILURE(open("/oauth-consent?sid=s-1"));
    ASSERT_EQ(consent()->phase(), OAuthConsentController::Phase::twofaRequired);
    QStringList texts;
    // The sentence is searched for among all labels of the screen, and on failure the collected
    // texts are printed.
    for (QLabel* label : app->findChildren<OAuthConsentScreen*>().back()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(c.twoStep)) << texts.join(" | ").toStdString();
    app.reset();
  }
  // The controller is shared by the whole process; nullopt takes back the language chosen here for
  // the tests that follow.
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

TEST_F(OAuthConsentTest, AnEmailOnlyAccountAsksForACodeOnce) {
  // This replaces the fixture's status. It names no authenticator app, so the screen turns to the
  // e-mail method.
  backend.on("GET", "/twofactor/status", consentOk(QJsonObject{{"TwoFactorEnabled", true}, {"isEmailTwoFactorEnabled", true}}));
  backend.on("GET", "/mcp-access/eligible-devices", consentOk(QJsonArray{}));
  // The first press meets this queued failure, the second the standing success, so the button has
  // to survive the first attempt.
  backend.enqueue("POST", "/twofactor/email/send", FakeReply::json(QJsonObject{{"success", false}}, 500));
  backend.on("POST", "/twofactor/email/send", FakeReply::json(QJsonObject{{"success", true}}));
  backend.on("POST", "/oauth/authorize/complete", consentOk(QJsonObject{{"redirectUrl", "https://client.example/done"}}));
  ASSERT_NO_FATAL_FAILURE(open("/oauth-consent?sid=s-4"));
  EXPECT_EQ(find<QLabel>("oauth-consent-instruction")->text(), "Enter the code we email you:");
  auto* send = find<HalvixButton>("oauth-consent-send-code");
  ASSERT_TRUE(send);
  QTest::mouseClick(send, Qt::LeftButton, {}, send->rect().center());
  ASSERT_TRUE(driveUntil(clock, [&] { return snacks.lastText() == "Could not send a code."; }));
  EXPECT_TRUE(find<QWidget>("oauth-consent-send-code"));
  // Looked up again because the screen may have been rebuilt since the first press, leaving the
  // old pointer dangling.
  send = find<HalvixButton>("oauth-consent-send-code");
  QTest::mouseClick(send, Qt::LeftButton, {}, send->rect().center());
  ASSERT_TRUE(driveUntil(clock, [&] { return snacks.lastText() == "We emailed you a code."; }));
  settle();
  EXPECT_FALSE(find<QWidget>("oauth-consent-send-code")) << "sent: the button is gone";

  // With full access off, a device is normally required; an empty device list lifts that demand.
  consent()->setFullAccess(false);
  settle();
  typeCode("42");
  EXPECT_TRUE(find<HalvixButton>("oauth-consent-authorize")->isEnabled()) << "no eligible devices: a code is enough";
  pressAuthorize();
  ASSERT_TRUE(driveUntil(clock, [&] { return consent()->phase() == OAuthConsentController::Phase::done; }));
  EXPECT_EQ(backend.requestsTo("/oauth/authorize/complete")[0].json().value("method"), "email");
  EXPECT_EQ(browser.opened, QList<QUrl>{QUrl("https://client.example/done")});
}

}  // namespace

#include "oauth_consent_test.moc"
