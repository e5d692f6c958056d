/*
 * Moves JSON between bytes, Qt's values and the order-keeping library type. Text is scanned for
 * nesting depth before the recursive parser sees it, and failures come back as nullopt, not as
 * exceptions. The Qt conversions recurse once per level and choose number types so that integers
 * stay integers where they fit.
 */
#include "core/shared/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>

#include <limits>

namespace OrderedJsonIo {

// Invalid UTF-8 inside a string is written as U+FFFD; the library's default handler would throw.
QByteArray toBytes(const OrderedJson& json) {
  const std::string s = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

bool withinDepth(QByteArrayView bytes) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : bytes) {
    if (inString) {
      // An escaped character is skipped, so the quote in "a\"[" does not end the string and the
      // bracket stays uncounted.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // The 256th open level passes, the 257th fails.
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

std::optional<OrderedJson> parse(const QByteArray& bytes) {
  if (!withinDepth(bytes)) return std::nullopt;
  // The last argument turns exceptions off; a syntax error yields a discarded value, tested next.
  auto parsed = OrderedJson::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

OrderedJson fromQString(const QString& s) { return OrderedJson(s.toStdString()); }

QString toQString(const OrderedJson& json) {
  if (json.is_string()) return QString::fromStdString(json.get<std::string>());
  return QString::fromUtf8(toBytes(json));
}

OrderedJson fromQJson(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::Bool:
      return v.toBool();
    case QJsonValue::Double: {
      const double d = v.toDouble();
      const qint64 i = v.toInteger();
      // 3.0 becomes the integer 3; for 2.5 `toInteger` gives its default 0, which differs, so the
      // double is kept.
      if (static_cast<double>(i) == d) return i;
      return d;
    }
    case QJsonValue::String:
      return fromQString(v.toString());
    case QJsonValue::Array: {
      OrderedJson arr = OrderedJson::array();
      for (const auto& e : v.toArray()) arr.push_back(fromQJson(e));
      return arr;
    }
    case QJsonValue::Object: {
      OrderedJson obj = OrderedJson::object();
      const QJsonObject o = v.toObject();
      for (auto it = o.begin(); it != o.end(); ++it) obj[it.key().toStdString()] = fromQJson(it.value());
      return obj;
    }
    default:
      return nullptr;
  }
}

QJsonValue toQJson(const OrderedJson& json) {
  if (json.is_null()) return QJsonValue(QJsonValue::Null);
  if (json.is_boolean()) return json.get<bool>();
  // Must precede the integer test, which also accepts unsigned values: 2^63 would turn negative in
  // the cast. As a double it keeps its size but may lose low digits.
  if (json.is_number_unsigned() && json.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
    return json.get<double>();
  if (json.is_number_integer()) return static_cast<qint64>(json.get<std::int64_t>());
  if (json.is_number()) return json.get<double>();
  if (json.is_string()) return QString::fromStdString(json.get<std::string>());
  if (json.is_array()) {
    QJsonArray arr;
    for (const auto& e : json) arr.append(toQJson(e));
    return arr;
  }
  QJsonObject obj;
  for (auto it = json.begin(); it != json.end(); ++it) obj.insert(QString::fromStdString(it.key()), toQJson(it.value()));
  return obj;
}

}  // namespace OrderedJsonIo
