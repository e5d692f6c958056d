#include "core/shared/models/device_kinds/detector_kind.h"

#include "core/shared/models/device_kinds/device_kind_table.h"
#include "core/shared/utils/json_read.h"
#include "l10n/keys/devices.h"

#include <cstddef>

namespace {

struct DetectorKindRow {
  const char16_t* name = nullptr;
  const char16_t* controller = nullptr;
  const char16_t* listKey = nullptr;
  // The name an unnamed detector is given; `label` is its catalogue text.
  const char16_t* english = nullptr;
  DeviceKindTable::Getter label;
};

// One case per kind and no default: a kind without its row does not build.
constexpr DetectorKindRow detectorRow(DetectorKind kind) {
  switch (kind) {
    case DetectorKind::flame:
      return {u"flame", u"FlameDetector", u"flameDetectors", u"Flame Detector", tx::devicesDetectorKindFlame};
    case DetectorKind::gas:
      return {u"gas", u"GasDetector", u"gasDetectors", u"Gas Detector", tx::devicesDetectorKindGas};
    case DetectorKind::smoke:
      return {u"smoke", u"SmokeDetector", u"smokeDetectors", u"Smoke Detector", tx::devicesDetectorKindSmoke};
  }
  // Past the last kind.
  return {};
}

constexpr std::size_t kDetectorKindCount = DeviceKindTable::countOf<DetectorKind>(detectorRow);
static_assert(kDetectorKindCount == DeviceKindTable::sizeOf<decltype(DetectorKindX::all())>,
              "DetectorKindX::all() holds every kind");

}  // namespace

namespace DetectorKindX {

const std::array<DetectorKind, 3>& all() {
  static constexpr std::array<DetectorKind, 3> kinds = DeviceKindTable::valuesOf<DetectorKind, kDetectorKindCount>();
  return kinds;
}

QString name(DetectorKind kind) { return QString::fromUtf16(detectorRow(kind).name); }

std::optional<DetectorKind> byName(QStringView name) {
  return DeviceKindTable::byName<DetectorKind, kDetectorKindCount>(detectorRow, name);
}

QString controller(DetectorKind kind) { return QString::fromUtf16(detectorRow(kind).controller); }
QString listKey(DetectorKind kind) { return QString::fromUtf16(detectorRow(kind).listKey); }
QString nameKey(DetectorKind kind) {
  return JsonRead::camel(QString::fromUtf16(detectorRow(kind).controller)) + QStringLiteral("Name");
}

QString englishLabel(DetectorKind kind) { return QString::fromUtf16(detectorRow(kind).english); }
QString label(DetectorKind kind, const AppLocalizations& l10n) { return l10n.text(detectorRow(kind).label); }

}  // namespace DetectorKindX
