// The hub switcher pushed as a page offscreen: the shared chip, a tap on
// another card, the failure view with Retry and long names cut short.

#include "device_groups/device_groups_screen_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/services/devices/active_hub_store.h"
#include "core/widgets/pages/elided_label.h"
#include "features/hubs/presentation/controller/hub_switcher_controller.h"
#include "features/hubs/presentation/screens/hub_switcher_list.h"
#include "features/hubs/presentation/screens/hub_switcher_screen.h"
#include "l10n/keys/ext.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QRect>
#include <QTest>

namespace {

// Drives the real switcher widget against scripted replies: SetUp answers GET /Hub/mine with one
// owned and one shared hub, and a test that needs another answer registers it over that one. The
// list arrives asynchronously, so tests wait for object names such as hub-card-h2 before they look
// at anything. The active hub lives in the ActiveHubStore singleton, which is set before the
// screen is hosted and read back after a tap.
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
  // Stored before the screen exists, so h1 is the card in use from the first load and the tap on
  // h2 is a real change.
  ASSERT_TRUE(taskResult(ActiveHubStore::instance().setActive("h1")));
  auto* screen = host(new HubSwitcherScreen(), QSize(900, 700));
  // The wait has to be fatal: the lines below dereference the cards they find without checking
  // them.
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "hub-card-h2") != nullptr; }));
  EXPECT_TRUE(child<QWidget>(screen, "hub-card-h1")->property("active").toBool());
  EXPECT_EQ(child<QWidget>(screen, "hub-card-h1")->findChild<QLabel*>("hub-card-shared"), nullptr);
  EXPECT_EQ(texts(child<QWidget>(screen, "hub-card-h2"), "hub-card-shared"), QStringList{"Shared"});
  threeShots("hub_switcher", screen);

  QTest::mouseClick(child<QWidget>(screen, "hub-card-h2"), Qt::LeftButton);
  // The card is looked up anew on each poll, so the wait still holds if switching rebuilds the
  // cards and the clicked one is gone.
  ASSERT_TRUE(waitFor([&] {
    auto* card = child<QWidget>(screen, "hub-card-h2");
    return card && card->property("active").toBool();
  }));
  EXPECT_EQ(ActiveHubStore::instance().activeHubId(), "h2");
}

TEST_F(HubSwitcherScreenTest, AFailedListShowsRetry) {
  // Takes the place of SetUp's answer for the same method and path, so it has to be registered
  // before the screen is hosted.
  backend.on("GET", "/Hub/mine", failure());
  auto* screen = host(new HubSwitcherScreen(), QSize(900, 600));
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "hub-switcher-error") != nullptr; }));
  // The failure is told in the language shown, also when it changes afterwards.
  EXPECT_EQ(textsInArabic(screen, "hub-switcher-error-text"),
            QStringList{lookupAppLocalizations(AppLocale("ar"))->text(tx::extHubsLoadError)});
  threeShots("hub_switcher_failed", screen);
  // Zero hubs rather than two: a successful retry then shows as the empty view, which can be told
  // from both the failure and the cards of the usual reply.
  backend.on("GET", "/Hub/mine", envelope(QJsonObject{{"hubs", QJsonArray{}}}));
  child<HalvixButton>(screen, "hub-switcher-retry")->accessibleActivate();
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "hub-switcher-empty") != nullptr; }));
}

TEST_F(HubSwitcherScreenTest, LongNamesAreCutWithAnEllipsisAndKeepTheChipAndMarkInTheCard) {
  // One name in Latin letters, one in Arabic ones, which are cut at their own end.
  const QMap<QString, QString> names{
      {"hub-card-h1", QStringLiteral("The holiday cottage by the lake with the long winding drive up the hill")},
      {"hub-card-h2", QStringLiteral("كوخ العطلات بجانب البحيرة مع الطريق الطويل المتعرج إلى أعلى التل")}};
  backend.on("GET", "/Hub/mine",
             envelope(QJsonObject{{"hubs", QJsonArray{QJsonObject{{"id", "h1"}, {"name", names["hub-card-h1"]}, {"isOwned", true}},
                                                     QJsonObject{{"id", "h2"}, {"name", names["hub-card-h2"]}, {"isOwned", false}}}}}));
  ASSERT_TRUE(taskResult(ActiveHubStore::instance().setActive("h1")));
  // At 420 pixels both names are too long for their cards. The check demands an ellipsis, so a
  // screen wide enough to fit them would fail it.
  auto* screen = host(new HubSwitcherScreen(), QSize(420, 600));
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "hub-card-h2") != nullptr; }));
  // A card that can be found need not be laid out yet, and the check reads final sizes and the
  // text as cut for them.
  settle(60);
  // Runs once for each layout direction, with the label telling the two apart in a failure. A
  // fatal assertion in here leaves only the lambda, so the test itself goes on after it.
  const auto check = [&](const char* where) {
    for (const char* id : {"hub-card-h1", "hub-card-h2"}) {
      auto* card = child<QWidget>(screen, id);
      auto* name = card->findChild<ElidedLabel*>("hub-card-name");
      ASSERT_TRUE(name) << id;
      // The label's text is what it shows, its fullText the uncut name. The ellipsis is the last
      // character in reading order, so the same test holds for the Arabic name, where it is drawn
      // on the left.
      EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << where << " " << id << " " << name->text().toStdString();
      EXPECT_EQ(name->fullText(), names[id]);
      EXPECT_EQ(name->toolTip(), names[id]);
      const QRect inside = card->rect();
      // The label's corner is mapped into the card's coordinates, so the whole rectangle must lie
      // inside the card, however deeply the label is nested.
      EXPECT_TRUE(inside.contains(QRect(name->mapTo(card, QPoint()), name->size()))) << where << " " << id;
      auto* mark = card->findChild<QWidget*>("hub-card-mark");
      EXPECT_TRUE(inside.contains(QRect(mark->mapTo(card, QPoint()), mark->size()))) << where << " " << id;
      // The right edge of the card, in the screen's coordinates: a long name may not push the card
      // wider than the page.
      EXPECT_LE(card->mapTo(screen, QPoint(card->width(), 0)).x(), screen->width()) << where << " " << id;
    }
    auto* chip = child<QWidget>(screen, "hub-card-h2")->findChild<QLabel*>("hub-card-shared");
    ASSERT_TRUE(chip);
    EXPECT_TRUE(chip->isVisible());
    // It is the name that gives way when space runs out; the chip keeps at least the width its
    // layout needs.
    EXPECT_GE(chip->width(), chip->minimumSizeHint().width()) << where;
  };
  check("left to right");
  threeShots("hub_switcher_long_names", screen);

  // The language and the direction are two separate settings here: the controller changes the
  // texts, the screen is mirrored by hand.
  runTask(LocaleController::instance().setLocale(AppLocale("ar")));
  screen->setLayoutDirection(Qt::RightToLeft);
  settleTheme();
  ASSERT_TRUE(waitFor([&] { return child<QWidget>(screen, "hub-card-h2") != nullptr; }));
  settle(60);
  check("right to left");
  // The controller is a singleton, so the choice of language is taken back instead of being left
  // for whatever runs next.
  runTask(LocaleController::instance().setLocale(std::nullopt));
  screen->setLayoutDirection(Qt::LeftToRight);
}
