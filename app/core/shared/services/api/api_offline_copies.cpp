#include "core/shared/services/api/api_offline_copies.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/storage/preferences.h"

#include <QJsonArray>
#include <QUrlQuery>

namespace {

QString offlineUserPrefix(const QString& userId) {
  return QString::fromLatin1(AppDataCache::prefix) + userId.trimmed() + QStringLiteral(":resp:");
}

QCoro::Task<> offlineWriteQuietly(QString key, QJsonObject stored) {
  try {
    co_await AppDataCache::instance().writeJson(std::move(key), std::move(stored));
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("api.offline_copy"));
  }
}

bool offlineIsSecretName(const QString& name) {
  QString n = name.toLower();
  n.remove(u'_').remove(u'-').remove(u'.');
  static const QStringList exact{QStringLiteral("key"), QStringLiteral("psk"), QStringLiteral("otp"),
                                 QStringLiteral("pin"), QStringLiteral("code")};
  static const QStringList parts{QStringLiteral("token"),      QStringLiteral("password"),
                                 QStringLiteral("passwd"),     QStringLiteral("secret"),
                                 QStringLiteral("apikey"),     QStringLiteral("privatekey"),
                                 QStringLiteral("presharedkey"), QStringLiteral("credential"),
                                 QStringLiteral("authorization"), QStringLiteral("codeverifier"),
                                 QStringLiteral("signingkey"), QStringLiteral("sessionkey"),
                                 QStringLiteral("lankey")};
  if (exact.contains(n)) return true;
  for (const QString& p : parts)
    if (n.contains(p)) return true;
  return false;
}

bool offlineValueCarriesSecrets(const QJsonValue& v, int depth) {
  if (depth > 32) return true;  // too deep to inspect: do not keep it
  if (v.isObject()) {
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
      if (offlineIsSecretName(it.key())) return true;
      if (offlineValueCarriesSecrets(it.value(), depth + 1)) return true;
    }
  } else if (v.isArray()) {
    for (const QJsonValue& item : v.toArray())
      if (offlineValueCarriesSecrets(item, depth + 1)) return true;
  }
  return false;
}

}  // namespace

QString ApiOfflineCopies::keyFor(const QString& userId, const QUrl& url) {
  return QStringLiteral("resp:") + userId + u':' + url.toString(QUrl::FullyEncoded);
}

QCoro::Task<std::optional<ApiResponse>> ApiOfflineCopies::read(QString key) {
  std::optional<QJsonObject> stored;
  try {
    stored = co_await AppDataCache::instance().readJson(std::move(key));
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
  co_return r;
}

void ApiOfflineCopies::write(const QString& key, const ApiResponse& response) {
  QJsonObject stored{{QStringLiteral("success"), response.success},
                     {QStringLiteral("message"), response.message},
                     {QStringLiteral("data"), response.data ? QJsonValue(*response.data) : QJsonValue()}};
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
  for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded))
    if (offlineIsSecretName(name)) return true;
  return false;
}
