#include "core/shared/services/api/api_offline_copies.h"

#include "core/config/build_settings.h"
#include "core/observability/app_errors.h"
#include "core/observability/redact_sensitive.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/storage/offline_copy_store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace {

constexpr int kOfflineMaxDepth = 32;
// A copy read again within this time keeps its place; fewer writes on reads.
constexpr qint64 kOfflineTouchMs = 60 * 1000;

QString offlineUserPrefix(const QString& userId) {
  return QString::fromLatin1(AppDataCache::prefix) + userId.trimmed() + QStringLiteral(":resp:");
}

QCoro::Task<> offlineWriteQuietly(QString key, QJsonObject stored) {
  try {
    const QString full = co_await AppDataCache::instance().fullKey(key);
    auto& store = OfflineCopyStore::instance();
    const QString text = QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact));
    if (!store.write(full, text, stored.value(QLatin1String("usedAt")).toInteger())) co_return;  // not kept
    store.evictDownTo(ApiOfflineCopies::maxBytes());
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("api.offline_copy"));
  }
}

// The names an answer's objects were found to hold or not to hold a secret
// under: a list repeats the same few names in every row, and each is judged
// once for the whole answer.
using OfflineJudgedNames = QHash<QString, bool>;

bool offlineTextCarriesSecrets(const QString& text, int depth, OfflineJudgedNames& judged);

bool offlineNameIsSecret(const QString& name, OfflineJudgedNames& judged) {
  const auto known = judged.constFind(name);
  if (known != judged.constEnd()) return *known;
  const bool secret = isSensitiveKey(name);
  judged.insert(name, secret);
  return secret;
}

bool offlineValueCarriesSecrets(const QJsonValue& v, int depth, OfflineJudgedNames& judged) {
  if (depth > kOfflineMaxDepth) return true;  // too deep to inspect: do not keep it
  if (v.isObject()) {
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
      if (offlineNameIsSecret(it.key(), judged)) return true;
      if (offlineValueCarriesSecrets(it.value(), depth + 1, judged)) return true;
    }
  } else if (v.isArray()) {
    for (const QJsonValue& item : v.toArray())
      if (offlineValueCarriesSecrets(item, depth + 1, judged)) return true;
  } else if (v.isString()) {
    return offlineTextCarriesSecrets(v.toString(), depth + 1, judged);
  }
  return false;
}

// A text that is itself JSON ("payload": "{\"token\":…}") is inspected too.
bool offlineTextCarriesSecrets(const QString& text, int depth, OfflineJudgedNames& judged) {
  const QString t = text.trimmed();
  if (t.size() < 2 || !(t.startsWith(u'{') || t.startsWith(u'['))) return false;
  const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8());
  if (doc.isObject()) return offlineValueCarriesSecrets(doc.object(), depth, judged);
  if (doc.isArray()) return offlineValueCarriesSecrets(doc.array(), depth, judged);
  return false;
}

}  // namespace

qint64 ApiOfflineCopies::maxBytes() {
  bool ok = false;
  const qint64 v = BuildSettings::instance().string(QString::fromLatin1(maxBytesSetting)).toLongLong(&ok);
  return ok && v >= 0 ? v : defaultMaxBytes;
}

qint64 ApiOfflineCopies::keptBytes() { return OfflineCopyStore::instance().totalBytes(); }

QString ApiOfflineCopies::keyFor(const QString& userId, const QUrl& url) {
  return QStringLiteral("resp:") + userId + u':' + url.toString(QUrl::FullyEncoded);
}

QCoro::Task<std::optional<ApiResponse>> ApiOfflineCopies::read(QString key) {
  std::optional<QJsonObject> stored;
  try {
    const QString full = co_await AppDataCache::instance().fullKey(key);
    const std::optional<QString> text = OfflineCopyStore::instance().read(full);
    if (!text || text->isEmpty()) co_return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (doc.isObject()) stored = doc.object();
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
  // Compared without subtracting the stored time: a damaged copy's time
  // (the least 64-bit integer) would overflow.
  const qint64 now = Clock::instance().nowMsSinceEpoch();
  if (stored->value(QLatin1String("usedAt")).toInteger() <= now - kOfflineTouchMs) {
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
    OfflineCopyStore::instance().removeWithPrefix(offlineUserPrefix(userId));
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("api.offline_copy"));
  }
}

bool ApiOfflineCopies::carriesSecrets(const QJsonObject& data) {
  OfflineJudgedNames judged;
  return offlineValueCarriesSecrets(data, 0, judged);
}

bool ApiOfflineCopies::carriesSecrets(const QUrl& url) {
  const QUrlQuery query(url);
  OfflineJudgedNames judged;
  for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
    if (offlineNameIsSecret(name, judged)) return true;
    // "filter={\"token\":…}" and the like.
    if (offlineTextCarriesSecrets(value, 1, judged)) return true;
  }
  return false;
}
