#pragma once

// The member's company consents: which of them reach the member, and the
// member's opt-out per company. No answer is kept for offline use, so an
// old list is never shown as the current one.

#include "features/support_consent/data/tenant_consent_models.h"

#include "core/shared/services/api/api_client.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <string>

// Every failure of the consent calls.
class TenantConsentFailure : public std::exception {
public:
  TenantConsentFailure(QString message, std::optional<int> status = std::nullopt, std::optional<QString> code = std::nullopt);
  QString message;
  std::optional<int> status;  // HTTP status, 0 in transport; none when the REST client did not answer
  std::optional<QString> code;
  // "TenantConsentFailure(<status or null>[/<code>]): <message>"
  QString toString() const;
  const char* what() const noexcept override { return m_what.c_str(); }

private:
  std::string m_what;
};

class TenantConsentGateway {
public:
  virtual ~TenantConsentGateway() = default;
  virtual QCoro::Task<TenantSupportConsentPage> myConsents() const = 0;
  virtual QCoro::Task<QList<TenantSupportObjection>> myObjections() const = 0;
  // Opts the member out of one company's consents (object) or withdraws that.
  virtual QCoro::Task<> setObjection(bool object, QString spaceId) const = 0;
};

class HttpTenantConsentGateway final : public TenantConsentGateway {
public:
  static const HttpTenantConsentGateway& instance();

  QCoro::Task<TenantSupportConsentPage> myConsents() const override;
  QCoro::Task<QList<TenantSupportObjection>> myObjections() const override;
  QCoro::Task<> setObjection(bool object, QString spaceId) const override;

  // The object an answer's data holds, under "value" or "data" or bare.
  static QJsonObject objectOf(const std::optional<QJsonObject>& data);
  // The list under the first present of "value", "data", "items", "Items"; its
  // object elements. Throws TenantConsentFailure when that value is not a list.
  static QList<QJsonObject> listOf(const std::optional<QJsonObject>& data);

private:
  QCoro::Task<ApiResponse> call(QString path, QString method = QStringLiteral("GET"), ApiQuery query = ApiQuery()) const;
};
