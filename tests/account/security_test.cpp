// Two-step verification and passkeys offscreen: the status keys, when the
// SMS card may send a code, cancelled prompts and confirmations, trimmed
// codes, the authenticator's QR code read back, its set-up answer kept out
// of logs and reports; the passkeys page on this machine (no platform
// authenticator) and with a stand-in authenticator.

#include "account_world.h"

#include "core/observability/crash_reporter.h"
#include "core/runtime/async.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "features/settings/presentation/controller/passkey_controller.h"
#include "features/settings/presentation/controller/two_factor_controller.h"
#include "features/settings/presentation/screens/passkey_screen.h"
#include "features/settings/presentation/screens/two_factor_screen.h"
#include "l10n/keys/settings.h"

#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>

#include <ctime>
#include <memory>
#include <vector>

namespace {

class TwoFactorScreenTest : public AccountWorld {
protected:
  void TearDown() override {
    page.reset();
    AccountWorld::TearDown();
  }
  // Sets both replies before the page is built, since the confirmed phone may come from the status
  // or from the profile. It returns only when loading is over, so tests can read the controller
  // straight away.
  void open(const QJsonObject& status, const QJsonObject& profile = {}) {
    backend.on("GET", "/twofactor/status", ok(status));
    backend.on("GET", "/user/get", ok(profile));
    TwoFactorPorts ports;
    ports.toast = [this](const QString& text) { toasts.append(text); };
    // Records the prompt and answers with promptAnswer as it stands at that moment, so a test can
    // change the answer between two calls on the same page.
    ports.promptCode = [this](QString prompt) -> QCoro::Task<std::optional<QString>> {
      prompts.append(prompt);
      co_return std::optional<QString>(promptAnswer);
    };
    ports.confirm = [this](QString title, QString, QString) -> QCoro::Task<bool> {
      confirms.append(title);
      co_return confirmAnswer;
    };
    page = std::make_unique<TwoFactorScreen>(std::move(ports), nullptr);
    page->resize(640, 1000);
    page->show();
    ASSERT_TRUE(drive([&] { return !c()->isLoading(); }));
    settle();
  }
  TwoFactorController* c() const { return page->controller(); }
  const AppLocalizations& t() const { return AppLocalizations::of(nullptr); }

  std::unique_ptr<TwoFactorScreen> page;
  QStringList toasts, prompts, confirms;
  // No value stands for a cancelled prompt.
  std::optional<QString> promptAnswer;
  // Confirmations are declined unless a test says otherwise, so a method is switched off only
  // where the test agrees to it.
  bool confirmAnswer = false;
};

TEST_F(TwoFactorScreenTest, StatusKeysCountOnlyAsBooleanTrue) {
  struct Case {
    QJsonObject status;
    bool totp, email, sms;
  };
  // The second row has the other spelling of each key. In the third, the text "true", the number 1
  // and null all count as off, because none of them is the boolean true.
  const std::vector<Case> cases{
      {{{"totpEnabled", true}, {"emailEnabled", true}, {"smsEnabled", true}}, true, true, true},
      {{{"isTotpEnabled", true}, {"isEmailTwoFactorEnabled", true}, {"isSmsTwoFactorEnabled", true}}, true, true, true},
      {{{"totpEnabled", "true"}, {"emailEnabled", 1}, {"smsEnabled", QJsonValue::Null}}, false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(QJsonDocument(k.status).toJson(QJsonDocument::Compact).toStdString());
    page.reset();
    open(k.status);
    EXPECT_EQ(c()->totpEnabled(), k.totp);
    EXPECT_EQ(c()->emailEnabled(), k.email);
    EXPECT_EQ(c()->smsEnabled(), k.sms);
    // The label is checked beside the controller, so a value that is read correctly but not shown
    // would fail as well.
    EXPECT_EQ(find<QLabel>(page.get(), "two-factor-sms-status")->text(),
              k.sms ? t().text(tx::settingsStatusEnabled) : t().text(tx::settingsStatusDisabled));
  }
}

TEST_F(TwoFactorScreenTest, TextMeACodeNeedsAPhoneConfirmedByTheStatusOrTheProfile) {
  struct Case {
    QJsonObject status, profile;
    bool enabled;
  };
  // Either source is enough by itself: the status in the first row, the profile with a differently
  // spelled key in the second. In the third the status holds text and the profile says false, so
  // the button stays off.
  const std::vector<Case> cases{
      {{{"phoneNumberConfirmed", true}}, {}, true},
      {{}, {{"PhoneConfirmed", true}}, true},
      {{{"phoneNumberConfirmed", "true"}}, {{"isPhoneConfirmed", false}}, false},
  };
  for (const Case& k : cases) {
    page.reset();
    open(k.status, k.profile);
    auto* send = find<HalvixButton>(page.get(), "two-factor-sms-send");
    ASSERT_TRUE(send);
    EXPECT_EQ(send->isEnabled(), k.enabled);
  }
}

TEST_F(TwoFactorScreenTest, CancelledPromptsAndConfirmationsSendNothingAndCodesGoTrimmed) {
  open({{"totpEnabled", true}, {"emailEnabled", true}, {"smsEnabled", true}});
  backend.on("POST", "/twofactor/totp/disable", ok(true));
  backend.on("POST", "/twofactor/email/disable", ok(true));
  backend.on("POST", "/twofactor/sms/disable", ok(true));
  // A cancelled prompt and one answered with two spaces are treated alike: the second is empty
  // once trimmed, so there is no code to send.
  for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional<QString>("  ")}) {
    promptAnswer = answer;
    runTask(c()->disableTotp());
  }
  runTask(c()->disableEmail());
  runTask(c()->disableSms());
  // Only the authenticator asks for a code, once in each pass of the loop. The e-mail and SMS
  // methods ask for a confirmation instead, in the order they were called.
  EXPECT_EQ(prompts.size(), 2);
  EXPECT_EQ(confirms, (QStringList{t().text(tx::settingsTwoFactorEmailDisableTitle), t().text(tx::settingsTwoFactorSmsDisableTitle)}));
  for (const char* path : {"/twofactor/totp/disable", "/twofactor/email/disable", "/twofactor/sms/disable"})
    EXPECT_EQ(sent(path), 0) << path;

  confirmAnswer = true;
  // The new status has no emailEnabled key, which counts as off, while the other two methods stay
  // on.
  backend.on("GET", "/twofactor/status", ok(QJsonObject{{"totpEnabled", true}, {"smsEnabled", true}}));
  runTask(c()->disableEmail());
  EXPECT_EQ(sent("/twofactor/email/disable"), 1);
  EXPECT_EQ(toasts.back(), t().text(tx::settingsTwoFactorEmailDisabled));
  EXPECT_FALSE(c()->emailEnabled()) << "the status is read again after a change";

  backend.on("POST", "/twofactor/email/send", ok(true));
  backend.on("POST", "/twofactor/email/enable", refused(400, "Invalid code"));
  runTask(c()->sendEmailCode());
  settle();
  auto* field = find<HalvixTextField>(page.get(), "two-factor-email-code");
  ASSERT_TRUE(field);
  // The spaces must be gone from the request but stay in the field, as the checks below show.
  type(field, " 123456 ");
  click(find<HalvixButton>(page.get(), "two-factor-email-enable"));
  ASSERT_TRUE(drive([&] { return sent("/twofactor/email/enable") == 1 && !c()->busyMethod(); }));
  EXPECT_EQ(backend.requestsTo("/twofactor/email/enable").front().json(), (QJsonObject{{"code", "123456"}}));
  // The toast has the page's general text and not the server's "Invalid code".
  EXPECT_EQ(toasts.back(), t().text(tx::settingsTwoFactorRequestFailed));
  settle();
  EXPECT_EQ(find<HalvixTextField>(page.get(), "two-factor-email-code")->text(), " 123456 ") << "a refused code stays";
}

TEST_F(TwoFactorScreenTest, OneBusyMethodLeavesTheOthersUsable) {
  // The phone is confirmed so that the SMS button has no reason of its own to be disabled.
  open({{"smsEnabled", false}, {"phoneNumberConfirmed", true}});
  // A reply that never comes keeps the e-mail method busy for the rest of the test. The task is
  // therefore started without waiting, as it would not end.
  backend.on("POST", "/twofactor/email/send", FakeReply::never());
  fireAndForget(c()->sendEmailCode(), QStringLiteral("test.send"));
  // Waiting until the request has gone out makes sure that the method is busy before the buttons
  // are looked at.
  ASSERT_TRUE(backend.waitForRequest("/twofactor/email/send"));
  settle();
  EXPECT_FALSE(find<HalvixButton>(page.get(), "two-factor-email-send")->isEnabled());
  EXPECT_TRUE(find<HalvixButton>(page.get(), "two-factor-totp-setup")->isEnabled());
  EXPECT_TRUE(find<HalvixButton>(page.get(), "two-factor-sms-send")->isEnabled());
}

TEST_F(TwoFactorScreenTest, TheSetUpQrCodeReadsBackAndItsSecretGoesNowhereElse) {
  (void)runTask(DiagnosticLogService::instance().init(), Millis(10000));
  // The key has its own variable so that the address, the label and the search for leaks all use
  // the same text.
  const QString secret = QStringLiteral("JBFCA7BNJVCN7QFQS0IC");
  const QString address = QStringLiteral("otpauth://totp/Halvix:ann%40example.test?secret=") + secret +
                          QStringLiteral("&issuer=Halvix");
  open({});
  backend.on("POST", "/twofactor/totp/setup", ok(QJsonObject{{"otpauthUri", address}, {"secret", secret}}));
  click(find<HalvixButton>(page.get(), "two-factor-totp-setup"));
  ASSERT_TRUE(drive([&] { return c()->setupData().has_value(); }));
  settle();
  auto* qr = find<QLabel>(page.get(), "two-factor-qr");
  ASSERT_TRUE(qr);
  // The picture goes through a file because it is read by zbarimg, a separate program that has to
  // be installed; if it cannot start, waitForFinished returns false and the test stops there.
  const QString png = dir.filePath("qr.png");
  ASSERT_TRUE(qr->pixmap().save(png));
  QProcess zbar;
  // With --raw only the decoded text is printed, without the name of the code type in front, and
  // trimming removes the line break at its end.
  zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
  ASSERT_TRUE(zbar.waitForFinished(20000));
  EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), address);
  auto* key = find<QLabel>(page.get(), "two-factor-secret");
  // Plain text keeps the label from reading the server's value as markup, and the mouse flag below
  // lets the user select the key to copy it.
  EXPECT_EQ(key->textFormat(), Qt::PlainText);
  EXPECT_TRUE(key->text().contains(secret));
  EXPECT_TRUE(key->textInteractionFlags() & Qt::TextSelectableByMouse);

  // A refused code is reported, and neither the key nor the address go with it.
  backend.on("POST", "/twofactor/totp/enable", refused(400, "Invalid code"));
  type(find<HalvixTextField>(page.get(), "two-factor-totp-code"), "000000");
  click(find<HalvixButton>(page.get(), "two-factor-totp-enable"));
  ASSERT_TRUE(drive([&] { return sent("/twofactor/totp/enable") == 1 && !c()->busyMethod(); }));
  for (int i = 0; i < 10; ++i) {
    clock.advance(Millis(30));
    QCoreApplication::processEvents();
  }
  // The bare key and the start of the address are searched for separately, because either could
  // turn up without the other. The search covers crash events, the message and data of
  // breadcrumbs, and the log's buffer file.
  for (const QByteArray& leak : {secret.toUtf8(), QByteArray("otpauth://")}) {
    for (const CrashEvent& e : crashes->events)
      EXPECT_FALSE(QJsonDocument(e.toJson()).toJson().contains(leak));
    for (const CrashBreadcrumb& b : CrashReporter::instance().breadcrumbs()) {
      EXPECT_FALSE(b.message.toUtf8().contains(leak));
      EXPECT_FALSE(QJsonDocument(QJsonObject::fromVariantMap(b.data)).toJson().contains(leak));
    }
    QFile log(DiagnosticLogService::instance().bufferFilePath());
    if (log.open(QIODevice::ReadOnly)) {
      EXPECT_FALSE(log.readAll().contains(leak));
    }
  }

  backend.on("POST", "/twofactor/totp/enable", ok(true));
  backend.on("GET", "/twofactor/status", ok(QJsonObject{{"totpEnabled", true}}));
  // The leading space must be dropped before sending. The body is read with back because the
  // refused request is still first in the log.
  runTask(c()->enableTotp(" 123456"));
  EXPECT_EQ(backend.requestsTo("/twofactor/totp/enable").back().json(), (QJsonObject{{"code", "123456"}}));
  // An accepted code ends the set-up, so the controller no longer holds the key and the address.
  EXPECT_FALSE(c()->setupData());
  EXPECT_TRUE(c()->totpEnabled());
}

class PasskeyScreenTest : public AccountWorld {
protected:
  void TearDown() override {
    page.reset();
    AccountWorld::TearDown();
  }
  // The confirmation and message ports are replaced whatever the caller passes; only the
  // authenticator's ports are the caller's to choose. With none given, the page relies on the
  // machine.
  void open(PasskeyPorts ports = {}) {
    ports.confirm = [this](QString, QString body, QString) -> QCoro::Task<bool> {
      confirmBodies.append(body);
      co_return confirmAnswer;
    };
    ports.showMessage = [this](const QString& text) { snacks.append(text); };
    page = std::make_unique<PasskeyScreen>(std::move(ports), nullptr);
    page->resize(640, 900);
    page->show();
    ASSERT_TRUE(drive([&] { return !c()->isLoading(); }));
    settle();
  }
  PasskeyController* c() const { return page->controller(); }
  static QJsonObject passkey(const QString& id, const QString& name) {
    QJsonObject p{{"credentialId", id}, {"createdAt", "2026-03-05T23:30:00Z"}};
    // An empty name leaves the key out altogether, which gives a passkey without a device name and
    // not one with a blank name.
    if (!name.isEmpty()) p.insert("deviceName", name);
    return p;
  }
  const AppLocalizations& t() const { return AppLocalizations::of(nullptr); }

  std::unique_ptr<PasskeyScreen> page;
  QStringList confirmBodies, snacks;
  // Removal is agreed to by default, the other way round from the two-step fixture.
  bool confirmAnswer = true;
};

TEST_F(PasskeyScreenTest, WithoutAPlatformAuthenticatorNothingOffersToAddButPasskeysStillGo) {
  backend.on("GET", "/Passkey/list",
             ok(QJsonObject{{"items", QJsonArray{passkey("a/b?c", "Work laptop"), passkey("k2", QString())}}}));
  backend.on("DELETE", "/Passkey/*", ok(true));
  open();
  EXPECT_FALSE(c()->isAvailable());
  EXPECT_TRUE(find<QWidget>(page.get(), "passkeys-not-supported"));
  EXPECT_FALSE(find<HalvixButton>(page.get(), "passkeys-add")) << "no button to add what cannot be made here";
  ASSERT_EQ(c()->passkeys().size(), 2);
  EXPECT_EQ(PasskeyController::title(c()->passkeys()[1], t()), t().text(tx::settingsPasskeyUnknownDevice));

  confirmAnswer = false;
  runTask(c()->deletePasskey("a/b?c", "Work laptop"));
  // In the encoded path %2F is the slash and %3F the question mark. The count is zero because the
  // confirmation was declined.
  EXPECT_EQ(backend.requestsTo("/Passkey/a%2Fb%3Fc").size(), 0);
  confirmAnswer = true;
  // The list answer changes before the removal, so that a fresh reading of the list would show
  // only k2.
  backend.on("GET", "/Passkey/list", ok(QJsonObject{{"items", QJsonArray{passkey("k2", QString())}}}));
  runTask(c()->deletePasskey("a/b?c", "Work laptop"));
  EXPECT_EQ(backend.requestsTo("/Passkey/a%2Fb%3Fc").size(), 1) << "the id is one path segment";
  EXPECT_EQ(confirmBodies.back(), t().text(tx::settingsPasskeyRemoveConfirm, "Work laptop"));
  EXPECT_EQ(c()->passkeys().size(), 1);
  EXPECT_TRUE(snacks.isEmpty());

  // A failed removal leaves the passkey in the list, shows one message and clears deletingId, so
  // the row does not stay marked as being removed.
  backend.on("DELETE", "/Passkey/*", refused(500));
  runTask(c()->deletePasskey("k2", "Unknown device"));
  EXPECT_EQ(snacks, QStringList{t().text(tx::settingsPasskeyRemoveFailed)});
  EXPECT_FALSE(c()->deletingId());
  EXPECT_EQ(c()->passkeys().size(), 1);
}

TEST_F(PasskeyScreenTest, AStandInAuthenticatorAddsAndItsCancelReEnablesAdd) {
  backend.on("GET", "/Passkey/list", ok(QJsonObject{{"items", QJsonArray()}}));
  backend.on("POST", "/Passkey/register/begin", ok(QJsonObject{{"challenge", "c1"}}));
  backend.on("POST", "/Passkey/register/complete", ok(QJsonObject{{"credentialId", "new"}}));
  // The lambda is moved into the page's ports, so the test shares these two values with it through
  // pointers: the test switches the refusal off later and reads what the page offered.
  auto refuse = std::make_shared<bool>(true);
  auto offered = std::make_shared<QJsonObject>();
  PasskeyPorts ports;
  ports.isAvailable = []() -> QCoro::Task<bool> { co_return true; };
  // The options are stored before the refusal is thrown, so the first attempt already shows that
  // the server's challenge got here.
  ports.createCredential = [refuse, offered](QJsonObject options) -> QCoro::Task<QJsonObject> {
    *offered = options;
    if (*refuse) throw PasskeyCeremonyRefused();
    co_return QJsonObject{{"id", "new"}, {"type", "public-key"}};
  };
  open(std::move(ports));
  auto* add = find<HalvixButton>(page.get(), "passkeys-add");
  ASSERT_TRUE(add->isEnabled());
  click(add);
  ASSERT_TRUE(drive([&] { return !c()->isAdding() && c()->addError(); }));
  settle();
  EXPECT_EQ(*c()->addError(), t().text(tx::settingsPasskeyEnrollFailed));
  EXPECT_EQ(offered->value("challenge").toString(), "c1");
  // Without a credential there is nothing to register, so the second request must not be sent.
  EXPECT_EQ(sent("/Passkey/register/complete"), 0);
  EXPECT_TRUE(find<HalvixButton>(page.get(), "passkeys-add")->isEnabled());

  *refuse = false;
  // The next attempt succeeds, and the list answer now holds the new passkey for the page to show.
  backend.on("GET", "/Passkey/list", ok(QJsonObject{{"items", QJsonArray{passkey("new", "Windows")}}}));
  runTask(c()->addPasskey());
  ASSERT_EQ(sent("/Passkey/register/complete"), 1);
  const QJsonObject body = backend.requestsTo("/Passkey/register/complete").front().json();
  EXPECT_EQ(body.value("deviceName").toString(), "Windows");
  // The authenticator's answer is nested under attestationResponse, beside the device name, and
  // not merged into the body.
  EXPECT_EQ(body.value("attestationResponse").toObject().value("id").toString(), "new");
  EXPECT_FALSE(c()->addError());
  EXPECT_EQ(c()->passkeys().size(), 1);

  // Here the first request succeeds but has no data, so there are no options to offer. The user
  // gets the text for a failed start, not the one for a refused authenticator.
  backend.on("POST", "/Passkey/register/begin", ok(QJsonValue()));
  runTask(c()->addPasskey());
  EXPECT_EQ(c()->addError(), t().text(tx::settingsPasskeyRegisterBeginFailed));
}

TEST(PasskeySubtitleTest, DatesInLocalTimeAndAnUnreadableOneDropsOnlyItsPart) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  // The zone belongs to the whole process, so the old value is kept for the end of the test.
  const QByteArray zone = qgetenv("TZ");
  qputenv("TZ", "Europe/Paris");
  // Makes the C library read TZ again; a change of the variable alone need not take effect.
  tzset();
  const QLocale en(QLocale::English);
  // Paris is one hour ahead of UTC on that date, so 23:30 on 5 March becomes 00:30 on 6 March.
  // "yesterday" is not a readable date, so the part for the last use is left out and the rest
  // stays.
  EXPECT_EQ(PasskeyController::subtitle(QJsonObject{{"createdAt", "2026-03-05T23:30:00Z"}, {"lastUsedAt", "yesterday"}}, t, en),
            t.text(tx::settingsPasskeyAdded, "6 Mar 2026"));
  EXPECT_EQ(PasskeyController::subtitle(QJsonObject{}, t, en), QString());
  // A null value means that TZ was not set before, which is different from an empty one, so it is
  // removed again and not set to nothing.
  if (zone.isNull()) qunsetenv("TZ");
  else qputenv("TZ", zone);
  tzset();
}

}  // namespace
