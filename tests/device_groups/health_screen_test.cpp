// The device health page offscreen, found by object names: the report with
// an opened row whose refused switch goes back, the failure view and its
// Retry, and the all-clear view; with shots in light, dark and Arabic.

#include "device_groups/device_groups_screen_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "features/provisioning/presentation/controller/device_diagnostics_controller.h"
#include "features/provisioning/presentation/screens/device_diagnostics_screen.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

namespace {

class HealthScreenTest : public DeviceGroupsScreenWorld {
protected:
  void SetUp() override {
    DeviceGroupsScreenWorld::SetUp();
    backend.on("GET", "/diagnostics/all", envelope(report()));
    backend.on("POST", "/diagnostics/setAutoHeal", failure(403));
  }
  static QJsonArray report() {
    return QJsonArray{
        QJsonObject{{"location", "Ground floor"}, {"online", 1}, {"total", 2}, {"offline", 1},
                    {"devices", QJsonArray{QJsonObject{{"hwId", "hw-1"}, {"deviceName", "Garage door"},
                                                       {"deviceType", "GarageDoor"}, {"severity", "error"},
                                                       {"issues", QJsonArray{"No heartbeat for 3 hours"}},
                                                       {"recommendation", "Move the router closer."}},
                                           QJsonObject{{"deviceType", "Temperature"}, {"online", true},
                                                       {"severity", "warning"}}}}},
        QJsonObject{{"devices", QJsonArray{QJsonObject{{"online", true}}}}}};
  }
};

}  // namespace

TEST_F(HealthScreenTest, TheReportOpensARowAndARefusedSwitchGoesBack) {
  auto* screen = host(new DeviceDiagnosticsScreen(), QSize(900, 760));
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "device-diagnostics-list") != nullptr; }));
  EXPECT_EQ(texts(screen, "diagnostics-group-title"), (QStringList{"Ground floor", "Unknown location"}));
  EXPECT_EQ(texts(screen, "diagnostics-group-count"), (QStringList{"1/2 online", "0/? online"}));
  EXPECT_EQ(texts(screen, "diagnostics-device-name"), (QStringList{"Garage door", "Temperature", "Device"}));
  EXPECT_EQ(texts(screen, "diagnostics-device-subtitle"),
            (QStringList{"Offline · GarageDoor", "Online · Temperature", "Online · Unknown"}));

  auto* row = child<QWidget>(screen, "diagnostics-device-0-0");
  ASSERT_TRUE(row);
  child<HalvixIconButton>(row, "diagnostics-device-expand")->accessibleActivate();
  ASSERT_TRUE(waitFor([&] { return child<HalvixSwitch>(screen, "diagnostics-device-auto-heal") != nullptr; }));
  EXPECT_EQ(texts(screen, "diagnostics-device-recommendation"), QStringList{"Move the router closer."});
  threeShots("diagnostics_expanded", screen);

  QSignalSpy messages(screen->controller(), &DeviceDiagnosticsController::message);
  child<HalvixSwitch>(screen, "diagnostics-device-auto-heal")->tap();
  ASSERT_TRUE(waitFor([&] { return messages.size() == 1; }));
  EXPECT_EQ(messages[0][0].toString(), "Could not update auto-heal");
  ASSERT_TRUE(waitFor([&] {
    auto* sw = child<HalvixSwitch>(screen, "diagnostics-device-auto-heal");
    return sw && !sw->value();
  }));
  EXPECT_EQ(backend.requestsTo("/diagnostics/setAutoHeal").value(0).json(),
            (QJsonObject{{"hwId", "hw-1"}, {"enabled", true}}));
}

TEST_F(HealthScreenTest, AFailedLoadOffersRetryAndAnEmptyReportIsAllClear) {
  backend.on("GET", "/diagnostics/all", failure());
  auto* screen = host(new DeviceDiagnosticsScreen(), QSize(900, 600));
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "device-diagnostics-failed") != nullptr; }));
  threeShots("diagnostics_failed", screen);

  backend.on("GET", "/diagnostics/all", envelope(QJsonObject{{"other", QJsonArray{}}}));
  child<HalvixButton>(screen, "device-diagnostics-retry")->accessibleActivate();
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "device-diagnostics-all-clear") != nullptr; }));
  EXPECT_EQ(backend.requestsTo("/diagnostics/all").size(), 2);
  threeShots("diagnostics_all_clear", screen);
}
