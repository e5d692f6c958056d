/*
 * Holds the staff identity and the grants, and derives from them the selected grants and the
 * consent for a tier or authority. Loading reads the identity first and goes on to the grants only
 * if there is one. Selections are kept as ids and looked up in the grant list on each use, so
 * replacing the list can leave an id without a grant; applyGrants then repairs the selection.
 * Verifying or revoking access goes to the gateway first and then rereads the grants.
 */
#include "features/support_console/presentation/controller/support_console_session.h"

#include "core/runtime/clock.h"

#include <QPointer>

SupportConsoleSession::SupportConsoleSession(const SupportConsoleGateway& gateway, QObject* parent)
    : ChangeNotifier(parent), m_gateway(gateway) {}

QDateTime SupportConsoleSession::now() const { return Clock::instance().nowUtc(); }

bool SupportConsoleSession::isNotStaff() const {
  // False again while the identity is being reread, since refreshIdentity empties the failure
  // before it waits.
  return m_ready && !m_me && m_identityFailure && m_identityFailure->isForbidden();
}

QList<SupportGrant> SupportConsoleSession::userGrants() const {
  QList<SupportGrant> out;
  // A tenantRootId made up of spaces counts as empty, so such a grant is listed as a user grant.
  for (const SupportGrant& g : m_grants)
    if (g.tenantRootId.trimmed().isEmpty()) out.append(g);
  return out;
}

QList<SupportGrant> SupportConsoleSession::companyGrants() const {
  QList<SupportGrant> out;
  for (const SupportGrant& g : m_grants)
    if (g.isTenantGrant()) out.append(g);
  return out;
}

// Returns a copy, or nothing when the selected id is no longer in the list. The kind of grant is
// not checked here, whereas selectedCompanyGrant accepts tenant grants only.
std::optional<SupportGrant> SupportConsoleSession::selectedGrant() const {
  if (!m_selectedGrantId) return std::nullopt;
  for (const SupportGrant& g : m_grants)
    if (g.id == *m_selectedGrantId) return g;
  return std::nullopt;
}

std::optional<SupportGrant> SupportConsoleSession::selectedCompanyGrant() const {
  if (!m_selectedCompanyGrantId) return std::nullopt;
  for (const SupportGrant& g : m_grants)
    if (g.id == *m_selectedCompanyGrantId) return g.isTenantGrant() ? std::optional<SupportGrant>(g) : std::nullopt;
  return std::nullopt;
}

QCoro::Task<> SupportConsoleSession::load() {
  QPointer<SupportConsoleSession> self(this);
  co_await refreshIdentity();
  if (!self || !m_me) co_return;
  co_await refreshGrants();
}

QCoro::Task<> SupportConsoleSession::refreshIdentity() {
  QPointer<SupportConsoleSession> self(this);
  m_identityFailure.reset();
  notifyListeners();
  std::optional<SupportMe> me;
  std::optional<SupportConsoleFailure> failure;
  try {
    me = co_await m_gateway.me();
  } catch (const SupportConsoleFailure& e) {
    failure = e;
  } catch (const std::exception& e) {
    failure.emplace(QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  // Both fields are overwritten together, so a failed read also removes the identity known before.
  // Ready then means that a read has ended, not that it succeeded.
  m_me = me;
  m_identityFailure = failure;
  m_ready = true;
  notifyListeners();
}

QCoro::Task<> SupportConsoleSession::refreshGrants() {
  QPointer<SupportConsoleSession> self(this);
  notifyListeners();
  // Taken before the request, so expiry is judged by the time the read began. A grant ending at
  // 10:00:02 in a read that ran from 10:00:00 to 10:00:03 still enters the list; consentFor
  // compares it with the current time and drops it.
  const QDateTime at = now();
  const LatestRead::Ticket read = m_grantReads.start();
  std::optional<QList<SupportGrant>> fresh;
  try {
    fresh = co_await m_gateway.activeGrants();
  } catch (const std::exception&) {
    // A failed read changes nothing: the consents stay unknown until a
    // first read succeeds and keep the last known grants after that.
    fresh.reset();
  }
  if (!self) co_return;
  if (fresh && m_grantReads.isLatest(read)) applyGrants(std::move(*fresh), at);
  notifyListeners();
}

// Does not notify; refreshGrants does so afterwards. The list has to be filled before the
// selections are checked, because selectedGrant and selectedCompanyGrant search it.
void SupportConsoleSession::applyGrants(QList<SupportGrant> fresh, const QDateTime& at) {
  m_grants.clear();
  for (SupportGrant& g : fresh)
    if (!g.isExpiredAt(at)) m_grants.append(std::move(g));
  m_grantsLoaded = true;
  if (!selectedGrant()) {
    const QList<SupportGrant> users = userGrants();
    // A selection still in the list is kept. Otherwise a single candidate is picked and anything
    // else leaves none: with u1 selected, a fresh list of u2 selects u2, while u2 and u3 select
    // nothing.
    m_selectedGrantId = users.size() == 1 ? std::optional<QString>(users.first().id) : std::nullopt;
  }
  if (!selectedCompanyGrant()) {
    const QList<SupportGrant> companies = companyGrants();
    m_selectedCompanyGrantId = companies.size() == 1 ? std::optional<QString>(companies.first().id) : std::nullopt;
  }
}

SupportConsent SupportConsoleSession::consentFor(SupportTier tier, const QString& capability) const {
  std::optional<SupportGrant> grant = selectedGrant();
  if (grant && grant->isExpiredAt(now())) grant.reset();
  return SupportConsent::resolve(capability, grant, m_grantsLoaded, tier);
}

SupportConsent SupportConsoleSession::companyConsentFor(const QString& authority) const {
  std::optional<SupportGrant> grant = selectedCompanyGrant();
  if (grant && grant->isExpiredAt(now())) grant.reset();
  return SupportConsent::resolveCompany(authority, grant, m_grantsLoaded);
}

// The id is not checked against the list. An unknown one yields no company grant, and the next
// successful read replaces it. Clearing the selection lasts only until that read if exactly one
// company grant is held, since it is then picked again.
void SupportConsoleSession::selectCompanyGrant(const std::optional<QString>& grantId) {
  if (m_selectedCompanyGrantId == grantId) return;
  m_selectedCompanyGrantId = grantId;
  notifyListeners();
}

QCoro::Task<> SupportConsoleSession::verifyAccess(QString code, QString grantId) {
  QPointer<SupportConsoleSession> self(this);
  (void)co_await m_gateway.verifyAccess(code, grantId);
  if (!self) co_return;
  co_await refreshGrants();
  if (!self) co_return;
  // Set after the refresh, because applyGrants would replace an id that its list does not contain.
  // If the refresh failed, the id waits here and takes effect once a later read lists the grant.
  m_selectedGrantId = grantId;
  notifyListeners();
}

QCoro::Task<> SupportConsoleSession::revokeAccess(QString grantId) {
  QPointer<SupportConsoleSession> self(this);
  co_await m_gateway.revokeAccess(grantId);
  if (!self) co_return;
  // Cleared before the refresh, since a failed read keeps the old list and the revoked grant would
  // stay selected. The notification at the start of refreshGrants publishes this without waiting
  // for the answer.
  if (m_selectedGrantId == grantId) m_selectedGrantId.reset();
  if (m_selectedCompanyGrantId == grantId) m_selectedCompanyGrantId.reset();
  co_await refreshGrants();
}

QCoro::Task<bool> SupportConsoleSession::isSupportStaffAccount() {
  const bool staff = co_await SupportStaffCheck::instance().isStaff();
  co_return staff;
}
