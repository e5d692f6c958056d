/*
 * Keeps one wallet book behind a shared pointer and answers the balance and history routes from it
 * at request time, so whoever holds the returned book can change what the next request shows. The
 * currencies and subscriptions are fixed when the demo is added. The checkout page is built from
 * the address each request passes in.
 */
#include "demo_wallet.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

FakeReply walletDemoOk(const QJsonValue& data = QJsonObject()) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

// Parts of a day count, and a negative number lies in the future: 6.5 is 561600 seconds ago, -10
// is ten days ahead.
QString walletDemoDaysAgo(double days) {
  return QDateTime::currentDateTimeUtc().addSecs(qint64(-days * 86400)).toString(Qt::ISODateWithMs);
}

// The amount is signed: 5000 adds 50.00 in a currency with two decimals, -499 takes 4.99 out.
QJsonObject walletDemoTxn(int type, qint64 minor, double daysAgo) {
  return QJsonObject{{"Type", type}, {"AmountMinor", minor}, {"CreatedAt", walletDemoDaysAgo(daysAgo)}};
}

}  // namespace

std::shared_ptr<DemoWalletBook> addDemoWallet(FakeBackend& backend, const QString& userId) {
  auto book = std::make_shared<DemoWalletBook>();
  // Minor units: 4250 is 42.50 dollars.
  book->balances = {{"USD", 4250}, {"GBP", 1999}, {"IRR", 1250000}};
  book->history.insert("USD", {walletDemoTxn(0, 5000, 12), walletDemoTxn(1, -499, 10), walletDemoTxn(2, -499, 10),
                               walletDemoTxn(8, 1200, 6.5), walletDemoTxn(7, -2000, 3), walletDemoTxn(3, 251, 1.2)});
  book->history.insert("GBP", {walletDemoTxn(0, 2500, 20), walletDemoTxn(5, -1499, 9), walletDemoTxn(6, 998, 2)});
  book->history.insert("IRR", {walletDemoTxn(0, 1500000, 30), walletDemoTxn(5, -250000, 4)});
  // EUR has an empty history and no balance, so it is not among the wallets listed below, though
  // its transactions route answers with an empty list.
  book->history.insert("EUR", {});
  backend.on("GET", "/wallet/" + userId, [book](const RecordedRequest&) {
    // One of them in the server's other spelling, as the client must read both.
    return walletDemoOk(QJsonObject{
        {"wallets", QJsonArray{QJsonObject{{"currencyIso", "USD"}, {"amountMinor", book->balances.value("USD")}},
                               QJsonObject{{"currencyIso", "GBP"}, {"amountMinor", book->balances.value("GBP")}},
                               QJsonObject{{"CurrencyIso", "IRR"}, {"AmountMinor", book->balances.value("IRR")}}}}});
  });
  // The currency is part of the path, so each has its own route. The handler captures its own copy
  // of the code, as the loop's variable is gone by the time a request comes.
  for (const char* code : {"USD", "GBP", "IRR", "EUR"}) {
    const QString currency = QLatin1String(code);
    backend.on("GET", QStringLiteral("/wallet/%1/%2/transactions").arg(userId, currency), [book, currency](const RecordedRequest&) {
      return walletDemoOk(QJsonObject{{"transactions", book->history.value(currency)}});
    });
  }
  backend.on("GET", "/payments/currencies",
             walletDemoOk(QJsonObject{{"currencies", QJsonArray{"GBP", "USD", "EUR", "IRR"}},
                                      {"methods", QJsonArray{"stripe", "pay_by_bank", "gocardless"}}}));

  // The web side of the demo: the hand-off lands on a checkout page that
  // "pays" and offers the app's return link with a success status.
  backend.on("GET", "/web/auth/handoff", [](const RecordedRequest& r) {
    // The redirect is a complete address with its own query, so it is decoded first and then
    // parsed again for returnUrl, amount and currency.
    const QUrl target(r.query.queryItemValue("redirect", QUrl::FullyDecoded));
    const QUrlQuery asked(target);
    const QString back = asked.queryItemValue("returnUrl", QUrl::FullyDecoded);
    // The return address must come without a query, since one is started here.
    const QString link = back + QStringLiteral("?status=success&reference=demo-%1").arg(QDateTime::currentSecsSinceEpoch());
    // The three values are filled in together, so a percent sign and digit inside one of them is
    // not taken for a placeholder. Escaping keeps quotes and ampersands in the link from breaking
    // the markup; the browser turns them back.
    const QString page = QStringLiteral(
                             "<!doctype html><title>Demo checkout</title><p>Paying %1 %2 on the demo checkout.</p>"
                             "<p><a href=\"%3\">Return to the app</a></p>")
                             .arg(asked.queryItemValue("amount").toHtmlEscaped(),
                                  asked.queryItemValue("currency").toHtmlEscaped(), link.toHtmlEscaped());
    return FakeReply::raw(200, page.toUtf8(), "text/html; charset=utf-8");
  });

  // Both subscriptions share one period, twenty days gone and ten to go, counted from when the
  // demo was added.
  const QString start = walletDemoDaysAgo(20);
  const QString end = walletDemoDaysAgo(-10);
  // The token figures belong together and should be changed together: 20400 sent + 40850 received
  // = 61250 used, and 200000 - 61250 = 138750 remaining.
  backend.on("GET", "/entitlements/me",
             walletDemoOk(QJsonArray{
                 QJsonObject{{"id", "ent-plan"},
                             {"productId", "prod-ai-plan"},
                             {"serviceKey", "ai_plan"},
                             {"name", "Halvix AI Pro"},
                             {"startsAt", start},
                             {"expiresAt", end},
                             {"subscription", QJsonObject{{"startsAt", start}, {"expiresAt", end}, {"isActive", true}}}},
                 QJsonObject{{"id", "ent-1"},
                             {"productId", "prod-assistant"},
                             {"serviceKey", "ai_assistant"},
                             {"name", "Home Assistant Plus"},
                             {"startsAt", start},
                             {"expiresAt", end},
                             {"subscription", QJsonObject{{"startsAt", start}, {"expiresAt", end}, {"isActive", true}}},
                             {"tokens", QJsonObject{{"totalTokensGranted", 200000}, {"totalTokensUsed", 61250},
                                                    {"remainingTokens", 138750}, {"sentTokensUsed", 20400},
                                                    {"receivedTokensUsed", 40850}}}}}));
  // The same book the handlers read, not a copy.
  return book;
}
