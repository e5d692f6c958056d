#include "core/shared/models/device_kinds/device_delete_routes.h"

#include <QStringView>

#include <array>

namespace {

struct DeleteRow {
  const char16_t* kind;
  const char16_t* idParam;
  const char16_t* path;
};

// The power strip's path starts in lower case, the camera's resource is
// plural and the hub's id key is the bare "id": the backend's own spellings.
constexpr std::array<DeleteRow, 15> kDeleteRows{{
    {u"extension", u"deviceId", u"/extension/delete"},
    {u"temperature", u"temperatureId", u"/Temperature/delete"},
    {u"hub", u"id", u"/Hub/delete"},
    {u"camera", u"cameraId", u"/Cameras/delete"},
    {u"flamedetector", u"flameDetectorId", u"/FlameDetector/delete"},
    {u"gasdetector", u"gasDetectorId", u"/GasDetector/delete"},
    {u"smokedetector", u"smokeDetectorId", u"/SmokeDetector/delete"},
    {u"curtain", u"curtainId", u"/Curtain/delete"},
    {u"garagedoor", u"garageDoorId", u"/GarageDoor/delete"},
    {u"window", u"windowId", u"/Window/delete"},
    {u"doorrail", u"doorRailId", u"/DoorRail/delete"},
    {u"blind", u"blindId", u"/Blind/delete"},
    {u"voicehub", u"voiceHubId", u"/VoiceHub/delete"},
    {u"irrigation", u"irrigationId", u"/Irrigation/delete"},
    {u"waterflow", u"waterFlowId", u"/WaterFlow/delete"},
}};

}  // namespace

std::optional<DeviceDeleteRoute> deviceDeleteRouteFor(const QString& kind) {
  const QString key = kind.trimmed().toLower();
  for (const DeleteRow& row : kDeleteRows)
    if (key == QStringView(row.kind)) return DeviceDeleteRoute{QString::fromUtf16(row.idParam), QString::fromUtf16(row.path)};
  return std::nullopt;
}
