#include "demo_wallet_transfer.h"

#include "demo_users.h"

#include <QDateTime>
#include <QJsonObject>

namespace {

FakeReply transferDemoOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

}  // namespace

void addDemoWalletTransfer(FakeBackend& backend) {
  backend.on("POST", "/payments/authorize", [](const RecordedRequest&) {
    return transferDemoOk(
        QJsonObject{{"paymentAuthToken", QStringLiteral("demo-pat-%1").arg(QDateTime::currentMSecsSinceEpoch())}});
  });
  backend.on("POST", "/wallet/transfer", [](const RecordedRequest& r) {
    const QJsonObject body = r.json();
    QString typed = body.value("recipientEmail").toString();
    if (typed.isEmpty()) typed = body.value("recipientUsername").toString();
    const bool known = typed.compare(DemoUsers::secondLogin, Qt::CaseInsensitive) == 0 ||
                       typed.compare(QStringLiteral("riley"), Qt::CaseInsensitive) == 0;
    return transferDemoOk(QJsonObject{{"recipientName", known ? QStringLiteral("Riley Park") : typed},
                                      {"transferId", QStringLiteral("demo-transfer-%1").arg(QDateTime::currentSecsSinceEpoch())},
                                      {"amountMinor", body.value("amountMinor")},
                                      {"currencyISO", body.value("currencyISO")}});
  });
}
