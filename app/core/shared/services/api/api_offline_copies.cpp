#include "core/shared/services/api/api_offline_copies.h"

#include "core/config/build_settings.h"
#include "core/observability/app_errors.h"
#include "core/observability/redact_sensitive.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/storage/preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>

#include <map>
#include <memory>

namespace {

constexpr int kOfflineMaxDepth = 32;
// A copy read again within this time keeps its place; fewer writes on reads.
constexpr qint64 kOfflineTouchMs = 60 * 1000;

QString offlineUserPrefix(const QString& userId) {
  return QString::fromLatin1(AppDataCache::prefix) + userId.trimmed() + QStringLiteral(":resp:");
}

bool offlineIsCopyKey(const QString& fullKey) {
  return fullKey.startsWith(QLatin1String(AppDataCache::prefix)) && fullKey.contains(QLatin1String(":resp:"));
}

// Sizes and read order of the kept copies, built from the store on first use
// and kept in step with it through its change signal.
class OfflineCopyIndex {
public:
  static OfflineCopyIndex& instance() { return AppRoot::current().value<struct OfflineCopyIndexTag, OfflineCopyIndex>(); }

  void ensureBuilt() {
    Preferences& prefs = Preferences::instance();
    if (m_prefs == &prefs) return;
    m_entries.clear();
    m_byUse.clear();
    m_total = 0;
    m_context = std::make_unique<QObject>();
    m_prefs = &prefs;
    static const QRegularExpression usedAt(QStringLiteral("\"usedAt\":(-?\\d+)"));
    for (const QString& key : prefs.keysWithPrefix(QString::fromLatin1(AppDataCache::prefix))) {
      if (!offlineIsCopyKey(key)) continue;
      const QString value = prefs.getString(key).value_or(QString());
      const auto m = usedAt.match(value);
      put(key, value.size(), m.hasMatch() ? m.captured(1).toLongLong() : 0);
    }
    QObject::connect(&prefs, &Preferences::changed, m_context.get(), [this](const QString& key) {
      if (offlineIsCopyKey(key) && m_prefs && !m_prefs->contains(key)) drop(key);
    });
  }

  void put(const QString& key, qint64 bytes, qint64 used) {
    drop(key);
    const qint64 size = bytes + key.size();
    m_entries.insert(key, {size, used});
    m_byUse.emplace(used, key);
    m_total += size;
  }

  void drop(const QString& key) {
    const auto it = m_entries.find(key);
    if (it == m_entries.end()) return;
    m_total -= it->bytes;
    auto [from, to] = m_byUse.equal_range(it->used);
    for (auto u = from; u != to; ++u) {
      if (u->second == key) {
        m_byUse.erase(u);
        break;
      }
    }
    m_entries.erase(it);
  }

  qint64 usedAt(const QString& key) const { return m_entries.value(key).used; }

  // Removes the copies read longest ago until the rest fits `limit`.
  void evictDownTo(qint64 limit) {
    QStringList victims;
    while (m_total > limit && !m_byUse.empty()) {
      const QString key = m_byUse.begin()->second;
      drop(key);
      victims << key;
    }
    if (!victims.isEmpty() && m_prefs) m_prefs->removeAll(victims);
  }

  qint64 total() const { return m_total; }

private:
  struct Entry {
    qint64 bytes = 0;
    qint64 used = 0;
  };
  QPointer<Preferences> m_prefs;
  std::unique_ptr<QObject> m_context;
  QMap<QString, Entry> m_entries;
  std::multimap<qint64, QString> m_byUse;
  qint64 m_total = 0;
};

QCoro::Task<> offlineWriteQuietly(QString key, QJsonObject stored) {
  try {
    const QString full = co_await AppDataCache::instance().fullKey(key);
    co_await AppDataCache::instance().writeJson(key, stored);
    auto& index = OfflineCopyIndex::instance();
    index.ensureBuilt();
    const QString value = Preferences::instance().getString(full).value_or(QString());
    if (value.isEmpty()) co_return;  // not kept
    index.put(full, value.size(), stored.value(QLatin1String("usedAt")).toInteger());
    index.evictDownTo(ApiOfflineCopies::maxBytes());
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("api.offline_copy"));
  }
}

bool offlineTextCarriesSecrets(const QString& text, int depth);

bool offlineValueCarriesSecrets(const QJsonValue& v, int depth) {
  if (depth > kOfflineMaxDepth) return true;  // too deep to inspect: do not keep it
  if (v.isObject()) {
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
      if (isSensitiveKey(it.key())) return true;
      if (offlineValueCarriesSecrets(it.value(), depth + 1)) return true;
    }
  } else if (v.isArray()) {
    for (const QJsonValue& item : v.toArray())
      if (offlineValueCarriesSecrets(item, depth + 1)) return true;
  } else if (v.isString()) {
    return offlineTextCarriesSecrets(v.toString(), depth + 1);
  }
  return false;
}

// A text that is itself JSON ("payload": "{\"token\":…}") is inspected too.
bool offlineTextCarriesSecrets(const QString& text, int depth) {
  const QString t = text.trimmed();
  if (t.size() < 2 || !(t.startsWith(u'{') || t.startsWith(u'['))) return false;
  const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8());
  if (doc.isObject()) return offlineValueCarriesSecrets(doc.object(), depth);
  if (doc.isArray()) return offlineValueCarriesSecrets(doc.array(), depth);
  return false;
}

}  // namespace

qint64 ApiOfflineCopies::maxBytes() {
  bool ok = false;
  const qint64 v = BuildSettings::instance().string(QString::fromLatin1(maxBytesSetting)).toLongLong(&ok);
  return ok && v >= 0 ? v : defaultMaxBytes;
}

qint64 ApiOfflineCopies::keptBytes() {
  auto& index = OfflineCopyIndex::instance();
  index.ensureBuilt();
  return index.total();
}

QString ApiOfflineCopies::keyFor(const QString& userId, const QUrl& url) {
  return QStringLiteral("resp:") + userId + u':' + url.toString(QUrl::FullyEncoded);
}

QCoro::Task<std::optional<ApiResponse>> ApiOfflineCopies::read(QString key) {
  std::optional<QJsonObject> stored;
  try {
    stored = co_await AppDataCache::instance().readJson(key);
  } catch (...) {
    // A copy that cannot be read is no copy: the caller gets the network's failure.
    co_return std::nullopt;
  }
  if (!stored) co_return std::nullopt;
  ApiResponse r;
  r.success = stored->value(QLatin1String("success")).toBool(false);
  r.message = stored->value(QLatin1String("message")).toString();
  const QJsonValue data = stored->value(QLatin1String("data"));
  if (data.isObject()) r.data = data.toObject();
  // A copy that is read moves to the back of the eviction order.
  const qint64 now = Clock::instance().nowMsSinceEpoch();
  if (now - stored->value(QLatin1String("usedAt")).toInteger() >= kOfflineTouchMs) {
    stored->insert(QStringLiteral("usedAt"), now);
    fireAndForget(offlineWriteQuietly(key, *stored), QStringLiteral("api.cache_touch"));
  }
  co_return r;
}

void ApiOfflineCopies::write(const QString& key, const ApiResponse& response) {
  QJsonObject stored{{QStringLiteral("success"), response.success},
                     {QStringLiteral("message"), response.message},
                     {QStringLiteral("data"), response.data ? QJsonValue(*response.data) : QJsonValue()},
                     {QStringLiteral("usedAt"), Clock::instance().nowMsSinceEpoch()}};
  fireAndForget(offlineWriteQuietly(key, std::move(stored)), QStringLiteral("api.cache_write"));
}

void ApiOfflineCopies::clearForUser(const QString& userId) {
  if (userId.trimmed().isEmpty()) return;
  try {
    auto& prefs = Preferences::instance();
    prefs.removeAll(prefs.keysWithPrefix(offlineUserPrefix(userId)));
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("api.offline_copy"));
  }
}

bool ApiOfflineCopies::carriesSecrets(const QJsonObject& data) { return offlineValueCarriesSecrets(data, 0); }

bool ApiOfflineCopies::carriesSecrets(const QUrl& url) {
  const QUrlQuery query(url);
  for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
    if (isSensitiveKey(name)) return true;
    // "filter={\"token\":…}" and the like.
    if (offlineTextCarriesSecrets(value, 1)) return true;
  }
  return false;
}
