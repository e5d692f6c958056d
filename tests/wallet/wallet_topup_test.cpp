// The top-up form: the currency a route argument fixes, the backend's list
// choosing the default, the typed amount checked exactly, and the hand-off
// to the web checkout with the address it opens. Also the payment method
// sheet a purchase asks through.

#include "wallet_world.h"

#include "support/recording_url_launcher.h"
#include "support/typed_text.h"

#include "core/config/app_env.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/app_locale.h"
#include "core/i18n/locale_controller.h"
#include "core/shared/widgets/payment_method_sheet.h"
#include "features/auth/services/web_handoff.h"
#include "features/wallet/domain/wallet_format.h"
#include "features/wallet/presentation/screens/wallet_topup_screen.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/wallet.h"
#include "platform/url_launcher.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QUrlQuery>

namespace {

// Drives the top-up form as a user would, by typing and tapping, and reads the outcome from the
// launcher that records opened addresses, the recorded snack bars and the labels on the page. A
// test sets the backend's currencies, calls open(), which waits for them to load, then
// typeAmount() and proceed(). An accepted amount ends in one opened handoff address whose redirect
// parameter holds the checkout path; a refused one leaves messages and no address. The recorders
// add up over a test, so loops clear them before each case. A second fixture further down asks
// through the payment method sheet in the same style.
class WalletTopupTest : public WalletWorld {
protected:
  void SetUp() override {
    WalletWorld::SetUp();
    auto launcher = std::make_unique<RecordingUrlLauncher>();
    // Taken before the move, which leaves launcher null. UrlLauncher owns the object from then on,
    // so the pointer may be used only while this launcher is the installed one.
    opened = launcher.get();
    UrlLauncher::setInstance(std::move(launcher));
    backend.on("POST", "/Token/HandoffCode", ok(QJsonObject{{"code", "H1"}}));
    // GBP is left out on purpose of the default list: without it the form takes the first entry,
    // USD.
    currencies({"USD", "EUR", "IRR"});
  }
  void TearDown() override {
    // The screen goes first, while the launcher and the world it works with are still there.
    screen.reset();
    UrlLauncher::setInstance(nullptr);
    WalletWorld::TearDown();
  }
  // To have another list, call this before open(), which waits for the answer to arrive.
  void currencies(const QStringList& codes) {
    backend.on("GET", "/payments/currencies",
               ok(QJsonObject{{"currencies", QJsonArray::fromStringList(codes)}, {"methods", QJsonArray{"stripe", "ach"}}}));
  }
  WalletTopupScreen* open(const QVariant& argument) {
    // The new screen is constructed before the assignment deletes the old one, so for a moment a
    // second open() has two.
    screen = std::make_unique<WalletTopupScreen>(argument);
    screen->resize(480, 900);
    screen->show();
    // Methods and currencies come in one answer, so once there are methods the currency list has
    // arrived too.
    EXPECT_TRUE(drive([&] { return !screen->state()->methods().isEmpty(); }));
    settle();
    return screen.get();
  }
  template <typename T = QWidget>
  T* find(const char* name) const {
    // Goes through the matches from the last one back, passing over hidden widgets and those
    // marked "_deleted": a rebuilt part can leave its predecessor of the same name among the
    // children. Null means that no such widget is visible, which tests also use to show that a
    // control is absent.
    const auto all = screen->findChildren<T*>(QString::fromLatin1(name));
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (!(*it)->property("_deleted").toBool() && (*it)->isVisible()) return *it;
    return nullptr;
  }
  void typeAmount(const QString& text) {
    auto* line = qobject_cast<QLineEdit*>(find<HalvixTextField>("wallet-topup-amount")->editor());
    ASSERT_TRUE(line);
    // The old text has to go first, or the cases of a loop would run together: "-5" typed after
    // "0" would read "0-5".
    line->selectAll();
    line->del();
    typeText(line, text);
  }
  void proceed() {
    tap(find("wallet-topup-proceed"));
    // The hand-off is asynchronous, so the outcome can be read only when processing has ended. A
    // failed ASSERT here leaves this helper, not the test that called it.
    ASSERT_TRUE(drive([&] { return !screen->state()->isProcessing(); }));
    settle();
  }

  RecordingUrlLauncher* opened = nullptr;
  std::unique_ptr<WalletTopupScreen> screen;
};

TEST_F(WalletTopupTest, ARouteCurrencyIsFixedWhateverTheBackendOffers) {
  // USD is missing from this list, so a form that let the backend choose could not end up with it.
  currencies({"EUR", "GBP"});
  // The route may give the currency as a plain string or under "currency" in a map. Both are lower
  // case here, and the state must hold "USD".
  for (const QVariant& argument : {QVariant("usd"), QVariant(QVariantMap{{"currency", "usd"}})}) {
    SCOPED_TRACE(argument.typeName());
    open(argument);
    EXPECT_EQ(screen->state()->currency(), "USD");
    EXPECT_TRUE(screen->state()->currencyFromRoute());
    EXPECT_FALSE(find("wallet-topup-currency")) << "no choice to make";
    EXPECT_EQ(find<QLabel>("wallet-topup-symbol")->text().trimmed(), "$");
  }
}

TEST_F(WalletTopupTest, WithoutGbpTheBackendsFirstCurrencyIsChosen) {
  open(QVariant());
  EXPECT_EQ(screen->state()->currency(), "USD");
  auto* choice = find<HalvixDropdown>("wallet-topup-currency");
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->combo()->count(), 3);
  EXPECT_EQ(choice->combo()->currentText(), "$ US Dollar (USD)");
  EXPECT_EQ(find<QLabel>("wallet-topup-methods")->text(), "We accept: Card · ACH bank debit");
}

TEST_F(WalletTopupTest, TypedAmountsAreCheckedExactlyAndRefusedOnesOpenNothing) {
  // Fixes GBP, which the limit of two decimals in the cases below depends on.
  open(QVariant("GBP"));
  struct Case {
    const char* typed;
    const char* sent;  // empty: refused
    const char* reason;
  };
  // "1,00" is refused instead of being read as 1 or 100, because the group after the comma has two
  // digits. "1,000" is a proper group and is sent as "1000.0": whole amounts go out with one
  // decimal, as "10" does with "10.0".
  const std::vector<Case> cases = {
      {"0", "", "Please enter a valid amount"},
      {"-5", "", "Enter the amount without a sign"},
      {"abc", "", "Use digits and at most one decimal point, like 12.50"},
      {"1e9", "", "Use digits and at most one decimal point, like 12.50"},
      {"inf", "", "Use digits and at most one decimal point, like 12.50"},
      {"12.345", "", "GBP amounts have at most two decimals"},
      {"1,00", "", "Put thousands separators only between groups of three digits, like 1,234.50"},
      {"1,000", "1000.0", ""},
      {" 12.5 ", "12.5", ""},
      {"10", "10.0", ""},
      {"0.05", "0.05", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    opened->opened.clear();
    sheets.snacks.clear();
    typeAmount(QString::fromLatin1(c.typed));
    proceed();
    auto* field = find<HalvixTextField>("wallet-topup-amount");
    // A refusal speaks twice: the snack bar has the same general text for each case, and the
    // field's own message gives the reason.
    if (QByteArray(c.sent).isEmpty()) {
      EXPECT_TRUE(opened->opened.isEmpty());
      EXPECT_EQ(sheets.snacks, QStringList{"Please enter a valid amount"});
      ASSERT_TRUE(field->messageLabel());
      EXPECT_EQ(field->messageLabel()->text(), c.reason);
    } else {
      ASSERT_EQ(opened->opened.size(), 1);
      // One address sits inside another. Decoding the redirect parameter gives the checkout path
      // with its own query, and a second QUrlQuery reads the amount from that.
      const QUrl target(QUrlQuery(opened->opened[0]).queryItemValue("redirect", QUrl::FullyDecoded));
      EXPECT_EQ(QUrlQuery(target).queryItemValue("amount"), c.sent);
      EXPECT_TRUE(sheets.snacks.isEmpty());
    }
  }
}

TEST_F(WalletTopupTest, AnAmountIsTypedAsEachLanguageWritesIt) {
  // The malformed text is a decimal written with the language's grouping mark: "1.5" in German has
  // a group of one digit. French groups with a space, so there the dot is no separator at all and
  // the reason is the one about digits. The reason is a key, to be looked up in the language of
  // the case.
  const struct {
    const char* tag;
    const char* typed;
    const char* malformed;
    tx::Key<> reason;
  } cases[] = {
      {"en", "1,234.5", "1,5", tx::walletAmountNoGrouping},   {"de", "1.234,5", "1.5", tx::walletAmountNoGrouping},
      {"es", "1.234,5", "1.5", tx::walletAmountNoGrouping},   {"fr", "1 234,5", "1.5", tx::walletAmountDigitsOnly},
      {"it", "1.234,5", "1.5", tx::walletAmountNoGrouping},   {"ar", "1,234.5", "1,5", tx::walletAmountNoGrouping},
      {"fa", "۱٬۲۳۴٫۵", "۱٬۵", tx::walletAmountNoGrouping}, {"zh", "1,234.5", "1,5", tx::walletAmountNoGrouping},
  };
  // Opened once and kept through the language changes, so the form has to follow them while it is
  // on screen. Widgets are looked up again in each round for that reason.
  open(QVariant("GBP"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    runTask(LocaleController::instance().setLocale(LocaleController::localeForTag(QString::fromLatin1(c.tag))));
    settle();
    // Looked up by the tag itself, so the expected texts do not depend on whether the switch above
    // worked.
    const auto texts = lookupAppLocalizations(*LocaleController::localeForTag(QString::fromLatin1(c.tag)));
    // Cleared once for both amounts of a language. The count of one further down is therefore the
    // well-formed amount alone.
    opened->opened.clear();
    sheets.snacks.clear();
    typeAmount(QString::fromUtf8(c.malformed));
    proceed();
    EXPECT_TRUE(opened->opened.isEmpty());
    auto* field = find<HalvixTextField>("wallet-topup-amount");
    ASSERT_TRUE(field && field->messageLabel());
    EXPECT_EQ(field->messageLabel()->text(), texts->text(c.reason));
    EXPECT_EQ(sheets.snacks, QStringList{texts->text(tx::walletTopUpInvalidAmount)});

    typeAmount(QString::fromUtf8(c.typed));
    proceed();
    ASSERT_EQ(opened->opened.size(), 1);
    const QUrl target(QUrlQuery(opened->opened[0]).queryItemValue("redirect", QUrl::FullyDecoded));
    EXPECT_EQ(QUrlQuery(target).queryItemValue("amount"), "1234.5") << "the checkout reads the C form";
  }
  // Goes back to having no chosen language, or the tests that follow would run in the last one,
  // Chinese.
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

TEST_F(WalletTopupTest, TheCheckoutAddressCarriesTheTopUpInOrder) {
  open(QVariant("usd"));
  typeAmount("25");
  proceed();
  ASSERT_EQ(opened->opened.size(), 1);
  const QUrl url = opened->opened[0];
  EXPECT_TRUE(url.path().endsWith("/auth/handoff")) << url.toString().toStdString();
  EXPECT_EQ(QUrlQuery(url).queryItemValue("code"), "H1");
  WebQuery expected = {{"userId", "u1"}, {"amount", "25.0"}, {"currency", "USD"}};
  // The country depends on the machine that runs the test and is left out of the address when
  // there is none, so the expected query is built the same way.
  if (!WalletFormat::deviceCountry().isEmpty()) expected.append(qMakePair(QStringLiteral("country"), WalletFormat::deviceCountry()));
  expected.append(qMakePair(QStringLiteral("returnUrl"), QStringLiteral("halvix://wallet/topup/return")));
  // The whole target is compared as one string, so a changed order of parameters fails as well as
  // a changed value.
  EXPECT_EQ(QUrlQuery(url).queryItemValue("redirect", QUrl::FullyDecoded), WebHandoff::targetPath("/checkout", expected));
  // Checks the path written by targetPath itself, since the comparison above uses that function to
  // build its expected side.
  EXPECT_EQ(WebHandoff::targetPath("/checkout", expected).section('?', 0, 0), "/checkout");
}

TEST_F(WalletTopupTest, ABrowserThatDoesNotOpenIsTold) {
  // Its false makes each open fail. It takes the place of the fixture's launcher, so `opened` must
  // not be used in this test.
  UrlLauncher::setInstance(std::make_unique<RecordingUrlLauncher>(false));
  open(QVariant("EUR"));
  typeAmount("10");
  proceed();
  EXPECT_EQ(sheets.snacks, QStringList{"Unable to open payment gateway"});
  EXPECT_TRUE(find("wallet-topup-proceed")->isEnabled()) << "the form is usable again";
  // The page says so beside the button and offers the address to open by hand.
  auto* why = find<QLabel>("wallet-topup-handoff-text");
  ASSERT_TRUE(why);
  EXPECT_EQ(why->text(), AppLocalizations::of(nullptr).text(tx::walletTopUpNoBrowser));
  auto* address = find<QLabel>("wallet-topup-address");
  ASSERT_TRUE(address);
  // The label carries zero-width spaces (U+200B) that do not belong to the address. They are
  // removed from a copy before comparing.
  const QString shownAddress = QString(address->text()).remove(QChar(0x200B));
  EXPECT_TRUE(shownAddress.startsWith(AppEnv::webBaseUrl() + "/checkout?userId=u1&amount=10.0&currency=EUR"))
      << shownAddress.toStdString();
  EXPECT_FALSE(shownAddress.contains("code=")) << "no sign-in code on screen";
  EXPECT_EQ(find<HalvixTextField>("wallet-topup-amount")->text(), "10") << "what was typed stays";
  tap(find("wallet-topup-copy"));
  // shownAddress has lost its zero-width spaces, so equality also shows that none were copied;
  // pasted into a browser they would change the address.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), shownAddress) << "the address as it is, to paste";

  // A browser that took the address: the page still shows where to go if nothing appeared.
  UrlLauncher::setInstance(std::make_unique<RecordingUrlLauncher>(true));
  // The amount is still in the field, so the same form can be sent again without typing.
  proceed();
  ASSERT_TRUE(find<QLabel>("wallet-topup-handoff-text"));
  EXPECT_EQ(find<QLabel>("wallet-topup-handoff-text")->text(), AppLocalizations::of(nullptr).text(tx::walletTopUpBrowserOpened));
}

// Asks through the real sheet function while the held presenter keeps the panel open, so a test
// can read the sheet before it answers.
class PaymentSheetTest : public WalletWorld {
protected:
  struct Shown {
    bool walletEnabled = false;
    bool warning = false;
    QStringList texts;
  };
  // Opens the sheet and reads it; `answer` then taps one of its controls.
  std::optional<PaymentMethodChoice> ask(const QString& code, qint64 price, qint64 balance, Shown& shown,
                                         const char* answer, bool* toppedUp = nullptr) {
    QWidget anchor;
    std::optional<PaymentMethodChoice> result;
    bool done = false;
    (void)done;
    // Runs when the sheet calls back. The presenter clears `open` once the answer has resumed it,
    // so `!sheets.open` here means that the sheet had already closed.
    const std::function<void()> onTopUp = [&] {
      if (toppedUp) *toppedUp = !sheets.open;
    };
    // The coroutine writes through pointers to locals of ask(), which is why ask() waits for
    // `done` before it returns the result.
    fireAndForget([](QWidget* a, QString c, qint64 p, qint64 b, std::function<void()> top,
                     std::optional<PaymentMethodChoice>* out, bool* finished) -> QCoro::Task<> {
      *out = co_await showPaymentMethodSheet(a, c, 100, top, p, QStringLiteral("Buy"), b);
      *finished = true;
    }(&anchor, code, price, balance, onTopUp, &result, &done), QStringLiteral("test.sheet"));
    EXPECT_TRUE(drive([&] { return sheets.panel != nullptr; }));
    // Read before the tap, while the sheet still waits. A missing wallet control leaves the flag
    // false, just like a disabled one.
    if (QWidget* wallet = sheets.find("payment-method-wallet")) shown.walletEnabled = wallet->isEnabled();
    shown.warning = sheets.find("payment-method-top-up") != nullptr;
    for (QLabel* l : sheets.panel->findChildren<QLabel*>())
      if (!l->text().isEmpty()) shown.texts << l->text();
    tap(sheets.find(answer));
    EXPECT_TRUE(drive([&] { return done; }));
    // The presenter keeps the panel after the answer. If it stayed, the next ask() would find it
    // at once and read the old sheet.
    sheets.panel.reset();
    return result;
  }
};

TEST_F(PaymentSheetTest, TheWalletPaysOnlyWhenItsBalanceCoversThePrice) {
  Shown low;
  EXPECT_EQ(ask("gbp", 1500, 1000, low, "payment-method-direct"), PaymentMethodChoice::direct);
  EXPECT_FALSE(low.walletEnabled);
  EXPECT_TRUE(low.warning);
  EXPECT_TRUE(low.texts.contains("Not enough balance (10.00 of 15.00 GBP).")) << low.texts.join(" | ").toStdString();

  // The boundary: a balance equal to the price covers it.
  Shown exact;
  EXPECT_EQ(ask("GBP", 1500, 1500, exact, "payment-method-wallet"), PaymentMethodChoice::wallet);
  EXPECT_TRUE(exact.walletEnabled);
  EXPECT_FALSE(exact.warning);

  // The rial is written without decimals, so 2000 reads "2,000", where 1000 in GBP reads "10.00".
  Shown rial;
  ask("IRR", 150000, 2000, rial, "payment-method-cancel");
  EXPECT_TRUE(rial.texts.contains("Not enough balance (2,000 of 150,000 IRR).")) << rial.texts.join(" | ").toStdString();
}

TEST_F(PaymentSheetTest, TopUpClosesTheSheetBeforeItsCallback) {
  Shown low;
  bool closedFirst = false;
  // Topping up is not a way to pay, so the sheet returns no choice and the callback alone reports
  // it.
  EXPECT_EQ(ask("USD", 500, 100, low, "payment-method-top-up", &closedFirst), std::nullopt);
  EXPECT_TRUE(closedFirst);
}

}  // namespace
