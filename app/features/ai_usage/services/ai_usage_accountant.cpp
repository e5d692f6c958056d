/*
 * Records token use in a ledger, holds it against the limits, picks a way on once the own limit is
 * reached, decides on share grants and uploads a summed copy of the ledger. A refused own check is
 * what starts the probes of the gate. Share grants and token limits are separate questions:
 * checkShareGrant does not look at the limits that checkServed reads. Failures are settled by
 * purpose: a limit check lets the request pass, a grant check without a known own id or readable
 * grants refuses it, and a record that cannot be written is dropped.
 */
#include "features/ai_usage/services/ai_usage_accountant.h"

#include "core/runtime/clock.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "features/ai_usage/data/ai_limit_store.h"
#include "features/ai_usage/data/ai_usage_store.h"
#include "features/ai_usage/data/ai_usage_text.h"
#include "features/ai_usage/services/ai_shared_availability.h"
#include "l10n/keys/ai.h"

#include "core/local_ai/use_cases/running_system.h"
#include "core/observability/app_errors.h"
#include "core/runtime/background_pool.h"
#include "features/ai_usage/domain/usage_buckets.h"

#include <QDate>
#include <QHostInfo>
#include <QRandomGenerator>
#include <QTime>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <vector>

#include <exception>
#include <utility>

namespace {

constexpr qint64 kRateWindowMs = 60000;

// A limit entry with no window set counts as no limit, so the callers allow without summing the
// ledger.
bool limitsSomething(const std::optional<AiTokenLimit>& limit) { return limit && limit->hasAnyWindow(); }

// A probe that throws counts as not available and makes the gate uncertain.
QCoro::Task<AvailabilityProbe> guardedProbe(SelfLimitProbes::Probe probe, bool* raised) {
  try {
    // An empty probe is a plain no and leaves raised untouched, unlike one that throws.
    if (!probe) co_return AvailabilityProbe::unavailable;
    const AvailabilityProbe found = co_await probe();
    co_return found;
  } catch (...) {
    // Counted as not available; the gate then does not claim certainty.
    *raised = true;
    co_return AvailabilityProbe::unavailable;
  }
}

}  // namespace

// Meant for a refused decision: without a reason, as in an allowed one, it still returns the
// general sentence that a limit was reached.
QString AiLimitDecision::message() const {
  const QString r = reason.value_or(QString());
  if (r == QLatin1String("five_hour_token_limit")) return QStringLiteral("AI token limit reached for this 5-hour window.");
  if (r == QLatin1String("weekly_token_limit")) return QStringLiteral("AI token limit reached for this week.");
  if (r == QLatin1String("monthly_token_limit")) return QStringLiteral("AI token limit reached for this month.");
  return QStringLiteral("AI token limit reached.");
}

// What happens next is appended to the reason, and an empty message is replaced by a general one.
// For proceed the note is empty whatever the message.
QString SelfLimitResolution::noteFor(SelfLimitOutcome outcome, const QString& message) {
  const QString m = message.isEmpty() ? QStringLiteral("You've reached your AI token limit.") : message;
  switch (outcome) {
    case SelfLimitOutcome::proceed: return QString();
    case SelfLimitOutcome::rerouteToCloud: return m + QStringLiteral(" Switched to your cloud AI to keep going.");
    case SelfLimitOutcome::rerouteToShared: return m + QStringLiteral(" Using an AI shared with you to keep going.");
    case SelfLimitOutcome::continueOnCredits: return m + QStringLiteral(" Continuing on your Halvix AI credits.");
    case SelfLimitOutcome::blockAndBuy:
      return m + QStringLiteral(
                     " You're out of AI credits and have no other AI connected. Buy more tokens/credits to keep "
                     "chatting, or raise/remove your limit in AI usage settings.");
  }
  return QString();
}

QString SelfLimitResolution::uncheckedBlockNote(const QString& message) {
  const QString m = message.isEmpty() ? QStringLiteral("You've reached your AI token limit.") : message;
  // English like the other notes: the caller shows or sends them as they are.
  return m + u' ' + AppLocalizationsEn().text(tx::aiUsageLimitAvailabilityUnchecked);
}

SelfLimitProbes SelfLimitProbes::backend() {
  return {[] { return AiCloudAvailability::probeByoCloudKey(); }, [] { return AiSharedAvailability::probeIncomingShare(); },
          [] { return AiCloudAvailability::probeManagedCredits(); }};
}

AiUsageAccountant::AiUsageAccountant(AccountSession::Key key)
    : AiUsageAccountant(key.session().get<AiUsageStore>(), key.session().get<AiLimitStore>(),
                        AiShareStore(Preferences::instance(), key.session().userId())) {}

// The stores are kept as pointers and must outlive this object. The backend probes are used only
// when all three given ones are empty; with just one set, the other two stay empty and count as
// unavailable.
AiUsageAccountant::AiUsageAccountant(AiUsageStore& usage, AiLimitStore& limits, AiShareStore shares,
                                     SelfLimitProbes probes, OwnIdRead ownId)
    : m_usage(&usage),
      m_limits(&limits),
      m_shares(std::move(shares)),
      m_probes(probes.byoCloudKey || probes.incomingShare || probes.managedCredits ? std::move(probes)
                                                                                     : SelfLimitProbes::backend()),
      m_ownId(ownId ? std::move(ownId) : OwnIdRead([] { return AuthStorage::getUserId(); })) {}

AiUsageAccountant& AiUsageAccountant::instance() { return AccountSession::current().get<AiUsageAccountant>(); }

QCoro::Task<std::optional<AiLimitsResult>> AiUsageAccountant::refreshLimits() { return m_limits->refresh(); }

// The strings are taken by value because the coroutine may suspend after the caller's own are
// gone. Use without a requester id is still booked, under "unknown".
QCoro::Task<> AiUsageAccountant::recordServed(QString requesterUserId, QString model, qint64 receivedTokens,
                                              qint64 sentTokens) {
  try {
    const QString peer = requesterUserId.isEmpty() ? QStringLiteral("unknown") : requesterUserId;
    co_await m_usage->record(UsageJson::served, model, peer, receivedTokens, sentTokens);
  } catch (...) {
    // A lost record never fails the answer it counts.
  }
}

QCoro::Task<> AiUsageAccountant::recordConsumed(QString model, qint64 receivedTokens, qint64 sentTokens) {
  try {
    const QString peer = QStringLiteral("local");
    co_await m_usage->record(UsageJson::consumed, model, peer, receivedTokens, sentTokens);
  } catch (...) {
    // A lost record never fails the turn it counts.
  }
}

// Trims the id and treats a blank one as none, so the result can be compared directly with the
// trimmed requester id in checkShareGrant.
QCoro::Task<std::optional<QString>> AiUsageAccountant::selfUserId() {
  try {
    const std::optional<QString> id = co_await m_ownId();
    if (!id || id->trimmed().isEmpty()) co_return std::nullopt;
    co_return id->trimmed();
  } catch (...) {
    // An unreadable session is no known own id; callers refuse on that.
    co_return std::nullopt;
  }
}

// Windows are tried from the shortest to the longest and the first full one gives the reason: with
// week and month both used up, the weekly reason is returned. A cap that is missing, zero or
// negative is skipped. Reaching the cap is enough to refuse: with a cap of 1000, a sum of 999
// passes and 1000 does not.
AiLimitDecision AiUsageAccountant::checkAgainst(const AiTokenLimit& limit, const std::optional<QString>& peer,
                                                const QString& section) {
  const QDateTime now = Clock::instance().nowUtc();
  const struct {
    const std::optional<qint64>& cap;
    UsageWindow window;
    const char* reason;
  } windows[] = {{limit.fiveHourTokenLimit, UsageWindow::fiveHour, "five_hour_token_limit"},
                 {limit.weeklyTokenLimit, UsageWindow::week, "weekly_token_limit"},
                 {limit.monthlyTokenLimit, UsageWindow::month, "monthly_token_limit"}};
  for (const auto& w : windows) {
    if (!w.cap || *w.cap <= 0) continue;
    if (m_usage->windowTokens(now, peer, section, w.window) >= *w.cap)
      return AiLimitDecision{false, QString::fromLatin1(w.reason)};
  }
  return AiLimitDecision{};
}

// Looks only at use already in the ledger. The coming turn is not estimated, so one that starts
// just below the cap may end above it.
AiLimitDecision AiUsageAccountant::checkSelf() {
  try {
    const std::optional<AiTokenLimit> limit = m_limits->limitFor(QStringLiteral("self"));
    if (!limitsSomething(limit)) return AiLimitDecision{};
    return checkAgainst(*limit, std::nullopt, UsageJson::consumed);
  } catch (...) {
    // Limit checks fail open: a broken check never blocks the user's own AI.
    return AiLimitDecision{};
  }
}

// An empty requester id has no limit to look up and passes here; checkShareGrant is what refuses
// such a request.
AiLimitDecision AiUsageAccountant::checkServed(const QString& requesterUserId) {
  if (requesterUserId.isEmpty()) return AiLimitDecision{};
  try {
    const std::optional<AiTokenLimit> limit = m_limits->limitFor(requesterUserId);
    if (!limitsSomething(limit)) return AiLimitDecision{};
    return checkAgainst(*limit, requesterUserId, UsageJson::served);
  } catch (...) {
    // Fails open like the own check; grants still bound what is served.
    return AiLimitDecision{};
  }
}

// Probes nothing while the own limit has room. Once it is reached, all three probes run one after
// another, even when the first already says available, so the wait is the sum of theirs.
QCoro::Task<SelfLimitResolution> AiUsageAccountant::resolveSelfLimit() {
  const AiLimitDecision decision = checkSelf();
  if (decision.allowed) co_return SelfLimitResolution{};
  // Copied into the coroutine, and no member is read from here on, so the waits below do not
  // depend on this object.
  const SelfLimitProbes probes = m_probes;
  bool raised = false;
  const AvailabilityProbe ownKey = co_await guardedProbe(probes.byoCloudKey, &raised);
  const AvailabilityProbe shared = co_await guardedProbe(probes.incomingShare, &raised);
  const AvailabilityProbe credits = co_await guardedProbe(probes.managedCredits, &raised);
  SelfLimitResolution out;
  // An own key goes before a share, and a share before credits. With none available, a probe that
  // threw leads to credits instead of a block, because the gate cannot be certain.
  if (ownKey == AvailabilityProbe::available)
    out.outcome = SelfLimitOutcome::rerouteToCloud;
  else if (shared == AvailabilityProbe::available)
    out.outcome = SelfLimitOutcome::rerouteToShared;
  else if (credits == AvailabilityProbe::available)
    out.outcome = SelfLimitOutcome::continueOnCredits;
  else
    out.outcome = raised ? SelfLimitOutcome::continueOnCredits : SelfLimitOutcome::blockAndBuy;
  // Unchecked is an answer, not a throw, so it does not prevent the block; it only changes the
  // note. Key unavailable, share unchecked and credits unavailable give blockAndBuy with
  // availabilityUnchecked set.
  const bool unanswered = ownKey == AvailabilityProbe::unchecked || shared == AvailabilityProbe::unchecked ||
                          credits == AvailabilityProbe::unchecked;
  if (out.outcome == SelfLimitOutcome::blockAndBuy && unanswered) {
    out.availabilityUnchecked = true;
    out.note = SelfLimitResolution::uncheckedBlockNote(decision.message());
  } else {
    out.note = SelfLimitResolution::noteFor(out.outcome, decision.message());
  }
  co_return out;
}

// The image flag matters for chat alone. The return after the switch covers a value outside the
// enum.
AiFeature AiUsageAccountant::featureFor(AiServeKind kind, bool hasImage) {
  switch (kind) {
    case AiServeKind::chat: return hasImage ? AiFeature::vision : AiFeature::language;
    case AiServeKind::speechToText:
    case AiServeKind::textToSpeech: return AiFeature::voice;
    case AiServeKind::embedding: return AiFeature::language;
  }
  return AiFeature::language;
}

// Old times are dropped only when their id is asked about, and an id left without any loses its
// entry. A serve exactly 60000 ms old still counts; at 60001 ms it is gone.
qint64 AiUsageAccountant::recentServeCount(const QString& id) {
  if (id.isEmpty()) return 0;
  auto it = m_recentServes.find(id);
  if (it == m_recentServes.end()) return 0;
  const qint64 now = Clock::instance().monotonicMs();
  it->removeIf([now](qint64 t) { return now - t > kRateWindowMs; });
  if (it->isEmpty()) {
    m_recentServes.erase(it);
    return 0;
  }
  return it->size();
}

// Must use the same monotonic clock as recentServeCount, so that setting the computer's time
// neither frees a requester early nor holds one back.
void AiUsageAccountant::noteServeAttempt(const QString& id) {
  m_recentServes[id].append(Clock::instance().monotonicMs());
}

// Settles who is asking before it reads any grant. The user's own devices are allowed at that
// point, so they need no readable policy and do not count towards the rate.
QCoro::Task<AiShareDecision> AiUsageAccountant::checkShareGrant(AiShareRequester requester, AiFeature feature,
                                                                QString modelKey, qint64 estimatedTokens) {
  const auto alive = m_alive.watch();
  // Brought to the same form as the id from selfUserId; stray spaces would otherwise make an own
  // device look like another user.
  requester.userId = requester.userId.trimmed();
  const std::optional<QString> own = co_await selfUserId();
  // The accountant may have been destroyed during the wait. This test must stay ahead of the first
  // use of a member below.
  if (!alive) co_return AiShareDecision::deny(AiShareDenyReason::noGrant);
  if (requester.userId.isEmpty() || !own) co_return AiShareDecision::deny(AiShareDenyReason::noGrant);
  if (requester.userId == *own) co_return AiShareDecision::allow();

  AiSharePolicy policy;
  try {
    policy = m_shares.load();
  } catch (...) {
    // No readable grants: nobody is served on a grant.
    co_return AiShareDecision::deny(AiShareDenyReason::noGrant);
  }
  AiShareUse use;
  use.feature = feature;
  use.modelKey = modelKey;
  // A negative estimate is raised to 0, so the policy is never handed one.
  use.estimatedTokens = std::max<qint64>(0, estimatedTokens);
  // Today starts at local midnight. A bucket that began before it is left
  // out even when it holds use after midnight: today's sum can be short by
  // up to one bucket, never long.
  const QDateTime midnight(Clock::instance().nowUtc().toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
  try {
    const AiUsageStore::ServedSums sums = m_usage->servedTo(requester.userId, midnight.toMSecsSinceEpoch());
    use.servedTotal = sums.total;
    use.servedToday = sums.since;
    use.recentServes = recentServeCount(requester.userId);
  } catch (...) {
    // The sums gathered so far stand; the rate counts as unused.
    use.recentServes = 0;
  }
  const AiShareDecision decision = policy.decide(requester, use);
  // Noted after the decision, so the count the policy saw leaves out this request, and refused
  // requests use up none of the rate. Nothing is awaited between counting and noting, so two
  // requests on the same thread cannot both pass on the same count.
  if (decision.allowed) noteServeAttempt(requester.userId);
  co_return decision;
}

namespace {

constexpr qint64 kAggregateDayMs = 86400000;
constexpr qint64 kFiveHourCutoffMs = 259200000;  // 72 hours

// C++ division rounds towards zero, while this rounds down, so times before 1970 land in the right
// day: for -1 ms the quotient is 0, less 1 gives day -1.
qint64 aggregateFloorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Gives Monday 00:00 UTC. Day 0 has (0 + 3) % 7 = 3 days since Monday and so starts at day -3, 29
// December 1969; day 4 gives 7 % 7 = 0 and is a Monday itself. The added 7 and second remainder
// keep the result in 0..6 for negative days.
qint64 aggregateWeekStartMs(qint64 ms) {
  const qint64 day = aggregateFloorDiv(ms, kAggregateDayMs);
  // 1 January 1970 was a Thursday: day 0 is three days after a Monday.
  const qint64 sinceMonday = ((day + 3) % 7 + 7) % 7;
  return (day - sinceMonday) * kAggregateDayMs;
}

qint64 aggregateMonthStartMs(qint64 ms) {
  const QDate d = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).date();
  return QDateTime(QDate(d.year(), d.month(), 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
}

// One output row in the making, for one section, model, peer and window start. The rank is the
// sort key and also the index into kinds and windows, so the numbering and both tables must change
// together.
struct AggregateSum {
  int rank = 0;  // month 0, week 1, five hours 2
  qint64 startMs = 0;
  // Points into the list being summed, which must stay unchanged until the rows are written out.
  const AiUsageRecord* first = nullptr;
  QString peerName;
  qint64 sent = 0;
  qint64 received = 0;
};

// Two devices that make an id in the same millisecond still differ unless their 32-bit random
// parts match as well.
QString newUsageDeviceId(const QDateTime& now) {
  return QString::number(now.toMSecsSinceEpoch() * 1000) + u'-' + QString::number(QRandomGenerator::global()->generate());
}

}  // namespace

QList<OrderedJson> AiUsageAccountant::buildAggregateRows(const QList<AiUsageRecord>& records) const {
  return buildAggregateRows(records, Clock::instance().nowUtc());
}

// Each record goes into a month row and a week row, and into a five-hour row when it is recent
// enough. Rows of different kinds therefore hold the same tokens and must not be added together.
// It uses no member, which lets syncToBackend run it on a pool thread.
QList<OrderedJson> AiUsageAccountant::buildAggregateRows(const QList<AiUsageRecord>& records, const QDateTime& now) {
  const qint64 cutoff = now.toMSecsSinceEpoch() - kFiveHourCutoffMs;
  std::vector<AggregateSum> sums;
  sums.reserve(static_cast<size_t>(records.size()) * 2);
  // Holds positions in sums, not addresses: a record can add three rows while room is reserved for
  // two, so the vector may move its elements as it grows.
  QHash<QString, size_t> index;
  index.reserve(records.size() * 3);
  // Remembers the last day seen and its month start, so a run of records from one day needs the
  // calendar only once. No real day number comes near the starting value, so the first record
  // always computes its month.
  qint64 lastMonthIn = std::numeric_limits<qint64>::min();
  qint64 lastMonthOut = 0;
  for (const AiUsageRecord& r : records) {
    const QString base = r.section + u'|' + r.model + u'|' + r.peerUserId + u'|';
    const auto add = [&](int rank, qint64 startMs) {
      const QString key = base + QString::number(rank) + u'|' + QString::number(startMs);
      const auto found = index.constFind(key);
      if (found == index.constEnd()) {
        index.insert(key, sums.size());
        sums.push_back(AggregateSum{rank, startMs, &r, r.peerName, r.sentTokens, r.receivedTokens});
        return;
      }
      AggregateSum& s = sums[*found];
      s.sent = UsageMath::saturatingAdd(s.sent, r.sentTokens);
      s.received = UsageMath::saturatingAdd(s.received, r.receivedTokens);
      // The last name that is not empty wins, in the order of the records; a later record without
      // a name does not erase it.
      if (!r.peerName.isEmpty()) s.peerName = r.peerName;
    };
    const qint64 day = aggregateFloorDiv(r.bucketStartMs, kAggregateDayMs);
    if (day != lastMonthIn) {
      lastMonthIn = day;
      lastMonthOut = aggregateMonthStartMs(r.bucketStartMs);
    }
    add(0, lastMonthOut);
    add(1, aggregateWeekStartMs(r.bucketStartMs));
    // The start of the bucket decides: one begun exactly 72 hours ago is kept, while one begun 73
    // hours ago is left out although its five hours ended later than the cutoff.
    if (r.bucketStartMs >= cutoff) add(2, r.bucketStartMs);
  }
  // The order decides what the cap cuts off, beginning with the oldest five-hour rows. Of 1000
  // month, 700 week and 300 five-hour rows, the cap of 1800 keeps all months and weeks and the 100
  // newest five-hour rows. The stable sort leaves rows of equal kind and start in the order they
  // were first met.
  std::stable_sort(sums.begin(), sums.end(), [](const AggregateSum& a, const AggregateSum& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.startMs > b.startMs;
  });
  static const char* const kinds[] = {"month", "week", "hour5"};
  static const UsageWindow windows[] = {UsageWindow::month, UsageWindow::week, UsageWindow::fiveHour};
  QList<OrderedJson> out;
  const size_t n = std::min(sums.size(), static_cast<size_t>(maxAggregateRows));
  out.reserve(static_cast<qsizetype>(n));
  for (size_t i = 0; i < n; ++i) {
    const AggregateSum& s = sums[i];
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(s.startMs, QTimeZone::utc());
    OrderedJson row = OrderedJson::object();
    row["section"] = s.first->section.toStdString();
    row["model"] = s.first->model.toStdString();
    row["peerUserId"] = s.first->peerUserId.toStdString();
    row["peerName"] = s.peerName.toStdString();
    row["windowKind"] = kinds[s.rank];
    row["bucketKey"] = UsageBuckets::keyFor(windows[s.rank], start).toStdString();
    row["bucketStartUtc"] = UsageText::formatInstantMs(s.startMs);
    row["sentTokens"] = s.sent;
    row["receivedTokens"] = s.received;
    out.append(std::move(row));
  }
  return out;
}

// True means the backend accepted the rows or there was nothing to send; in the latter case no
// request is made.
QCoro::Task<bool> AiUsageAccountant::syncToBackend() {
  const auto alive = m_alive.watch();
  try {
    const QList<AiUsageRecord> records = m_usage->all();
    if (records.isEmpty()) co_return true;
    // A year of use is thousands of records: the pool sums them, so the
    // page that asked for the upload goes on drawing meanwhile.
    const QDateTime now = Clock::instance().nowUtc();
    // Records and time are captured by value, so the pool thread works on copies and touches
    // neither the accountant nor the store.
    QFuture<QList<OrderedJson>> summing =
        QtConcurrent::run(&backgroundPool(), [records, now] { return buildAggregateRows(records, now); });
    const QList<OrderedJson> rows = co_await summing;
    // Needed before deviceId, which reads and writes members of an accountant that may be gone by
    // now.
    if (!alive) co_return false;
    if (rows.isEmpty()) co_return true;
    const QString id = co_await deviceId();
    const QString name = deviceName();
    const bool accepted = co_await AiUsageApi::syncAggregate(id, name, rows);
    co_return accepted;
  } catch (...) {
    // The next opening of the usage page uploads the whole summary again.
    AppErrors::reportCaught(QStringLiteral("ai_usage.sync"));
    co_return false;
  }
}

// Contains no wait, so callers on one thread cannot each make a different id. Whatever is found
// first is kept, the fallback included; a host id registered afterwards is not picked up by this
// object.
QCoro::Task<QString> AiUsageAccountant::deviceId() {
  if (m_deviceId) co_return QString(*m_deviceId);
  QString id;
  try {
    Preferences& prefs = m_prefs ? *m_prefs : Preferences::instance();
    const QString host = prefs.getString(QString::fromLatin1(hostDeviceIdKey)).value_or(QString());
    if (!host.isEmpty()) {
      id = host;
    } else {
      const QString own = prefs.getString(QString::fromLatin1(usageDeviceIdKey)).value_or(QString());
      if (!own.isEmpty()) {
        id = own;
      } else {
        const QString made = newUsageDeviceId(Clock::instance().nowUtc());
        // An id that was not saved would be lost at the next start, so the throw hands over to the
        // catch below, which reports the failure and makes an id for this process.
        if (!prefs.setString(QString::fromLatin1(usageDeviceIdKey), made))
          throw std::runtime_error("the usage device id could not be stored");
        id = made;
      }
    }
  } catch (...) {
    // An id of this process alone: a shared constant would let one computer
    // upload over, or purge, another's rows.
    AppErrors::reportCaught(QStringLiteral("ai_usage.device_id"));
    id = newUsageDeviceId(Clock::instance().nowUtc());
  }
  m_deviceId = id;
  co_return id;
}

QString AiUsageAccountant::deviceName() {
  const QString host = QHostInfo::localHostName();
  return host.isEmpty() ? RunningSystem::osName() : host;
}

// The clear stands outside the try: if it throws, the purge is not reached. The purge has to name
// the id the rows were uploaded under, which the cached device id ensures within one accountant.
QCoro::Task<> AiUsageAccountant::clearLocalUsage() {
  co_await m_usage->clear();
  try {
    const QString id = co_await deviceId();
    (void)co_await AiUsageApi::purgeAggregate(id);
  } catch (...) {
    // The rows stay on the backend until the next upload replaces them.
    AppErrors::reportCaught(QStringLiteral("ai_usage.purge"));
  }
}
