#include "core/observability/redact_sensitive.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>

namespace {
// The keys of the text rules, in the order they are applied.
const QStringList& redactKeyNames() {
  static const QStringList keys = {
      "token",         "accesstoken",   "access_token", "refreshtoken", "refresh_token", "authorization",
      "password",      "pwd",           "pass",         "wifipassword", "secret",        "apikey",
      "api_key",       "code",          "codeverifier", "code_verifier", "providertoken", "provider_token",
      "devicesecret",  "device_secret", "identitytoken", "identity_token", "authorizationcode",
      "authorization_code", "clientsecret", "client_secret", "psk", "presharedkey", "pre_shared_key",
      "sessiontoken",  "session_token",
  };
  return keys;
}

const QStringList& redactNormalisedKeys() {
  static const QStringList keys = {
      "token",        "accesstoken",  "refreshtoken",  "authorization", "password",    "pwd",
      "pass",         "wifipassword", "secret",        "apikey",        "code",        "codeverifier",
      "providertoken", "devicesecret", "identitytoken", "authorizationcode", "clientsecret", "psk",
      "presharedkey", "sessiontoken",
  };
  return keys;
}

const QStringList& redactSecretKeyParts() {
  static const QStringList parts = {"token", "secret", "password", "verifier"};
  return parts;
}

QString redactNormaliseKey(const QString& key) {
  QString out;
  out.reserve(key.size());
  for (const QChar c : key) {
    if (c == u'_' || c == u'-' || c.isSpace()) continue;
    out += c.toLower();
  }
  return out;
}

QRegularExpression redactKeyValuePattern(const QString& keyPattern) {
  // Possessive white space, and a value that is a redacted bearer token is
  // left alone: "Authorization: Bearer «redacted»" keeps its scheme word.
  return QRegularExpression(
      QStringLiteral("(\"?%1\"?\\s*+[:=]\\s*+)(?!\"?Bearer\\s+«redacted»)\"?[^\",}\\s&]*\"?").arg(keyPattern),
                            QRegularExpression::CaseInsensitiveOption);
}

const std::vector<QRegularExpression>& redactTextPatterns() {
  static const std::vector<QRegularExpression> patterns = [] {
    std::vector<QRegularExpression> out;
    for (const auto& key : redactKeyNames()) out.push_back(redactKeyValuePattern(QRegularExpression::escape(key)));
    // Any other key name that holds one of the secret words.
    out.push_back(redactKeyValuePattern(QStringLiteral("[A-Za-z0-9_\\-]*(?:token|secret|password|verifier)[A-Za-z0-9_\\-]*")));
    return out;
  }();
  return patterns;
}

QVariant redactNormalised(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::QJsonObject:
      return value.toJsonObject().toVariantMap();
    case QMetaType::QJsonArray:
      return value.toJsonArray().toVariantList();
    case QMetaType::QJsonValue:
      return value.toJsonValue().toVariant();
    case QMetaType::QJsonDocument: {
      const auto doc = value.toJsonDocument();
      return doc.isArray() ? QVariant(doc.array().toVariantList()) : QVariant(doc.object().toVariantMap());
    }
    case QMetaType::QVariantHash: {
      QVariantMap m;
      const auto h = value.toHash();
      for (auto it = h.begin(); it != h.end(); ++it) m.insert(it.key(), it.value());
      return m;
    }
    case QMetaType::QStringList:
      return QVariant(value.toList());
    default:
      return value;
  }
}

bool redactIsMapOrList(const QVariant& v) {
  const int id = v.metaType().id();
  return id == QMetaType::QVariantMap || id == QMetaType::QVariantList;
}

QVariant redactStructuredValue(const QVariant& raw) {
  const QVariant value = redactNormalised(raw);
  if (value.metaType().id() == QMetaType::QVariantMap) return redactSensitiveMap(value.toMap());
  if (value.metaType().id() == QMetaType::QVariantList) {
    QVariantList out;
    for (const auto& item : value.toList()) {
      const QVariant n = redactNormalised(item);
      out << (redactIsMapOrList(n) ? redactStructuredValue(n) : QVariant(redactSensitive(variantText(n))));
    }
    return out;
  }
  return value;
}
}  // namespace

bool isSensitiveKey(const QString& key) {
  const QString n = redactNormaliseKey(key);
  if (redactNormalisedKeys().contains(n)) return true;
  for (const auto& part : redactSecretKeyParts()) {
    if (n.contains(part)) return true;
  }
  return false;
}

QString variantText(const QVariant& raw) {
  const QVariant value = redactNormalised(raw);
  if (!value.isValid() || value.isNull()) return QStringLiteral("null");
  switch (value.metaType().id()) {
    case QMetaType::QVariantMap: {
      QStringList parts;
      const auto m = value.toMap();
      for (auto it = m.begin(); it != m.end(); ++it) parts << it.key() + QStringLiteral(": ") + variantText(it.value());
      return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case QMetaType::QVariantList: {
      QStringList parts;
      for (const auto& v : value.toList()) parts << variantText(v);
      return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QMetaType::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
      return value.toString();
  }
}

QVariantMap redactSensitiveMap(const QVariantMap& map) {
  QVariantMap out;
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (isSensitiveKey(it.key())) {
      out.insert(it.key(), QString::fromUtf8(kRedacted));
      continue;
    }
    const QVariant v = redactNormalised(it.value());
    out.insert(it.key(), redactIsMapOrList(v) ? redactStructuredValue(v) : v);
  }
  return out;
}

QString redactSensitive(const QString& text) {
  try {
    static const QRegularExpression bearer(QStringLiteral("(Bearer)\\s+[A-Za-z0-9\\-._~+/]+=*"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(bearer, QStringLiteral("\\1 ") + QString::fromUtf8(kRedacted));
    const QString replacement = QStringLiteral("\\1") + QString::fromUtf8(kRedacted);
    for (const auto& pattern : redactTextPatterns()) out.replace(pattern, replacement);
    return out;
  } catch (...) {
    // Fails closed: nothing unredacted leaves, and reporting would redact again.
    return QString::fromUtf8(kRedacted);
  }
}

QString redactSensitive(const QVariant& value) {
  try {
    const QVariant n = redactNormalised(value);
    if (n.metaType().id() == QMetaType::QVariantMap) return variantText(redactSensitiveMap(n.toMap()));
    if (n.metaType().id() == QMetaType::QVariantList) return redactSensitive(variantText(redactStructuredValue(n)));
    return redactSensitive(variantText(n));
  } catch (...) {
    // Fails closed: nothing unredacted leaves, and reporting would redact again.
    return QString::fromUtf8(kRedacted);
  }
}
