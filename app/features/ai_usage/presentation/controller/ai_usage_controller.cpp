/*
 * Gathers the figures of a usage page from the local ledger, cached limits and the backend. init()
 * and load() first show what this device knows, then fetchRows() adds the rows of other devices
 * when the backend answers. m_generation marks the newest request, so a late answer to an earlier
 * one changes nothing. m_serverRows keeps the last foreign rows, which lets a ledger change be
 * merged again without a request. Filter setters change m_filter and then start a load, and
 * changed() tells the page to draw again.
 */
#include "features/ai_usage/presentation/controller/ai_usage_controller.h"

#include "core/observability/app_errors.h"
#include "core/services/ai_platform/ai_platform_api.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "features/ai_usage/data/ai_limit_store.h"
#include "features/ai_usage/data/ai_usage_store.h"
#include "features/ai_usage/data/ai_usage_text.h"
#include "features/ai_usage/services/ai_usage_accountant.h"

#include <QPointer>
#include <QTimeZone>

#include <algorithm>
#include <exception>
#include <limits>
#include <vector>

namespace ai_usage {

namespace {

QDateTime localMidnight(const QDate& day) { return QDateTime(day, QTime(0, 0), QTimeZone::systemTimeZone()); }

}  // namespace

// Saturating addition keeps huge counts at the limit of the type; plain signed overflow would be
// undefined.
qint64 UsageGroup::total() const { return UsageMath::saturatingAdd(sent, received); }

AiUsageController::AiUsageController(QObject* parent) : QObject(parent) {
  try {
    connect(&AiUsageStore::instance().revision(), &ChangeNotifier::changed, this, [this] {
      // Must come before onUsageChanged(), which returns early until the device id is known.
      // Otherwise init() would go on with ledger rows read before this change.
      m_primed.reset();
      onUsageChanged();
    });
  } catch (const std::exception&) {
    // Nobody is signed in: the page stays empty and its loads fail quietly.
    AppErrors::reportCaught(QStringLiteral("ai_usage.listen"));
  }
}

AiUsageController::~AiUsageController() { m_searchTimer.cancel(); }

QString AiUsageController::windowKind() const { return usageWindowKind(m_filter.window); }

UsageRows AiUsageController::localRows(const QList<AiUsageRecord>& records, const UsageFilter& filter) {
  return ledgerRows(records, filter);
}

// The totals are summed afresh over both lists, so `local`'s own totals are not added on top. The
// caller must already have taken this device's rows out of `server`, or they would count twice.
UsageRows AiUsageController::merge(const UsageRows& local, const QList<AiAggregateRow>& server) {
  UsageRows out;
  out.rows = local.rows;
  out.rows.append(server);
  for (const AiAggregateRow& r : out.rows) {
    out.sent = UsageMath::saturatingAdd(out.sent, r.sentTokens);
    out.received = UsageMath::saturatingAdd(out.received, r.receivedTokens);
  }
  return out;
}

QList<UsageGroup> AiUsageController::groupBy(const QList<AiAggregateRow>& rows, bool byPeer) {
  QList<UsageGroup> out;
  // Maps a key to its position in `out`. Positions stay valid while the list grows, where pointers
  // to its elements might not; they stop matching after the sort, which therefore comes last.
  QHash<QString, qsizetype> index;
  for (const AiAggregateRow& r : rows) {
    const QString key = byPeer ? r.peerUserId : r.model;
    const auto found = index.constFind(key);
    if (found == index.constEnd()) {
      index.insert(key, out.size());
      out.append(UsageGroup{key, byPeer ? r.peerName : QString(), r.sentTokens, r.receivedTokens});
      continue;
    }
    UsageGroup& g = out[*found];
    g.sent = UsageMath::saturatingAdd(g.sent, r.sentTokens);
    g.received = UsageMath::saturatingAdd(g.received, r.receivedTokens);
    if (byPeer && g.name.isEmpty()) g.name = r.peerName;
  }
  // Groups with equal totals keep the order in which they first appeared. For example, rows A
  // 10+5, B 20+0 and A 4+6 give A 14+11 = 25, then B 20.
  std::stable_sort(out.begin(), out.end(), [](const UsageGroup& a, const UsageGroup& b) { return a.total() > b.total(); });
  return out;
}

QList<UsageGroup> AiUsageController::groups() const {
  return groupBy(m_shown.rows, m_filter.section == UsageJson::served);
}

std::optional<AiLimitsResult> AiUsageController::cachedLimits(const QList<AiTokenLimit>& stored) {
  // No result means that nothing is stored; a result with an empty selfLimit means that only other
  // people have limits.
  if (stored.isEmpty()) return std::nullopt;
  AiLimitsResult out;
  for (const AiTokenLimit& l : stored) {
    if (l.targetUserId == u"self")
      out.selfLimit = l;
    else
      out.userLimits.append(l);
  }
  return out;
}

std::optional<WindowTotals> AiUsageController::meterUsage(const QString& target) const {
  const auto found = m_meterUsage.constFind(target);
  if (found == m_meterUsage.constEnd()) return std::nullopt;
  return *found;
}

// For "self" this returns the own limit even when it has no window set, while an unknown person
// gives none.
std::optional<AiTokenLimit> AiUsageController::limitFor(const QString& target) const {
  if (!m_limits) return std::nullopt;
  if (target == u"self") return m_limits->selfLimit;
  for (const AiTokenLimit& l : m_limits->userLimits)
    if (l.targetUserId == target) return l;
  return std::nullopt;
}

std::optional<QDate> AiUsageController::fromDay() const {
  if (!m_filter.from) return std::nullopt;
  return m_filter.from->toLocalTime().date();
}

std::optional<QDate> AiUsageController::toDay() const {
  if (!m_filter.to) return std::nullopt;
  return m_filter.to->toLocalTime().date().addDays(-1);
}

void AiUsageController::showLocal(const UsageRows& local) {
  m_shown = local;
  m_loading = false;
}

// Reads m_limits, so new limits must be assigned before the call. Only targets with at least one
// limited window get an entry; for the others meterUsage() returns none.
void AiUsageController::loadMeterUsage() {
  m_meterUsage.clear();
  if (!m_limits) return;
  try {
    AiUsageStore& store = AiUsageStore::instance();
    // One moment serves all the sums, so the windows of different people end at the same time.
    const QDateTime now = Clock::instance().nowUtc();
    const auto totals = [&](const std::optional<QString>& peer, const QString& section) {
      return WindowTotals{store.windowTokens(now, peer, section, UsageWindow::fiveHour),
                          store.windowTokens(now, peer, section, UsageWindow::week),
                          store.windowTokens(now, peer, section, UsageWindow::month)};
    };
    // The own limit is measured on everything consumed, whoever the peer was. A person's limit is
    // measured on what was served to that person.
    if (m_limits->selfLimit.hasAnyWindow())
      m_meterUsage.insert(QStringLiteral("self"), totals(std::nullopt, UsageJson::consumed));
    for (const AiTokenLimit& l : m_limits->userLimits)
      if (l.hasAnyWindow()) m_meterUsage.insert(l.targetUserId, totals(l.targetUserId, UsageJson::served));
  } catch (const std::exception&) {
    // The meters made so far stay; the others show at the next load.
    AppErrors::reportCaught(QStringLiteral("ai_usage.meters"));
  }
}

void AiUsageController::primeFromCache() {
  const UsageRows local = AiUsageStore::instance().rows(m_filter);
  m_primed = local;
  m_limits = cachedLimits(AiLimitStore::instance().all());
  // The balance shows in its place from the first picture, not pushing the
  // cards below it down when the answer comes.
  m_credits = AiUsageAccountant::instance().lastCredits();
  // Needs the m_limits set above; without them it would leave the meters empty.
  loadMeterUsage();
  showLocal(local);
  Q_EMIT changed();
}

QCoro::Task<> AiUsageController::init() {
  QPointer<AiUsageController> self(this);
  primeFromCache();
  AiUsageAccountant& accountant = AiUsageAccountant::instance();
  const std::optional<QString> own = co_await accountant.selfUserId();
  if (!self) co_return;
  // An unknown user id becomes an empty string and does not stop the start.
  m_selfUserId = own.value_or(QString());
  const QString device = co_await accountant.deviceId();
  if (!self) co_return;
  m_deviceId = device;
  // The limits, the credits, the session and the other computers' rows do
  // not wait for one another, and the page shows them together: one more
  // picture after the cached one, not one for each answer.
  const quint64 generation = ++m_generation;
  // The rows the cached picture was made from, unless the ledger or the
  // filter changed since.
  const UsageRows local = m_primed ? *m_primed : AiUsageStore::instance().rows(m_filter);
  // The rows serve one time only; a later refresh primes its own.
  m_primed.reset();
  std::vector<QCoro::Task<>> steps;
  steps.push_back(fetchLimits());
  steps.push_back(fetchCredits());
  steps.push_back(fetchSession());
  // The lambda gets its values as parameters because those are copied into the coroutine's frame.
  // Captures would live in the temporary lambda, which is gone before the task finishes. The
  // result of fetchRows() is dropped, as init() emits changed() in either case.
  steps.push_back([](QPointer<AiUsageController> alive, UsageRows rows, quint64 asked) -> QCoro::Task<> {
    if (alive) (void)co_await alive->fetchRows(rows, asked);
  }(self, local, generation));
  co_await waitAll(std::move(steps));
  if (!self) co_return;
  Q_EMIT changed();
  // The upload's outcome is not shown, and the page leaves this computer's
  // own uploaded rows out anyway: it starts once the page has drawn its
  // answers, so its summing and sending do not hold that picture back.
  fireAndForget(
      [](QPointer<AiUsageController> alive) -> QCoro::Task<> {
        co_await delay(uploadPause);
        // If the controller goes away during the pause, no upload starts.
        if (!alive) co_return;
        (void)co_await AiUsageAccountant::instance().syncToBackend();
      }(self),
      QStringLiteral("ai_usage.sync"));
}

QCoro::Task<> AiUsageController::fetchLimits() {
  QPointer<AiUsageController> self(this);
  const std::optional<AiLimitsResult> fresh = co_await AiUsageAccountant::instance().refreshLimits();
  // Without a fresh answer the cached limits and their meters stay. Nothing is emitted here, since
  // init() draws once after all the steps.
  if (!self || !fresh) co_return;
  m_limits = fresh;
  // The new limits may name other people or windows, so the meters are made again.
  loadMeterUsage();
}

QCoro::Task<> AiUsageController::fetchCredits() {
  QPointer<AiUsageController> self(this);
  try {
    const AiCredits credits = co_await AiProviderApi::getCredits();
    if (!self) co_return;
    m_credits = credits;
    AiUsageAccountant::instance().keepCredits(credits);
  } catch (const std::exception&) {
    // No balance card until a later refresh reads one.
    AppErrors::reportCaught(QStringLiteral("ai_usage.credits"));
    if (!self) co_return;
    m_credits.reset();
    // The accountant must forget the balance too, because primeFromCache() takes its first figure
    // from there.
    AiUsageAccountant::instance().keepCredits(std::nullopt);
  }
}

QCoro::Task<> AiUsageController::fetchSession() {
  QPointer<AiUsageController> self(this);
  try {
    const AiUsageWindows windows = co_await AiPlatformApi::getUsageWindows();
    if (self) m_session = CurrentSession::from(windows.forWindow(QStringLiteral("5h")));
  } catch (const std::exception&) {
    // Without the plan's windows the session card shows nothing.
    AppErrors::reportCaught(QStringLiteral("ai_usage.session"));
    if (self) m_session = CurrentSession{};
  }
}

QCoro::Task<> AiUsageController::load(bool showSkeleton) {
  QPointer<AiUsageController> self(this);
  // Taken before the wait, so any answer still under way for an earlier filter is now outdated.
  const quint64 generation = ++m_generation;
  m_primed.reset();
  if (showSkeleton) {
    m_loading = true;
    Q_EMIT changed();
  }
  const UsageRows local = AiUsageStore::instance().rows(m_filter);
  loadMeterUsage();
  // Ends the loading state before the request goes out, so the page waits for the backend with
  // local rows on show.
  showLocal(local);
  Q_EMIT changed();
  const bool applied = co_await fetchRows(local, generation);
  if (!self || !applied) co_return;
  Q_EMIT changed();
}

QCoro::Task<bool> AiUsageController::fetchRows(UsageRows local, quint64 generation) {
  QPointer<AiUsageController> self(this);
  AiAggregateQuery query;
  query.section = m_filter.section;
  query.windowKind = windowKind();
  query.from = m_filter.from;
  query.to = m_filter.to;
  query.search = m_filter.query;
  try {
    const AiAggregateResult answer = co_await AiUsageApi::getAggregate(query);
    // If load 4 answers after load 5 has begun, the numbers differ and the answer is dropped
    // before any member changes.
    if (!self || generation != m_generation) co_return false;
    // Without a device id, this computer's uploaded rows can't be told from the others, and
    // merging would count them twice. The backend's answer is then shown alone, with its own
    // totals.
    if (m_deviceId.isEmpty()) {
      m_shown = UsageRows{answer.rows, answer.sentTokens, answer.receivedTokens};
      m_serverRows.clear();
    } else {
      // The ledger already holds this device's usage. With 100 tokens local, and 100 own plus 40
      // foreign in the answer, the page shows 140, not 240.
      m_serverRows.clear();
      for (const AiAggregateRow& r : answer.rows)
        if (r.deviceId != m_deviceId) m_serverRows.append(r);
      m_shown = merge(local, m_serverRows);
    }
    m_offline = false;
    m_lastKnown = answer.fromOfflineCopy;
  } catch (const std::exception&) {
    // Reported before the check below, so the failure of an outdated load is still recorded.
    AppErrors::reportCaught(QStringLiteral("ai_usage.aggregate"));
    if (!self || generation != m_generation) co_return false;
    m_serverRows.clear();
    m_shown = local;
    m_offline = true;
    m_lastKnown = false;
  }
  // True after a failure as well: the offline picture has been applied and needs drawing.
  co_return true;
}

void AiUsageController::onUsageChanged() {
  // The busy flag stops a second run when reading the ledger or a changed() handler sets off
  // another notification. Without a device id, what is shown may be the backend's answer alone,
  // which must not be merged with local rows.
  if (m_listenerBusy || m_deviceId.isEmpty()) return;
  m_listenerBusy = true;
  try {
    const UsageRows local = AiUsageStore::instance().rows(m_filter);
    loadMeterUsage();
    // Reuses the foreign rows of the last answer, so a ledger change costs no request.
    m_shown = merge(local, m_serverRows);
    Q_EMIT changed();
  } catch (const std::exception&) {
    // What is shown stays; the next change or load tries again.
    AppErrors::reportCaught(QStringLiteral("ai_usage.ledger_change"));
  }
  m_listenerBusy = false;
}

void AiUsageController::setSection(const QString& section) {
  if (section == m_filter.section) return;
  m_filter.section = section;
  fireAndForget(load(true), QStringLiteral("ai_usage.section"));
}

void AiUsageController::setWindow(UsageWindow window) {
  if (window == m_filter.window) return;
  m_filter.window = window;
  fireAndForget(load(true), QStringLiteral("ai_usage.window"));
}

void AiUsageController::setSearchText(const QString& text) {
  m_searchText = text;
  m_searchTimer.cancel();
  QPointer<AiUsageController> self(this);
  // The callback reads m_searchText when it fires, so several keys typed within 350 ms of one
  // another cause a single load with the final text. Only the query is trimmed; the typed text
  // keeps its spaces.
  m_searchTimer = Clock::instance().startTimer(searchDebounce, false, this, [self] {
    if (!self) return;
    self->m_filter.query = self->m_searchText.trimmed();
    fireAndForget(self->load(true), QStringLiteral("ai_usage.search"));
  });
}

void AiUsageController::setFromDay(const QDate& day) {
  const QDateTime from = localMidnight(day);
  // The end is exclusive. With "To" on 10 March, m_filter.to is 11 March 00:00: starting on 10
  // March gives a one-day range, and starting on 11 March is refused. A refused pick leaves the
  // filter alone and only redraws.
  m_rangeRefused = m_filter.to && from >= *m_filter.to;
  if (m_rangeRefused) {
    Q_EMIT changed();
    return;
  }
  m_filter.from = from;
  fireAndForget(load(true), QStringLiteral("ai_usage.from"));
}

void AiUsageController::setToDay(const QDate& day) {
  // Picking 10 March stores 11 March 00:00, so the whole of the 10th counts. Adding a calendar day
  // rather than 24 hours keeps this right when the clocks change.
  const QDateTime to = localMidnight(day.addDays(1));
  m_rangeRefused = m_filter.from && to <= *m_filter.from;
  if (m_rangeRefused) {
    Q_EMIT changed();
    return;
  }
  m_filter.to = to;
  fireAndForget(load(true), QStringLiteral("ai_usage.to"));
}

void AiUsageController::clearDates() {
  m_rangeRefused = false;
  m_filter.from.reset();
  m_filter.to.reset();
  fireAndForget(load(true), QStringLiteral("ai_usage.clear_dates"));
}

QCoro::Task<> AiUsageController::limitsEdited() {
  QPointer<AiUsageController> self(this);
  const std::optional<AiLimitsResult> fresh = co_await AiUsageAccountant::instance().refreshLimits();
  if (!self) co_return;
  // A failed refresh keeps the limits last kept rather than showing none.
  m_limits = fresh ? fresh : cachedLimits(AiLimitStore::instance().all());
  Q_EMIT changed();
}

}  // namespace ai_usage
