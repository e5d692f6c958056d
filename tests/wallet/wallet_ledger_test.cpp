// One currency's pages: the detail page (20 seconds for each read, Retry)
// and the currency page behind "/dashboard/wallet/<code>", both with the
// backend's real history and one table of decimals.

#include "wallet_world.h"

#include "features/wallet/domain/wallet_format.h"
#include "features/wallet/presentation/screens/wallet_currency_screen.h"
#include "features/wallet/presentation/screens/wallet_detail_screen.h"
#include "features/wallet/presentation/screens/wallet_screen.h"
#include "features/wallet/presentation/widgets/wallet_transaction_list.h"
#include "l10n/app_localizations.h"

#include <QLabel>

namespace {

// Opens the detail page and the currency page over scripted balances and histories and compares
// their labels and row models. The detail page takes its currency as a route argument, the
// currency page from the path, and both read the balance and the history separately. A test that
// expects figures therefore scripts both reads before opening a page, then waits for the load and
// settles before looking up labels. The timeout test moves a fake clock, so no real seconds pass.
class WalletLedgerTest : public WalletWorld {
protected:
  void SetUp() override {
    WalletWorld::SetUp();
    WalletScreen::registerRoute();
    WalletDetailScreen::registerRoute();
    WalletCurrencyScreen::registerRoute();
  }
  // The sign of `minor` gives the direction: 50 becomes a row with a plus, -250 one that is not a
  // credit. `type` is a raw JSON value, so numbers without a name can be tried too.
  static QJsonObject txn(const QJsonValue& type, qint64 minor, const QString& at) {
    return QJsonObject{{"Type", type}, {"AmountMinor", minor}, {"CreatedAt", at}};
  }
  QLabel* label(const char* name) const { return onTop<QLabel>(QString::fromLatin1(name)); }
  // Starts again from a stack holding the dashboard alone, so calls in a loop do not pile up
  // pages. Returns null if another page ended up on top.
  WalletDetailScreen* openDetail(const QVariant& argument) {
    navigator(QStringLiteral("/dashboard"));
    nav->pushNamedWith(QStringLiteral("/dashboard/wallet/detail"), argument);
    settle();
    return onTop<WalletDetailScreen>("wallet-detail-screen");
  }
  // The currency is part of `name`, for example "/dashboard/wallet/chf", so the route itself has
  // to take it out.
  WalletCurrencyScreen* openCurrency(const QString& name) {
    navigator(QStringLiteral("/dashboard"));
    nav->pushNamed(name);
    settle();
    return onTop<WalletCurrencyScreen>("wallet-currency-screen");
  }
};

TEST_F(WalletLedgerTest, WithoutACurrencyTheDetailPageLeadsBackToTheWallet) {
  wallets({balance("USD", 1)});
  // The page accepts a bare, non-empty string. The map names a valid currency and is refused all
  // the same.
  for (const QVariant& argument : {QVariant(), QVariant(QString()), QVariant(QVariantMap{{"currency", "USD"}})}) {
    // An empty QVariant may have no type name, and building the trace from a null pointer must be
    // avoided.
    SCOPED_TRACE(argument.typeName() ? argument.typeName() : "none");
    WalletDetailScreen* screen = openDetail(argument);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->noWallet());
    ASSERT_TRUE(label("wallet-detail-no-wallet"));
    EXPECT_EQ(label("wallet-detail-no-wallet")->text(), "No wallet selected.");
    tap(onTop("wallet-detail-go-to-wallet"));
    ASSERT_TRUE(drive([&] { return stack().last() == "/dashboard/wallet"; }));
    EXPECT_EQ(stack(), (QStringList{"/dashboard", "/dashboard/wallet"})) << "the detail page is replaced";
  }
  // Not even the map's "USD" led to a read of its history.
  EXPECT_TRUE(backend.requestsTo("/wallet/u1/USD/transactions").isEmpty());
}

TEST_F(WalletLedgerTest, ACurrencyWithoutABalanceReadsZero) {
  wallets({balance("GBP", 700)});
  // Zero follows the currency's decimals: two for USD and CHF, none for IRR. The only balance is
  // in GBP, and its 700 must not show up on these pages.
  for (const auto& [code, shown] : std::vector<std::pair<const char*, const char*>>{
           {"USD", "Balance: 0.00"}, {"IRR", "Balance: 0"}, {"CHF", "Balance: 0.00"}}) {
    SCOPED_TRACE(code);
    history(code, {});
    WalletDetailScreen* screen = openDetail(QString::fromLatin1(code));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(drive([&] { return !screen->state()->isLoading(); }));
    settle();
    ASSERT_TRUE(label("wallet-detail-balance"));
    EXPECT_EQ(label("wallet-detail-balance")->text(), shown);
    EXPECT_TRUE(label("wallet-detail-no-transactions"));
  }
}

TEST_F(WalletLedgerTest, TransactionRowsNameTheirTypeAndTime) {
  const QString at = "2025-03-07T09:05:00Z";
  wallets({balance("EUR", 1234)});
  // Types 0 and 8 have names, while 9 and -1 lie outside the known ones and read "Unknown". The
  // amounts cover a fraction below one, 5 giving 0.05, and a negative whose sign is dropped.
  history("EUR", {txn(0, 1000, at), txn(9, 200, at), txn(-1, -300, at), txn(8, 5, ""), txn(5, -250, "yesterday")});
  WalletDetailScreen* screen = openDetail(QStringLiteral("EUR"));
  ASSERT_TRUE(screen);
  ASSERT_TRUE(drive([&] { return !screen->state()->isLoading(); }));
  settle();
  ASSERT_TRUE(screen->list());
  const QList<WalletTransactionRow> rows = screen->list()->rowsModel()->rows();
  ASSERT_EQ(rows.size(), 5);
  EXPECT_EQ(rows[0].title, "Top up - 10.00");
  EXPECT_EQ(rows[1].title, "Unknown - 2.00");
  EXPECT_EQ(rows[2].title, "Unknown - 3.00") << "no sign on the detail page";
  EXPECT_EQ(rows[3].title, "Received - 0.05");
  // The expected text comes from the same formatter, so the next check pins the date itself.
  EXPECT_EQ(rows[0].subtitle, WalletFormat::transactionTime(at, "en"));
  EXPECT_TRUE(rows[0].subtitle.contains("Mar 7, 2025")) << rows[0].subtitle.toStdString();
  EXPECT_EQ(rows[3].subtitle, "") << "an empty time stays empty";
  EXPECT_EQ(rows[4].subtitle, "yesterday") << "text that is not a time is shown as it came";
}

TEST_F(WalletLedgerTest, AReadThatNeverAnswersFailsAfterTwentySecondsThenRetryLoads) {
  // The balance request stays open for good, so nothing but a timeout can end the load.
  backend.on("GET", "/wallet/u1", FakeReply::never());
  WalletDetailScreen* screen = openDetail(QStringLiteral("USD"));
  ASSERT_TRUE(screen);
  // The request must be out before the clock moves, otherwise the time would pass before the wait
  // has begun.
  ASSERT_TRUE(backend.waitForRequest("/wallet/u1"));
  clock.advance(Millis(5000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(screen->state()->isLoading()) << "still waiting";
  // Whichever gives up first, the REST client's own budget or the page's
  // 20 seconds, the page has failed once 20 seconds have passed.
  for (int i = 0; i < 151 && screen->state()->isLoading(); ++i) {
    clock.advance(Millis(100));
    QCoreApplication::processEvents();
  }
  EXPECT_FALSE(screen->state()->isLoading()) << "failed within 20 seconds";
  ASSERT_TRUE(drive([&] { return !screen->state()->isLoading(); }));
  settle();
  ASSERT_TRUE(label("wallet-detail-error"));
  EXPECT_EQ(label("wallet-detail-error")->text(), "Unable to load wallet. Please check your connection and try again.");

  // The new replies must be in place before Retry is tapped.
  wallets({balance("USD", 4250)});
  history("USD", {txn(0, 4250, "2025-01-01T10:00:00Z")});
  tap(onTop("wallet-detail-retry"));
  // Right after the tap the old state may still read as not loading, so the wait also asks for the
  // error to be gone.
  ASSERT_TRUE(drive([&] { return !screen->state()->isLoading() && !screen->state()->error(); }));
  settle();
  EXPECT_EQ(label("wallet-detail-balance")->text(), "Balance: 42.50");
  EXPECT_EQ(screen->list()->rowsModel()->rowCount(), 1);
}

TEST_F(WalletLedgerTest, BothPagesWriteTheSameMinorUnitsAlike) {
  wallets({balance("CHF", 1234), balance("EUR", 1234)});
  history("CHF", {txn(2, -250, "2025-01-01T10:00:00Z")});
  history("EUR", {});
  for (const char* code : {"CHF", "EUR"}) {
    SCOPED_TRACE(code);
    WalletDetailScreen* detail = openDetail(QString::fromLatin1(code));
    ASSERT_TRUE(drive([&] { return !detail->state()->isLoading(); }));
    settle();
    ASSERT_TRUE(label("wallet-detail-balance"));
    EXPECT_EQ(label("wallet-detail-balance")->text(), "Balance: 12.34");
  }
  // The lower case code must be raised before the reads, since the replies are scripted under
  // "CHF".
  WalletCurrencyScreen* page = openCurrency(QStringLiteral("/dashboard/wallet/chf"));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->currency(), "CHF");
  ASSERT_TRUE(drive([&] { return !page->state()->isLoading(); }));
  settle();
  ASSERT_TRUE(label("wallet-currency-balance"));
  EXPECT_EQ(label("wallet-currency-balance")->text(), "CHF 12.34");
  ASSERT_TRUE(page->list());
  const QList<WalletTransactionRow> rows = page->list()->rowsModel()->rows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].title, "Commit");
  // Here the title is the type alone and the amount stands apart. The -250 is written without a
  // sign, so the direction is left to `credit`.
  EXPECT_EQ(rows[0].trailing, "CHF2.50");
  EXPECT_FALSE(rows[0].credit);
}

TEST_F(WalletLedgerTest, TheCurrencyPageShowsOnlyTheBackendsHistory) {
  wallets({balance("IRR", 5000)});
  history("IRR", {});
  WalletCurrencyScreen* page = openCurrency(QStringLiteral("/dashboard/wallet/IRR"));
  ASSERT_TRUE(page);
  ASSERT_TRUE(drive([&] { return !page->state()->isLoading(); }));
  settle();
  ASSERT_TRUE(label("wallet-currency-balance"));
  EXPECT_EQ(label("wallet-currency-balance")->text(), QStringLiteral("ریال 5,000"));
  // With an empty history there is no list at all, and a label takes its place.
  EXPECT_FALSE(page->list()) << "no sample rows";
  EXPECT_TRUE(onTop("wallet-currency-no-transactions"));
  EXPECT_EQ(backend.requestsTo("/wallet/u1/IRR/transactions").size(), 1);

  history("IRR", {txn(0, 50, "2025-01-01T10:00:00Z")});
  // Counted before the second load, which reuses the open page with the new history.
  const int before = page->state()->loads();
  runTask(page->state()->load());
  EXPECT_EQ(page->state()->loads(), before + 1);
  // Lets the page build its list from the loaded state; before this it may still show the empty
  // label.
  settle();
  ASSERT_TRUE(page->list());
  // value(0) yields a default row when the list is empty, so the check fails cleanly instead of
  // reading out of range. IRR has no decimals, so 50 stays 50.
  EXPECT_EQ(page->list()->rowsModel()->rows().value(0).trailing, QStringLiteral("+ریال50"));
}

TEST_F(WalletLedgerTest, ARouteCodeThatIsNotThreeLettersIsInvalid) {
  // Too short, too long, a digit inside, path characters, nothing, and a number whose text "42"
  // has two characters.
  for (const QVariant& argument : {QVariant("US"), QVariant("USDT"), QVariant("U5D"), QVariant("../"), QVariant(""), QVariant(42)}) {
    SCOPED_TRACE(argument.toString().toStdString());
    // Built without a navigator: the invalid label must exist as soon as the constructor returns.
    WalletCurrencyScreen page(argument);
    EXPECT_TRUE(page.currency().isEmpty());
    auto* invalid = page.findChild<QLabel*>("wallet-currency-invalid");
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->text(), "Invalid currency");
  }
  // Gives a load that was put off a chance to send its request before the check that none was
  // made.
  settle();
  for (const RecordedRequest& r : backend.requests()) EXPECT_FALSE(r.path.startsWith("/wallet")) << r.path.toStdString();
  // Three lower case letters are valid and are raised to upper case.
  WalletCurrencyScreen lower(QVariant("gbp"), false);
  EXPECT_EQ(lower.currency(), "GBP");
}

}  // namespace
