/*
 * Moves money out of the shared wallet book, so a transfer shows at once in the wallet's own
 * routes. Finished transfers are remembered by their idempotency key for as long as the route
 * lives.
 */
#include "demo_wallet_transfer.h"

#include "demo_users.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>

namespace {

FakeReply transferDemoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

}  // namespace

void addDemoWalletTransfer(FakeBackend& backend, std::shared_ptr<DemoWalletBook> book) {
  backend.on("POST", "/payments/authorize", [](const RecordedRequest&) {
    return transferDemoOk(
        QJsonObject{{"paymentAuthToken", QStringLiteral("demo-pat-%1").arg(QDateTime::currentMSecsSinceEpoch())}});
  });
  // A transfer sent again under its key is answered as before, not paid twice.
  auto done = std::make_shared<QHash<QString, QJsonObject>>();
  backend.on("POST", "/wallet/transfer", [book, done](const RecordedRequest& r) {
    const QJsonObject body = r.json();
    const QString key = body.value("idempotencyKey").toString();
    // Looked up before the balance is checked, so a repeat succeeds even when the first transfer
    // used the money up: 4000 sent twice under one key from 4250 leaves 250. Without a key, each
    // request is a new transfer.
    if (!key.isEmpty() && done->contains(key)) return transferDemoOk(done->value(key));
    QString typed = body.value("recipientEmail").toString();
    if (typed.isEmpty()) typed = body.value("recipientUsername").toString();
    const bool known = typed.compare(DemoUsers::secondLogin, Qt::CaseInsensitive) == 0 ||
                       typed.compare(QStringLiteral("riley"), Qt::CaseInsensitive) == 0;
    // The book's keys are upper case, so usd has to become USD to be found.
    const QString currency = body.value("currencyISO").toString().toUpper();
    const qint64 amount = body.value("amountMinor").toInteger();
    // An unknown currency counts as a balance of 0 and is refused too. Nothing has been changed or
    // remembered yet, so the same key can be tried again.
    if (amount <= 0 || amount > book->balances.value(currency))
      return FakeReply::json(QJsonObject{{"success", false}, {"message", "Insufficient funds"}}, 400);
    book->balances[currency] -= amount;
    book->history[currency].append(QJsonObject{
        {"Type", 7}, {"AmountMinor", -amount}, {"CreatedAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
    // The amount and currency are echoed as the request wrote them, not in upper case.
    const QJsonObject sent{{"recipientName", known ? QStringLiteral("Riley Park") : typed},
                           {"transferId", QStringLiteral("demo-transfer-%1").arg(QDateTime::currentSecsSinceEpoch())},
                           {"amountMinor", body.value("amountMinor")},
                           {"currencyISO", body.value("currencyISO")}};
    if (!key.isEmpty()) done->insert(key, sent);
    return transferDemoOk(sent);
  });
}
