#include "core/shared/models/device_kinds/detector_kind.h"

#include "core/shared/models/device_kinds/device_kind_table.h"
#include "l10n/keys/devices.h"

#include <cstddef>

namespace {

struct DetectorKindRow {
  DetectorKind kind;
  const char16_t* name;
  const char16_t* controller;
  const char16_t* listKey;
  DeviceKindTable::Getter label;
};

const std::array<DetectorKindRow, 3> kDetectorRows{{
    {DetectorKind::flame, u"flame", u"FlameDetector", u"flameDetectors", tx::devicesDetectorKindFlame},
    {DetectorKind::gas, u"gas", u"GasDetector", u"gasDetectors", tx::devicesDetectorKindGas},
    {DetectorKind::smoke, u"smoke", u"SmokeDetector", u"smokeDetectors", tx::devicesDetectorKindSmoke},
}};

const DetectorKindRow& detectorRow(DetectorKind kind) { return kDetectorRows.at(static_cast<std::size_t>(kind)); }

}  // namespace

namespace DetectorKindX {

const std::array<DetectorKind, 3>& all() {
  static const std::array<DetectorKind, 3> kinds = DeviceKindTable::kindsOf(kDetectorRows);
  return kinds;
}

QString name(DetectorKind kind) { return QString::fromUtf16(detectorRow(kind).name); }

std::optional<DetectorKind> byName(QStringView name) { return DeviceKindTable::byName(kDetectorRows, name); }

QString controller(DetectorKind kind) { return QString::fromUtf16(detectorRow(kind).controller); }
QString listKey(DetectorKind kind) { return QString::fromUtf16(detectorRow(kind).listKey); }

QString label(DetectorKind kind, const AppLocalizations& l10n) { return l10n.text(detectorRow(kind).label); }

}  // namespace DetectorKindX
