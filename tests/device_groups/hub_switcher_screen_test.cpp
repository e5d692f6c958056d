// The hub switcher pushed as a page offscreen: the shared chip, a tap on
// another card and the failure view with Retry.

#include "device_groups/device_groups_screen_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/services/devices/active_hub_store.h"
#include "features/hubs/presentation/controller/hub_switcher_controller.h"
#include "features/hubs/presentation/screens/hub_switcher_list.h"
#include "features/hubs/presentation/screens/hub_switcher_screen.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {

class HubSwitcherScreenTest : public DeviceGroupsScreenWorld {
protected:
  void SetUp() override {
    DeviceGroupsScreenWorld::SetUp();
    backend.on("GET", "/Hub/mine",
               envelope(QJsonObject{{"hubs", QJsonArray{QJsonObject{{"id", "h1"}, {"name", "Home hub"},
                                                                   {"isOnline", true}, {"isOwned", true}},
                                                       QJsonObject{{"id", "h2"}, {"name", "Parents' line"},
                                                                   {"isOwned", false}}}}}));
  }
};

}  // namespace

TEST_F(HubSwitcherScreenTest, ATapOnAnotherCardSwitchesAndOnlyTheSharedHubHasTheChip) {
  ASSERT_TRUE(taskResult(ActiveHubStore::instance().setActive("h1")));
  auto* screen = host(new HubSwitcherScreen(), QSize(900, 700));
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "hub-card-h2") != nullptr; }));
  EXPECT_TRUE(child<QWidget>(screen, "hub-card-h1")->property("active").toBool());
  EXPECT_EQ(child<QWidget>(screen, "hub-card-h1")->findChild<QLabel*>("hub-card-shared"), nullptr);
  EXPECT_EQ(texts(child<QWidget>(screen, "hub-card-h2"), "hub-card-shared"), QStringList{"Shared"});
  threeShots("hub_switcher", screen);

  QTest::mouseClick(child<QWidget>(screen, "hub-card-h2"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] {
    auto* card = child<QWidget>(screen, "hub-card-h2");
    return card && card->property("active").toBool();
  }));
  EXPECT_EQ(ActiveHubStore::instance().activeHubId(), "h2");
}

TEST_F(HubSwitcherScreenTest, AFailedListShowsRetry) {
  backend.on("GET", "/Hub/mine", failure());
  auto* screen = host(new HubSwitcherScreen(), QSize(900, 600));
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "hub-switcher-error") != nullptr; }));
  threeShots("hub_switcher_failed", screen);
  backend.on("GET", "/Hub/mine", envelope(QJsonObject{{"hubs", QJsonArray{}}}));
  child<HalvixButton>(screen, "hub-switcher-retry")->accessibleActivate();
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "hub-switcher-empty") != nullptr; }));
}
