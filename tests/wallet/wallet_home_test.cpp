// The wallet home page: which currencies a new wallet may be opened in, the
// card of each balance, a user id that is missing, the country asked for,
// and balances that are never shown from an old offline copy.

#include "wallet_world.h"

#include "core/config/app_env.h"
#include "core/config/build_settings.h"
#include "core/design_system/halvix_wallet_card.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/wallet/domain/wallet_format.h"
#include "features/wallet/presentation/screens/wallet_detail_screen.h"
#include "features/wallet/presentation/screens/wallet_screen.h"
#include "features/wallet/presentation/widgets/wallet_page_parts.h"

#include <QLabel>

namespace {

// Opens the wallet home page in a navigator over scripted balances and checks its cards, its add
// sheet and its failures; some tests use WalletState alone. SetUp registers the routes and four
// currencies, and a test then scripts its balances before openHome(), because the page loads as it
// opens. Taps are followed by waiting on a visible effect, such as the stack's size or the number
// of sheets presented. Country codes and digits are checked at the end without any page.
class WalletHomeTest : public WalletWorld {
protected:
  void SetUp() override {
    WalletWorld::SetUp();
    WalletScreen::registerRoute();
    WalletDetailScreen::registerRoute();
    backend.on("GET", "/payments/currencies",
               ok(QJsonObject{{"currencies", QJsonArray{"USD", "GBP", "EUR", "IRR"}}, {"methods", QJsonArray{"stripe"}}}));
  }
  // May return null, and uses EXPECT because gtest's ASSERT macros need a function returning void;
  // callers therefore assert on the result. The load is awaited before settling, so the cards or
  // the error are in place on return.
  WalletScreen* openHome() {
    navigator(QStringLiteral("/dashboard/wallet"));
    WalletScreen* screen = onTop<WalletScreen>("wallet-screen");
    EXPECT_TRUE(screen);
    if (screen) {
      EXPECT_TRUE(drive([&] { return !screen->state()->isLoading(); }));
    }
    settle();
    return screen;
  }
};

TEST_F(WalletHomeTest, AddWalletShowsWhileFewerThanFourDistinctCurrencies) {
  struct Case {
    const char* label;
    QJsonArray held;
    bool offered;
  };
  // The last case holds four balances in three currencies, GBP, USD and EUR twice, so a fourth
  // currency may still be added.
  const std::vector<Case> cases = {
      {"none", {}, true},
      {"three", {balance("GBP", 1), balance("USD", 1), balance("EUR", 1)}, true},
      {"four", {balance("GBP", 1), balance("USD", 1), balance("EUR", 1), balance("IRR", 1)}, false},
      {"a duplicate counts once", {balance("GBP", 1), balance("USD", 1), balance("EUR", 1), balance("EUR", 5)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WalletState state;
    QList<WalletBalance> list;
    for (const QJsonValue& v : c.held) list << WalletBalance::fromJson(v.toObject());
    // Balances are applied directly, so this rule is checked without a request.
    state.apply(list);
    EXPECT_EQ(state.canAddWallet(), c.offered);
  }
}

TEST_F(WalletHomeTest, TheSheetOffersWhatIsNotHeldAndOpensTheDetailPage) {
  // Of the four currencies from SetUp, USD and GBP are held, which leaves EUR and IRR for the
  // sheet.
  wallets({balance("USD", 1234), balance("GBP", 50)});
  WalletScreen* screen = openHome();
  ASSERT_TRUE(screen);
  tap(onTop("wallet-add"));
  ASSERT_TRUE(drive([&] { return sheets.panel != nullptr; }));
  EXPECT_FALSE(sheets.find("wallet-add-USD"));
  EXPECT_FALSE(sheets.find("wallet-add-GBP"));
  ASSERT_TRUE(sheets.find("wallet-add-EUR"));
  ASSERT_TRUE(sheets.find("wallet-add-IRR"));

  tap(sheets.find("wallet-add-cancel"));
  settle();
  EXPECT_EQ(stack(), QStringList{"/dashboard/wallet"}) << "Cancel opens nothing";

  tap(onTop("wallet-add"));
  // The running count tells this sheet from the one cancelled before it.
  ASSERT_TRUE(drive([&] { return sheets.presented == 2; }));
  sheets.closeNow();
  settle();
  EXPECT_EQ(stack(), QStringList{"/dashboard/wallet"}) << "a tap outside opens nothing";

  tap(onTop("wallet-add"));
  ASSERT_TRUE(drive([&] { return sheets.presented == 3; }));
  tap(sheets.find("wallet-add-IRR"));
  ASSERT_TRUE(drive([&] { return stack().size() == 2; }));
  // The path is the same for all currencies; the chosen one travels as the route's argument.
  EXPECT_EQ(nav->routes().last()->settings().arguments.toString(), "IRR");
}

TEST_F(WalletHomeTest, AllCurrenciesHeldMeansTheSheetNeverOpens) {
  // Takes the place of SetUp's four currencies. Two held is below the limit of four, so
  // canAddWallet() stays true, yet nothing is left to offer.
  backend.on("GET", "/payments/currencies", ok(QJsonObject{{"currencies", QJsonArray{"USD", "GBP"}}}));
  wallets({balance("USD", 1), balance("GBP", 1)});
  WalletScreen* screen = openHome();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(screen->state()->canAddWallet());
  // Called directly so that the task can be awaited: once it has finished, a count of zero means
  // that no sheet is still on its way.
  ASSERT_TRUE(runTask(screen->addWallet()));
  EXPECT_EQ(sheets.presented, 0);
  EXPECT_EQ(stack(), QStringList{"/dashboard/wallet"});
}

TEST_F(WalletHomeTest, CardsWriteEachCurrencyWithItsOwnDecimalsAndSign) {
  // The backend writes its keys in either case.
  wallets({balance("IRR", 123456), balance("USD", 1234), QJsonObject{{"CurrencyIso", "CHF"}, {"AmountMinor", 500}}});
  WalletScreen* screen = openHome();
  ASSERT_TRUE(screen);
  struct Card {
    const char* code;
    const char* amount;
    QString symbol;
  };
  // IRR has no decimals, so 123456 minor units read 123,456, while 1234 in USD read 12.34. CHF has
  // no symbol here and its 500 show as a bare 5.00.
  for (const Card& c : {Card{"IRR", "123,456", QString(QChar(0xFDFC))}, Card{"USD", "12.34", "$"}, Card{"CHF", "5.00", ""}}) {
    SCOPED_TRACE(c.code);
    auto* card = onTop<HalvixWalletCard>(QStringLiteral("wallet-card-") + c.code);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->amountText(), c.symbol + c.amount);
    EXPECT_EQ(card->digitsText(), "") << "a balance has no card number to end in";
  }
  tap(onTop<HalvixWalletCard>("wallet-card-USD"));
  ASSERT_TRUE(drive([&] { return stack().size() == 2; }));
  EXPECT_EQ(stack().last(), "/dashboard/wallet/detail");
}

TEST_F(WalletHomeTest, BackFromSendingMoneyTheCardsShowTheNewBalances) {
  wallets({balance("GBP", 1999)});
  WalletScreen* screen = openHome();
  ASSERT_TRUE(screen);
  // Looks the card up anew on each call, since a reload may replace the widget and leave a kept
  // pointer dangling.
  const auto card = [&] { return onTop<HalvixWalletCard>("wallet-card-GBP"); };
  ASSERT_TRUE(card());
  EXPECT_EQ(card()->amountText(), QStringLiteral("£19.99"));

  tap(onTop("wallet-send"));
  ASSERT_TRUE(drive([&] { return stack().size() == 2; }));
  settle();
  // The transfer went through while the form was open.
  wallets({balance("GBP", 1749), balance("USD", 500)});
  // Counted while the form is open and settled, so the difference after the pop is the read caused
  // by the return.
  const qsizetype asked = backend.requestsTo("/wallet/u1").size();
  ASSERT_TRUE(nav->pop());
  // The old card may still be on screen just after the pop, so the wait is for the new amount and
  // not merely for a card.
  ASSERT_TRUE(drive([&] { return card() && card()->amountText() == QStringLiteral("£17.49"); }))
      << (card() ? card()->amountText().toStdString() : "no card");
  EXPECT_TRUE(onTop<HalvixWalletCard>("wallet-card-USD")) << "a wallet opened meanwhile shows too";
  EXPECT_EQ(backend.requestsTo("/wallet/u1").size(), asked + 1) << "one read per return";
  EXPECT_FALSE(onTop("wallet-loading")) << "the old cards stay while the new ones load";

  // A failed read says so instead of keeping the old figures.
  tap(onTop("wallet-send"));
  ASSERT_TRUE(drive([&] { return stack().size() == 2; }));
  settle();
  backend.on("GET", "/wallet/u1", FakeReply::json(QJsonObject{{"success", false}, {"message", "down"}}, 500));
  ASSERT_TRUE(nav->pop());
  ASSERT_TRUE(drive([&] { return onTop("wallet-error") != nullptr; }));
  // The £17.49 card must be gone, not left beside the error.
  EXPECT_FALSE(card());
}

TEST_F(WalletHomeTest, WithoutAUserIdNothingIsAskedAndTheFailureShows) {
  runTask(AuthStorage::clear());
  // A good reply is ready all the same, so the page's failure cannot come from the backend's
  // answer.
  wallets({balance("USD", 1)});
  WalletScreen* screen = openHome();
  ASSERT_TRUE(screen);
  EXPECT_TRUE(backend.requestsTo("/wallet/").isEmpty());
  // Wider than the check above: it also catches a path that begins with "/wallet" without a slash
  // after it.
  for (const RecordedRequest& r : backend.requests()) EXPECT_FALSE(r.path.startsWith("/wallet")) << r.path.toStdString();
  ASSERT_TRUE(screen->state()->error());
  auto* error = onTop<QLabel>("wallet-error");
  ASSERT_TRUE(error);
  // Plain text keeps Qt from reading markup in an error message.
  EXPECT_EQ(error->textFormat(), Qt::PlainText);
}

TEST_F(WalletHomeTest, OfflineTheBalancesFailInsteadOfShowingAnOldCopy) {
  wallets({balance("USD", 4250)});
  WalletState state;
  // This load has to succeed first, so that an old copy could exist for the later one to find.
  ASSERT_TRUE(runTask(state.load()));
  ASSERT_EQ(state.wallets().size(), 1);
  QJsonObject values = settings->values();
  values.insert("apiBaseUrl", "https://127.0.0.1:1");
  BuildSettings::instance().setOverrides(values);
  AppEnv::reset();
  // A fresh state holds nothing in memory, so a balance shown here could only have come from a
  // stored copy.
  WalletState later;
  ASSERT_TRUE(runTask(later.load()));
  EXPECT_TRUE(later.wallets().isEmpty());
  ASSERT_TRUE(later.error());
  // Status 0 marks a request that got no HTTP reply, as opposed to a server's error such as 500.
  EXPECT_TRUE(later.error()->contains("ApiException(0)")) << later.error()->toStdString();
}

TEST(WalletCountry, ObsoleteRegionCodesAreReplaced) {
  // The first six are withdrawn ISO 3166 codes with their successors. "gb" shows that lower case
  // is raised, and "IR" that a current code passes unchanged.
  const std::vector<std::pair<const char*, const char*>> codes = {
      {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"}, {"gb", "GB"}, {"IR", "IR"}};
  for (const auto& [old, modern] : codes) EXPECT_EQ(WalletFormat::modernCountry(old), modern) << old;
}

}  // namespace

namespace {

// Arabic pages write Western digits, as their catalogue does; Persian ones
// their own.
TEST(WalletNumbers, DigitsFollowTheLanguage) {
  // QChar::isDigit accepts the digits of any script, so Persian ones are kept as written while
  // separators and direction marks drop out.
  const auto digitsIn = [](const QString& text) {
    QString out;
    for (QChar c : text)
      if (c.isDigit()) out += c;
    return out;
  };
  EXPECT_EQ(WalletFormat::number(123456, "USD", "en"), "1,234.56");
  EXPECT_EQ(digitsIn(WalletFormat::number(123456, "USD", "ar")), "123456");
  // IRR has no decimals, so 5000 keeps exactly four digits; USD's 123456 above keeps six, two of
  // them after the point.
  EXPECT_EQ(digitsIn(WalletFormat::number(5000, "IRR", "fa")), QStringLiteral("۵۰۰۰"));
  EXPECT_EQ(WalletFormat::number(-250, "EUR", "en"), "2.50") << "no sign: the page shows the direction itself";
}

}  // namespace
