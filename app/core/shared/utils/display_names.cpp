/*
 * Turns raw backend names into labels. A name is cleaned first, then either kept with its leading
 * GUID shortened or replaced by a label built from the device's kind and identifier. Telling equal
 * labels apart is a separate step over a whole list.
 */
#include "core/shared/utils/display_names.h"

#include "core/shared/utils/json_read.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// 32 hex digits and 4 hyphens, the length the GUID part of both patterns below matches.
constexpr qsizetype kGuidLength = 36;
constexpr qsizetype kSuffixLength = 6;

// Anchored at both ends, so a name that merely contains a GUID does not match.
const QRegularExpression& bareGuidRe() {
  static const QRegularExpression re(
      QRegularExpression::anchoredPattern(
          QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")),
      QRegularExpression::CaseInsensitiveOption);
  return re;
}

// Anchored at the start only; the separator after the GUID is optional. The Unicode option lets \s
// also take blanks such as a no-break space.
const QRegularExpression& leadingGuidRe() {
  static const QRegularExpression re(
      QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\s*"
                     "(?:[-\u2013\u2014:\u00B7]\\s*)?"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  return re;
}

QString joinedLabel(const QString& head, const QString& tail) {
  return QString(head).append(kLabelJoiner).append(tail);
}

}  // namespace

std::optional<QString> cleanName(const QString& value) {
  QString s = value.trimmed();
  if (s.isEmpty() || s.compare(u"null", Qt::CaseInsensitive) == 0 || s.compare(u"undefined", Qt::CaseInsensitive) == 0)
    return std::nullopt;
  return s;
}

std::optional<QString> cleanName(const std::optional<QString>& value) {
  return value ? cleanName(*value) : std::nullopt;
}

std::optional<QString> cleanName(const QJsonValue& value) { return cleanName(JsonRead::optString(value)); }

QString cleanNameOr(const QJsonValue& value) { return cleanName(value).value_or(QString()); }
QString cleanNameOr(const std::optional<QString>& value) { return cleanName(value).value_or(QString()); }

QString deviceIdSuffix(const QString& deviceId) {
  const QString s = deviceId.trimmed();
  return s.size() <= kSuffixLength ? s : s.right(kSuffixLength);
}

QString deviceFallbackLabel(const QString& kindLabel, const QString& deviceId) {
  const QString suffix = deviceIdSuffix(deviceId);
  const QString kind = kindLabel.trimmed();
  if (suffix.isEmpty()) return kind;
  if (kind.isEmpty()) return suffix;
  return kind + u' ' + suffix;
}

QString stripLeadingDeviceId(const QString& name) {
  const QRegularExpressionMatch m = leadingGuidRe().match(name);
  if (!m.hasMatch()) return name;
  // The match starts at position 0 with no blanks allowed before it, so the first 36 characters
  // are exactly the GUID.
  const QString head = deviceIdSuffix(name.left(kGuidLength));
  const QString rest = name.mid(m.capturedEnd()).trimmed();
  return rest.isEmpty() ? head : joinedLabel(head, rest);
}

QString deviceLabel(const std::optional<QString>& name, const QString& deviceId, const QString& kindLabel) {
  const std::optional<QString> cleaned = cleanName(name);
  // The comparison with deviceId catches identifiers that are not GUIDs; the pattern catches a
  // GUID other than this device's own.
  if (cleaned && *cleaned != deviceId && !bareGuidRe().match(*cleaned).hasMatch()) return stripLeadingDeviceId(*cleaned);
  return deviceFallbackLabel(kindLabel, deviceId);
}

QString deviceLabel(const QJsonValue& name, const QString& deviceId, const QString& kindLabel) {
  return deviceLabel(JsonRead::optString(name), deviceId, kindLabel);
}

QStringList disambiguateLabels(const QStringList& labels, const QStringList& extras) {
  QHash<QString, int> counts;
  // Counting has to finish before any label is written, because the first of several equal labels
  // gets its extra too.
  for (const QString& label : labels) ++counts[label.trimmed().toLower()];
  QStringList out;
  out.reserve(labels.size());
  for (qsizetype i = 0; i < labels.size(); ++i) {
    const QString& label = labels[i];
    const QString extra = i < extras.size() ? extras[i].trimmed() : QString();
    // "Lamp", "lamp" and "Fan" with the extras "A", "" and "B" give "Lamp · A", "lamp" and "Fan".
    out << (counts.value(label.trimmed().toLower()) > 1 && !extra.isEmpty() ? joinedLabel(label, extra) : label);
  }
  return out;
}
