// The calls in the inbox: each peer's newest call becomes the conversation's
// preview in one change of the list, and unread counts stay as they were.

#include "messages_screen/messages_screen_world.h"

#include "features/messages/presentation/controller/calls_tab_controller.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Runs a CallsTabController on canned call logs and checks what its notePreviews port does to the
// conversation list of the MessagesHomeController. The test joins the two by hand, so previews
// reach the list through that lambda. Order matters: the unread counts are copied before any call
// is loaded, and the signal spy is attached before the tab starts.
class CallPreviewsTest : public MessagesScreenWorld {};

// Minutes count from one fixed UTC midnight, so a larger number means a newer call: 30 gives a
// start at 00:30:00Z.
QJsonObject serverCall(const QString& id, const QString& peer, const QString& name, int minutesAfter,
                       const char* outcome) {
  return QJsonObject{{"id", id},
                     {"peerUserId", peer},
                     {"peerFirstName", name},
                     {"direction", "incoming"},
                     {"callType", "voice"},
                     {"outcome", outcome},
                     {"startedAt", QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(60 * minutesAfter)
                                       .toString(Qt::ISODate)}};
}

TEST_F(CallPreviewsTest, CallsBecomePreviewsInOneUpdateAndLeaveUnreadCountsAsTheyWere) {
  serveConversations(4, 4);
  make();
  ASSERT_TRUE(startAndSettle());
  const QHash<QString, int> unreadBefore = controller->unreadCounts();
  // Both counts are above zero, so a preview that cleared or raised them would show in the
  // comparison at the end.
  ASSERT_EQ(controller->unreadFor("p01"), 1);
  ASSERT_EQ(controller->unreadFor("p03"), 3);

  // p03 has two calls, at minutes 20 and 10, and zed has no conversation yet.
  backend.on("GET", "/Call/logs",
             ok(QJsonArray{serverCall("c1", "p01", "Person 1", 30, "missed"),
                           serverCall("c2", "p03", "Person 3", 20, "declined"),
                           serverCall("c3", "p03", "Person 3", 10, "connected"),
                           serverCall("c4", "zed", "Zed", 5, "connected")}));
  CallsTabController tab;
  CallsTabController::Ports ports;
  ports.notePreviews = [this](const QList<CallLogRules::InboxPreview>& previews) { controller->notePreviews(previews); };
  tab.setPorts(std::move(ports));
  QSignalSpy changes(controller.get(), &MessagesHomeController::changed);
  tab.start();
  ASSERT_TRUE(driveUntil(clock, [&] { return tab.callLogs().size() == 4; }));
  // The change is told with the next frame.
  ASSERT_TRUE(driveUntil(clock, [&] { return changes.count() > 0; }));

  // Three peers get a preview here, so telling each one separately would count up to three
  // changes.
  EXPECT_EQ(changes.count(), 1) << "one change of the list for all previews";
  EXPECT_EQ(controller->unreadCounts(), unreadBefore);
  QHash<QString, QString> previews;
  for (const QVariant& v : controller->conversations())
    previews.insert(v.toMap().value("userId").toString(), v.toMap().value("lastMessage").toString());
  EXPECT_EQ(previews.value("p01"), "Missed Voice call");
  // The call at minute 20 was declined, yet it reads like zed's connected one; the missed call has
  // a wording of its own.
  EXPECT_EQ(previews.value("p03"), "Incoming Voice call") << "the newest of the peer's calls";
  EXPECT_EQ(previews.value("zed"), "Incoming Voice call") << "a caller without a conversation gets one";
}

}  // namespace
