#pragma once

// Names from the backend made fit to show: cleaned of blanks and the "null"
// a serializer wrote for a missing value, a readable label for a device whose
// name is missing or only its identifier, and equal labels told apart.

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// Joins the parts of a composed label.
inline constexpr QStringView kLabelJoiner = u" \u00B7 ";

// Trimmed; empty, "null" and "undefined" (any case) count as missing. A
// number or boolean gives its text; null, a list or a map gives nothing.
std::optional<QString> cleanName(const QJsonValue& value);
std::optional<QString> cleanName(const std::optional<QString>& value);
std::optional<QString> cleanName(const QString& value);
QString cleanNameOr(const QJsonValue& value);
QString cleanNameOr(const std::optional<QString>& value);

// The last six characters of the trimmed identifier; a shorter one whole.
QString deviceIdSuffix(const QString& deviceId);
// "<kind> <suffix>", or whichever of the two exists.
QString deviceFallbackLabel(const QString& kindLabel, const QString& deviceId);
// "1f2e3d4c-…-0a1b2c3d4e5f — Garage" becomes "3d4e5f · Garage": the GUID a
// name starts with shrinks to its last six digits.
QString stripLeadingDeviceId(const QString& name);
// The device's own name unless it is missing, its identifier or a bare GUID;
// then the fallback label.
QString deviceLabel(const QJsonValue& name, const QString& deviceId, const QString& kindLabel);
QString deviceLabel(const std::optional<QString>& name, const QString& deviceId, const QString& kindLabel);
// Labels that occur more than once (trimmed, any case) get " · " and the
// extra at the same position, when that extra is not blank. A missing extra
// counts as blank.
QStringList disambiguateLabels(const QStringList& labels, const QStringList& extras);
