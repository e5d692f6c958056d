#pragma once

// The motorised covers: five backend resources that share one command set
// (open, close, stop, a position from 0 to 100) and one shape of state. The
// readers turn a stored record or a live reading into typed values and never
// fail on missing or oddly typed values.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

class AppLocalizations;

// The order is the index used everywhere.
enum class CoverKind { curtain, garageDoor, window, doorRail, blind };

namespace CoverKindX {

const std::array<CoverKind, 5>& all();

// The value's name ("garageDoor"): route arguments carry it under "cover".
QString name(CoverKind kind);
// The value whose name is exactly `name`.
std::optional<CoverKind> byName(QStringView name);
// "GarageDoor".
QString controller(CoverKind kind);
// "garageDoors".
QString listKey(CoverKind kind);
// "garageDoorName".
QString nameKey(CoverKind kind);
// "garageDoorId": the device's key in commands and route arguments.
QString idParam(CoverKind kind);

QString label(CoverKind kind, const AppLocalizations& l10n);
// "Garage Door": the name an unnamed cover gets, and the English text that
// label() translates.
QString englishLabel(CoverKind kind);
// The home screen tile's icon.
QString iconAsset(CoverKind kind);
// Whether the kind's readings carry an obstruction flag (the garage door's).
bool reportsObstruction(CoverKind kind);
// How the kind's live topics begin, lower case: its name ("garagedoor"),
// then a shorter word some devices use ("garage").
QStringList topicPrefixes(CoverKind kind);

}  // namespace CoverKindX

// Live readings use the plain keys, stored records the "last" ones
// ("lastPosition"); both in camel or Pascal case.

// Lower case; derived from the motion and position when no word is given:
// "moving", "open" (100), "stopped" (1..99), "closed" (0) or "unknown".
QString readState(const QJsonObject& record);
// 0..100, halves away from zero; none for anything that is not a finite number.
std::optional<int> readPosition(const QJsonObject& record);
std::optional<int> readTarget(const QJsonObject& record);
// True only for true or a text that reads "true" in any case.
bool readMoving(const QJsonObject& record);
bool readObstruction(const QJsonObject& record);

// Expects the lower-case words readState gives; anything else is unknown.
QString coverStateLabel(const AppLocalizations& l10n, const QString& state);
// A value name in any letter case, or "garage"; plural forms are refused.
std::optional<CoverKind> coverKindFromArg(const std::optional<QString>& arg);
