/*
 * Loads the company page's data and carries out its writes, keeping lists in memory and telling
 * listeners when they change. A load first asks for the user's own record; that answer decides
 * whether the page is live, and then the parts are fetched one after another, with sample data
 * standing in for a part that fails. The writes check their input, then act on the local lists
 * alone in preview or call the backend when live. Since the controller can be destroyed during an
 * await, coroutines hold a QPointer to it and test that before touching members again.
 */
#include "features/company/presentation/controller/company_controller.h"

#include "features/company/domain/company_preview_data.h"

#include "core/observability/app_errors.h"
#include "core/runtime/clock.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/company_access.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/ext.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace {

// One part's call: its value, or none when it failed in any way.
template <typename T>
QCoro::Task<std::optional<T>> companyPartOrNone(QCoro::Task<T> call) {
  // Stays empty when the await throws, so one failing part cannot end the whole load. The task is
  // taken by value and therefore lives in this coroutine's frame until it is done.
  std::optional<T> out;
  try {
    out = co_await std::move(call);
  } catch (...) {
    // A part that cannot be read falls back to its sample; the caller marks
    // it as sample, so the page says so and writes to it are refused.
  }
  co_return out;
}

}  // namespace

CompanyController::CompanyController(QObject* parent) : ChangeNotifier(parent) {
  // Value-initialising the array gives the first enumerator, live. Without this fill, sourceOf
  // would report live data before any load had run.
  m_partSource.fill(CompanyDataSource::preview);
}

// True as soon as one part is sample data: with a live page where just the landlines fell back,
// m_source is live but the scan finds that one preview entry.
bool CompanyController::showsSampleData() const {
  if (m_source == CompanyDataSource::preview) return true;
  return std::any_of(m_partSource.begin(), m_partSource.end(),
                     [](CompanyDataSource s) { return s == CompanyDataSource::preview; });
}

// Adds up servers in any state, not just active ones: capacities 10 and 5 give 15 even if the
// second is not active. An empty list gives 0.
qint64 CompanyController::fleetCapacity() const {
  qint64 sum = 0;
  for (const CompanyServer& s : m_servers) sum += s.capacity;
  return sum;
}

int CompanyController::activeServerCount() const {
  return int(std::count_if(m_servers.begin(), m_servers.end(),
                           [](const CompanyServer& s) { return s.state == ServerState::active; }));
}

QString CompanyController::couldNotSave() { return AppLocalizations::of(nullptr).text(tx::aiQovSaveFailed); }

// Status 403 gives the permission sentence and status 0 the no-connection one; anything else, such
// as 500, gets the general sentence. It is static, so a coroutine may call it after the controller
// is gone.
QString CompanyController::failureSentence(const CompanyApiUnavailable& failure) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  if (failure.status() == 403) return t.text(tx::aiQovNoPermission);
  if (failure.status() == 0) return t.text(tx::aiQovNoConnectionNotSaved);
  return couldNotSave();
}

QString CompanyController::previewId() {
  return QStringLiteral("preview-") + QString::number(Clock::instance().nowMsSinceEpoch());
}

// The role comes from ownership alone, and the organisation's plan key becomes the tier. load
// prefers this record to the service's own answer whenever the user has a primary company.
CompanyMe CompanyController::meFromOrg(const UserOrg& company, const std::optional<QString>& userId) {
  CompanyMe me;
  me.tenantId = company.id;
  me.displayName = company.name;
  me.type = QStringLiteral("company");
  me.tier = company.planKey;
  me.roles = {company.isOwnedBy(userId) ? CompanyRole::owner : CompanyRole::viewer};
  return me;
}

void CompanyController::markAll(CompanyDataSource source) { m_partSource.fill(source); }

// Replaces every part and every source mark together, so nothing from an earlier or half-finished
// live load stays mixed with the sample.
void CompanyController::loadPreview() {
  m_source = CompanyDataSource::preview;
  markAll(CompanyDataSource::preview);
  m_me = CompanyPreviewData::me();
  m_members = CompanyPreviewData::members();
  m_servers = CompanyPreviewData::servers();
  m_plan = CompanyPreviewData::plan();
  m_landlines = CompanyPreviewData::landlines();
  m_outbound = CompanyPreviewData::outbound();
}

// False when the whole page is in preview, because writes are then kept local or turned down by
// their own check. True for, say, a live page whose servers part fell back to the sample.
bool CompanyController::refusesSampleWrite(CompanyPart part) const {
  return m_source == CompanyDataSource::live && sourceOf(part) == CompanyDataSource::preview;
}

// Listeners are told twice, at the start and once everything is settled; the parts in between are
// stored without a notification.
QCoro::Task<> CompanyController::load() {
  QPointer<CompanyController> self(this);
  m_loading = true;
  notifyListeners();

  // A session that cannot be read is reported and the load goes on without a user id, which
  // primary and meFromOrg both accept as an empty optional.
  std::optional<QString> userId;
  try {
    const AuthSession session = co_await AuthStorage::read();
    userId = session.userId;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("company.session_user"));
  }
  if (!self) co_return;

  // The inner try turns standard exceptions into the sample company. The outer one catches what is
  // left: an exception of another type, or one thrown while that sample is being built.
  try {
    try {
      (void)co_await CompanyAccess::refresh();
      if (!self) co_return;
      // Read after the refresh has finished, since the choice of company, the role and the plan
      // key below all rest on it.
      const std::optional<UserOrg> primary = CompanyAccess::primary(userId);

      bool meAnswered = false;
      try {
        CompanyMe answered = co_await CompanyApi::getMe();
        if (!self) co_return;
        meAnswered = true;
        // Set only once getMe has answered. From here a part that fails is marked on its own and
        // no longer turns the whole page to preview.
        m_source = CompanyDataSource::live;
        m_partSource[std::size_t(CompanyPart::me)] = CompanyDataSource::live;
        // The service's record is used only when the user has no primary company; otherwise its
        // answer just proves that the service responds.
        m_me = primary ? meFromOrg(*primary, userId) : answered;
      } catch (const CompanyApiUnavailable&) {
        // The company service does not answer for this user: the whole page
        // shows the sample company, under the sample-data notice.
        meAnswered = false;
      }

      if (meAnswered) {
        auto membersCall = CompanyApi::getMembers();
        const auto members = co_await companyPartOrNone(std::move(membersCall));
        if (!self) co_return;
        // The value and its source mark are set from the same optional, so they cannot disagree.
        // value_or builds its argument first, so the sample list is created even when the live one
        // is used.
        m_members = members.value_or(CompanyPreviewData::members());
        m_partSource[std::size_t(CompanyPart::members)] = members ? CompanyDataSource::live : CompanyDataSource::preview;

        auto serversCall = CompanyApi::getServers();
        const auto servers = co_await companyPartOrNone(std::move(serversCall));
        if (!self) co_return;
        m_servers = servers.value_or(CompanyPreviewData::servers());
        m_partSource[std::size_t(CompanyPart::servers)] = servers ? CompanyDataSource::live : CompanyDataSource::preview;

        auto planCall = CompanyApi::getPlan();
        const auto plan = co_await companyPartOrNone(std::move(planCall));
        if (!self) co_return;
        // m_plan is itself optional, but both outcomes fill it, so the plan key step further down
        // has a plan to work on.
        m_plan = plan ? *plan : CompanyPreviewData::plan();
        m_partSource[std::size_t(CompanyPart::plan)] = plan ? CompanyDataSource::live : CompanyDataSource::preview;

        auto linesCall = CompanyApi::getLandlines();
        const auto lines = co_await companyPartOrNone(std::move(linesCall));
        if (!self) co_return;
        m_landlines = lines.value_or(CompanyPreviewData::landlines());
        m_partSource[std::size_t(CompanyPart::landlines)] = lines ? CompanyDataSource::live : CompanyDataSource::preview;

        auto outboundCall = CompanyApi::getOutbound();
        const auto outbound = co_await companyPartOrNone(std::move(outboundCall));
        if (!self) co_return;
        m_outbound = outbound.value_or(CompanyPreviewData::outbound());
        m_partSource[std::size_t(CompanyPart::outbound)] =
            outbound ? CompanyDataSource::live : CompanyDataSource::preview;
      } else {
        loadPreview();
        // Must follow loadPreview, which overwrites m_me with the sample's. The page then carries
        // the user's own company name over sample data, and the me part stays marked as preview.
        if (primary) m_me = meFromOrg(*primary, userId);
      }

      // The key from the company list wins over the one in the plan, live or sample. A blank key
      // leaves the plan as it was loaded.
      if (primary && !primary->planKey.trimmed().isEmpty() && m_plan) m_plan = m_plan->copyWith(primary->planKey);
    } catch (const std::exception&) {
      // A company list that failed to load or an answer of the wrong shape:
      // the sample company, without the user's own company name.
      AppErrors::reportCaught(QStringLiteral("company.load"));
      if (!self) co_return;
      // An error can arrive after m_source and some parts were already set to live; loadPreview
      // resets those marks along with the data.
      loadPreview();
    }
  } catch (...) {
    // Even the sample could not be built: the page stops waiting, and the
    // failure goes on to whoever started the load.
    if (self) {
      // Cleared before the rethrow, as otherwise the page would keep showing that it is loading.
      m_loading = false;
      notifyListeners();
    }
    throw;
  }
  m_loading = false;
  notifyListeners();
}

QCoro::Task<std::optional<QString>> CompanyController::setServerState(QString serverId, ServerState state) {
  QPointer<CompanyController> self(this);
  const auto at = std::find_if(m_servers.cbegin(), m_servers.cend(),
                               [&](const CompanyServer& s) { return s.id == serverId; });
  // An unknown id or a state the server already has counts as success and sends nothing. This
  // comes before the sample check, so a change that alters nothing is not refused.
  if (at == m_servers.cend() || at->state == state) co_return std::nullopt;
  // A server of the sample shown on a live page does not exist on the backend.
  if (refusesSampleWrite(CompanyPart::servers)) {
    const QString refused = couldNotSave();
    co_return refused;
  }
  // Copied because the iterator points into m_servers, which is replaced just below; the copy is
  // what a refused change puts back.
  const CompanyServer before = *at;
  QList<CompanyServer> changed = m_servers;
  // The position is worked out while m_servers is still the list the iterator came from. Assigning
  // m_servers first would make the subtraction invalid.
  changed[at - m_servers.cbegin()] = before.copyWith(state);
  m_servers = changed;
  notifyListeners();
  if (m_source == CompanyDataSource::preview) co_return std::nullopt;

  // Searches by id in the current list, because a load or another write may have replaced it
  // during the await. If the server is no longer there, nothing changes and nobody is notified.
  auto putBack = [&](const CompanyServer& record) {
    QList<CompanyServer> next = m_servers;
    for (CompanyServer& s : next)
      if (s.id == serverId) {
        s = record;
        m_servers = next;
        notifyListeners();
        return;
      }
  };
  std::optional<QString> sentence;
  try {
    const CompanyServer answered = co_await CompanyApi::setServerState(serverId, state);
    if (!self) co_return std::nullopt;
    // The backend's record replaces the one shown early, so any other field it changed is taken
    // over too.
    putBack(answered);
  } catch (const CompanyApiUnavailable& failure) {
    sentence = failureSentence(failure);
    // The sentence goes to the caller even when the controller is gone; only the rollback needs it
    // alive.
    if (self) putBack(before);
  }
  co_return sentence;
}

// Outbound calls and dialling

QString CompanyController::noSuchCall() { return AppLocalizations::of(nullptr).text(tx::extCompanyCallGone); }

QString CompanyController::sampleCallNotPlaced() {
  return AppLocalizations::of(nullptr).text(tx::extCompanySampleCallNotPlaced);
}

void CompanyController::putOutboundFirst(const OutboundRequest& request) {
  QList<OutboundRequest> next = m_outbound;
  next.prepend(request);
  m_outbound = next;
  notifyListeners();
}

// Matters on a live page whose landlines are sample data; elsewhere it is false without looking at
// the list. It keeps createOutbound from sending a sample line's id to the backend.
bool CompanyController::isSampleLine(const QString& lineId) const {
  if (!refusesSampleWrite(CompanyPart::landlines)) return false;
  return std::any_of(m_landlines.cbegin(), m_landlines.cend(), [&](const Landline& l) { return l.id == lineId; });
}

// Text made up of spaces counts as missing. The intent is not checked, so a call may be created
// without one.
std::optional<QString> CompanyController::outboundTextMissing(const QString& title, const QString& message) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  if (title.trimmed().isEmpty()) return t.text(tx::extCompanyCallNeedsTitle);
  if (message.trimmed().isEmpty()) return t.text(tx::extCompanyCallNeedsMessage);
  return std::nullopt;
}

QCoro::Task<std::optional<QString>> CompanyController::createOutbound(QString title, QString intent, QString message,
                                                                      CallMode mode, QList<CompanyCallTarget> targets,
                                                                      std::optional<QString> fromConnectorId,
                                                                      bool launch) {
  QPointer<CompanyController> self(this);
  const QString cleanTitle = title.trimmed();
  const QString cleanIntent = intent.trimmed();
  const QString cleanMessage = message.trimmed();
  // Numbers are trimmed before the test: of the entries " 12 " and "  ", the first is kept as "12"
  // and the second dropped. If none is left, the call is turned down below.
  QList<CompanyCallTarget> kept;
  for (const CompanyCallTarget& target : targets) {
    const QString number = target.number.trimmed();
    if (!number.isEmpty()) kept.append(target.copyWith(number));
  }
  if (const std::optional<QString> missing = outboundTextMissing(title, message)) {
    const QString sentence = *missing;
    co_return sentence;
  }
  if (kept.isEmpty()) {
    const QString sentence = AppLocalizations::of(nullptr).text(tx::extCompanyCallNeedsNumber);
    co_return sentence;
  }
  // No line and an empty line both become an empty string, so the checks below need to handle one
  // case only.
  const QString line = fromConnectorId.value_or(QString());

  if (m_source == CompanyDataSource::preview) {
    OutboundRequest made;
    made.id = previewId();
    made.title = cleanTitle;
    made.intent = cleanIntent;
    made.message = cleanMessage;
    made.mode = mode;
    if (!line.isEmpty()) made.fromConnectorId = line;
    made.targets = kept;
    made.delivery = CallDelivery::push;
    made.status = OutboundStatus::draft;
    made.createdAt = Clock::instance().nowUtc().toUTC().toString(Qt::ISODateWithMs);
    putOutboundFirst(made);
    co_return std::nullopt;
  }

  // A line of the sample shown on a live page is not the company's.
  if (!line.isEmpty() && isSampleLine(line)) {
    const QString refused = couldNotSave();
    co_return refused;
  }
  // Declared outside the try because the launch step needs it. If the create is refused, the
  // function returns before anything is listed.
  OutboundRequest created;
  try {
    created = co_await CompanyApi::createOutbound(cleanTitle, cleanIntent, cleanMessage, mode, line, kept);
  } catch (const CompanyApiUnavailable& failure) {
    const QString sentence = failureSentence(failure);
    co_return sentence;
  }
  if (!self) co_return std::nullopt;
  // A request without an id cannot be launched, so it is listed as it was answered even when a
  // launch was asked for.
  if (!launch || created.id.isEmpty()) {
    putOutboundFirst(created);
    co_return std::nullopt;
  }
  std::optional<QString> sentence;
  // Starts as the created request, so a refused launch still has a record to list. The entry is
  // added once, after the launch has settled, not once for each call.
  OutboundRequest shown = created;
  try {
    shown = co_await CompanyApi::launchOutbound(created.id);
    // An answer without its record leaves the request as it was made.
    if (shown.id.isEmpty()) shown = created;
  } catch (const CompanyApiUnavailable& failure) {
    // The backend holds the request now: it is listed as the draft it is,
    // and its card's Launch tries that same request again.
    sentence = failureSentence(failure);
  }
  if (!self) co_return std::nullopt;
  putOutboundFirst(shown);
  co_return sentence;
}

QCoro::Task<std::optional<QString>> CompanyController::launchOutbound(QString requestId) {
  QPointer<CompanyController> self(this);
  const auto at = std::find_if(m_outbound.cbegin(), m_outbound.cend(),
                               [&](const OutboundRequest& o) { return o.id == requestId; });
  // The three refusals go from narrow to wide causes: an id not in the list, a page wholly in
  // preview, then a live page whose outbound part is sample data.
  if (at == m_outbound.cend()) {
    const QString sentence = noSuchCall();
    co_return sentence;
  }
  if (m_source == CompanyDataSource::preview) {
    const QString refused = sampleCallNotPlaced();
    co_return refused;
  }
  // A request of the sample shown on a live page does not exist on the backend.
  if (refusesSampleWrite(CompanyPart::outbound)) {
    const QString refused = couldNotSave();
    co_return refused;
  }
  OutboundRequest answered;
  try {
    answered = co_await CompanyApi::launchOutbound(requestId);
  } catch (const CompanyApiUnavailable& failure) {
    const QString sentence = failureSentence(failure);
    co_return sentence;
  }
  // An answer without its record leaves the entry as it is.
  if (!self || answered.id.isEmpty()) co_return std::nullopt;
  // Nothing was changed before the call, so a failure needs no rollback. The entry is searched for
  // again by id, and an answer for one that has left the list is dropped.
  QList<OutboundRequest> next = m_outbound;
  for (OutboundRequest& o : next)
    if (o.id == requestId) {
      o = answered;
      m_outbound = next;
      notifyListeners();
      break;
    }
  co_return std::nullopt;
}

// Servers and team

QCoro::Task<std::optional<QString>> CompanyController::addServer(QString label, QString endpoint, QString region,
                                                                 qint64 capacity) {
  QPointer<CompanyController> self(this);
  const AppLocalizations& t = AppLocalizations::of(parent() ? parent() : this);
  const QString name = label.trimmed().isEmpty() ? QStringLiteral("server") : label.trimmed();
  const QString host = endpoint.trimmed();
  if (host.isEmpty()) {
    const QString sentence = t.text(tx::extCompanyEndpointRequired);
    co_return sentence;
  }
  // Zero and negative capacities are refused here, in preview as well as live; 1 is the smallest
  // accepted.
  if (capacity < 1) {
    const QString sentence = t.text(tx::extCompanyCapacityAtLeastOne);
    co_return sentence;
  }
  if (m_source == CompanyDataSource::preview) {
    CompanyServer added;
    added.id = previewId();
    added.label = name;
    added.endpoint = host;
    if (!region.isEmpty()) added.region = region;
    added.capacity = capacity;
    added.state = ServerState::registered;
    // Preview ends here: the new server exists only in this list, under a local id, until the next
    // load replaces it.
    QList<CompanyServer> next = m_servers;
    next.append(added);
    m_servers = next;
    notifyListeners();
    co_return std::nullopt;
  }
  try {
    const CompanyServer answered = co_await CompanyApi::addServer(name, host, region, capacity);
    if (!self) co_return std::nullopt;
    // Copied after the await, not before it, so that servers added or changed while the call ran
    // are kept.
    QList<CompanyServer> next = m_servers;
    next.append(answered);
    m_servers = next;
    notifyListeners();
  } catch (const CompanyApiUnavailable& failure) {
    const QString sentence = failureSentence(failure);
    co_return sentence;
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> CompanyController::inviteMember(QString userIdOrEmail, CompanyRole role) {
  QPointer<CompanyController> self(this);
  const AppLocalizations& t = AppLocalizations::of(parent() ? parent() : this);
  const QString who = userIdOrEmail.trimmed();
  if (who.isEmpty()) {
    const QString sentence = t.text(tx::extCompanyEnterEmailOrId);
    co_return sentence;
  }
  // Compares the typed text with user ids, so "ANNA" matches "anna". Preview entries store the
  // typed text as their user id, which means a second invitation of the same address is caught
  // too.
  const bool listed = std::any_of(m_members.cbegin(), m_members.cend(), [&](const Member& m) {
    return m.userId.compare(who, Qt::CaseInsensitive) == 0;
  });
  if (listed) {
    const QString sentence = t.text(tx::extCompanyAlreadyMember);
    co_return sentence;
  }
  if (m_source == CompanyDataSource::preview) {
    Member invited;
    invited.userId = who;
    invited.roles = {role};
    invited.status = MemberStatus::invited;
    // In preview the inviter is recorded as the company's tenant id; it stays unset when no
    // company record is loaded.
    if (m_me) invited.invitedBy = m_me->tenantId;
    QList<Member> next = m_members;
    next.append(invited);
    m_members = next;
    notifyListeners();
    co_return std::nullopt;
  }
  try {
    const Member answered = co_await CompanyApi::inviteMember(who, role);
    if (!self) co_return std::nullopt;
    QList<Member> next = m_members;
    next.append(answered);
    m_members = next;
    notifyListeners();
  } catch (const CompanyApiUnavailable& failure) {
    const QString sentence = failureSentence(failure);
    co_return sentence;
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> CompanyController::setMemberRole(QString userId, CompanyRole role) {
  QPointer<CompanyController> self(this);
  const auto at = std::find_if(m_members.cbegin(), m_members.cend(),
                               [&](const Member& m) { return m.userId == userId; });
  // Compares the primary role only. A member who holds further roles and already has this one as
  // primary is left unchanged, and nothing is sent.
  if (at == m_members.cend() || at->primaryRole() == role) co_return std::nullopt;
  // A member of the sample shown on a live page is nobody on the backend.
  if (refusesSampleWrite(CompanyPart::members)) {
    const QString refused = couldNotSave();
    co_return refused;
  }
  const Member before = *at;
  QList<Member> changed = m_members;
  // The new list holds a single role, so any others the member had are dropped. The copy taken
  // above keeps them for a rollback.
  changed[at - m_members.cbegin()] = before.copyWith(QList<CompanyRole>{role});
  m_members = changed;
  notifyListeners();
  if (m_source == CompanyDataSource::preview) co_return std::nullopt;

  // Works like putBack in setServerState: it finds the member by id in the current list and does
  // nothing when the member has gone.
  auto replace = [&](const Member& record) {
    QList<Member> next = m_members;
    for (Member& m : next)
      if (m.userId == userId) {
        m = record;
        m_members = next;
        notifyListeners();
        return;
      }
  };
  std::optional<QString> sentence;
  try {
    const Member answered = co_await CompanyApi::setMemberRole(userId, role);
    if (!self) co_return std::nullopt;
    replace(answered);
  } catch (const CompanyApiUnavailable& failure) {
    sentence = failureSentence(failure);
    if (self) replace(before);
  }
  co_return sentence;
}

QCoro::Task<std::optional<QString>> CompanyController::removeMember(QString userId) {
  QPointer<CompanyController> self(this);
  const auto at = std::find_if(m_members.cbegin(), m_members.cend(),
                               [&](const Member& m) { return m.userId == userId; });
  if (at == m_members.cend()) co_return std::nullopt;
  if (refusesSampleWrite(CompanyPart::members)) {
    const QString refused = couldNotSave();
    co_return refused;
  }
  // The member and the position are both saved before m_members is replaced, because the iterator
  // cannot be used afterwards.
  const Member removed = *at;
  const qsizetype formerIndex = at - m_members.cbegin();
  QList<Member> next = m_members;
  next.removeIf([&](const Member& m) { return m.userId == userId; });
  m_members = next;
  notifyListeners();
  if (m_source == CompanyDataSource::preview) co_return std::nullopt;

  try {
    co_await CompanyApi::removeMember(userId);
  } catch (const CompanyApiUnavailable& failure) {
    const QString sentence = failureSentence(failure);
    if (!self) co_return sentence;
    // Only this member comes back: an invitation, a role change or a load
    // that finished meanwhile stays as it is.
    const bool back = std::any_of(m_members.cbegin(), m_members.cend(),
                                  [&](const Member& m) { return m.userId == userId; });
    // A load that finished meanwhile may already have brought the member back, and inserting again
    // would list that person twice.
    if (!back) {
      QList<Member> restored = m_members;
      // The position is capped at the list's size: a member once at index 4 goes to index 2, the
      // end, when only two are left.
      restored.insert(std::min(formerIndex, restored.size()), removed);
      m_members = restored;
      notifyListeners();
    }
    co_return sentence;
  }
  co_return std::nullopt;
}
