#pragma once

// The backend's product side: the catalogue with each product's plans, and
// the signed-in user's entitlements (what the user bought or was granted,
// with its subscription and token counters). Keys are read camel first,
// then with a capital first letter. Request failures, and the strict
// fields below, raise ApiException.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct ProductDto {
  QString id;
  QString serviceKey;
  QString name;
  std::optional<QString> description;
  std::optional<QString> pictureUrl;
  QString type;
  bool isActive = false;

  static ProductDto fromMap(const QJsonObject& json);
};

struct ProductPlanDto {
  QString id;
  QString productId;
  QString name;
  std::optional<QString> description;
  std::optional<QString> pictureUrl;
  std::optional<qint64> durationMonths;
  QString currencyISO;
  qint64 priceMinor = 0;
  std::optional<qint64> tokensIncluded;
  bool isActive = false;

  // Throws ApiException when a count or the price is present but not an
  // integer number.
  static ProductPlanDto fromMap(const QJsonObject& json);
};

struct ProductWithPlansDto {
  ProductDto product;
  QList<ProductPlanDto> plans;

  // Throws ApiException when "product" is present but not an object.
  static ProductWithPlansDto fromMap(const QJsonObject& json);
};

// The token counters of an entitlement. The first three read 0 when absent
// or unreadable, the others stay absent; a number is truncated, a text is
// read as the integer it spells.
struct UserEntitlementTokens {
  qint64 totalTokensGranted = 0;
  qint64 totalTokensUsed = 0;
  qint64 remainingTokens = 0;
  std::optional<qint64> sentTokensIncluded;
  std::optional<qint64> receivedTokensIncluded;
  std::optional<qint64> sentTokensUsed;
  std::optional<qint64> receivedTokensUsed;
  std::optional<qint64> sentTokensRemaining;
  std::optional<qint64> receivedTokensRemaining;
  std::optional<qint64> pureSentTokenCount;
  std::optional<qint64> pureReceivedTokenCount;
  std::optional<qint64> pureTotalTokenCount;
  std::optional<qint64> chatRoomPureSentTokensUsed;
  std::optional<qint64> chatRoomPureReceivedTokensUsed;
  std::optional<qint64> wholeSentTokensUsed;
  std::optional<qint64> wholeReceivedTokensUsed;
  std::optional<qint64> apiPromptTokenCount;
  std::optional<qint64> apiCompletionTokenCount;
  std::optional<qint64> apiTotalTokenCount;

  static UserEntitlementTokens fromMap(const QJsonObject& json);
};

struct UserEntitlementSubscription {
  std::optional<QString> startsAt;
  std::optional<QString> expiresAt;
  bool isActive = false;

  static UserEntitlementSubscription fromMap(const QJsonObject& json);
};

struct UserEntitlement {
  QString id;
  QString productId;
  QString serviceKey;
  QString name;
  QString startsAt;
  QString expiresAt;
  std::optional<UserEntitlementTokens> tokens;
  std::optional<UserEntitlementSubscription> subscription;
  std::optional<ProductDto> product;

  static UserEntitlement fromMap(const QJsonObject& json);
};

class ProductsService {
public:
  static QCoro::Task<QList<ProductWithPlansDto>> getCatalog();
  static QCoro::Task<QList<UserEntitlement>> getMyEntitlements();
};
