// The hub switcher: the stored choice marks a listed hub, a tap switches to
// another one through the account's store, and failures say so.

#include "support/test_world.h"

#include "core/services/devices/active_hub_store.h"
#include "core/services/devices/hub_devices_service.h"
#include "core/shared/services/storage/preferences.h"
#include "features/hubs/presentation/controller/hub_switcher_controller.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSignalSpy>

#include <memory>
#include <optional>

namespace {

// Runs the switcher's controller without a widget: replies are scripted and taskResult runs each
// task to its end. SetUp signs in and lists an owned and a shared hub; each test then loads a
// controller of its own and reads its hubs, marks and messages. The choice is kept in the
// ActiveHubStore singleton, not in the controller, so a controller made later sees what was stored
// before it.
class HubSwitcherTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
    backend.on("GET", "/Hub/mine",
               envelope(QJsonArray{QJsonObject{{"id", "h1"}, {"name", "Home"}, {"isOnline", true}, {"isOwned", true}},
                                   QJsonObject{{"id", "h2"}, {"name", "Mum's line"}, {"isOwned", false}}}));
  }
  // Takes any JSON value as data. The hubs go out here as a bare array, while the screen's tests
  // wrap them in an object under hubs.
  static FakeReply envelope(const QJsonValue& data) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  // One flag for each listed hub, in list order, so a single comparison shows both which hub is
  // marked and that no other one is.
  QList<bool> marks(const HubSwitcherController& list) const {
    QList<bool> out;
    for (const MyHub& hub : list.hubs()) out.append(list.isActive(hub));
    return out;
  }
};

}  // namespace

TEST_F(HubSwitcherTest, TheStoredChoiceMarksItsHubAndWithoutOneTheFirstIsInUse) {
  struct Case {
    std::optional<QString> stored;
    QList<bool> marked;
  };
  // The order matters: the case without a choice has to run first, as nothing clears the store
  // between cases. The id "gone" matches neither h1 nor h2, so the mark falls back to the first
  // hub, {true, false}.
  const QList<Case> cases = {
      {std::nullopt, {true, false}},
      {"h2", {false, true}},
      {"gone", {true, false}},
  };
  for (const Case& c : cases) {
    if (c.stored) {
      ASSERT_TRUE(taskResult(ActiveHubStore::instance().setActive(*c.stored)));
    }
    // A new controller counts as loading before load is even called, so an empty list is not taken
    // for an answer.
    HubSwitcherController list;
    EXPECT_TRUE(list.isLoading());
    taskResult(list.load(), Millis(10000));
    EXPECT_FALSE(list.isLoading());
    ASSERT_EQ(list.hubs().size(), 2);
    EXPECT_EQ(marks(list), c.marked) << c.stored.value_or("none").toStdString();
  }
  HubSwitcherController list;
  taskResult(list.load(), Millis(10000));
  EXPECT_TRUE(list.hubs()[0].isOwned);
  EXPECT_FALSE(list.hubs()[1].isOwned) << "the shared one carries the chip";
}

TEST_F(HubSwitcherTest, ATapSwitchesAndTheActiveCardSendsNothing) {
  HubSwitcherController list;
  taskResult(list.load(), Millis(10000));
  // Attached after the load, so it counts only what the switches below send.
  QSignalSpy messages(&list, &HubSwitcherController::message);

  taskResult(list.switchTo(list.hubs()[1]));
  EXPECT_EQ(marks(list), (QList<bool>{false, true}));
  EXPECT_EQ(ActiveHubStore::instance().activeHubId(), "h2");
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0][0].toString(), "Switched to Mum's line");

  // h2 is already in use, so this returns without a second message and the count stays at 1.
  taskResult(list.switchTo(list.hubs()[1]));
  EXPECT_EQ(messages.size(), 1) << "the active card does nothing";

  // A store that cannot keep the choice answers false.
  QFile blocker(dir.filePath(QStringLiteral("blocker")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The path needs a directory where a plain file now stands, so the database cannot be created
  // and storing the choice fails.
  Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("blocker/prefs.db"))));
  // The failed switch to h1 sends its message but moves no mark: the flags stay {false, true}, as
  // the earlier switch left them.
  taskResult(list.switchTo(list.hubs()[0]));
  ASSERT_EQ(messages.size(), 2);
  EXPECT_EQ(messages[1][0].toString(), "Could not switch hub. Please try again.");
  EXPECT_EQ(marks(list), (QList<bool>{false, true})) << "the marked hub stays";
}

TEST_F(HubSwitcherTest, AFailedListShowsTheErrorUntilRetrySucceeds) {
  HubSwitcherController list;
  taskResult(list.load(), Millis(10000));
  ASSERT_TRUE(taskResult(ActiveHubStore::instance().setActive("h1")));
  // Fails both ways at once, by the status 500 and by success being false.
  backend.on("GET", "/Hub/mine", FakeReply::json(QJsonObject{{"success", false}}, 500));
  taskResult(list.load(), Millis(10000));
  EXPECT_EQ(list.errorText(), "Could not load your hubs. Check your connection and retry.");
  EXPECT_FALSE(list.isLoading());
  EXPECT_EQ(list.hubs().size(), 2) << "what was shown stays in memory";

  // One hub where there were two: the single mark below shows that a new list replaces the old one
  // instead of being added to it.
  backend.on("GET", "/Hub/mine", envelope(QJsonArray{QJsonObject{{"id", "h1"}, {"name", "Home"}}}));
  taskResult(list.load(), Millis(10000));
  EXPECT_FALSE(list.errorText());
  EXPECT_EQ(marks(list), (QList<bool>{true}));
}
