// The demo's conversations keep what the user does to a message: an edit
// then a deletion, made through the client's own calls, are what a reload
// (the inbox's page and the thread's history) shows afterwards.

#include "support/fake_hub.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "demo_compose.h"
#include "demo_inbox.h"

#include "core/shared/services/signalr/dms_signalr_service.h"
#include "features/messages/data/direct_messages_api.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

class DemoEditsTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("demo-user");
    const QJsonArray messages{
        QJsonObject{{"id", "d1"}, {"from", "demo-friend"}, {"to", "demo-user"}, {"body", "first"},
                    {"timestamp", "2026-12-01T10:00:00.000Z"}, {"isRead", true}},
        QJsonObject{{"id", "d2"}, {"from", "demo-user"}, {"to", "demo-friend"}, {"body", "a reply"},
                    {"timestamp", "2026-12-01T10:05:00.000Z"}},
        QJsonObject{{"id", "d3"}, {"from", "demo-user"}, {"to", "demo-friend"}, {"body", "the last word"},
                    {"timestamp", "2026-12-01T10:06:00.000Z"}}};
    inbox.addConversation(QJsonObject{{"otherUserId", "demo-friend"}, {"displayName", "Sam Example"}}, messages);
    addComposeDemo(backend, chatHub, inbox);
  }
  QStringList bodies() const {
    QStringList out;
    for (const QJsonValue& m : inbox.messagesWith("demo-friend")) out << m["body"].toString();
    return out;
  }
  QString preview() const {
    return inbox.page(0, 19).value("conversations").toArray().at(0).toObject().value("lastMessage").toString();
  }

  FakeHub chatHub{backend, QStringLiteral("/ConnectionsChatHub")};
  DemoInbox inbox{QStringLiteral("demo-user"), nullptr};
};

TEST_F(DemoEditsTest, AnEditedThenDeletedMessageStaysEditedThenGoneAfterAReload) {
  DMSSignalRService& hub = DMSSignalRService::instance();
  taskResult(hub.connect(), Millis(10000));
  ASSERT_TRUE(hub.connected());

  // Edited: the thread and the inbox's row read the new words.
  const QString d3 = "d3", edited = "the last word, edited";
  taskResult(hub.editMessage(d3, edited));
  EXPECT_EQ(bodies(), (QStringList{"first", "a reply", edited}));
  EXPECT_TRUE(inbox.messagesWith("demo-friend").at(2)["isEdited"].toBool());
  EXPECT_EQ(preview(), edited);

  // Then deleted, by the server's road and by the hub's: gone from both.
  taskResult(DirectMessagesApi::deleteMessage("demo-user", d3, true));
  EXPECT_EQ(bodies(), (QStringList{"first", "a reply"}));
  EXPECT_EQ(preview(), "a reply");
  const QString d2 = "d2";
  taskResult(hub.deleteMessage(d2, false));
  EXPECT_EQ(bodies(), QStringList{"first"});
  EXPECT_EQ(preview(), "first");
}
