// Home members: cards that load their members once, the rows, role changes
// that keep a member's window, removal, the add-member sheet, and ids that
// stay one path segment.

#include "sheets_world.h"

#include "core/shared/services/api/api_exceptions.h"
#include "features/sharing/access/sharing_access_api.h"
#include "features/sharing/presentation/controller/home_family_controller.h"
#include "features/sharing/presentation/screens/add_member_sheet.h"
#include "features/sharing/presentation/screens/home_family_screen.h"
#include "support/run_task.h"

#include <QAction>
#include <QJsonDocument>
#include <QMenu>

namespace {

// Each test starts from one home owned by the signed-in user with two guests, one with a start and
// an end and one with an end alone. A test drives the real screen, form or API call against the
// fake backend and then judges both sides: the widgets and snack bars on screen, and the requests
// the backend recorded. Stored times are UTC while rows and pickers work in Tehran time, so
// expected texts are 3 hours 30 minutes ahead of the seeded values.
class HomeMembersTest : public SheetsWorld {
protected:
  void SetUp() override {
    SheetsWorld::SetUp();
    home = fake.addHome("Flat", "owner");
    // A guest with a window, one with only an end.
    fake.addMember(home, "kid", "guest", "kid@example.com", "2026-03-01T06:30:00.000Z", "2026-03-20T20:30:00.000Z");
    fake.addMember(home, "vis", "guest", "vis@example.com", {}, "2026-03-08T08:00:00.000Z");
  }
  // The fixture keeps ownership of the screen, so the returned pointer is good until the next call
  // or the end of the test. The wait lets the list of homes arrive first. On a timeout it only
  // records a failure, and the caller carries on.
  HomeFamilyScreen* openScreen() {
    screen = std::make_unique<HomeFamilyScreen>();
    screen->resize(480, 1400);
    screen->show();
    EXPECT_TRUE(waitFor([&] { return !screen->controller()->loading(); }));
    return screen.get();
  }
  QList<RecordedRequest> memberGets(const QString& id) const {
    QList<RecordedRequest> out;
    // The same path also takes the POST that adds a member, so the method has to be checked to
    // count loads alone.
    for (const RecordedRequest& r : backend.requestsTo("/homes/" + id + "/members"))
      if (r.method == "GET") out << r;
    return out;
  }
  QList<RecordedRequest> memberWrites() const {
    QList<RecordedRequest> out;
    // Takes in every home and every method but GET, so an empty list proves that nothing at all
    // was changed.
    for (const RecordedRequest& r : backend.requests())
      if (r.path.startsWith("/homes/") && r.method != "GET") out << r;
    return out;
  }
  QString home;
  std::unique_ptr<HomeFamilyScreen> screen;
};

TEST_F(HomeMembersTest, ACardLoadsItsMembersOnceAndAFailureIsNotRetried) {
  // Added before the screen opens, so that the screen's first load of homes includes it.
  const QString broken = fake.addHome("Cabin", "owner");
  // Only the second home's member list fails. Returning nullopt hands the request on to the fake,
  // so the first home loads normally.
  backend.setFilter([&](const RecordedRequest& r) -> std::optional<FakeReply> {
    if (r.path == "/homes/" + broken + "/members") return FakeReply::json(QJsonObject{{"message", "down"}}, 503);
    return std::nullopt;
  });
  HomeFamilyController* ctl = openScreen()->controller();
  // Three toggles open, close and open the card again. The second opening is the one that could
  // load twice, and the odd count leaves both cards open for the check on the empty row below.
  for (int i = 0; i < 3; ++i) {
    taskResult(ctl->toggleOpen(home));
    taskResult(ctl->toggleOpen(broken));
  }
  EXPECT_EQ(memberGets(home).size(), 1);
  EXPECT_EQ(memberGets(broken).size(), 1);
  // The next line dereferences this result, so a missing entry has to end the test here.
  ASSERT_TRUE(ctl->membersOf(broken));
  EXPECT_TRUE(ctl->membersOf(broken)->isEmpty()) << "a failure is stored as no members";
  EXPECT_TRUE(snacks().isEmpty());
  settle();
  EXPECT_TRUE(in(screen.get(), "home-no-members-" + broken));
}

TEST_F(HomeMembersTest, RowsShowTheWindowAndARoleChangeKeepsIt) {
  openScreen();
  click(screen.get(), "home-card-" + home);
  // Opening the card starts the load, so its rows appear only some steps after the click.
  ASSERT_TRUE(waitFor([&] { return in(screen.get(), "member-row-vis") != nullptr; }));
  // The stored end is 08:00 UTC, shown as 11:30 in Tehran. Without a start the line has no "from"
  // part.
  EXPECT_EQ(in<QLabel>(screen.get(), "member-line-vis")->text(), "Guest · until 8 Mar 2026 11:30:00");
  // The end of 20:30 UTC on 20 March is midnight in Tehran, so the row shows the 21st. The start
  // moves from 06:30 to 10:00 on the same day.
  EXPECT_EQ(in<QLabel>(screen.get(), "member-line-kid")->text(),
            "Guest · from 1 Mar 2026 10:00:00 until 21 Mar 2026 00:00:00");
  EXPECT_EQ(in<QLabel>(screen.get(), "member-line-owner")->text(), "Owner");

  // Opens the member's menu with a real click but triggers the action directly, then closes the
  // menu so that it doesn't stay open over the next step. A failed assertion in here leaves only
  // the lambda.
  const auto chooseRole = [&](const QString& member, const QString& role) {
    click(screen.get(), "member-role-" + member);
    auto* menu = screen->findChild<QMenu*>("member-role-menu-" + member);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().size(), 4);
    menu->findChild<QAction*>("member-role-item-" + role)->trigger();
    menu->close();
    settle();
  };
  chooseRole("kid", "guest");  // the member's own role
  EXPECT_TRUE(memberWrites().isEmpty());

  // Busy while the change runs: every menu, remove and add is off.
  bool release = false;
  // Holds back the answer to a PUT until the flag is set, which keeps the controller busy for as
  // long as the checks need. Other requests pass straight through.
  backend.setFilter([&](const RecordedRequest& r) -> std::optional<FakeReply> {
    if (r.method != "PUT" || release) return std::nullopt;
    // The sleep runs on the test clock, so this reply moves on only while the test advances time,
    // as waitFor does.
    return FakeReply::deferred([&]() -> QCoro::Task<FakeReply> {
      while (!release) co_await Clock::instance().sleep(Millis(20));
      co_return FakeReply::json(QJsonObject{{"success", true}});
    });
  });
  chooseRole("kid", "parent");
  ASSERT_TRUE(waitFor([&] { return screen->controller()->busy(); }));
  for (const char* name : {"member-role-vis", "member-remove-vis", "member-remove-kid", "home-add-member"})
    EXPECT_FALSE(in(screen.get(), name)->isEnabled()) << name;
  // Calls the controller directly, since the disabled button would stop a click. This shows that
  // the controller itself turns away a second change while one runs.
  taskResult(screen->controller()->removeMember(home, screen->controller()->membersOf(home)->at(2)));
  release = true;
  ASSERT_TRUE(waitFor([&] { return !screen->controller()->busy(); }));
  ASSERT_EQ(memberWrites().size(), 1) << "nothing else ran while busy";
  EXPECT_EQ(memberWrites()[0].path, "/homes/" + home + "/members/kid");
  // QJsonObject keeps its keys sorted, so the compact text is stable. Both ends of the window go
  // back exactly as they were stored, with only the role changed.
  EXPECT_EQ(QJsonDocument(memberWrites()[0].json()).toJson(QJsonDocument::Compact),
            R"({"expiresAtUtc":"2026-03-20T20:30:00.000Z","role":"parent","validFromUtc":"2026-03-01T06:30:00.000Z"})");
  EXPECT_TRUE(snacks().contains("kid@example.com is now Parent."));

  // A role change of a member without a window sends the role alone; removal asks nothing.
  backend.setFilter({});
  chooseRole("vis", "child");
  // The request is recorded before its answer is handled, so the count alone would let the test go
  // on while the controller is still busy.
  ASSERT_TRUE(waitFor([&] { return memberWrites().size() == 2 && !screen->controller()->busy(); }));
  // This member has an end but no start, so the end travels with the role and no validFromUtc key
  // is sent.
  EXPECT_EQ(memberWrites()[1].json().keys(), (QStringList{"expiresAtUtc", "role"}));
  click(screen.get(), "member-remove-vis");
  ASSERT_TRUE(waitFor([&] { return in(screen.get(), "member-row-vis") == nullptr; }));
  // The presenter counts each dialog it is asked for, so zero means the removal went ahead without
  // a confirmation.
  EXPECT_EQ(presenter.dialogs, 0);

  // A guest may not change the home's members: the backend says so.
  signInAs("kid-guest");
  fake.addMember(home, "kid-guest", "guest");
  taskResult(screen->controller()->changeRole(home, screen->controller()->membersOf(home)->first(), "guest"));
  EXPECT_EQ(snacks().last(), "Only the home's owner or a parent can change its members");
}

TEST_F(HomeMembersTest, TheAddMemberSheetSendsWhatWasChosen) {
  connections = QJsonArray{connection("u-ana", "Ana", "Ana@Example.com")};
  std::optional<QVariant> closed;
  auto open = [&] {
    closed.reset();
    auto form = std::make_unique<AddMemberForm>(home, [&](const QVariant& v) { closed = v; });
    form->show();
    settle();
    return form;
  };
  // Collects over the whole test, so the count grows from one form to the next and the third form
  // waits for a size of three.
  auto posts = [&] {
    QList<QJsonObject> out;
    for (const RecordedRequest& r : backend.requestsTo("/homes/" + home + "/members"))
      if (r.method == "POST") out << r.json();
    return out;
  };

  std::unique_ptr<AddMemberForm> form = open();
  type(form.get(), "home-member-email", "not-an-address");
  click(form.get(), "add-member-submit");
  EXPECT_EQ(snacks().last(), "Enter a valid email address.");

  // A connected user's address in other letters: the id goes with it; no window, no time keys.
  type(form.get(), "home-member-email", "  ana@example.COM ");
  click(form.get(), "add-member-submit");
  ASSERT_TRUE(waitFor([&] { return closed.has_value(); }));
  EXPECT_EQ(*closed, QVariant(true));
  // The spaces around the typed address are gone but its letter case is sent as typed. The match
  // with the connection ignores case, which is how the user id gets in.
  EXPECT_EQ(QJsonDocument(posts().last()).toJson(QJsonDocument::Compact),
            R"({"email":"ana@example.COM","role":"guest","userId":"u-ana"})");
  EXPECT_EQ(snacks().last(), "Member added.");

  // Somebody not connected, with a window picked as a guest and then made a parent.
  form = open();
  type(form.get(), "home-member-email", "nan@example.com");
  // Both prompts will answer 8 March at 10:00, so start and end are equal, and the submit below
  // has to refuse that.
  days = {QDate(2026, 3, 8), QDate(2026, 3, 8)};
  times = {QTime(10, 0), QTime(10, 0)};
  click(form.get(), "add-member-from");
  ASSERT_EQ(dayAsks.size(), 1);
  // The picker opens on today, 7 March, allows one day back, and ends 3650 days ahead.
  EXPECT_EQ(dayAsks[0].initial, QDate(2026, 3, 7));
  EXPECT_EQ(dayAsks[0].first, QDate(2026, 3, 6));
  EXPECT_EQ(dayAsks[0].last, QDate(2026, 3, 7).addDays(3650));
  click(form.get(), "add-member-until");
  click(form.get(), "add-member-submit");
  EXPECT_EQ(snacks().last(), "The end time must be after the start time.");
  // The times queue is empty by now, so the time prompt returns nothing and the chosen day counts
  // from 00:00.
  days = {QDate(2026, 3, 9)};  // time cancelled: midnight
  click(form.get(), "add-member-until");
  form->chooseRole("parent");
  settle();
  EXPECT_TRUE(in(form.get(), "add-member-validity")->isVisible()) << "a window that will be sent stays in view";
  EXPECT_EQ(in<HalvixButton>(form.get(), "add-member-until")->label(), "2026-03-09 00:00");
  click(form.get(), "add-member-submit");
  ASSERT_TRUE(waitFor([&] { return closed.has_value(); }));
  // Midnight on 9 March in Tehran is 20:30 UTC on the 8th, and 10:00 on the 8th is 06:30 UTC. The
  // window is sent although the role is no longer guest.
  EXPECT_EQ(QJsonDocument(posts().last()).toJson(QJsonDocument::Compact),
            R"({"email":"nan@example.com","expiresAtUtc":"2026-03-08T20:30:00.000Z","role":"parent","validFromUtc":"2026-03-08T06:30:00.000Z"})");

  // The connections cannot be read: the address alone. A refusal keeps the sheet.
  backend.on("GET", "/connections/list", FakeReply::json(QJsonObject{{"message", "down"}}, 500));
  // This user is only a guest of the home, so the add is refused. The typed address would have
  // matched a connection had the list been readable.
  signInAs("vis");
  form = open();
  type(form.get(), "home-member-email", "ana@example.com");
  click(form.get(), "add-member-submit");
  // Waiting for saving to end is not enough by itself, because it is also false before the save
  // starts. The third POST shows that it ran.
  ASSERT_TRUE(waitFor([&] { return !form->saving() && posts().size() == 3; }));
  EXPECT_FALSE(posts().last().contains("userId"));
  EXPECT_EQ(snacks().last(), "Only the home's owner or a parent can change its members");
  EXPECT_FALSE(closed.has_value());
}

TEST_F(HomeMembersTest, IdsStayOneSegmentAndBlankOrDotIdsAreNeverSent) {
  // A slash or question mark left as it is would change which path the request reaches. The
  // percent sign is encoded too: "%2e%2e" goes out as "%252e%252e", which decodes once to the same
  // text and not to two dots.
  const struct {
    QString id;
    QString path;  // empty: refused before sending
  } cases[] = {
      {"../x", "/homes/h1/members/..%2Fx"},
      {"a/b", "/homes/h1/members/a%2Fb"},
      {"a?b", "/homes/h1/members/a%3Fb"},
      {"%2e%2e", "/homes/h1/members/%252e%252e"},
      {"", ""},
      {"..", ""},
      {".", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.toStdString());
    // Cleared for each case, so that the counts below belong to this id alone.
    backend.clearLog();
    bool refused = false;
    try {
      taskResult(SharingAccessApi::removeHomeMember("h1", c.id));
    } catch (const ApiException& e) {
      // An exception without a status means no HTTP answer was involved. An id that is sent may
      // still be turned down by the backend; that carries a status and is not judged here, only
      // the path is.
      refused = !e.status().has_value();
    }
    if (c.path.isEmpty()) {
      EXPECT_TRUE(refused);
      EXPECT_TRUE(backend.requests().isEmpty());
    } else {
      ASSERT_EQ(backend.requests().size(), 1);
      EXPECT_EQ(backend.requests()[0].path, c.path);
    }
  }
}

}  // namespace
