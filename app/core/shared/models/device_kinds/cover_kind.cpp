#include "core/shared/models/device_kinds/cover_kind.h"

#include "core/shared/models/device_kinds/device_kind_table.h"
#include "core/shared/models/device_kinds/reading_value.h"
#include "core/shared/utils/json_read.h"
#include "l10n/keys/devices.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

struct CoverKindRow {
  const char16_t* name = nullptr;
  const char16_t* controller = nullptr;
  const char16_t* listKey = nullptr;
  // The name an unnamed cover is given; `label` is its catalogue text.
  const char16_t* english = nullptr;
  DeviceKindTable::Getter label;
  // The home screen's tile.
  const char16_t* icon = nullptr;
  // Another beginning of the kind's live topics besides its lower-case name;
  // a route argument may carry it too.
  const char16_t* shortWord = nullptr;
  // Its readings carry an obstruction flag worth showing.
  bool reportsObstruction = false;
};

// One case per kind and no default: a kind without its row does not build.
constexpr CoverKindRow coverRow(CoverKind kind) {
  switch (kind) {
    case CoverKind::curtain:
      return {u"curtain", u"Curtain", u"curtains", u"Curtain", tx::devicesCoverKindCurtain, u"assets/icons/curtain.svg"};
    case CoverKind::garageDoor:
      return {u"garageDoor",          u"GarageDoor",
              u"garageDoors",         u"Garage Door",
              tx::devicesCoverKindGarageDoor, u"assets/icons/garage.svg",
              u"garage",              true};
    case CoverKind::window:
      return {u"window", u"Window", u"windows", u"Window", tx::devicesCoverKindWindow, u"assets/icons/window.svg"};
    case CoverKind::doorRail:
      return {u"doorRail", u"DoorRail", u"doorRails", u"Door Rail", tx::devicesCoverKindDoorRail,
              u"assets/icons/doorrail.svg"};
    case CoverKind::blind:
      return {u"blind", u"Blind", u"blinds", u"Blind", tx::devicesCoverKindBlind, u"assets/icons/blind.svg"};
  }
  // Past the last kind.
  return {};
}

constexpr std::size_t kCoverKindCount = DeviceKindTable::countOf<CoverKind>(coverRow);
static_assert(kCoverKindCount == DeviceKindTable::sizeOf<decltype(CoverKindX::all())>, "CoverKindX::all() holds every kind");

// "position", "Position", "lastPosition", "LastPosition".
QStringList readingKeys(const QString& key) {
  const QString last = QStringLiteral("last") + JsonRead::pascal(key);
  return {key, JsonRead::pascal(key), last, JsonRead::pascal(last)};
}

std::optional<QJsonValue> readingValue(const QJsonObject& record, const QString& key) {
  return ReadingValue::first(record, readingKeys(key));
}

std::optional<int> readPercent(const QJsonObject& record, const QString& key) {
  const std::optional<QJsonValue> v = readingValue(record, key);
  if (!v) return std::nullopt;
  double number = 0;
  if (v->isDouble()) {
    number = v->toDouble();
  } else {
    // A boolean's text ("true") does not parse, so it reads as no position.
    bool ok = false;
    number = JsonRead::optString(*v).value_or(QString()).toDouble(&ok);
    if (!ok) return std::nullopt;
  }
  if (!std::isfinite(number)) return std::nullopt;
  // Clamped before the conversion so a huge value cannot overflow the int.
  return static_cast<int>(std::round(std::clamp(number, 0.0, 100.0)));
}

}  // namespace

namespace CoverKindX {

const std::array<CoverKind, 5>& all() {
  static constexpr std::array<CoverKind, 5> kinds = DeviceKindTable::valuesOf<CoverKind, kCoverKindCount>();
  return kinds;
}

QString name(CoverKind kind) { return QString::fromUtf16(coverRow(kind).name); }
std::optional<CoverKind> byName(QStringView name) { return DeviceKindTable::byName<CoverKind, kCoverKindCount>(coverRow, name); }
QString controller(CoverKind kind) { return QString::fromUtf16(coverRow(kind).controller); }
QString listKey(CoverKind kind) { return QString::fromUtf16(coverRow(kind).listKey); }
QString nameKey(CoverKind kind) { return JsonRead::camel(QString::fromUtf16(coverRow(kind).controller)) + QStringLiteral("Name"); }
QString idParam(CoverKind kind) { return JsonRead::camel(QString::fromUtf16(coverRow(kind).controller)) + QStringLiteral("Id"); }

QString englishLabel(CoverKind kind) { return QString::fromUtf16(coverRow(kind).english); }
QString label(CoverKind kind, const AppLocalizations& l10n) { return l10n.text(coverRow(kind).label); }
QString iconAsset(CoverKind kind) { return QString::fromUtf16(coverRow(kind).icon); }
bool reportsObstruction(CoverKind kind) { return coverRow(kind).reportsObstruction; }

QStringList topicPrefixes(CoverKind kind) {
  const CoverKindRow row = coverRow(kind);
  QStringList out{QString::fromUtf16(row.name).toLower()};
  if (row.shortWord) out.append(QString::fromUtf16(row.shortWord));
  return out;
}

}  // namespace CoverKindX

QString readState(const QJsonObject& record) {
  if (const std::optional<QJsonValue> v = readingValue(record, QStringLiteral("state"))) {
    const QString word = JsonRead::optString(*v).value_or(QString()).trimmed().toLower();
    if (!word.isEmpty()) return word;
  }
  if (readMoving(record)) return QStringLiteral("moving");
  const std::optional<int> position = readPosition(record);
  if (!position) return QStringLiteral("unknown");
  if (*position >= 100) return QStringLiteral("open");
  if (*position > 0) return QStringLiteral("stopped");
  return QStringLiteral("closed");
}

std::optional<int> readPosition(const QJsonObject& record) { return readPercent(record, QStringLiteral("position")); }
std::optional<int> readTarget(const QJsonObject& record) { return readPercent(record, QStringLiteral("target")); }

bool readMoving(const QJsonObject& record) {
  return ReadingValue::isTrue(readingValue(record, QStringLiteral("moving")));
}

bool readObstruction(const QJsonObject& record) {
  return ReadingValue::isTrue(readingValue(record, QStringLiteral("obstruction")));
}

QString coverStateLabel(const AppLocalizations& l10n, const QString& state) {
  if (state == u"open") return l10n.text(tx::devicesCoverStateOpen);
  if (state == u"closed") return l10n.text(tx::devicesCoverStateClosed);
  if (state == u"opening") return l10n.text(tx::devicesCoverStateOpening);
  if (state == u"closing") return l10n.text(tx::devicesCoverStateClosing);
  if (state == u"stopped") return l10n.text(tx::devicesCoverStateStopped);
  if (state == u"moving") return l10n.text(tx::devicesCoverStateMoving);
  return l10n.text(tx::devicesCoverStateUnknown);
}

std::optional<CoverKind> coverKindFromArg(const std::optional<QString>& arg) {
  const QString word = arg.value_or(QString()).trimmed().toLower();
  for (const CoverKind kind : CoverKindX::all())
    if (CoverKindX::topicPrefixes(kind).contains(word)) return kind;
  return std::nullopt;
}
