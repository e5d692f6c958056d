#include "core/shared/services/deep_link_parser.h"

#include "core/config/app_config.h"
#include "core/config/build_settings.h"

#include <QStringList>
#include <QUrlQuery>

namespace {
QStringList deepLinkHostSetting(const QString& key) {
  QStringList hosts;
  const QStringList parts = BuildSettings::instance().string(key).split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (const QString& h : parts) hosts.append(h.trimmed().toLower());
  return hosts;
}

QString deepLinkFirstSegment(const QUrl& uri) {
  const QStringList segments = uri.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return segments.isEmpty() ? QString() : segments.first().toLower();
}

QString deepLinkQueryValue(const QUrl& uri, const QString& name) {
  return QUrlQuery(uri).queryItemValue(name, QUrl::FullyDecoded);
}
}  // namespace

DeepLinkTarget DeepLinkTarget::unknownTarget(bool otherProductScheme) {
  DeepLinkTarget t;
  t.otherProductScheme = otherProductScheme;
  return t;
}

bool DeepLinkParser::isOwnWebHost(const QString& host) {
  return deepLinkHostSetting(QStringLiteral("webSiteHosts")).contains(host.toLower());
}

bool DeepLinkParser::isWebAppHost(const QString& host) {
  return deepLinkHostSetting(QStringLiteral("webAppHost")).contains(host.toLower());
}

DeepLinkTarget DeepLinkParser::parse(const QUrl& uri) {
  const QString scheme = uri.scheme().toLower();
  const QString host = uri.host().toLower();
  const QString segment = deepLinkFirstSegment(uri);
  if (scheme == AppConfig::current().urlScheme.toLower()) {
    if (host == u"qr-login" || (host.isEmpty() && segment == u"qr-login")) return qrLoginTarget(uri);
    if (host == u"verify" || (host.isEmpty() && segment == u"verify")) {
      DeepLinkTarget t;
      t.kind = DeepLinkKind::verify;
      t.route = QStringLiteral("/verify");
      t.params = verifyParams(uri);
      return t;
    }
    if (host == u"open") {
      const QString path = deepLinkQueryValue(uri, QStringLiteral("path"));
      DeepLinkTarget t;
      t.kind = DeepLinkKind::open;
      t.params = {{QStringLiteral("path"), path.isEmpty() ? QStringLiteral("/") : path}};
      return t;
    }
    return DeepLinkTarget::unknownTarget();
  }
  if (scheme == authRedirectSchemeFor(AppType::orvane)) return DeepLinkTarget::unknownTarget(true);
  if (scheme == u"https") {
    const bool own = isOwnWebHost(host);
    if (segment == u"qr-login" && (own || isWebAppHost(host))) return qrLoginTarget(uri);
    if (own) {
      if (segment == u"verify") {
        DeepLinkTarget t;
        t.kind = DeepLinkKind::verify;
        t.route = QStringLiteral("/verify");
        t.params = verifyParams(uri);
        return t;
      }
      DeepLinkTarget t;
      t.kind = DeepLinkKind::open;
      const QString path = uri.path(QUrl::FullyEncoded);
      t.params = {{QStringLiteral("path"), path.isEmpty() ? QStringLiteral("/") : path}};
      return t;
    }
  }
  return DeepLinkTarget::unknownTarget();
}

DeepLinkTarget DeepLinkParser::qrLoginTarget(const QUrl& uri) {
  const QString sid = deepLinkQueryValue(uri, QStringLiteral("sid")).trimmed();
  if (sid.isEmpty()) return DeepLinkTarget::unknownTarget();
  DeepLinkTarget t;
  t.kind = DeepLinkKind::qrLogin;
  t.route = QStringLiteral("/qr-login");
  t.params = {{QStringLiteral("sid"), sid}};
  return t;
}

QVariantMap DeepLinkParser::verifyParams(const QUrl& uri) {
  QVariantMap params;
  const auto items = QUrlQuery(uri).queryItems(QUrl::FullyDecoded);
  for (const auto& [name, value] : items) {
    if (value.isEmpty()) continue;
    if (const auto key = canonicalVerifyKey(name)) params.insert(*key, value);  // the later one wins
  }
  return params;
}

std::optional<QString> DeepLinkParser::canonicalVerifyKey(const QString& name) {
  const QString n = name.toLower();
  if (n == u"token") return QStringLiteral("token");
  if (n == u"code") return QStringLiteral("code");
  if (n == u"userid" || n == u"user_id" || n == u"uid") return QStringLiteral("userId");
  if (n == u"email") return QStringLiteral("email");
  return std::nullopt;
}
