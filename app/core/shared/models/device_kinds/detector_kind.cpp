#include "core/shared/models/device_kinds/detector_kind.h"

#include "core/shared/models/device_kinds/device_kind_table.h"
#include "core/shared/services/api/api_client.h"
#include "l10n/keys/devices.h"

#include <cstddef>

namespace {

struct DetectorKindRow {
  DetectorKind kind;
  const char16_t* name;
  const char16_t* controller;
  const char16_t* listKey;
  DeviceKindTable::Getter label;
  QCoro::Task<QList<QJsonObject>> (*fetch)(QString userId);
};

const std::array<DetectorKindRow, 3> kDetectorRows{{
    {DetectorKind::flame, u"flame", u"FlameDetector", u"flameDetectors", tx::devicesDetectorKindFlame,
     &ApiClient::getFlameDetectorsByUser},
    {DetectorKind::gas, u"gas", u"GasDetector", u"gasDetectors", tx::devicesDetectorKindGas,
     &ApiClient::getGasDetectorsByUser},
    {DetectorKind::smoke, u"smoke", u"SmokeDetector", u"smokeDetectors", tx::devicesDetectorKindSmoke,
     &ApiClient::getSmokeDetectorsByUser},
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

QCoro::Task<QList<QJsonObject>> fetchByUser(DetectorKind kind, QString userId) { return detectorRow(kind).fetch(userId); }

}  // namespace DetectorKindX
