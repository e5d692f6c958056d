/*
 * Reads companies, consents and opt-outs side by side, joins them into one row per company and
 * writes opt-outs. A round of reads collects into its own Reads object and is copied into the
 * members only while it is still the latest, so an overtaken round leaves no trace in the rows.
 * setObjection() lets one write run at a time and follows it with reread(), which leaves the
 * companies as the last load found them. Listeners hear of a finished round only after its results
 * are in place.
 */
#include "features/support_consent/presentation/controller/member_support_access_controller.h"

#include "core/runtime/async.h"
#include "core/shared/services/spaces_service.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

// One key for load() and reread(), so that starting either one makes the other's ticket stale.
enum class MemberRead { rows };

}  // namespace

// What one round of reads found, filled in as each read ends.
struct MemberSupportAccessController::Reads {
  QString detail;
  // Each stays unset until its read ends; the callers turn one that is still unset into
  // unreadable, not into an empty result.
  std::optional<MemberReadOutcome> companiesOutcome, consentsOutcome, objectionsOutcome;
  QList<Company> companies;
  QList<TenantSupportGrant> grants;
  QList<TenantSupportObjection> objections;

  // Only the first failure that was handled speaks.
  void note(const QString& text) {
    const QString trimmed = text.trimmed();
    if (detail.isEmpty() && !trimmed.isEmpty()) detail = trimmed;
  }
};

// Goes by the flag on each grant; the row's objection is not consulted.
QList<TenantSupportGrant> MemberCompanyConsent::coveringMe() const {
  QList<TenantSupportGrant> out;
  for (const TenantSupportGrant& g : grants)
    if (!g.excludedByYourObjection) out.append(g);
  return out;
}

MemberSupportAccessController::MemberSupportAccessController(const TenantConsentGateway& gateway,
                                                             FetchTenantRoots fetchTenantRoots, QObject* parent)
    : ChangeNotifier(parent), m_gateway(gateway), m_fetchTenantRoots(std::move(fetchTenantRoots)) {
  // Calling an empty std::function throws std::bad_function_call, so the empty default argument is
  // replaced here.
  if (!m_fetchTenantRoots) m_fetchTenantRoots = [] { return SpacesService::fetchTenantRoots(); };
}

MemberSupportAccessController::~MemberSupportAccessController() = default;

bool MemberSupportAccessController::anyUnreadable() const {
  return m_companiesOutcome == MemberReadOutcome::unreadable || m_consentsOutcome == MemberReadOutcome::unreadable ||
         m_objectionsOutcome == MemberReadOutcome::unreadable;
}

// Empty rows count only when all three sources were read; after a failed read, or before the first
// load has ended, this is false.
bool MemberSupportAccessController::nothingToShow() const {
  return m_companiesOutcome == MemberReadOutcome::read && m_consentsOutcome == MemberReadOutcome::read &&
         m_objectionsOutcome == MemberReadOutcome::read && m_rows.isEmpty();
}

QCoro::Task<> MemberSupportAccessController::readCompanies(std::shared_ptr<Reads> into) {
  // Failures end inside each read as an outcome, so one failed source does not keep the other two
  // from filling Reads.
  try {
    const SpacesResult result = co_await m_fetchTenantRoots();
    if (result.ok) {
      into->companiesOutcome = MemberReadOutcome::read;
      for (const UserSpace& s : result.orgs())
        if (!s.id.isEmpty()) into->companies.append(Company{s.id, s.name});
    } else {
      into->companiesOutcome = MemberReadOutcome::unreadable;
      into->note(result.error);
    }
  } catch (const std::exception& e) {
    into->companiesOutcome = MemberReadOutcome::unreadable;
    into->note(QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> MemberSupportAccessController::readConsents(std::shared_ptr<Reads> into) {
  try {
    const TenantSupportConsentPage page = co_await m_gateway.myConsents();
    into->consentsOutcome = MemberReadOutcome::read;
    into->grants = page.tenantGrants;
  } catch (const TenantConsentFailure& e) {
    // The handler for the derived type has to stand before the one for std::exception, which would
    // otherwise catch it and note what() instead of message.
    into->consentsOutcome = MemberReadOutcome::unreadable;
    into->note(e.message);
  } catch (const std::exception& e) {
    into->consentsOutcome = MemberReadOutcome::unreadable;
    into->note(QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> MemberSupportAccessController::readObjections(std::shared_ptr<Reads> into) {
  try {
    const QList<TenantSupportObjection> objections = co_await m_gateway.myObjections();
    into->objectionsOutcome = MemberReadOutcome::read;
    into->objections = objections;
  } catch (const TenantConsentFailure& e) {
    into->objectionsOutcome = MemberReadOutcome::unreadable;
    into->note(e.message);
  } catch (const std::exception& e) {
    into->objectionsOutcome = MemberReadOutcome::unreadable;
    into->note(QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> MemberSupportAccessController::load() {
  // The controller can be destroyed while this coroutine is suspended; QPointer then turns null,
  // and members must not be touched before it is checked.
  QPointer<MemberSupportAccessController> self(this);
  const LatestRead::Ticket ticket = m_reads.start(MemberRead::rows);
  m_loading = true;
  // The first load shows its progress; later ones keep the content until they end.
  if (!m_loaded) ++m_revision;
  notifyListeners();
  auto reads = std::make_shared<Reads>();
  std::vector<QCoro::Task<>> tasks;
  tasks.push_back(readCompanies(reads));
  tasks.push_back(readConsents(reads));
  tasks.push_back(readObjections(reads));
  co_await waitAll(std::move(tasks));
  // A newer load (or a write's reread) owns the screen now.
  if (!self || !m_reads.isLatest(ticket)) co_return;
  m_detail = reads->detail;
  m_companiesOutcome = reads->companiesOutcome.value_or(MemberReadOutcome::unreadable);
  m_consentsOutcome = reads->consentsOutcome.value_or(MemberReadOutcome::unreadable);
  m_objectionsOutcome = reads->objectionsOutcome.value_or(MemberReadOutcome::unreadable);
  m_companies = reads->companies;
  // A failed source adds no entries here, so the rows can be incomplete; the outcomes set above
  // tell that apart from a true absence.
  m_rows = assemble(m_companies, reads->grants, reads->objections);
  m_loading = false;
  m_loaded = true;
  ++m_revision;
  notifyListeners();
}

QCoro::Task<> MemberSupportAccessController::reread() {
  QPointer<MemberSupportAccessController> self(this);
  const LatestRead::Ticket ticket = m_reads.start(MemberRead::rows);
  m_detail.clear();
  auto reads = std::make_shared<Reads>();
  std::vector<QCoro::Task<>> tasks;
  tasks.push_back(readConsents(reads));
  tasks.push_back(readObjections(reads));
  co_await waitAll(std::move(tasks));
  if (!self || !m_reads.isLatest(ticket)) co_return;
  m_detail = reads->detail;
  m_consentsOutcome = reads->consentsOutcome.value_or(MemberReadOutcome::unreadable);
  m_objectionsOutcome = reads->objectionsOutcome.value_or(MemberReadOutcome::unreadable);
  // Names and membership come from the last load. No listener is told here: setObjection() does
  // that once it has cleared the writing mark.
  m_rows = assemble(m_companies, reads->grants, reads->objections);
  // A load that this reread overtook would have ended the loading.
  m_loading = false;
}

QCoro::Task<bool> MemberSupportAccessController::setObjection(bool object, QString spaceId) {
  if (spaceId.isEmpty() || !m_writingSpaceId.isEmpty()) co_return false;
  QPointer<MemberSupportAccessController> self(this);
  // Set before the first suspension, so a second call finds it and returns false. It stays set
  // through the reread, which keeps writes from overlapping.
  m_writingSpaceId = spaceId;
  m_writeError.clear();
  m_writeErrorSpaceId.clear();
  ++m_revision;
  notifyListeners();
  bool ok = false;
  try {
    co_await m_gateway.setObjection(object, spaceId);
    ok = true;
  } catch (const TenantConsentFailure& e) {
    m_writeError = e.message;
  } catch (const std::exception& e) {
    m_writeError = QString::fromUtf8(e.what());
  }
  if (!self) co_return ok;
  if (!ok) m_writeErrorSpaceId = spaceId;
  // Runs after a failed write too, so the rows show what the backend reports rather than what the
  // write was meant to do.
  co_await reread();
  if (!self) co_return ok;
  m_writingSpaceId.clear();
  ++m_revision;
  notifyListeners();
  co_return ok;
}

void MemberSupportAccessController::clearWriteError() {
  if (m_writeError.isEmpty()) return;
  m_writeError.clear();
  m_writeErrorSpaceId.clear();
  ++m_revision;
  notifyListeners();
}

QList<MemberCompanyConsent> MemberSupportAccessController::assemble(const QList<Company>& companies,
                                                                     const QList<TenantSupportGrant>& grants,
                                                                     const QList<TenantSupportObjection>& objections) {
  QHash<QString, QString> names;
  // For a repeated id the last name wins, while add() keeps the place of the first occurrence.
  for (const Company& c : companies) names.insert(c.id, c.name);
  QStringList ids;
  QSet<QString> seen;
  auto add = [&](const QString& id) {
    if (id.isEmpty() || seen.contains(id)) return;
    seen.insert(id);
    ids.append(id);
  };
  for (const Company& c : companies) add(c.id);
  for (const TenantSupportGrant& g : grants) add(g.tenantRootId);
  for (const TenantSupportObjection& o : objections) add(o.tenantRootId);

  QList<MemberCompanyConsent> rows;
  rows.reserve(ids.size());
  for (const QString& id : ids) {
    MemberCompanyConsent row;
    row.tenantRootId = id;
    const QString name = names.value(id).trimmed();
    row.named = !name.isEmpty();
    row.name = row.named ? name : id;
    for (const TenantSupportGrant& g : grants)
      if (g.tenantRootId == id) row.grants.append(g);
    for (const TenantSupportObjection& o : objections)
      if (o.tenantRootId == id) {
        // The first opt-out for a company is kept; later ones are passed over.
        row.objection = o;
        break;
      }
    rows.append(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const MemberCompanyConsent& a, const MemberCompanyConsent& b) {
    // Companies beta and Acme plus an unnamed a1 come out as Acme, beta, a1. Equal names keep the
    // order in which they were joined, because the sort is stable.
    if (a.named != b.named) return a.named;
    return a.name.toLower() < b.name.toLower();
  });
  return rows;
}
