// The team tab: avatar letters, who may change whom, the roles an actor may
// hand out (and the backend refusing the others), the invitation's checks,
// the removal's confirmation, and a refused removal put back without
// undoing what finished meanwhile.

#include "company_tab_world.h"
#include "support/look_shots.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "features/company/presentation/widgets/company_team_tab.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

// The table fixes how the letters are got: the part before the at is split at dots, underscores,
// hyphens and spaces, and the first letters of the first two pieces are put in capitals.
// "mary-jane  watson" has three pieces and gives MJ. With no piece to take from, the first
// character itself stands ("@x" gives "@", "..." gives "."), and an empty id gives "?".
TEST(CompanyTeamInitials, TakeTheFirstLettersOfTheNameBeforeTheAt) {
  struct Case {
    QString userId;
    // The accented case is written as UTF-8 bytes. A hex escape swallows every hex digit after it,
    // so a new case with a letter from a to f right behind the bytes needs the literal split in
    // two.
    QString initials;
  } cases[] = {
      {"ops_team", "OT"},
      {"support", "S"},
      {"a.b@x", "AB"},
      {"", "?"},
      {"@x", "@"},
      {"olivia.owner@example.com", "OO"},
      {"mary-jane  watson", "MJ"},
      {"...", "."},
      {"\xC3\xA9mile.zola", "\xC3\x89Z"},
  };
  for (const Case& k : cases) EXPECT_EQ(CompanyTeamTab::initials(k.userId), k.initials) << k.userId.toStdString();
}

// QList compares in order, so the order from owner down to viewer is part of the result. Other
// tests here lean on it when they choose a role by its index. Without a known actor there is
// nothing to hand out.
TEST(CompanyTeamRoles, AnActorHandsOutItsOwnRoleAndThoseBelow) {
  auto me = [](CompanyRole role) {
    CompanyMe m;
    m.roles = {role};
    return std::optional<CompanyMe>(m);
  };
  using R = CompanyRole;
  EXPECT_EQ(CompanyTeamTab::grantableRoles(me(R::owner)), (QList<R>{R::owner, R::admin, R::operator_, R::viewer}));
  EXPECT_EQ(CompanyTeamTab::grantableRoles(me(R::admin)), (QList<R>{R::admin, R::operator_, R::viewer}));
  EXPECT_EQ(CompanyTeamTab::grantableRoles(std::nullopt), QList<R>{});
}

class CompanyTeamTest : public CompanyTabWorld {
protected:
  // Reads the controller's list anew at each call, so it can be polled inside waitFor. It returns
  // a copy, or nullopt for an id that is not listed; use -> on it only where the member must be
  // there.
  std::optional<Member> member(const QString& id) const {
    for (const Member& m : controller->members())
      if (m.userId == id) return m;
    return std::nullopt;
  }
  // Keeps the controller's order, which lets a test see where a member was put back and not merely
  // that it is there.
  QStringList ids() const {
    QStringList out;
    for (const Member& m : controller->members()) out.append(m.userId);
    return out;
  }
  // Null when the card shows its role as text, as the owner's does for an admin.
  HalvixDropdown* roleBox(const QString& id) const { return find<HalvixDropdown>("company-member-role-" + id); }
  void fill(const QString& text) { find<HalvixTextField>("company-invite-input")->setText(text); }
  void press(const char* name) { find<HalvixButton>(QString::fromLatin1(name))->activate(); }
  // ASSERT_TRUE leaves this helper, not the test that called it: a missing button is reported, and
  // the test goes on without the press.
  void removeButton(const QString& id) {
    auto* button = find<HalvixIconButton>("company-member-remove-" + id);
    ASSERT_TRUE(button) << id.toStdString();
    button->accessibleActivate();
  }
  // Called between joinAs and load. Ana holds two roles, with viewer first, which tells apart the
  // role shown from the highest one held.
  void addTeam() {
    fake->addMember("c1", "sam@example.com", {"operator"});
    fake->addMember("c1", "ana@example.com", {"viewer", "admin"});
  }
};

TEST_F(CompanyTeamTest, ViewersAndOperatorsReadTheListOnly) {
  for (const char* role : {"viewer", "operator"}) {
    SCOPED_TRACE(role);
    // Each role gets a fresh fake, otherwise the second pass would find the company and members of
    // the first. The user has to be added again too.
    fake = std::make_unique<CompanyRuntimeFake>(backend);
    fake->addUser("u1");
    joinAs(role);
    addTeam();
    load();
    show<CompanyTeamTab>();
    EXPECT_TRUE(find("company-team-read-only"));
    EXPECT_FALSE(find("company-invite-card"));
    // Searched by type and not by name, so a dropdown or icon button on whichever card fails the
    // test.
    EXPECT_FALSE(tab->findChild<HalvixDropdown*>());
    EXPECT_FALSE(tab->findChild<HalvixIconButton*>());
    // Four are the owner boss, u1 itself and the two from addTeam.
    EXPECT_EQ(find<QLabel>("company-members-count")->text(), "MEMBERS · 4");
    // The tab offers no way to do this, so the controller is called directly: the refusal must not
    // rest on hidden widgets alone.
    EXPECT_EQ(run(controller->setMemberRole("sam@example.com", CompanyRole::admin)),
              "You do not have permission to do that.");
    EXPECT_EQ(member("sam@example.com")->primaryRole(), CompanyRole::operator_);
  }
}

TEST_F(CompanyTeamTest, AnAdminManagesOthersAndItselfButNeverTheOwnerNorGrantsOwner) {
  joinAs("admin");
  addTeam();
  load();
  show<CompanyTeamTab>();
  // The owner's card: the role as text, no remove button.
  EXPECT_FALSE(roleBox("boss"));
  EXPECT_FALSE(find("company-member-remove-boss"));
  EXPECT_EQ(find("company-member-boss")->findChild<QLabel*>("company-member-role-text")->text(),
            "Owner (cannot be changed)");
  // The admin's own card and the others are editable, without owner.
  const QStringList offered{"Admin", "Operator", "Viewer"};
  EXPECT_EQ(items(roleBox("u1")), offered);
  EXPECT_TRUE(find("company-member-remove-u1"));
  EXPECT_EQ(items(find<HalvixDropdown>("company-invite-role")), offered);
  // The invitation starts at Operator, although Admin is the first entry of the list.
  EXPECT_EQ(find<HalvixDropdown>("company-invite-role")->combo()->currentText(), "Operator");
  // [viewer, admin] shows viewer; choosing admin sends the change.
  EXPECT_EQ(roleBox("ana@example.com")->combo()->currentText(), "Viewer");
  // Index 0 of {Admin, Operator, Viewer} is Admin.
  choose(roleBox("ana@example.com"), 0);
  ASSERT_TRUE(waitFor([&] { return !backend.requestsTo("/api/agent/api/members/ana%40example.com").isEmpty(); }));
  // The body holds the whole new list of roles: [viewer, admin] becomes ["admin"], so the change
  // replaces and does not add.
  EXPECT_EQ(backend.requestsTo("/api/agent/api/members/ana%40example.com").last().body, R"({"roles":["admin"]})");
  // The request being recorded does not mean that its answer has been taken in, hence a second
  // wait on the controller's own state.
  ASSERT_TRUE(waitFor([&] { return member("ana@example.com")->roles == QList<CompanyRole>{CompanyRole::admin}; }));
  settle();
  EXPECT_EQ(roleBox("ana@example.com")->combo()->currentText(), "Admin");
  choose(roleBox("ana@example.com"), 0);  // the role it has now: nothing to send
  settle();
  // Still the one request from the first choice.
  EXPECT_EQ(backend.requestsTo("/api/agent/api/members/ana%40example.com").size(), 1);

  // Owner forced past the tab: refused by the backend, and undone.
  EXPECT_EQ(run(controller->setMemberRole("sam@example.com", CompanyRole::owner)),
            "You do not have permission to do that.");
  EXPECT_EQ(member("sam@example.com")->roles, QList<CompanyRole>{CompanyRole::operator_});
  // Looks into the fake's own records as well: the controller's list alone could be right while
  // the backend had stored the owner role.
  EXPECT_EQ(fake->company("c1")->roles.value("sam@example.com"), QStringList{"operator"});
  EXPECT_EQ(run(controller->inviteMember("new@example.com", CompanyRole::owner)),
            "You do not have permission to do that.");
  EXPECT_FALSE(member("new@example.com"));
  EXPECT_EQ(run(controller->removeMember("boss")), "You do not have permission to do that.");
  EXPECT_EQ(ids().first(), "boss");
}

TEST_F(CompanyTeamTest, InvitingSomeoneListedSendsNothing) {
  joinAs("owner");
  addTeam();
  load();
  show<CompanyTeamTab>();
  struct Case {
    QString text;
    QString sentence;
  } cases[] = {
      {" Ana@Example.com ", "That person is already a member."},
      {"   ", "Enter an email or user id."},
  };
  for (const Case& k : cases) {
    fill(k.text);
    press("company-invite-add");
    // The two sentences differ, so the second wait cannot be met by the message left from the
    // first case.
    ASSERT_TRUE(waitFor([&] { return presenter.lastText() == k.sentence; }));
    EXPECT_EQ(find<HalvixTextField>("company-invite-input")->text(), k.text) << "the input keeps its text";
  }
  EXPECT_TRUE(writes().isEmpty());

  // A new person: sent trimmed with the chosen role, listed as invited.
  choose(find<HalvixDropdown>("company-invite-role"), 3);
  EXPECT_EQ(find<QLabel>("company-invite-role-blurb")->text(), "Read-only access to the company workspace.");
  fill("  lee@example.com ");
  press("company-invite-add");
  ASSERT_TRUE(waitFor([&] { return presenter.lastText() == "Invitation added."; }));
  EXPECT_EQ(backend.requestsTo("/api/agent/api/members").last().body,
            R"({"userId":"lee@example.com","roles":["viewer"]})");
  EXPECT_EQ(member("lee@example.com")->status, MemberStatus::invited);
  EXPECT_TRUE(find<HalvixTextField>("company-invite-input")->text().isEmpty());
  EXPECT_EQ(find<HalvixDropdown>("company-invite-role")->combo()->currentText(), "Viewer") << "the role stays";
  EXPECT_TRUE(find("company-member-lee@example.com"));
}

TEST_F(CompanyTeamTest, RemovalAsksFirstAndPreviewChangesStick) {
  load();  // the sample company, owned
  show<CompanyTeamTab>();
  // The answer is queued before the press, since the dialog takes it when it opens.
  panels.steps.push_back(ScriptedPanels::answer(false));
  removeButton("oscar.operator@example.com");
  // A cancelled removal leaves no message to wait for, so a fixed time passes before the checks.
  settle(300);
  EXPECT_EQ(panels.kinds, QStringList{"dialog"});
  EXPECT_TRUE(member("oscar.operator@example.com"));

  panels.steps.push_back([](QWidget* panel) -> QCoro::Task<QVariant> {
    auto* text = panel->findChild<QLabel*>("company-remove-member-text");
    // EXPECT and not ASSERT: ASSERT contains a plain return, which a coroutine may not have.
    EXPECT_TRUE(text && text->text() == "Remove oscar.operator@example.com from the company?");
    co_return QVariant(true);
  });
  removeButton("oscar.operator@example.com");
  ASSERT_TRUE(waitFor([&] { return presenter.lastText() == "Member removed."; }));
  EXPECT_FALSE(member("oscar.operator@example.com"));
  EXPECT_FALSE(find("company-member-oscar.operator@example.com"));

  choose(roleBox("vera.viewer@example.com"), 1);
  settle();
  EXPECT_EQ(member("vera.viewer@example.com")->roles, QList<CompanyRole>{CompanyRole::admin});
  EXPECT_EQ(run(controller->inviteMember("new@example.com", CompanyRole::admin)), std::nullopt);
  EXPECT_EQ(member("new@example.com")->invitedBy, QString("acme-smart-homes"));
  // The removal, the role change and the invitation all changed the sample list without one write
  // to the backend.
  EXPECT_TRUE(writes().isEmpty());
}

TEST_F(CompanyTeamTest, ARefusedRemovalPutsBackOnlyThatMemberOnce) {
  joinAs("owner");
  addTeam();
  load();
  ASSERT_EQ(ids(), (QStringList{"u1", "sam@example.com", "ana@example.com"}));
  // The refusal is held back for 3000 ms of the test's clock, which leaves time to see the list
  // without sam and to finish other changes first.
  backend.enqueue("DELETE", "/api/agent/api/members/sam%40example.com",
                  FakeReply::json(QJsonObject{{"success", false}}, 403).after(Millis(3000)));
  // Shared with the coroutine, because a failing ASSERT may end the test body while the removal is
  // still waiting for its answer.
  auto out = std::make_shared<std::optional<QString>>();
  auto done = std::make_shared<bool>(false);
  // Captures nothing and takes all it needs as parameters: those are copied into the coroutine's
  // frame, while captures would stay in the lambda object.
  auto removal = [](CompanyController* c, std::shared_ptr<std::optional<QString>> o,
                    std::shared_ptr<bool> d) -> QCoro::Task<> {
    *o = co_await c->removeMember(QStringLiteral("sam@example.com"));
    *d = true;
  };
  auto running = removal(controller.get(), out, done);
  // Checked without moving the clock: the member leaves the list as soon as the removal starts,
  // before the backend has answered.
  EXPECT_EQ(ids(), (QStringList{"u1", "ana@example.com"}));
  // Meanwhile an invitation finishes and a role changes.
  EXPECT_EQ(run(controller->inviteMember("lee@example.com", CompanyRole::viewer)), std::nullopt);
  EXPECT_EQ(run(controller->setMemberRole("ana@example.com", CompanyRole::operator_)), std::nullopt);
  // Only the refusal, three seconds of the clock away, is left: the clock
  // goes there in larger steps.
  ASSERT_TRUE(driveUntil(clock, [&] { return *done; }, kDriveLimitMs, Millis(50)));
  EXPECT_EQ(*out, "You do not have permission to do that.");
  // Sam is back in second place and listed once. Putting back a copy of the whole earlier list
  // would have lost lee and ana's new role.
  EXPECT_EQ(ids(), (QStringList{"u1", "sam@example.com", "ana@example.com", "lee@example.com"}));
  EXPECT_EQ(member("ana@example.com")->roles, QList<CompanyRole>{CompanyRole::operator_});
}

TEST_F(CompanyTeamTest, SampleMembersOnALivePageAreNeverWrittenToTheBackend) {
  joinAs("owner");
  // Set before load: the company itself loads live, while its members fall back to the sample
  // list.
  backend.on("GET", "/api/agent/api/members", FakeReply::json(QJsonObject{{"message", "down"}}, 503));
  load();
  ASSERT_EQ(controller->source(), CompanyDataSource::live);
  ASSERT_EQ(controller->sourceOf(CompanyPart::members), CompanyDataSource::preview);
  const QList<Member> before = controller->members();
  EXPECT_EQ(run(controller->setMemberRole("adam.admin@example.com", CompanyRole::viewer)), "Could not save the change.");
  EXPECT_EQ(run(controller->removeMember("oscar.operator@example.com")), "Could not save the change.");
  EXPECT_EQ(controller->members(), before);
  EXPECT_TRUE(writes().isEmpty());
}

TEST_F(CompanyTeamTest, WithoutAConnectionTheRemovedMemberComesBack) {
  joinAs("owner");
  addTeam();
  load();
  show<CompanyTeamTab>();
  // Cut after the load, so the list holds the backend's members and the removal is the request
  // that fails.
  refuseConnections();
  panels.steps.push_back(ScriptedPanels::answer(true));
  removeButton("sam@example.com");
  ASSERT_TRUE(waitFor([&] { return !presenter.shown.empty(); }));
  EXPECT_EQ(presenter.lastText(), "No connection — change not saved.");
  EXPECT_EQ(ids(), (QStringList{"u1", "sam@example.com", "ana@example.com"}));
  settle();
  EXPECT_TRUE(find("company-member-sam@example.com"));
}

TEST_F(CompanyTeamTest, Shots) {
  joinAs("admin");
  addTeam();
  fake->addMember("c1", "new.hire@example.com", {"viewer"}, "invited");
  load();
  LookShots shots(clock);
  shots.take("company", "team_admin", [&] { return new CompanyTeamTab(controller.get()); }, QSize(720, 1000),
             {.parts = {"company-invite-card", "company-invite-add", "company-members-count", "company-member-boss", "company-member-u1"}});
  // The second picture needs another role for the same user, so the company is built again on a
  // new fake and loaded again.
  fake = std::make_unique<CompanyRuntimeFake>(backend);
  fake->addUser("u1");
  joinAs("viewer");
  addTeam();
  load();
  shots.take("company", "team_viewer", [&] { return new CompanyTeamTab(controller.get()); }, QSize(720, 800),
             {.parts = {"company-members-count", "company-member-boss", "company-member-u1", "company-member-sam@example.com"}});
  shots.end();
}

}  // namespace
