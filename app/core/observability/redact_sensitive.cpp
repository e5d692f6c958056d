#include "core/observability/redact_sensitive.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>

namespace {
// The one list of what names a secret. Logs, telemetry, crash reports and
// the offline copies of answers all ask isSensitiveKey, so a name is either
// kept out of every one of them or out of none.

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
      // keys of networks, devices and signatures
      "wifikey",     "networkkey", "wpakey",     "devicekey",  "hmackey",     "privkey",
      // one-time and pairing codes, assertions, wallets and cards
      "pairing",     "otpauth",    "assertion",  "csrf",       "xsrf",        "mnemonic",    "seedphrase",
      "cvv",         "cvc",        "cardnumber", "pinnumber",  "securityanswer",
      // the one-time values of a face attestation or payment approval, and
      // the key that makes a payment's retry the same payment
      "nonce",       "idempotencykey",
  };
  return parts;
}

// Words that make a name a secret wherever they stand in it: "walletSeed",
// "iban_number", but not "seedling".
const QStringList& redactSecretWords() {
  static const QStringList words = {"seed", "iban"};
  return words;
}

// Last words that make a name a secret: "userPass", "lan_psk", "adminPin",
// "smsCode", "psk2".
const QStringList& redactLastWords() {
  static const QStringList words = {"pass", "pwd", "psk", "pin", "otp", "code"};
  return words;
}

// A code after one of these words is no secret: "errorCode", "dialCode", "keyCode".
const QStringList& redactPlainCodeWords() {
  static const QStringList words = {
      "error", "status", "country", "dial",  "language", "lang",  "locale", "currency", "region", "area",
      "phone", "postal", "zip",     "post",  "http",     "response", "result", "reason", "exit",  "return",
      "key",   "char",   "hash",    "color", "colour",   "product", "item",  "type",    "kind",  "event",
      "iso",   "unit",   "mode",    "state", "bar",      "short", "source",  "fault"};
  return words;
}

// First and last words of a name that speaks about a secret without holding
// one: "hasApiKey", "isPasswordSet", "maxTokens", "tokenCount", "newTokenLength".
const QStringList& redactAboutFirstWords() {
  static const QStringList words = {"has", "is", "needs", "requires", "max", "min", "num"};
  return words;
}
const QStringList& redactAboutLastWords() {
  static const QStringList words = {"count", "counts", "length", "len", "size", "limit", "total"};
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

// The words of a name in lower case, split at separators, at a change from
// lower to upper case ("smsCode"), at the end of a run of capitals
// ("SMSCode") and between letters and digits ("psk2"); words of digits only
// are left out.
QStringList redactWords(const QString& key) {
  QStringList words;
  QString word;
  const auto flush = [&] {
    bool digits = true;
    for (const QChar c : word) digits = digits && c.isDigit();
    if (!word.isEmpty() && !digits) words << word.toLower();
    word.clear();
  };
  for (qsizetype i = 0; i < key.size(); ++i) {
    const QChar c = key[i];
    if (!c.isLetterOrNumber()) {
      flush();
      continue;
    }
    if (!word.isEmpty()) {
      const QChar prev = key[i - 1];
      const bool lowerToUpper = prev.isLower() && c.isUpper();
      const bool acronymEnd = prev.isUpper() && c.isUpper() && i + 1 < key.size() && key[i + 1].isLower();
      const bool letterDigit = prev.isDigit() != c.isDigit();
      if (lowerToUpper || acronymEnd || letterDigit) flush();
    }
    word += c;
  }
  flush();
  return words;
}

bool redactIsNameChar(QChar c) {
  return (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'_' || c == u'.' || c == u'-';
}

bool redactIsControl(QChar c) { return c.category() == QChar::Other_Control; }

// A secret's name glued to ":" or "=" at `at`: where the next pair begins.
// Only a secret's name ends a value early: a value cut at any "x=" inside it
// ("abc/x=y", a password holding "=") would show the rest of the secret.
bool redactSecretPairAt(const QString& text, qsizetype at) {
  static const QRegularExpression pair(QStringLiteral("([A-Za-z][A-Za-z0-9_.\\-]*)[\"']?(:|=)(?!=)"));
  const QRegularExpressionMatch m =
      pair.match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
  return m.hasMatch() && isSensitiveKey(m.captured(1));
}

// Where the unquoted value that starts at `from` ends: at white space, a
// control character, punctuation that closes or joins pairs, or before a
// following secret's `name:`/`name=` ("abc/password: …", the "/" stays).
qsizetype redactRunEnd(const QString& text, qsizetype from) {
  static const QString stops = QStringLiteral(",}];&\"'<>()\\|[");
  qsizetype i = from;
  for (; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isSpace() || redactIsControl(c) || stops.contains(c)) break;
    if (c == u'%' && text.mid(i, 3).compare(QLatin1String("%26"), Qt::CaseInsensitive) == 0) break;
    if (i > from && !redactIsNameChar(text[i - 1]) && redactSecretPairAt(text, i)) {
      while (i > from && !text[i - 1].isLetterOrNumber()) --i;
      break;
    }
  }
  return i;
}

qsizetype redactLineEnd(const QString& text, qsizetype from) {
  qsizetype i = from;
  while (i < text.size() && text[i] != u'\n' && text[i] != u'\r') ++i;
  return i;
}

// Whether a quote just before `at` closes a value: what follows it ends a
// value too. A quote inside a value ("hun"ter2", "it's") does not, so it
// cannot take the next pair's opening quote for its own closing one.
bool redactClosesValue(const QString& text, qsizetype at) {
  static const QString closers = QStringLiteral(",}];&)>|");
  if (at >= text.size()) return true;
  const QChar c = text[at];
  return c.isSpace() || redactIsControl(c) || closers.contains(c);
}

// A quote at `at` that closes a secret's quoted name rather than a value:
// `"token" : …`, the name and its quote glued, then ":" or "=" after
// blanks. Where that name's opening quote (`quote`, one or two characters)
// stands, or -1. A value with a stray quote ends there, so the secret after
// it is redacted on its own.
qsizetype redactSecretNameBefore(const QString& text, qsizetype at, QStringView quote, qsizetype from) {
  qsizetype after = at + quote.size();
  while (after < text.size() && (text[after] == u' ' || text[after] == u'\t')) ++after;
  if (after >= text.size() || (text[after] != u':' && text[after] != u'=')) return -1;
  qsizetype start = at;
  while (start > from && redactIsNameChar(text[start - 1])) --start;
  const qsizetype open = start - quote.size();
  if (start == at || open <= from || QStringView(text).sliced(open, quote.size()) != quote || !text[start].isLetter())
    return -1;
  return isSensitiveKey(text.mid(start, at - start)) ? open : -1;
}

// Where the quoted value that starts at `from` (on its opening quote) ends,
// past its closing quote; the end of the line when it is never closed.
qsizetype redactQuotedEnd(const QString& text, qsizetype from) {
  if (text[from] == u'\\') {  // \"value\" inside an escaped JSON text
    const qsizetype lineEnd = redactLineEnd(text, from);
    for (qsizetype close = text.indexOf(QStringLiteral("\\\""), from + 2); close >= 0 && close < lineEnd;
         close = text.indexOf(QStringLiteral("\\\""), close + 2)) {
      if (const qsizetype name = redactSecretNameBefore(text, close, u"\\\"", from + 1); name >= 0) return name;
      if (redactClosesValue(text, close + 2) || text.mid(close + 2, 1) == QLatin1String("\\")) return close + 2;
    }
    return lineEnd;
  }
  const QChar quote = text[from];
  for (qsizetype i = from + 1; i < text.size(); ++i) {
    if (text[i] == u'\\') {
      ++i;
      continue;
    }
    if (text[i] == quote) {
      if (const qsizetype name = redactSecretNameBefore(text, i, QStringView(&quote, 1), from); name >= 0) return name;
      if (redactClosesValue(text, i + 1)) return i + 1;
    }
    if (text[i] == u'\n' || text[i] == u'\r') return i;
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
  // A pair needs its ":" or "=" (or their percent forms): text with neither,
  // a route's name or a plain message, is spared the pattern.
  if (!text.contains(u':') && !text.contains(u'=') && !text.contains(QLatin1String("%3"))) return text;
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
    qsizetype start = m.capturedEnd(0);
    if (start >= out.size()) break;
    if (out[start] == u'\n' || out[start] == u'\r') {
      // Nothing after the name on its line: an empty value, unless the next
      // line goes on indented without a pair of its own ("password:\n  x").
      qsizetype next = start;
      while (next < out.size() && (out[next] == u'\n' || out[next] == u'\r')) ++next;
      qsizetype indented = next;
      while (indented < out.size() && (out[indented] == u' ' || out[indented] == u'\t')) ++indented;
      if (indented == next || indented >= out.size() || nextKey.match(out.mid(indented, 256)).hasMatch()) {
        pos = start;
        continue;
      }
      start = indented;
    }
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
    } else if (redactSecretPairAt(out, start)) {
      // "password= token=…": an empty value; the next pair is redacted on its own.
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
  const QStringList words = redactWords(key);
  if (!words.isEmpty() && words.size() > 1 &&
      (redactAboutFirstWords().contains(words.first()) || redactAboutLastWords().contains(words.last())))
    return false;
  if (redactExactNames().contains(n)) return true;
  for (const auto& part : redactNameParts())
    if (n.contains(part)) return true;
  for (const auto& word : words)
    if (redactSecretWords().contains(word)) return true;
  if (words.isEmpty() || !redactLastWords().contains(words.last())) return false;
  return words.last() != u"code" || words.size() < 2 || !redactPlainCodeWords().contains(words[words.size() - 2]);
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
    // The pattern needs the word; most text has none, and is spared the search.
    if (out.contains(QLatin1String("bearer"), Qt::CaseInsensitive))
      out.replace(bearer, QStringLiteral("\\1 ") + QString::fromUtf8(kRedacted));
    // An invitation's token is its bearer secret, in links, routes and REST paths alike.
    if (out.contains(QLatin1String("/invit"), Qt::CaseInsensitive)) {
      static const QRegularExpression invitation(QStringLiteral("(/(?:invite|invitations)/)[^/?#&\\s\"'<>]+"),
                                                 QRegularExpression::CaseInsensitiveOption);
      out.replace(invitation, QStringLiteral("\\1") + QString::fromUtf8(kRedacted));
    }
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
