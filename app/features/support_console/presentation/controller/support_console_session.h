#pragma once

// The state every tab of the support console shares: who the signed-in
// staff member is, which customer grants they hold, which are selected,
// and whether the consent a screen needs is in force. The console screen
// creates and owns one; tabs and sheets listen to it.
//
// These rules only decide what the console reads and shows; the server
// enforces them itself.

#include "core/runtime/latest_read.h"
#include "core/runtime/value_notifier.h"
#include "features/support_console/data/support_console_gateway.h"
#include "features/support_console/data/support_console_models.h"
#include "features/support_console/domain/support_consent.h"
#include "features/support_console/services/support_staff_check.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class SupportConsoleSession : public ChangeNotifier {
  Q_OBJECT
public:
  explicit SupportConsoleSession(const SupportConsoleGateway& gateway = HttpSupportConsoleGateway::shared(),
                                 QObject* parent = nullptr);

  const SupportConsoleGateway& gateway() const { return m_gateway; }
  const std::optional<SupportMe>& me() const { return m_me; }
  bool ready() const { return m_ready; }
  const std::optional<SupportConsoleFailure>& identityFailure() const { return m_identityFailure; }
  const QList<SupportGrant>& grants() const { return m_grants; }
  bool grantsLoaded() const { return m_grantsLoaded; }
  const std::optional<QString>& selectedGrantId() const { return m_selectedGrantId; }
  const std::optional<QString>& selectedCompanyGrantId() const { return m_selectedCompanyGrantId; }

  // Ready, without identity, refused as forbidden: the account holds no
  // support role. Any other failure leaves it false.
  bool isNotStaff() const;
  QList<SupportGrant> userGrants() const;
  QList<SupportGrant> companyGrants() const;
  std::optional<SupportGrant> selectedGrant() const;
  std::optional<SupportGrant> selectedCompanyGrant() const;

  // The identity, then (for staff) the grants.
  QCoro::Task<> load();
  // Never throws; the failure stays in identityFailure. What is shown stays
  // until the answer is in.
  QCoro::Task<> refreshIdentity();
  // Never throws; a failed read keeps the list and the selections.
  QCoro::Task<> refreshGrants();

  // A grant whose end has passed counts as gone, also before the next read.
  SupportConsent consentFor(SupportTier tier, const QString& capability = QStringLiteral("account")) const;
  SupportConsent companyConsentFor(const QString& authority) const;
  void selectCompanyGrant(const std::optional<QString>& grantId);

  // Failures of the call itself reach the caller before anything changes.
  QCoro::Task<> verifyAccess(QString code, QString grantId);
  QCoro::Task<> revokeAccess(QString grantId);

  // For the drawer: per account, see SupportStaffCheck.
  static QCoro::Task<bool> isSupportStaffAccount();
  static std::optional<bool> cachedFlag() { return SupportStaffCheck::instance().cached(); }
  static void setCheck(SupportStaffCheck::Check check) { SupportStaffCheck::setCheck(std::move(check)); }

private:
  void applyGrants(QList<SupportGrant> fresh, const QDateTime& now);
  QDateTime now() const;

  const SupportConsoleGateway& m_gateway;
  std::optional<SupportMe> m_me;
  bool m_ready = false;
  std::optional<SupportConsoleFailure> m_identityFailure;
  QList<SupportGrant> m_grants;
  bool m_grantsLoaded = false;
  std::optional<QString> m_selectedGrantId;
  std::optional<QString> m_selectedCompanyGrantId;
  // Grant reads may overlap: only the answer of the one started last is stored.
  LatestRead m_grantReads;
};
