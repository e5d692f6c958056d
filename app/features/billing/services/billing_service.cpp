#include "features/billing/services/billing_service.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/json_read.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

namespace {
QJsonArray billingWalletList(const ApiResponse& answer) {
  if (answer.data) {
    const QJsonObject& data = *answer.data;
    for (const char* key : {"value", "UserWalletsResponse", "wallets", "Wallets"}) {
      const QJsonValue v = data.value(QLatin1String(key));
      if (v.isArray()) return v.toArray();
    }
  }
  return {};
}
}  // namespace

QCoro::Task<QList<WalletBalance>> BillingService::listWallets(QString userId) {
  const QString path = QStringLiteral("/wallet/") + QString::fromUtf8(QUrl::toPercentEncoding(userId));
  const ApiResponse answer = co_await ApiClient::request(path);
  QList<WalletBalance> wallets;
  for (const QJsonValue& v : billingWalletList(answer)) {
    const QJsonObject o = v.toObject();
    if (o.isEmpty()) continue;
    wallets.append(WalletBalance{JsonRead::string(o, u"currencyIso"), JsonRead::integer(o, u"amountMinor")});
  }
  co_return wallets;
}
