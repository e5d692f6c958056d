#pragma once

// The three safety detectors, each a backend resource of its own.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

class AppLocalizations;

enum class DetectorKind { flame, gas, smoke };

namespace DetectorKindX {

// Every kind, in enumeration order.
const std::array<DetectorKind, 3>& all();

// The value's name ("flame").
QString name(DetectorKind kind);
// The value whose name is exactly `name`.
std::optional<DetectorKind> byName(QStringView name);

// "FlameDetector".
QString controller(DetectorKind kind);
// "flameDetectors".
QString listKey(DetectorKind kind);
// "flameDetectorName": the key of a detector's display name in its record.
QString nameKey(DetectorKind kind);

QString label(DetectorKind kind, const AppLocalizations& l10n);
// "Flame Detector": the name an unnamed detector gets, and the English text
// that label() translates.
QString englishLabel(DetectorKind kind);

}  // namespace DetectorKindX
