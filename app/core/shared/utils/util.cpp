/*
 * Small, independent text helpers without shared state: presence tests, ids, a fixed hash, and
 * trimming and cutting by UTF-16 units.
 */
#include "core/shared/utils/util.h"

#include <QUuid>

#include <cstdint>
#include <cstdlib>

namespace Util {

std::optional<QString> nonEmpty(const std::optional<QString>& value) {
  if (!value || value->isEmpty()) return std::nullopt;
  return value;
}

std::optional<QString> nonEmpty(const QString& value) {
  if (value.isEmpty()) return std::nullopt;
  return value;
}

bool isPresent(const std::optional<QString>& value) { return value && !value->isEmpty(); }

// Absent and empty become the same here; use `nonEmpty` where callers must tell a usable value.
QString orEmpty(const std::optional<QString>& value) { return value.value_or(QString()); }

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

qint64 stableHash(const QString& text) {
  // FNV-1a over UTF-8, read as a signed 32-bit number.
  std::uint32_t hash = 2166136261u;
  for (const char byte : text.toUtf8()) {
    // `char` may be signed; without the cast a byte above 127 would be sign-extended and change
    // the hash.
    hash ^= static_cast<std::uint8_t>(byte);
    hash *= 16777619u;
  }
  // Widened before taking the absolute value, as -2147483648 has no positive 32-bit counterpart.
  return std::llabs(static_cast<long long>(static_cast<std::int32_t>(hash)));
}

QString trimUnicode(const QString& text) {
  // QChar::isSpace is the White_Space property; U+FEFF is added by hand.
  const auto blank = [](QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; };
  qsizetype begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  if (begin == 0 && end == text.size()) return text;
  return text.mid(begin, end - begin);
}

QString cutAtCodePoint(const QString& text, qsizetype maxUnits) {
  if (maxUnits <= 0) return {};
  if (text.size() <= maxUnits) return text;
  qsizetype end = maxUnits;
  // `text[end]` exists because the text is longer than the limit. With "a" and one surrogate pair,
  // a limit of 2 falls inside the pair and gives "a".
  if (text[end - 1].isHighSurrogate() && text[end].isLowSurrogate()) --end;
  return text.left(end);
}

}  // namespace Util
