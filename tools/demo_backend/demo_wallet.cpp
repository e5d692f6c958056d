#include "demo_wallet.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

FakeReply walletDemoOk(const QJsonValue& data = QJsonObject()) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

QString walletDemoDaysAgo(double days) {
  return QDateTime::currentDateTimeUtc().addSecs(qint64(-days * 86400)).toString(Qt::ISODateWithMs);
}

QJsonObject walletDemoTxn(int type, qint64 minor, double daysAgo) {
  return QJsonObject{{"Type", type}, {"AmountMinor", minor}, {"CreatedAt", walletDemoDaysAgo(daysAgo)}};
}

}  // namespace

void addDemoWallet(FakeBackend& backend, const QString& userId) {
  backend.on("GET", "/wallet/" + userId,
             walletDemoOk(QJsonObject{{"wallets", QJsonArray{QJsonObject{{"currencyIso", "USD"}, {"amountMinor", 4250}},
                                                             QJsonObject{{"currencyIso", "GBP"}, {"amountMinor", 1999}},
                                                             QJsonObject{{"CurrencyIso", "IRR"}, {"AmountMinor", 1250000}}}}}));
  const auto history = [&](const char* code, const QJsonArray& rows) {
    backend.on("GET", QStringLiteral("/wallet/%1/%2/transactions").arg(userId, QLatin1String(code)),
               walletDemoOk(QJsonObject{{"transactions", rows}}));
  };
  history("USD", {walletDemoTxn(0, 5000, 12), walletDemoTxn(1, -499, 10), walletDemoTxn(2, -499, 10),
                  walletDemoTxn(8, 1200, 6.5), walletDemoTxn(7, -2000, 3), walletDemoTxn(3, 251, 1.2)});
  history("GBP", {walletDemoTxn(0, 2500, 20), walletDemoTxn(5, -1499, 9), walletDemoTxn(6, 998, 2)});
  history("IRR", {walletDemoTxn(0, 1500000, 30), walletDemoTxn(5, -250000, 4)});
  history("EUR", {});
  backend.on("GET", "/payments/currencies",
             walletDemoOk(QJsonObject{{"currencies", QJsonArray{"GBP", "USD", "EUR", "IRR"}},
                                      {"methods", QJsonArray{"stripe", "pay_by_bank", "gocardless"}}}));

  // The web side of the demo: the hand-off lands on a checkout page that
  // "pays" and offers the app's return link with a success status.
  backend.on("GET", "/web/auth/handoff", [](const RecordedRequest& r) {
    const QUrl target(r.query.queryItemValue("redirect", QUrl::FullyDecoded));
    const QUrlQuery asked(target);
    const QString back = asked.queryItemValue("returnUrl", QUrl::FullyDecoded);
    const QString link = back + QStringLiteral("?status=success&reference=demo-%1").arg(QDateTime::currentSecsSinceEpoch());
    const QString page = QStringLiteral(
                             "<!doctype html><title>Demo checkout</title><p>Paying %1 %2 on the demo checkout.</p>"
                             "<p><a href=\"%3\">Return to the app</a></p>")
                             .arg(asked.queryItemValue("amount").toHtmlEscaped(),
                                  asked.queryItemValue("currency").toHtmlEscaped(), link.toHtmlEscaped());
    return FakeReply::raw(200, page.toUtf8(), "text/html; charset=utf-8");
  });

  const QString start = walletDemoDaysAgo(20);
  const QString end = walletDemoDaysAgo(-10);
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
}
