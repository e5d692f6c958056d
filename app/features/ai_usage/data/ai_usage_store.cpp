#include "features/ai_usage/data/ai_usage_store.h"

#include "core/runtime/clock.h"
#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/ordered_json.h"
#include "features/ai_usage/data/ai_usage_text.h"

#include <QTimeZone>

#include <algorithm>

QDateTime AiUsageRecord::bucketStart() const { return QDateTime::fromMSecsSinceEpoch(bucketStartMs, QTimeZone::utc()); }

AiUsageStore::AiUsageStore(AccountSession::Key key) : AiUsageStore(Preferences::instance(), key.session().userId()) {}

AiUsageStore::AiUsageStore(Preferences& prefs, const QString& userId)
    : m_prefs(&prefs), m_key(QString::fromLatin1(recordsKey) + u':' + userScopeFor(userId)) {}

AiUsageStore& AiUsageStore::instance() { return AccountSession::current().get<AiUsageStore>(); }

QList<AiUsageRecord> AiUsageStore::decode(const QByteArray& text, bool* readable) {
  QList<AiUsageRecord> out;
  if (readable) *readable = true;
  if (text.trimmed().isEmpty()) return out;
  const std::optional<OrderedJson> doc = OrderedJsonIo::parse(text);
  if (!doc || !doc->is_array()) {
    if (readable) *readable = false;
    return out;
  }
  out.reserve(static_cast<qsizetype>(doc->size()));
  for (const OrderedJson& e : *doc) {
    if (!e.is_object()) continue;
    const auto b = e.find("b");
    if (b == e.end() || !b->is_string()) continue;
    const std::optional<qint64> start = UsageText::parseInstantMs(b->get_ref<const std::string&>());
    if (!start) continue;
    AiUsageRecord r;
    r.bucketStartMs = *start;
    const auto s = e.find("s");
    r.section = s == e.end() ? UsageJson::served : UsageJson::textOf(*s);
    if (const auto m = e.find("m"); m != e.end()) r.model = UsageJson::textOf(*m);
    if (const auto p = e.find("p"); p != e.end()) r.peerUserId = UsageJson::textOf(*p);
    if (const auto n = e.find("n"); n != e.end()) r.peerName = UsageJson::textOf(*n);
    // Counts are never stored below 0; a damaged one must not lower a sum.
    if (const auto x = e.find("x"); x != e.end()) r.sentTokens = std::max<qint64>(0, UsageJson::countOf(*x));
    if (const auto rr = e.find("r"); rr != e.end()) r.receivedTokens = std::max<qint64>(0, UsageJson::countOf(*rr));
    out.append(std::move(r));
  }
  return out;
}

QByteArray AiUsageStore::encode(const QList<AiUsageRecord>& records) {
  // Written by hand in the members' fixed order: the whole ledger is
  // rewritten after every answer, and a JSON tree of 6,000 objects costs
  // more than the write itself.
  QByteArray out;
  out.reserve(records.size() * 110 + 2);
  out += '[';
  for (qsizetype i = 0; i < records.size(); ++i) {
    const AiUsageRecord& r = records[i];
    if (i) out += ',';
    out += "{\"s\":";
    UsageJson::appendString(out, r.section);
    out += ",\"m\":";
    UsageJson::appendString(out, r.model);
    out += ",\"p\":";
    UsageJson::appendString(out, r.peerUserId);
    out += ",\"n\":";
    UsageJson::appendString(out, r.peerName);
    out += ",\"b\":\"";
    out += UsageText::formatInstantMs(r.bucketStartMs).c_str();
    out += "\",\"x\":";
    out += QByteArray::number(r.sentTokens);
    out += ",\"r\":";
    out += QByteArray::number(r.receivedTokens);
    out += '}';
  }
  out += ']';
  return out;
}

QList<AiUsageRecord>& AiUsageStore::load() {
  if (m_cache) return *m_cache;
  const QString text = m_prefs->getString(m_key).value_or(QString());
  bool readable = true;
  m_cache = decode(text.toUtf8(), &readable);
  if (!readable) m_unreadable = text;
  return *m_cache;
}

void AiUsageStore::prune(qint64 nowMs) {
  QList<AiUsageRecord>& list = *m_cache;
  const qint64 cutoff = nowMs - keepDays * 24 * 3600 * 1000;
  list.removeIf([cutoff](const AiUsageRecord& r) { return r.bucketStartMs < cutoff; });
  if (list.size() <= maxRecords) return;
  std::stable_sort(list.begin(), list.end(),
                   [](const AiUsageRecord& a, const AiUsageRecord& b) { return a.bucketStartMs < b.bucketStartMs; });
  list.remove(0, list.size() - maxRecords);
}

void AiUsageStore::save() {
  if (m_unreadable) {
    // Kept as it was, so that usage it held can still be recovered by hand.
    const QString aside = m_key + QStringLiteral(".bad-") + QString::number(Clock::instance().nowMsSinceEpoch());
    if (m_prefs->setString(aside, *m_unreadable)) m_unreadable.reset();
  }
  // A failed write keeps the change in memory; the next save writes it.
  (void)m_prefs->setString(m_key, QString::fromUtf8(encode(*m_cache)));
}

QCoro::Task<> AiUsageStore::record(QString section, QString model, QString peerUserId, qint64 receivedTokens,
                                   qint64 sentTokens) {
  if (receivedTokens <= 0 && sentTokens <= 0) co_return;
  const qint64 received = std::max<qint64>(0, receivedTokens);
  const qint64 sent = std::max<qint64>(0, sentTokens);
  const qint64 bucket = UsageBuckets::fiveHourStartMs(Clock::instance().nowMsSinceEpoch());
  {
    const auto guard = co_await m_lock.lock();
    QList<AiUsageRecord>& list = load();
    auto it = std::find_if(list.begin(), list.end(), [&](const AiUsageRecord& r) {
      return r.bucketStartMs == bucket && r.section == section && r.model == model && r.peerUserId == peerUserId;
    });
    if (it != list.end()) {
      it->sentTokens = UsageMath::saturatingAdd(it->sentTokens, sent);
      it->receivedTokens = UsageMath::saturatingAdd(it->receivedTokens, received);
    } else {
      list.append(AiUsageRecord{section, model, peerUserId, QString(), bucket, sent, received});
    }
    prune(Clock::instance().nowMsSinceEpoch());
    save();
  }
  bump();
}

QList<AiUsageRecord> AiUsageStore::all() { return load(); }

qint64 AiUsageStore::windowTokens(const QDateTime& now, const std::optional<QString>& peer, const QString& section,
                                  UsageWindow window) {
  qint64 startMs = 0;
  switch (window) {
    case UsageWindow::fiveHour: startMs = now.toMSecsSinceEpoch() - 5LL * 3600 * 1000; break;
    case UsageWindow::week: startMs = UsageBuckets::weekStart(now).toMSecsSinceEpoch(); break;
    case UsageWindow::month: startMs = UsageBuckets::monthStart(now).toMSecsSinceEpoch(); break;
  }
  qint64 sum = 0;
  for (const AiUsageRecord& r : load()) {
    if (r.bucketStartMs < startMs || r.section != section || (peer && r.peerUserId != *peer)) continue;
    sum = UsageMath::saturatingAdd(sum, UsageMath::saturatingAdd(r.sentTokens, r.receivedTokens));
  }
  return sum;
}

AiUsageStore::ServedSums AiUsageStore::servedTo(const QString& peer, qint64 sinceMs) {
  ServedSums sums;
  for (const AiUsageRecord& r : load()) {
    if (r.section != UsageJson::served || r.peerUserId != peer) continue;
    const qint64 tokens = UsageMath::saturatingAdd(r.sentTokens, r.receivedTokens);
    sums.total = UsageMath::saturatingAdd(sums.total, tokens);
    if (r.bucketStartMs >= sinceMs) sums.since = UsageMath::saturatingAdd(sums.since, tokens);
  }
  return sums;
}

QCoro::Task<> AiUsageStore::clear() {
  {
    const auto guard = co_await m_lock.lock();
    m_cache = QList<AiUsageRecord>();
    m_unreadable.reset();
    (void)m_prefs->remove(m_key);
  }
  bump();
}

std::optional<qint64> AiUsageStore::approxSizeBytes() const {
  const std::optional<QString> text = m_prefs->getString(m_key);
  if (!text) return qint64(0);
  return static_cast<qint64>(text->toUtf8().size());
}
