/*
 * Runs the companies tab's reads and writes as coroutines and tells listeners when the state
 * changes. Each read takes a ticket before it waits and stores its answer only if the controller
 * still exists and the ticket is still the latest of its kind. The list and the open tenant have
 * separate tickets, so neither overtakes the other. Writes go to the gateway first and then reuse
 * the same two reads to refresh what is shown.
 */
#include "features/support_console/presentation/controller/support_companies_controller.h"

#include <QPointer>

#include <memory>

namespace {

// What the four reads of an open brought; a failure per read.
struct CompaniesOpenReads {
  std::optional<SupportTenantDetail> detail;
  std::optional<QList<SupportSpaceMember>> members;
  std::optional<QList<SupportSpaceRole>> roles;
  std::optional<SupportGrantSummary> grants;
  // Indexed in the order detail, members, roles, grants, which the four readers below must keep.
  std::optional<SupportConsoleFailure> failures[4];

  // Picks by index, not by time: if roles fail first and members later, the members' failure is
  // returned.
  std::optional<SupportConsoleFailure> firstFailure() const {
    for (const auto& f : failures)
      if (f) return f;
    return std::nullopt;
  }
};

// Catches its own failure, so one failed read does not stop the caller from awaiting the others.
// `id` and `out` are held by value because the coroutine outlives the call that started it; the
// gateway is only pointed to and must stay alive.
QCoro::Task<> companiesReadDetail(const SupportConsoleGateway* gateway, QString id,
                                  std::shared_ptr<CompaniesOpenReads> out) {
  try {
    out->detail = co_await gateway->tenant(id);
  } catch (const SupportConsoleFailure& e) {
    out->failures[0] = e;
  }
}

QCoro::Task<> companiesReadMembers(const SupportConsoleGateway* gateway, QString id,
                                   std::shared_ptr<CompaniesOpenReads> out) {
  try {
    out->members = co_await gateway->tenantMembers(id);
  } catch (const SupportConsoleFailure& e) {
    out->failures[1] = e;
  }
}

QCoro::Task<> companiesReadRoles(const SupportConsoleGateway* gateway, QString id,
                                 std::shared_ptr<CompaniesOpenReads> out) {
  try {
    out->roles = co_await gateway->tenantRoles(id);
  } catch (const SupportConsoleFailure& e) {
    out->failures[2] = e;
  }
}

QCoro::Task<> companiesReadGrants(const SupportConsoleGateway* gateway, QString id,
                                  std::shared_ptr<CompaniesOpenReads> out) {
  try {
    out->grants = co_await gateway->tenantGrants(id);
  } catch (const SupportConsoleFailure& e) {
    out->failures[3] = e;
  }
}

}  // namespace

// The gateway is kept by reference and not owned, so it must outlive the controller.
SupportCompaniesController::SupportCompaniesController(const SupportConsoleGateway& gateway, QObject* parent)
    : ChangeNotifier(parent), m_gateway(gateway) {}

// Counts within the list last read, which the search and kind have already narrowed.
int SupportCompaniesController::suspendedCount() const {
  int n = 0;
  for (const SupportTenantSummary& t : m_tenants) n += t.isActive ? 0 : 1;
  return n;
}

// Counts in the open tenant's roster, so it is 0 when nothing is open.
int SupportCompaniesController::ineffectiveActiveMembers() const {
  int n = 0;
  for (const SupportSpaceMember& m : m_members) n += m.isActiveButIneffective() ? 1 : 0;
  return n;
}

QCoro::Task<> SupportCompaniesController::load() {
  // Becomes null if the controller is destroyed during the wait. It has to be tested before
  // `m_reads`, which is itself a member.
  QPointer<SupportCompaniesController> self(this);
  const LatestRead::Ticket read = m_reads.start(Read::list);
  m_loading = true;
  m_error.reset();
  notifyListeners();
  // Copied, so a search or kind change during the wait cannot alter the values this read was sent
  // with.
  const QString kind = m_kind;
  const QString query = m_query;
  std::optional<QList<SupportTenantSummary>> list;
  std::optional<SupportConsoleFailure> failure;
  try {
    list = co_await m_gateway.tenants(kind, query);
  } catch (const SupportConsoleFailure& e) {
    failure = e;
  }
  // A newer read owns the list, its failure and the spinner.
  if (!self || !m_reads.isLatest(read)) co_return;
  if (list) {
    m_tenants = std::move(*list);
    m_loaded = true;
  } else {
    // The previous list stays in place beside the failure, and `m_loaded` is not taken back.
    m_error = failure;
  }
  m_loading = false;
  notifyListeners();
}

QCoro::Task<> SupportCompaniesController::search(QString text) {
  const QString trimmed = text.trimmed();
  // Text that differs only in outer blanks reads nothing, even after a failed read; `load` is what
  // repeats a read.
  if (trimmed == m_query) co_return;
  m_query = trimmed;
  co_await load();
}

QCoro::Task<> SupportCompaniesController::setKind(QString kind) {
  if (kind == m_kind) co_return;
  m_kind = kind;
  co_await load();
}

// Leaves the selected id, the error, the spinner and the plans alone and notifies nobody; the
// callers do that afterwards.
void SupportCompaniesController::clearOpen() {
  m_detail.reset();
  m_grants.reset();
  m_members.clear();
  m_roles.clear();
}

QCoro::Task<> SupportCompaniesController::open(QString tenantRootId) {
  co_await readOpen(tenantRootId, false);
}

QCoro::Task<> SupportCompaniesController::readOpen(QString tenantRootId, bool keepShown) {
  QPointer<SupportCompaniesController> self(this);
  const LatestRead::Ticket read = m_reads.start(Read::open);
  m_selectedId = tenantRootId;
  // A refresh keeps the old tenant visible and starts no spinner. If it overtakes an open that had
  // started one, its own end switches that off.
  if (!keepShown) {
    clearOpen();
    m_detailLoading = true;
  }
  m_detailError.reset();
  notifyListeners();

  auto reads = std::make_shared<CompaniesOpenReads>();
  const SupportConsoleGateway* gateway = &m_gateway;
  // QCoro tasks start when called, so all four reads are under way before the first is awaited,
  // and the wait lasts about as long as the slowest.
  QCoro::Task<> detail = companiesReadDetail(gateway, tenantRootId, reads);
  QCoro::Task<> members = companiesReadMembers(gateway, tenantRootId, reads);
  QCoro::Task<> roles = companiesReadRoles(gateway, tenantRootId, reads);
  QCoro::Task<> grants = companiesReadGrants(gateway, tenantRootId, reads);
  co_await std::move(detail);
  co_await std::move(members);
  co_await std::move(roles);
  co_await std::move(grants);
  if (!self || !m_reads.isLatest(read)) co_return;

  // One failure discards the other three answers, and also what a refresh had kept on screen. The
  // selected id stays, so the error still belongs to a tenant.
  if (const auto failure = reads->firstFailure()) {
    clearOpen();
    m_detailError = failure;
    m_detailLoading = false;
    notifyListeners();
    co_return;
  }
  std::optional<SupportCompanyPlans> plans;
  try {
    plans = co_await m_gateway.companyPlans();
  } catch (const SupportConsoleFailure&) {
    // Without a catalogue the configuration card offers a free-text plan.
    plans = SupportCompanyPlans{};
  }
  // Checked again because the catalogue read was another wait, in which the tenant may have been
  // closed or another opened.
  if (!self || !m_reads.isLatest(read)) co_return;
  m_detail = std::move(reads->detail);
  // With no failure recorded, each read has stored its value, so these optionals can be
  // dereferenced.
  m_members = std::move(*reads->members);
  m_roles = std::move(*reads->roles);
  m_grants = reads->grants;
  m_plans = std::move(*plans);
  m_detailLoading = false;
  notifyListeners();
}

void SupportCompaniesController::close() {
  if (!m_selectedId) return;
  // An open still running must not bring its tenant back.
  (void)m_reads.start(Read::open);
  m_selectedId.reset();
  clearOpen();
  m_detailError.reset();
  m_detailLoading = false;
  notifyListeners();
}

QCoro::Task<SupportSuspensionResult> SupportCompaniesController::setSuspension(bool isActive, QString reason,
                                                                              QString tenantRootId) {
  QPointer<SupportCompaniesController> self(this);
  // A failure leaves through this await, before either refresh. From here on the change has been
  // accepted, so the result is returned even if the controller is gone or a refresh fails.
  const SupportSuspensionResult result = co_await m_gateway.setTenantSuspension(isActive, reason, tenantRootId);
  if (!self) co_return result;
  co_await load();
  // The selection is compared after the list read, since the user may have closed or switched the
  // tenant meanwhile.
  if (self && m_selectedId == tenantRootId) co_await readOpen(tenantRootId, true);
  co_return result;
}

QCoro::Task<SupportCompanyConfigResult> SupportCompaniesController::saveCompanyConfig(QString tenantRootId,
                                                                                     SupportCompanyConfigChange change) {
  QPointer<SupportCompaniesController> self(this);
  // Same order as `setSuspension`: write, list, then the tenant if it is still selected. `change`
  // is the coroutine's own copy and lasts through the wait.
  const SupportCompanyConfigResult result = co_await m_gateway.updateCompanyConfig(tenantRootId, change);
  if (!self) co_return result;
  co_await load();
  if (self && m_selectedId == tenantRootId) co_await readOpen(tenantRootId, true);
  co_return result;
}
