/*
 * Turns backend JSON into the console's records and gives failed calls their printable text. Most
 * readers take a list of alternative keys, try them in order and stop at the first value they can
 * use, so one record can be read from differently cased answers. Two converters sit underneath:
 * one turns a JSON scalar into text, the other into a 64-bit integer. The optional readers report
 * "nothing usable" as an empty optional, and the short-named wrappers replace that with a default.
 */
#include "features/support_console/data/support_console_models.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

// The what() text is built once here, because what() is noexcept and returns a pointer that must
// outlive the call. toString() reads the other three members, so m_what has to stay declared last
// in the class.
SupportConsoleFailure::SupportConsoleFailure(QString message, std::optional<int> status, std::optional<QString> code)
    : m_message(std::move(message)), m_status(status), m_code(std::move(code)), m_what(toString().toStdString()) {}

bool SupportConsoleFailure::is(const QString& word) const {
  // A failure without a code never equals the word, so the check falls through to the message.
  if (m_code == word) return true;
  return m_message.trimmed() == word;
}

// Status 403, code "step_up_required" and message "Denied" give
// "SupportConsoleFailure(403/step_up_required): Denied".
QString SupportConsoleFailure::toString() const {
  QString out = QStringLiteral("SupportConsoleFailure(");
  out += m_status ? QString::number(*m_status) : QStringLiteral("null");
  if (m_code) out += QLatin1Char('/') + *m_code;
  return out + QStringLiteral("): ") + m_message;
}

SupportMe SupportMe::fromJson(const QJsonObject& json) {
  SupportMe me;
  me.role = SupportJson::s(json, {QStringLiteral("role"), QStringLiteral("Role")});
  me.name = SupportJson::strOrNull(json, {QStringLiteral("name"), QStringLiteral("Name")});
  me.email = SupportJson::strOrNull(json, {QStringLiteral("email"), QStringLiteral("Email")});
  return me;
}

namespace {

QString supportTextForm(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
      const double d = value.toDouble();
      // Whole numbers print through qint64, since QString::number(double) keeps six significant
      // digits: an id of 1234567 would become "1.23457e+06".
      if (std::trunc(d) == d && std::abs(d) < 1e15) return QString::number(qint64(d));
      return QString::number(d);
    }
    // Null, undefined, objects and arrays have no text form; callers see an empty string.
    default: return {};
  }
}

}  // namespace

SupportAccessRequestResult SupportAccessRequestResult::fromJson(const QJsonObject& json) {
  using SupportJson::firstPresent;
  SupportAccessRequestResult r;
  r.grantId = supportTextForm(firstPresent(json, QStringLiteral("grantId"), QStringLiteral("GrantId")));
  r.sentTo = supportTextForm(firstPresent(json, QStringLiteral("sentTo"), QStringLiteral("SentTo")));
  const auto minutes =
      SupportJson::integerOf(firstPresent(json, QStringLiteral("expiresInMinutes"), QStringLiteral("ExpiresInMinutes")));
  // Clamped before narrowing to int, so 3000000000 becomes 2147483647 instead of wrapping. An
  // unreadable value gives 0.
  r.expiresInMinutes =
      minutes ? int(std::clamp<qint64>(*minutes, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())) : 0;
  return r;
}

namespace SupportJson {

std::optional<qint64> parseInteger(const QString& text) {
  const QString t = text.trimmed();
  bool ok = false;
  if (t.startsWith(QLatin1String("0x"))) {
    const QString digits = t.mid(2);
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]+$"));
    // toLongLong would accept a sign here, so the pattern is what rejects "0x-5". "-0x10" fails
    // too, at the decimal pattern below.
    if (!hex.match(digits).hasMatch()) return std::nullopt;
    const qint64 v = digits.toLongLong(&ok, 16);
    return ok ? std::optional<qint64>(v) : std::nullopt;
  }
  static const QRegularExpression dec(QStringLiteral("^[+-]?[0-9]+$"));
  if (!dec.match(t).hasMatch()) return std::nullopt;
  // Digits that overflow 64 bits clear ok and yield no value, not a clamped one.
  const qint64 v = t.toLongLong(&ok, 10);
  return ok ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<qint64> integerOf(const QJsonValue& value) {
  if (value.isDouble()) {
    const double d = value.toDouble();
    // The bound lies just under the qint64 limit of about 9.22e18; converting a double beyond that
    // limit is undefined behaviour.
    if (!std::isfinite(d) || std::abs(d) >= 9.2e18) return std::nullopt;
    return qint64(std::trunc(d));
  }
  if (value.isString()) return parseInteger(value.toString());
  return std::nullopt;
}

// Only absence or null moves on to the second key. An empty or wrongly typed first value still
// wins, unlike in strOrNull.
QJsonValue firstPresent(const QJsonObject& json, const QString& first, const QString& second) {
  const QJsonValue a = json.value(first);
  if (!a.isUndefined() && !a.isNull()) return a;
  return json.value(second);
}

// Blank texts, objects and arrays count as missing: {"name": "  ", "Name": "Ada"} gives "Ada".
std::optional<QString> strOrNull(const QJsonObject& json, const QStringList& keys) {
  for (const QString& key : keys) {
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull()) continue;
    QString text;
    if (v.isObject() || v.isArray()) continue;
    text = supportTextForm(v).trimmed();
    if (!text.isEmpty()) return text;
  }
  return std::nullopt;
}

// An unreadable value passes to the next key, but a readable 0 is an answer and ends the search.
std::optional<qint64> intOrNull(const QJsonObject& json, const QStringList& keys) {
  for (const QString& key : keys)
    if (const auto v = integerOf(json.value(key))) return v;
  return std::nullopt;
}

std::optional<QDateTime> date(const QJsonObject& json, const QStringList& keys) {
  static const QRegularExpression fraction(QStringLiteral("(\\.\\d{3})\\d+"));
  static const QRegularExpression zone(QStringLiteral("(Z|[+-]\\d{2}(:?\\d{2})?)$"), QRegularExpression::CaseInsensitiveOption);
  for (const QString& key : keys) {
    const QJsonValue v = json.value(key);
    if (!v.isString()) continue;
    QString text = v.toString().trimmed();
    if (text.isEmpty()) continue;
    // Past the milliseconds nothing counts.
    text.replace(fraction, QStringLiteral("\\1"));
    const int t = text.indexOf(QLatin1Char('T'));
    // The zone is looked for only from the "T" on, because the end of a plain date such as
    // "2024-05-01" would match as the offset "-01".
    const bool zoned = t > 0 && zone.match(text.mid(t)).hasMatch();
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) continue;
    if (zoned) return parsed.toUTC();
    // Qt parses a zoneless text as local time. Relabelling the same date and time as UTC keeps
    // 10:00 at 10:00, where toUTC() would shift it by the machine's offset.
    return QDateTime(parsed.date(), parsed.time(), Qt::UTC);
  }
  return std::nullopt;
}

QString s(const QJsonObject& json, const QStringList& keys) { return strOrNull(json, keys).value_or(QString()); }

qint64 i(const QJsonObject& json, const QStringList& keys) { return intOrNull(json, keys).value_or(0); }

// Numbers are not read as booleans: 1 or "yes" passes to the next key.
std::optional<bool> bn(const QJsonObject& json, const QStringList& keys) {
  for (const QString& key : keys) {
    const QJsonValue v = json.value(key);
    if (v.isBool()) return v.toBool();
    if (v.isString()) {
      const QString t = v.toString().trimmed().toLower();
      if (t == u"true") return true;
      if (t == u"false") return false;
    }
  }
  return std::nullopt;
}

bool b(const QJsonObject& json, const QStringList& keys, bool fallback) { return bn(json, keys).value_or(fallback); }

// The first key holding an array decides, even if nothing in it survives: [" a ", null, 7, {}]
// gives "a" and "7".
QStringList strings(const QJsonObject& json, const QStringList& keys) {
  for (const QString& key : keys) {
    const QJsonValue v = json.value(key);
    if (!v.isArray()) continue;
    QStringList out;
    for (const QJsonValue& e : v.toArray()) {
      const QString text = e.isNull() ? QString() : supportTextForm(e).trimmed();
      if (!text.isEmpty()) out.append(text);
    }
    return out;
  }
  return {};
}

// As in strings(), an empty array under an earlier key hides later keys. Elements that are not
// objects are dropped.
QList<QJsonObject> list(const QJsonObject& json, const QStringList& keys) {
  for (const QString& key : keys) {
    const QJsonValue v = json.value(key);
    if (!v.isArray()) continue;
    QList<QJsonObject> out;
    for (const QJsonValue& e : v.toArray())
      if (e.isObject()) out.append(e.toObject());
    return out;
  }
  return {};
}

std::optional<QJsonObject> map(const QJsonObject& json, const QStringList& keys) {
  for (const QString& key : keys)
    if (json.value(key).isObject()) return json.value(key).toObject();
  return std::nullopt;
}

QMap<QString, qint64> intMap(const QJsonObject& json) {
  const auto source = map(json, {QStringLiteral("membersByStatus"), QStringLiteral("MembersByStatus")});
  QMap<QString, qint64> out;
  if (!source) return out;
  for (auto it = source->begin(); it != source->end(); ++it) {
    const QString key = it.key().trimmed();
    if (key.isEmpty()) continue;
    // An unreadable count is left out, not stored as 0. Keys that become equal after trimming
    // share one entry, and the last one visited wins.
    if (const auto v = integerOf(it.value())) out.insert(key, *v);
  }
  return out;
}

}  // namespace SupportJson
