// Giving up an unprovisioned registration deletes the device on the backend
// and forgets the pending registration only when the backend did so.

#include "support/test_world.h"

#include "core/shared/services/pending_device_registration_store.h"
#include "features/devices/services/abandon_device_registration.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QList>

namespace {

// Signs in as a user before each test and offers two helpers around the pending registration
// store: one puts an entry in and proves it is there, the other reads whether one exists.
class AbandonRegistrationTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
  }
  void rememberOne() {
    ASSERT_TRUE(runTask(PendingDeviceRegistrationStore::remember(
        {"u1", "Curtain", "dev-1", "tok-1", clock.nowUtc()})));
    ASSERT_TRUE(pending());
  }
  bool pending() { return taskResult(PendingDeviceRegistrationStore::read()).has_value(); }
};

}  // namespace

TEST_F(AbandonRegistrationTest, TheDeviceIsDeletedByItsKindsRouteAndForgottenOnlyOnSuccess) {
  struct Case {
    FakeReply reply;
    bool deleted;
  };
  const QList<Case> cases = {
      {FakeReply::json(QJsonObject{{"success", true}}), true},
      {FakeReply::json(QJsonObject{{"success", false}, {"message", "no"}}), false},
      {FakeReply::json(QJsonObject{{"message", "gone"}}, 500), false},
      {FakeReply::json(QJsonObject{{"message", "unknown device"}}, 404), false},
  };
  for (const Case& c : cases) {
    // A row that succeeds empties the store, so every row needs a fresh entry. Clearing the log
    // keeps the count of one request below to this row.
    rememberOne();
    backend.clearLog();
    backend.on("DELETE", "/Curtain/delete", c.reply);
    // The kind is passed in lower case with blanks around it, yet the request must still go to
    // /Curtain/delete.
    EXPECT_EQ(taskResult(abandonDeviceRegistration("dev-1", " curtain ")), c.deleted);
    const auto sent = backend.requestsTo("/Curtain/delete");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].query.toString(), "curtainId=dev-1");
    // An unknown device (404) counts as not deleted, so its registration stays pending.
    EXPECT_EQ(pending(), !c.deleted);
  }
}

TEST_F(AbandonRegistrationTest, NothingIsSentWithoutAnIdOrADeleteRoute) {
  rememberOne();
  EXPECT_FALSE(taskResult(abandonDeviceRegistration("", "Curtain")));
  // The id is valid here; it is the kind that has no route.
  EXPECT_FALSE(taskResult(abandonDeviceRegistration("dev-1", "toaster")));
  EXPECT_TRUE(backend.requests().isEmpty());
  EXPECT_TRUE(pending());
}
