#include "core/shared/services/api/api_offline_copies.h"

#include "core/shared/services/storage/preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace {

const QString kOfflineCachePrefix = QStringLiteral("halvix:app_cache:");

QString offlineScopeOf(const QString& userId) {
  const QString s = userId.trimmed();
  return s.isEmpty() ? QStringLiteral("anon") : s;
}

QString offlineUserPrefix(const QString& userId) {
  return kOfflineCachePrefix + offlineScopeOf(userId) + QStringLiteral(":resp:");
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
  return offlineUserPrefix(userId) + userId + u':' + url.toString(QUrl::FullyEncoded);
}

std::optional<ApiResponse> ApiOfflineCopies::read(const QString& key) {
  const auto text = Preferences::instance().getString(key);
  if (!text || text->isEmpty()) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject stored = doc.object();
  ApiResponse r;
  r.success = stored.value(QLatin1String("success")).toBool(false);
  r.message = stored.value(QLatin1String("message")).toString();
  const QJsonValue data = stored.value(QLatin1String("data"));
  if (data.isObject()) r.data = data.toObject();
  return r;
}

void ApiOfflineCopies::write(const QString& key, const ApiResponse& response) {
  QJsonObject stored{{QStringLiteral("success"), response.success},
                     {QStringLiteral("message"), response.message},
                     {QStringLiteral("data"), response.data ? QJsonValue(*response.data) : QJsonValue()}};
  Preferences::instance().setString(key, QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
}

void ApiOfflineCopies::clearForUser(const QString& userId) {
  if (userId.trimmed().isEmpty()) return;
  auto& prefs = Preferences::instance();
  prefs.removeAll(prefs.keysWithPrefix(offlineUserPrefix(userId)));
}

bool ApiOfflineCopies::carriesSecrets(const QJsonObject& data) { return offlineValueCarriesSecrets(data, 0); }

bool ApiOfflineCopies::carriesSecrets(const QUrl& url) {
  const QUrlQuery query(url);
  for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded))
    if (offlineIsSecretName(name)) return true;
  return false;
}
