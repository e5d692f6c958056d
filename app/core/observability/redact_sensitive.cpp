#include "core/observability/redact_sensitive.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>

namespace {
// Normalised names (lower case, letters and digits only) that are secrets as a whole.
const QStringList& redactExactNames() {
  static const QStringList names = {
      "token",   "code",    "pass",       "pwd",     "psk",         "otp",          "pin",      "key",
      "jwt",     "auth",    "bearer",     "cookie",  "cookies",     "session",      "sessionid", "sid",
      "refresh", "sig",     "signature",  "otpcode", "pincode",     "recoverycodes", "secret",  "authorization",
  };
  return names;
}

// Normalised parts that make any name holding them a secret.
const QStringList& redactNameParts() {
  static const QStringList parts = {
      "token",       "password",   "passwd",     "passphrase", "secret",      "apikey",      "privatekey",
      "presharedkey", "credential", "authorization", "verifier", "signingkey", "sessionkey",  "sessionid",
      "lankey",      "accesskey",  "secretkey",  "authkey",    "authcode",    "encryptionkey", "masterkey",
      "sharedkey",   "wifipass",   "wifipsk",    "cookie",     "jwt",         "bearer",      "signature",
      "recoverycode", "otpcode",   "pincode",
  };
  return parts;
}

// Last words that make a name a secret: "userPass", "lan_psk", "adminPin".
const QStringList& redactLastWords() {
  static const QStringList words = {"pass", "pwd", "psk", "pin", "otp"};
  return words;
}

// Headers whose whole value, to the end of the line, is a credential.
const QStringList& redactHeaderNames() {
  static const QStringList names = {"authorization", "proxyauthorization", "cookie", "setcookie"};
  return names;
}

QString redactNormaliseKey(const QString& key) {
  QString out;
  out.reserve(key.size());
  for (const QChar c : key)
    if (c.isLetterOrNumber()) out += c.toLower();
  return out;
}

QString redactLastWord(const QString& key) {
  // Words split at separators and at lower-to-upper case changes.
  int end = key.size();
  while (end > 0 && !key[end - 1].isLetterOrNumber()) --end;
  int start = end;
  while (start > 0) {
    const QChar c = key[start - 1];
    if (!c.isLetterOrNumber()) break;
    if (start < end && key[start].isUpper() && c.isLower()) break;
    --start;
  }
  return key.mid(start, end - start).toLower();
}

// Where the unquoted value that starts at `from` ends.
qsizetype redactRunEnd(const QString& text, qsizetype from) {
  static const QString stops = QStringLiteral(" \t\r\n,}];&\"'<>()\\");
  qsizetype i = from;
  while (i < text.size() && !stops.contains(text[i])) {
    if (text[i] == u'%' && text.mid(i, 3).compare(QLatin1String("%26"), Qt::CaseInsensitive) == 0) break;
    ++i;
  }
  return i;
}

qsizetype redactLineEnd(const QString& text, qsizetype from) {
  qsizetype i = from;
  while (i < text.size() && text[i] != u'\n' && text[i] != u'\r') ++i;
  return i;
}

// Where the quoted value that starts at `from` (on its opening quote) ends,
// past its closing quote; the end of the line when it is never closed.
qsizetype redactQuotedEnd(const QString& text, qsizetype from) {
  if (text[from] == u'\\') {  // \"value\" inside an escaped JSON text
    const qsizetype close = text.indexOf(QStringLiteral("\\\""), from + 2);
    return close < 0 ? redactLineEnd(text, from) : close + 2;
  }
  const QChar quote = text[from];
  for (qsizetype i = from + 1; i < text.size(); ++i) {
    if (text[i] == u'\\') {
      ++i;
      continue;
    }
    if (text[i] == quote) return i + 1;
    if (text[i] == u'\n') return i;
  }
  return text.size();
}

// A name that holds one of the parts, so it is a secret wherever it appears.
bool redactIsStrongName(const QString& key) {
  const QString n = redactNormaliseKey(key);
  for (const auto& part : redactNameParts())
    if (n.contains(part)) return true;
  return false;
}

QString redactKeyValues(const QString& text) {
  // A key name, maybe quoted ("k", 'k', \"k\"), then ":", "=" or their percent forms.
  static const QRegularExpression keyAt(
      QStringLiteral("(?<![A-Za-z0-9_.\\-])(\\\\?[\"'])?([A-Za-z][A-Za-z0-9_.\\-]*)(\\\\?[\"'])?[ \\t]*+"
                     "(:|=|%3[ADad])([ \\t]*+)"));
  static const QRegularExpression nextKey(QStringLiteral("^[A-Za-z][A-Za-z0-9_.\\-]*[\"']?[ \\t]*(:|=)"));
  const QString redacted = QString::fromUtf8(kRedacted);
  QString out = text;
  qsizetype pos = 0;
  while (pos < out.size()) {
    const QRegularExpressionMatch m = keyAt.match(out, pos);
    if (!m.hasMatch()) break;
    const QString key = m.captured(2);
    // "auth:login.failure" and "session:v2" are names, not values: a bare
    // name glued to ":" counts only when it is unmistakably a secret.
    const bool glued = m.captured(1).isEmpty() && m.captured(4) == QLatin1String(":") && m.captured(5).isEmpty();
    if (!isSensitiveKey(key) || (glued && !redactIsStrongName(key))) {
      pos = m.capturedEnd(2);
      continue;
    }
    const qsizetype start = m.capturedEnd(0);
    if (start >= out.size()) break;
    qsizetype valueStart = start;
    qsizetype end = start;
    const QChar first = out[start];
    const bool quoted = first == u'"' || first == u'\'' || (first == u'\\' && out.mid(start, 2) == QLatin1String("\\\""));
    if (quoted) {
      end = redactQuotedEnd(out, start);
    } else if (redactHeaderNames().contains(redactNormaliseKey(key)) && m.captured(1).isEmpty() &&
               m.captured(4) == QLatin1String(":")) {
      end = redactLineEnd(out, start);
      while (end > start && out[end - 1].isSpace()) --end;
    } else if (!m.captured(5).isEmpty() && nextKey.match(out.mid(start, 256)).hasMatch()) {
      // An empty value: what follows is the next key, not this one's value.
      pos = start;
      continue;
    } else {
      end = redactRunEnd(out, start);
    }
    if (!quoted && end > start) {
      // "Bearer …", "Basic …": the scheme word stays readable.
      static const QRegularExpression scheme(QStringLiteral("^(Bearer|Basic|Digest|Token|Negotiate|NTLM|ApiKey)[ \\t]+"),
                                             QRegularExpression::CaseInsensitiveOption);
      const auto s = scheme.match(out.mid(start, end - start));
      if (s.hasMatch()) valueStart = start + s.capturedLength(0);
    }
    if (end <= valueStart) {
      pos = start;
      continue;
    }
    out.replace(valueStart, end - valueStart, redacted);
    pos = valueStart + redacted.size();
  }
  return out;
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
  if (n.isEmpty()) return false;
  if (redactExactNames().contains(n)) return true;
  for (const auto& part : redactNameParts())
    if (n.contains(part)) return true;
  return redactLastWords().contains(redactLastWord(key));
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
    if (redactIsMapOrList(v)) {
      out.insert(it.key(), redactStructuredValue(v));
    } else if (v.metaType().id() == QMetaType::QString) {
      out.insert(it.key(), redactSensitive(v.toString()));
    } else {
      out.insert(it.key(), v);
    }
  }
  return out;
}

QString redactSensitive(const QString& text) {
  try {
    static const QRegularExpression bearer(QStringLiteral("(Bearer)\\s+[A-Za-z0-9\\-._~+/]+=*"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(bearer, QStringLiteral("\\1 ") + QString::fromUtf8(kRedacted));
    return redactKeyValues(out);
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
