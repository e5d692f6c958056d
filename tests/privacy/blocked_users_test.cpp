// The blocked users page offscreen: labels, per-row busy marks, several
// unblocks at once, a failing unblock, and the empty and failed layouts.

#include "privacy_world.h"

#include "core/runtime/async.h"
#include "core/services/ai_platform/moderation_api.h"
#include "features/privacy/presentation/controller/blocked_users_controller.h"
#include "features/privacy/presentation/screens/blocked_users_screen.h"
#include "core/widgets/pages/elided_label.h"

#include <QLabel>

#include <memory>

namespace {

BlockedUser person(QString id, QString name = {}, QString email = {}) {
  BlockedUser u;
  u.userId = std::move(id);
  u.name = std::move(name);
  u.email = std::move(email);
  return u;
}

TEST(BlockedUserLabelTest, NameThenAddressNeverTheId) {
  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
  struct Case {
    BlockedUser user;
    QString label;
    QString initial;
  };
  const std::vector<Case> cases{
      {person("u1", "  Ada  ", "ada@x.io"), "Ada", "A"},
      {person("u2", "   ", "zoe@x.io"), "zoe@x.io", "Z"},
      {person("u3", smile + "Bo"), smile + "Bo", smile},
      {person("a3f9c2d17be4"), "", "?"},
      {person("a3f9c2d17be4", " ", " "), "", "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user.userId.toStdString());
    EXPECT_EQ(c.user.label(), c.label);
    EXPECT_EQ(BlockedUsersController::initialOf(c.user), c.initial);
  }
}

class BlockedUsersTest : public PrivacyWorld {
protected:
  void TearDown() override {
    page.reset();
    PrivacyWorld::TearDown();
  }
  static FakeReply people(const QJsonArray& list) { return ok(QJsonObject{{"value", list}}); }
  void open() {
    page = std::make_unique<BlockedUsersScreen>();
    page->resize(480, 800);
    page->show();
    ASSERT_TRUE(drive([&] { return page->controller()->users().has_value(); }));
    settle();
  }
  QWidget* rowOf(const QString& id) const { return visible(page.get(), "blocked-row-" + id); }
  QString text(const char* name) const {
    auto* l = visible<QLabel>(page.get(), QString::fromLatin1(name));
    return l ? l->text() : QString();
  }
  std::unique_ptr<BlockedUsersScreen> page;
};

TEST_F(BlockedUsersTest, RowsShowLabelAndAddressAndUnblocksRunOnePerPerson) {
  backend.on("GET", "/Report/blocked",
             people(QJsonArray{QJsonObject{{"userId", "u1"}, {"name", "Ada"}, {"email", "ada@x.io"}},
                               QJsonObject{{"UserId", "u2"}, {"Email", "zoe@x.io"}}, QJsonValue("abcdefghij")}));
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_TRUE(rowOf("u1") && rowOf("u2") && rowOf("abcdefghij"));
  EXPECT_EQ(visible<ElidedLabel>(rowOf("u1"), "blocked-label")->fullText(), "Ada");
  EXPECT_TRUE(visible(rowOf("u1"), "blocked-email"));
  EXPECT_FALSE(visible(rowOf("u2"), "blocked-email")) << "the address is already the label";
  EXPECT_EQ(visible<ElidedLabel>(rowOf("abcdefghij"), "blocked-label")->fullText(), "Account without a name")
      << "an account with neither name nor address is not shown by its id";

  // u1's unblock waits; u2's is refused, then its fallback fails too.
  backend.on("POST", "/Report/unblock", [](const RecordedRequest& r) {
    if (r.json().value("userId").toString() == "u1") return ok(true).after(Millis(2000));
    return failure();
  });
  backend.on("DELETE", "/Report/block/*", failure());
  click(visible(rowOf("u1"), "blocked-unblock"));
  settle();
  EXPECT_TRUE(visible(rowOf("u1"), "blocked-busy"));
  EXPECT_FALSE(visible(rowOf("u1"), "blocked-unblock"));
  fireAndForget(page->controller()->unblock(page->controller()->users()->at(0)), "test.again");  // a second tap while busy
  click(visible(rowOf("u2"), "blocked-unblock"));
  ASSERT_TRUE(drive([&] { return !page->controller()->isBusy("u2"); }));
  settle();
  EXPECT_TRUE(rowOf("u2")) << "a failed unblock keeps its row";
  EXPECT_TRUE(visible(rowOf("u2"), "blocked-unblock"));
  EXPECT_EQ(panels.snacks.value(0), "Couldn't unblock — try again.");
  EXPECT_TRUE(page->controller()->isBusy("u1")) << "still running beside it";

  clock.advance(Millis(2500));
  ASSERT_TRUE(drive([&] { return rowOf("u1") == nullptr; }));
  EXPECT_EQ(panels.snacks.value(1), "Unblocked Ada.");
  int forU1 = 0;
  for (const RecordedRequest& r : backend.requestsTo("/Report/unblock")) forU1 += r.json().value("userId").toString() == "u1";
  EXPECT_EQ(forU1, 1) << "one request however often it was tapped";
}

TEST_F(BlockedUsersTest, TheLastUnblockLeavesTheEmptyPageAndAFailedLoadSaysPullToRetry) {
  backend.on("GET", "/Report/blocked", failure());
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(text("blocked-users-empty-text"), "Couldn't load your blocked users. Pull to retry.");

  backend.on("GET", "/Report/blocked", people(QJsonArray{QJsonObject{{"userId", "u1"}, {"name", "Ada"}}}));
  backend.on("POST", "/Report/unblock", ok(true));
  QTest::keyClick(page.get(), Qt::Key_F5);
  ASSERT_TRUE(drive([&] { return rowOf("u1") != nullptr; })) << "F5 reads again";
  click(visible(rowOf("u1"), "blocked-unblock"));
  ASSERT_TRUE(drive([&] { return !text("blocked-users-empty-text").isEmpty(); }));
  EXPECT_EQ(text("blocked-users-empty-text"), "You haven't blocked anyone.");
}

}  // namespace
