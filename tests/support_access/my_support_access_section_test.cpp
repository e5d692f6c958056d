// The member's own support access section: the no-access card, an unread
// list kept with its banner, the delivery sentence for a blank code, live
// rows that count down on the repaint without asking the server, access
// without an end, and the reload after every close.

#include "support_access_world.h"

#include "features/support_consent/presentation/widgets/my_support_access_section.h"

#include "core/design_system/widgets/halvix_button.h"

#include <QLabel>

#include <memory>

namespace {

// Checks the member's own support access section against scripted lists of pending requests and
// live sessions. A test scripts both lists, calls open(), which shows the section and waits for
// its first load, then reads widgets by object name. Further loads come from the test or from
// closing an access, and reads() counts them. Time moves with the world's clock, so countdowns are
// tested without waiting.
class MySupportSectionTest : public SupportAccessWorld {
protected:
  // Waits for the load to end, not to succeed, so tests of failing reads can use it as well.
  MySupportAccessSection* open() {
    section = std::make_unique<MySupportAccessSection>();
    section->resize(480, 900);
    section->show();
    EXPECT_TRUE(drive([this] { return !section->controller()->isLoading(); }));
    return section.get();
  }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return section->findChild<T*>(name);
  }
  // A missing label gives a text with its name, so a failed comparison says which widget was
  // absent instead of crashing on null.
  QString text(const QString& name) const {
    auto* label = find<QLabel>(name);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
  }
  // A load asks for the pending code once, so this number is the number of loads started. The
  // request counts as soon as it is sent, before its answer.
  int reads() const { return backend.requestsTo("/support/access/my-pending-code").size(); }

  std::unique_ptr<MySupportAccessSection> section;
};

TEST(MySupportAccessTime, MinutesAndSeconds) {
  // 90 s is 1 min 30 s. Negative time is held at 0:00, an hour stays in minutes as 60:00, and
  // seconds are padded, so 61 gives 1:01.
  const std::vector<std::pair<qint64, const char*>> cases{{90, "1:30"}, {0, "0:00"}, {-30, "0:00"}, {3600, "60:00"}, {61, "1:01"}};
  for (const auto& [seconds, shown] : cases) EXPECT_EQ(MySupportAccessController::minutesSeconds(seconds), shown) << seconds;
}

TEST_F(MySupportSectionTest, EmptyListsShowTheNoAccessCard) {
  pending(QJsonArray{});
  live(QJsonArray{});
  open();
  EXPECT_NE(find("my-support-none"), nullptr);
  EXPECT_EQ(find("my-support-unreadable"), nullptr);
  EXPECT_EQ(find("my-support-spinner"), nullptr);
}

TEST_F(MySupportSectionTest, FailedLiveReadShowsTheBannerAndKeepsTheOldRows) {
  pending(QJsonArray{request("p1", "   ", 0, "sms")});
  live(QJsonArray{session("l1", 600000)});
  open();
  EXPECT_NE(find("my-support-live-l1"), nullptr);
  // 0 s left reads expired: no code or sentence to read out, and no Deny for a code that opens nothing.
  EXPECT_EQ(text("my-support-pending-time"), "Expired");
  EXPECT_EQ(find("my-support-delivery"), nullptr);
  EXPECT_EQ(find("my-support-code"), nullptr);
  EXPECT_EQ(find<HalvixButton>("my-support-deny-p1"), nullptr);

  // One list fails and the other is read as empty in the same load, which shows that each is kept
  // or replaced on its own.
  backend.on("GET", "/support/access/my-active", failure());
  pending(QJsonArray{});
  ASSERT_TRUE(runTask(section->controller()->load()));
  EXPECT_NE(find("my-support-unreadable"), nullptr);
  EXPECT_NE(find("my-support-live-l1"), nullptr) << "an unread list keeps what it showed";
  EXPECT_EQ(find("my-support-pending-p1"), nullptr) << "the list that was read is replaced";
  // The pending list is empty now, but the live one is unread, so the section may not say that
  // nobody has access.
  EXPECT_EQ(find("my-support-none"), nullptr);

  live(QJsonArray{});
  ASSERT_TRUE(runTask(section->controller()->load()));
  EXPECT_EQ(find("my-support-unreadable"), nullptr);
  EXPECT_NE(find("my-support-none"), nullptr);
}

TEST_F(MySupportSectionTest, FirstLoadFailingShowsNeitherSpinnerNorNoAccess) {
  pending(QJsonArray{});
  backend.on("GET", "/support/access/my-active", failure());
  open();
  EXPECT_NE(find("my-support-unreadable"), nullptr);
  EXPECT_EQ(find("my-support-spinner"), nullptr);
  EXPECT_EQ(find("my-support-none"), nullptr);
}

TEST_F(MySupportSectionTest, LiveRowsCountDownOnTheRepaintWithoutAskingAgain) {
  pending(QJsonArray{});
  // The time left is in milliseconds: 90500 is shown as 1:30, the half second dropped. That half
  // second also keeps the expected texts away from a rounding edge.
  live(QJsonArray{session("l1", 90500), session("l2", std::nullopt)});
  open();
  // Looks inside l1's row because both rows name their time label alike, and searches anew on each
  // call in case the repaint replaced the label.
  const auto live1 = [this] {
    auto* row = find("my-support-live-l1");
    auto* label = row ? row->findChild<QLabel*>("my-support-live-time") : nullptr;
    return label ? label->text() : QString();
  };
  EXPECT_EQ(live1(), "Expires in 1:30");
  const qsizetype before = backend.requests().size();
  clock.advance(MySupportAccessController::repaintInterval);
  QCoreApplication::processEvents();
  // One interval is 10 s: 90.5 s less 10 s leaves 80.5 s, shown as 1:20.
  EXPECT_EQ(live1(), "Expires in 1:20");
  EXPECT_EQ(backend.requests().size(), before) << "the repaint sends nothing";

  // Without an end the access is still live: it says so and keeps its button.
  auto* open2 = find("my-support-live-l2");
  ASSERT_NE(open2, nullptr);
  EXPECT_EQ(open2->findChild<QLabel*>("my-support-live-time")->text(), "Halvix did not say when this stops working.");
  EXPECT_NE(find<HalvixButton>("my-support-end-l2"), nullptr);

  // Nine more intervals make 100 s in all, past the 90.5 s that l1 had. They are advanced one at a
  // time, as a repaint timer would meet them.
  for (int i = 0; i < 9; ++i) clock.advance(MySupportAccessController::repaintInterval);
  QCoreApplication::processEvents();
  EXPECT_EQ(live1(), "Expired");
  EXPECT_EQ(find<HalvixButton>("my-support-end-l1"), nullptr);
}

TEST_F(MySupportSectionTest, OfflineNeverReplaysAnOldNobodyHasAccess) {
  pending(QJsonArray{});
  live(QJsonArray{});
  open();
  // The empty lists must really have been read once, otherwise there would be no old answer that
  // the reload could wrongly bring back.
  ASSERT_NE(find("my-support-none"), nullptr);

  // From now on no request is answered in time: each fails in transport.
  goSilent();
  auto done = std::make_shared<bool>(false);
  auto reload = [](MySupportAccessController* c, std::shared_ptr<bool> out) -> QCoro::Task<> {
    co_await c->load();
    *out = true;
  };
  fireAndForget(reload(section->controller(), done), "test.reload");
  ASSERT_TRUE(outwait([&] { return *done; }));
  EXPECT_NE(find("my-support-unreadable"), nullptr) << "an old empty list came back as the current one";
  EXPECT_EQ(find("my-support-none"), nullptr);
}

TEST_F(MySupportSectionTest, EveryConfirmedCloseReloads) {
  pending(QJsonArray{request("p1", "123456", 300)});
  live(QJsonArray{session("l1", 600000)});
  backend.on("POST", "/support/access/my-grants/p1/revoke", ok());
  // The server refuses this close, so the test covers a reload after a failed close as well as
  // after a successful one.
  backend.on("POST", "/support/access/my-grants/l1/revoke", failure("Already ended", 409));
  open();
  EXPECT_EQ(find<QLabel>("my-support-code")->text(), "123456") << "not grouped in the section";

  // Cancelled: nothing sent, nothing reread.
  find<HalvixButton>("my-support-end-l1")->activate();
  ASSERT_TRUE(dialogOpen());
  EXPECT_EQ(panels.title(), "End this access?");
  answer(false);
  settle();
  // Still the one load from open(): backing out of the dialog must not reach the server.
  EXPECT_EQ(reads(), 1);
  EXPECT_TRUE(backend.requestsTo("/support/access/my-grants/l1/revoke").isEmpty());

  find<HalvixButton>("my-support-deny-p1")->activate();
  ASSERT_TRUE(dialogOpen());
  EXPECT_EQ(panels.title(), "Deny this request?");
  answer(true);
  // The count alone is not enough, as it rises when the reread is sent; the second condition waits
  // until its answers have been taken in.
  ASSERT_TRUE(drive([this] { return reads() == 2 && !section->controller()->isLoading(); }));
  EXPECT_EQ(presenter.lastText(), "Request denied.");

  find<HalvixButton>("my-support-end-l1")->activate();
  ASSERT_TRUE(dialogOpen());
  answer(true);
  ASSERT_TRUE(drive([this] { return reads() == 3 && !section->controller()->isLoading(); }));
  // A refused close shows the server's own message, and the list is reread because a refusal such
  // as "Already ended" means that the row shown is out of date.
  EXPECT_EQ(presenter.lastText(), "Already ended");
  // The mark of the grant being closed must be cleared after a failure too.
  EXPECT_FALSE(section->controller()->closingGrantId().has_value());
}

}  // namespace
