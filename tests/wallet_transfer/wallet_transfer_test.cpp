// The transfer page against the fake backend: what is refused before the
// face check, the bodies of the authorisation and the transfer, the token
// that alone lets a transfer go, the idempotency key of one intent, the
// locked form, the answers told to the user, and the secrets kept out of
// the log and the crash reports.

#include "wallet_transfer/wallet_transfer_world.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/app_locale.h"
#include "core/i18n/locale_controller.h"
#include "core/observability/crash_reporter.h"
#include "core/observability/redact_sensitive.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "features/wallet/presentation/screens/wallet_transfer_screen.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/wallet.h"

#include <QComboBox>
#include <QFile>
#include <QJsonDocument>

namespace {

// Every line the app wrote through Qt's logging while a test ran.
QByteArray& loggedLines() {
  // The lines live as long as the process, so a test that reads them clears them first.
  static QByteArray lines;
  return lines;
}
void keepLogLine(QtMsgType, const QMessageLogContext&, const QString& line) { loggedLines() += line.toUtf8() + '\n'; }

// Puts a real screen in front of scripted replies that all succeed; a test that needs a refusal
// replaces or queues a reply over them. The usual path is fill(), matchesUser() and press(), after
// which the test reads the recorded requests and the snack bars.
class WalletTransferTest : public TransferWorld {
protected:
  void SetUp() override {
    TransferWorld::SetUp();
    backend.on("GET", "/payments/currencies", ok(QJsonObject{{"currencies", QJsonArray{"usd", "gbp", "irr"}}}));
    backend.on("POST", "/payments/authorize", ok(QJsonObject{{"paymentAuthToken", "pat-1"}}));
    backend.on("POST", "/wallet/transfer", ok(QJsonObject{{"recipientName", "Bob Smith"}}));
    screen = std::make_unique<WalletTransferScreen>(false);
    screen->resize(480, 800);
    screen->show();
  }
  void TearDown() override {
    // The screen goes first, since it works with the presenter and fakes that the base class takes
    // down.
    screen.reset();
    TransferWorld::TearDown();
  }

  WalletTransferState& state() { return *screen->state(); }
  // Leaving out the note also clears the field, so nothing carries over from an earlier fill.
  void fill(const QString& recipient, const QString& amount, const QString& note = {}) {
    screen->recipientField()->setText(recipient);
    screen->amountField()->setText(amount);
    screen->noteField()->setText(note);
  }
  // One press of "Send", driven until the form is unlocked again.
  void press() {
    // The drive moves the test clock on in steps of 5 ms until the send ends, and settle() adds
    // another 300 ms for what follows it. A failed ASSERT here leaves only this helper, not the
    // test that called it.
    screen->sendButton()->accessibleActivate();
    ASSERT_TRUE(drive([this] { return !state().isSending(); }));
    settle();
  }
  QList<RecordedRequest> transfers() const { return backend.requestsTo("/wallet/transfer"); }
  QList<RecordedRequest> authorizations() const { return backend.requestsTo("/payments/authorize"); }

  std::unique_ptr<WalletTransferScreen> screen;
};

// Three spaces count as no recipient. The two zero counts show that the refusal came before the
// face service was asked or the camera opened.
TEST_F(WalletTransferTest, ABlankRecipientIsRefusedBeforeTheFaceCheck) {
  fill("   ", "10");
  press();
  EXPECT_EQ(presenter.texts(), QStringList{"Enter a recipient"});
  EXPECT_EQ(faces->availabilityAsked, 0);
  EXPECT_EQ(camera.opened, 0);
}

// Pounds and dollars take two decimals and rials none, so "10.10" GBP is 1010 minor units while
// "5000" IRR stays 5000. Digits beyond the currency's units are refused, not rounded: "12.345" GBP
// does not become 1235, nor "12.5" IRR 13.
TEST_F(WalletTransferTest, AmountsAreReadExactlyInTheCurrencysUnits) {
  struct Case {
    const char* text;
    const char* currency;
    std::optional<qint64> minor;  // none: refused before the face check
  };
  const std::vector<Case> cases = {
      {"10.10", "GBP", 1010}, {" 12.34 ", "GBP", 1234}, {"5000", "IRR", 5000}, {"12.345", "GBP", std::nullopt},
      {"1.005", "GBP", std::nullopt}, {"12.5", "IRR", std::nullopt}, {"1e9", "GBP", std::nullopt},
      {"inf", "GBP", std::nullopt}, {"-5", "GBP", std::nullopt}, {"0", "GBP", std::nullopt},
      {"0.00", "USD", std::nullopt}, {"abc", "GBP", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    presenter.shown.clear();
    // Requests and camera openings add up over the whole loop, so each case is measured against
    // the counts before it.
    const qsizetype before = transfers().size();
    const int opened = camera.opened;
    state().setCurrency(c.currency);
    // A detection is scripted only where the face check will run. For a refused amount it would
    // stay in the queue and be taken by a later case.
    if (c.minor) matchesUser();
    fill("bob@example.com", c.text);
    press();
    if (!c.minor) {
      EXPECT_EQ(presenter.texts(), QStringList{"Enter a valid amount"});
      EXPECT_EQ(camera.opened, opened);
      EXPECT_EQ(transfers().size(), before);
      continue;
    }
    ASSERT_EQ(transfers().size(), before + 1);
    const QJsonObject body = transfers().last().json();
    EXPECT_EQ(body.value("amountMinor").toInteger(), *c.minor);
    EXPECT_EQ(body.value("currencyISO").toString(), c.currency);
    // The authorisation and the transfer must name the same amount, or the token would stand for a
    // payment other than the one sent.
    EXPECT_EQ(authorizations().last().json().value("amountMinor").toInteger(), *c.minor);
  }
}

// Each language's reader types the amount as they write it: taken, and
// told back the same way; a thousands separator out of place (or a sign
// the language does not use) is refused beside the field, in that language.
TEST_F(WalletTransferTest, AnAmountIsTypedAsEachLanguageWritesIt) {
  // Every typed figure means 1234.5, so all rows must send 123450 minor units. The malformed ones
  // use the language's thousands sign with a single digit after it, such as "1,5" in English.
  // French is the exception: a point is no part of its numbers, hence the other reason. Spanish
  // leaves four-digit figures ungrouped, so its message says "1234,50".
  const struct {
    const char* tag;
    const char* typed;
    const char* sentText;  // the figure in the success message
    const char* malformed;
    tx::Key<> reason;
  } cases[] = {
      {"en", "1,234.5", "1,234.50", "1,5", tx::walletAmountNoGrouping},
      {"de", "1.234,5", "1.234,50", "1.5", tx::walletAmountNoGrouping},
      {"es", "1.234,5", "1234,50", "1.5", tx::walletAmountNoGrouping},
      {"fr", "1 234,5", "1\u202F234,50", "1.5", tx::walletAmountDigitsOnly},
      {"it", "1.234,5", "1.234,50", "1.5", tx::walletAmountNoGrouping},
      {"ar", "1,234.5", "1,234.50", "1,5", tx::walletAmountNoGrouping},
      {"fa", "۱٬۲۳۴٫۵", "۱٬۲۳۴٫۵۰", "۱٬۵", tx::walletAmountNoGrouping},
      {"zh", "1,234.5", "1,234.50", "1,5", tx::walletAmountNoGrouping},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    runTask(LocaleController::instance().setLocale(LocaleController::localeForTag(QString::fromLatin1(c.tag))));
    // The expected texts are looked up from the tag itself and not through the controller, so a
    // locale that failed to switch shows up as a mismatch.
    const auto texts = lookupAppLocalizations(*LocaleController::localeForTag(QString::fromLatin1(c.tag)));
    state().setCurrency("GBP");
    presenter.shown.clear();
    fill("bob@example.com", QString::fromUtf8(c.malformed));
    press();
    EXPECT_EQ(presenter.texts(), QStringList{texts->text(tx::walletTransferEnterValidAmount)});
    // Checked with ASSERT because the next line, and the check after the good amount, dereference
    // the label.
    ASSERT_TRUE(screen->amountField()->messageLabel());
    EXPECT_EQ(screen->amountField()->messageLabel()->text(), texts->text(c.reason));
    EXPECT_EQ(screen->amountField()->text(), QString::fromUtf8(c.malformed)) << "what was typed stays";

    presenter.shown.clear();
    const qsizetype before = transfers().size();
    // Scripted only now, since the malformed amount above never reaches the face check.
    matchesUser();
    fill("bob@example.com", QString::fromUtf8(c.typed));
    press();
    ASSERT_EQ(transfers().size(), before + 1);
    EXPECT_EQ(transfers().last().json().value("amountMinor").toInteger(), 123450);
    EXPECT_TRUE(screen->amountField()->messageLabel()->isHidden()) << "a taken amount clears the reason";
    // One message exactly, and checked before first(), which must not be called on an empty list.
    ASSERT_EQ(presenter.texts().size(), 1);
    EXPECT_TRUE(presenter.texts().first().contains(QString::fromUtf8(c.sentText))) << presenter.texts().first().toStdString();
  }
  const auto german = lookupAppLocalizations(AppLocale::fromTag(QStringLiteral("de")));
  EXPECT_EQ(german->text(tx::walletAmountNoGrouping), "Setze Tausenderpunkte nur zwischen Dreiergruppen von Ziffern, z. B. 1.234,50");
  // The controller is one shared instance; going back to no chosen locale keeps the last row's
  // language out of the tests that follow.
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

// Sending by username must leave the email field out altogether, not send it empty. The spaces
// around "bob" are trimmed on the way into both bodies.
TEST_F(WalletTransferTest, TheBodiesCarryOnlyTheChosenRecipientAndTheBackendsToken) {
  matchesUser();
  state().setByEmail(false);
  fill("  bob  ", "3.50", "   ");
  press();
  ASSERT_EQ(authorizations().size(), 1);
  ASSERT_EQ(transfers().size(), 1);
  const QJsonObject authorization = authorizations().first().json();
  EXPECT_EQ(authorization.value("recipientUsername").toString(), "bob");
  EXPECT_FALSE(authorization.contains("recipientEmail"));
  EXPECT_EQ(authorization.value("method").toString(), "face");
  EXPECT_EQ(authorization.value("faceAttestationNonce").toString().size(), 43);
  const QJsonObject transfer = transfers().first().json();
  EXPECT_EQ(transfer.value("recipientUsername").toString(), "bob");
  EXPECT_FALSE(transfer.contains("recipientEmail"));
  EXPECT_FALSE(transfer.contains("note")) << "a note of blanks is no note";
  EXPECT_EQ(transfer.value("paymentAuthToken").toString(), "pat-1");
  // The nonce belongs to the authorisation alone; the transfer carries only the token that the
  // authorisation gave back.
  EXPECT_FALSE(transfer.contains("faceAttestationNonce"));
  EXPECT_EQ(presenter.texts(), QStringList{"Sent 3.50 GBP to Bob Smith"});
}

TEST_F(WalletTransferTest, WithoutATokenNothingIsPosted) {
  // Takes the place of the reply from SetUp: a success in every way except that it holds no token.
  // That must stop the transfer just as the outright 403 further down does.
  backend.on("POST", "/payments/authorize", ok(QJsonObject{}));
  matchesUser();
  fill("bob@example.com", "10");
  press();
  EXPECT_EQ(authorizations().size(), 1);
  EXPECT_TRUE(transfers().isEmpty());
  EXPECT_EQ(presenter.texts(), QStringList{"Payment not authorised."});

  backend.on("POST", "/payments/authorize", FakeReply::json(QJsonObject{{"success", false}, {"message", "no"}}, 403));
  // Each face check uses up one detection, so the second press needs its own. The fields need no
  // refilling, because a failed send leaves them alone.
  matchesUser();
  press();
  EXPECT_TRUE(transfers().isEmpty());
  EXPECT_EQ(screen->amountField()->text(), "10") << "the form keeps what was typed";
}

TEST_F(WalletTransferTest, FaceOutcomesStopTheTransfer) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    QString text;
  };
  // The first case scripts no detection, so no face is found; its two answers press the filled
  // button of the first dialog and of the one after the second try. The other two cases stop
  // earlier, at the service and at the capture page.
  const std::vector<Case> cases = {
      {"no face found twice", [this] { dialogs.answers = {true, true}; }, "Payment not authorised — face did not match."},
      {"face service unavailable", [this] { faces->available = false; }, "Payment not authorised — face verification is required."},
      {"capture left", [this] { camera.answer = std::nullopt; }, "Payment cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share their fakes, so the service and the camera are put right before each one
    // bends them its own way.
    faces->available = true;
    camera.answer = FixedCapturePage::jpeg();
    presenter.shown.clear();
    c.arrange();
    fill("bob@example.com", "10");
    press();
    EXPECT_EQ(presenter.texts(), QStringList{c.text});
    // No case gets as far as an authorisation, so the list stays empty through the whole loop and
    // needs no count taken beforehand.
    EXPECT_TRUE(authorizations().isEmpty());
    EXPECT_FALSE(state().isSending());
  }
}

// The idempotency key lets the backend tell a repeat from a new payment. It has to survive an
// unknown outcome, where the money may already have moved, and change once the backend has
// answered or the form is different.
TEST_F(WalletTransferTest, OneKeyPerIntentUntilADefiniteAnswer) {
  // Queued replies are used before the standing one: the first transfer is never answered, the
  // second is refused, and the third falls through to the success from SetUp.
  backend.enqueue("POST", "/wallet/transfer", FakeReply::never());
  backend.enqueue("POST", "/wallet/transfer", FakeReply::json(QJsonObject{{"success", false}, {"message", "Insufficient funds"}}, 400));
  // One detection for each send. Three go to the presses up to the success; the fourth, with the
  // one added later, serves the last two sends.
  for (int i = 0; i < 4; ++i) matchesUser();
  fill("bob@example.com", "10");
  screen->sendButton()->accessibleActivate();
  // The send ends only once the clock has passed the wait for a reply, so it is driven in steps of
  // 200 ms instead of 5.
  ASSERT_TRUE(drive([this] { return !state().isSending(); }, Millis(200)));
  settle();
  EXPECT_EQ(presenter.lastText(), "We couldn't confirm the transfer — check your wallet before sending again.");
  EXPECT_EQ(screen->recipientField()->text(), "bob@example.com");

  press();
  ASSERT_EQ(transfers().size(), 2);
  const QString key = transfers()[0].json().value("idempotencyKey").toString();
  EXPECT_FALSE(key.isEmpty());
  EXPECT_EQ(transfers()[1].json().value("idempotencyKey").toString(), key) << "the retry after an unknown outcome";
  EXPECT_EQ(presenter.lastText(), "Transfer failed: Insufficient funds");

  press();  // a refusal was definite: the next press is a new transfer
  ASSERT_EQ(transfers().size(), 3);
  const QString third = transfers()[2].json().value("idempotencyKey").toString();
  EXPECT_NE(third, key);
  EXPECT_EQ(presenter.lastText(), "Sent 10.00 GBP to Bob Smith");
  // Success empties the form, which is why it is filled again below before the next send.
  EXPECT_TRUE(screen->amountField()->text().isEmpty());

  backend.enqueue("POST", "/wallet/transfer", FakeReply::never());
  matchesUser();
  fill("bob@example.com", "10");
  screen->sendButton()->accessibleActivate();
  ASSERT_TRUE(drive([this] { return !state().isSending(); }, Millis(200)));
  fill("bob@example.com", "11");  // a changed form is another intent
  press();
  // Transfers 0 to 2 are the unanswered, the refused and the successful one. Number 3 went
  // unanswered with 10, and number 4 carries 11, so it must not reuse the key of number 3.
  ASSERT_EQ(transfers().size(), 5);
  EXPECT_NE(transfers()[4].json().value("idempotencyKey").toString(), transfers()[3].json().value("idempotencyKey").toString());
}

// Holds the capture open to look at the form in the middle of a send, then tries to disturb that
// send and checks that the transfer still carries what was there at the first press.
TEST_F(WalletTransferTest, TheFormIsLockedFromTheFirstPress) {
  camera.hold = true;
  matchesUser();
  fill("bob@example.com", "10");
  screen->sendButton()->accessibleActivate();
  ASSERT_TRUE(drive([this] { return camera.waiting(); }));
  EXPECT_TRUE(state().isSending());
  for (QWidget* w : std::initializer_list<QWidget*>{screen->sendButton(), screen->recipientField(), screen->amountField(),
                                                   screen->noteField(), screen->currencyChoice(), screen->modeChoice()})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  // Called directly because the disabled button would not pass a press on. The two setters below
  // likewise go round the disabled choices, so the state itself has to refuse them.
  screen->send();  // a second press while the face check waits
  state().setCurrency("USD");
  state().setByEmail(false);
  settle();
  camera.release();
  ASSERT_TRUE(drive([this] { return !state().isSending(); }));
  settle();
  EXPECT_EQ(camera.opened, 1);
  EXPECT_EQ(faces->availabilityAsked, 1) << "one face check";
  ASSERT_EQ(transfers().size(), 1);
  // GBP and the email address, not the USD and username that were tried while the send was under
  // way.
  EXPECT_EQ(transfers().first().json().value("currencyISO").toString(), "GBP");
  EXPECT_EQ(transfers().first().json().value("recipientEmail").toString(), "bob@example.com");
  EXPECT_TRUE(screen->sendButton()->isEnabled());
}

TEST_F(WalletTransferTest, TheSuccessTextShowsTheAmountSentAndTheNameAsGiven) {
  // The name comes under a key with a capital R here and a small one in SetUp; the screen has to
  // find it either way.
  backend.on("POST", "/wallet/transfer", ok(QJsonObject{{"RecipientName", "<i>Bob</i>"}}));
  matchesUser();
  fill("bob@example.com", "10.5", "rent");
  press();
  // The next line takes back(), which needs at least one snack bar.
  ASSERT_EQ(presenter.shown.size(), 1u);
  auto* label = presenter.shown.back().bar->findChild<QLabel*>("halvix-snackbar-message");
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "Sent 10.50 GBP to <i>Bob</i>");
  // The name is someone else's text. Under automatic format detection Qt would take the tags as
  // markup and show an italic Bob in place of what was given.
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(transfers().first().json().value("note").toString(), "rent");
  for (HalvixTextField* f : {screen->recipientField(), screen->amountField(), screen->noteField()})
    EXPECT_TRUE(f->text().isEmpty());
}

TEST_F(WalletTransferTest, TheCurrencyListReplacesTheDefaults) {
  // SetUp scripted usd, gbp and irr, yet EUR is still in the list: at this point the defaults
  // stand, and the backend's answer has not been applied.
  EXPECT_EQ(state().allowed(), (QStringList{"USD", "EUR", "GBP", "IRR"}));
  EXPECT_EQ(state().currency(), "GBP");
  backend.on("GET", "/payments/currencies", ok(QJsonObject{{"currencies", QJsonArray{"usd", "eur"}}}));
  ASSERT_TRUE(runTask(state().loadAllowed()));
  settle();
  // The backend's small letters come out as capitals, in the order they were sent.
  EXPECT_EQ(state().allowed(), (QStringList{"USD", "EUR"}));
  EXPECT_EQ(state().currency(), "USD") << "a list without GBP switches to its first";
  // The combo box has to follow the state when the currency is switched without the user.
  EXPECT_EQ(screen->currencyChoice()->combo()->currentText(), "USD");
}

TEST_F(WalletTransferTest, ThePictureAndTheSecretsStayOutOfLogsAndReports) {
  camera.answer = FixedCapturePage::jpeg();
  // The error text repeats the token, so anything that logs or shows the server's message
  // unredacted would give it away.
  backend.on("POST", "/wallet/transfer", FakeReply::json(QJsonObject{{"success", false}, {"message", "refused pat-1"}}, 500));
  matchesUser();
  fill("bob@example.com", "10");
  // Lines from SetUp and earlier tests are dropped, and the handler is in place only during the
  // press. It is put back before the first ASSERT, which could otherwise leave the test with the
  // handler still installed.
  loggedLines().clear();
  const QtMessageHandler previous = qInstallMessageHandler(keepLogLine);
  press();
  qInstallMessageHandler(previous);
  ASSERT_EQ(faces->pictures.size(), 1);
  ASSERT_EQ(transfers().size(), 1);
  const QByteArray nonce = authorizations().first().json().value("faceAttestationNonce").toString().toUtf8();
  const QByteArray key = transfers().first().json().value("idempotencyKey").toString().toUtf8();
  ASSERT_EQ(nonce.size(), 43);
  const QByteArray picture = faces->pictures.first();
  // The first 40 characters of the encoded picture are searched for as well, to catch a log line
  // that cut the picture short.
  const QList<QByteArray> secrets{nonce, QByteArray("pat-1"), key, picture.toBase64(), picture.toBase64().left(40)};
  // Everything that was written down is joined into one buffer, so each secret is searched for
  // across crash events, breadcrumbs, the diagnostic log, the world's messages and Qt's own log
  // lines.
  QByteArray kept;
  for (const CrashEvent& e : crashes->events) kept += QJsonDocument(e.toJson()).toJson();
  for (const CrashBreadcrumb& b : CrashReporter::instance().breadcrumbs())
    kept += b.message.toUtf8() + QJsonDocument(QJsonObject::fromVariantMap(b.data)).toJson();
  QFile log(DiagnosticLogService::instance().bufferFilePath());
  if (log.open(QIODevice::ReadOnly)) kept += log.readAll();
  for (const QString& m : messages) kept += m.toUtf8();
  kept += loggedLines();
  for (const QByteArray& s : secrets) EXPECT_FALSE(kept.contains(s)) << s.left(20).toStdString();
  // The same picture as raw bytes, which a search for the encoded form would miss.
  EXPECT_FALSE(kept.contains(picture.mid(100, 40)));
  EXPECT_FALSE(presenter.lastText().contains("pat-1")) << presenter.lastText().toStdString();
}

// Needs no screen or backend, so it runs without the fixture. It checks the key names by
// themselves first, then a whole JSON body, where the amount must survive to show that only the
// secret values were removed.
TEST(WalletTransferRedaction, ThePaymentSecretsAreRedactedWhateverTheirCase) {
  for (const char* key : {"paymentAuthToken", "PaymentAuthToken", "faceAttestationNonce", "FACEATTESTATIONNONCE",
                          "idempotencyKey", "IdempotencyKey", "clientSecret", "code"})
    EXPECT_TRUE(isSensitiveKey(QString::fromLatin1(key))) << key;
  const QString body = redactSensitive(QStringLiteral(
      R"({"currencyISO":"GBP","amountMinor":1010,"idempotencyKey":"k-123","paymentAuthToken":"pat-9","faceAttestationNonce":"n-77"})"));
  for (const char* secret : {"k-123", "pat-9", "n-77"}) EXPECT_FALSE(body.contains(QLatin1String(secret))) << body.toStdString();
  EXPECT_TRUE(body.contains("1010")) << "the amount is no secret";
}

}  // namespace
