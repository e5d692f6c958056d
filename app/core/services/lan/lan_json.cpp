/*
 * Reads single fields leniently from JSON objects, where a missing key or unusable value gives an
 * empty result instead of an exception, and decodes UTF-8 strictly.
 */
#include "core/services/lan/lan_json.h"

#include <QStringDecoder>

namespace LanJson {

QString text(const OrderedJson& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  if (it == object.end()) return {};
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  if (it->is_number() || it->is_boolean()) return OrderedJsonIo::toQString(*it);
  return {};
}

// Strings holding a number count too: " 42 " gives 42, while "42x" gives none.
std::optional<qint64> integer(const OrderedJson& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<qint64>();
  bool ok = false;
  const qint64 value = text(object, key).trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end an error instead of holding it for a next call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString decoded = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return decoded;
}

}  // namespace LanJson
