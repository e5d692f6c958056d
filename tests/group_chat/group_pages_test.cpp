// The group info, new-group and groups pages' controllers against the fake
// backend that enforces roles: what each role is offered, the changes and
// their refusals, the picking and searching of members, and the mention
// badges of the list.

#include "group_chat/group_chat_world.h"

#include "core/design_system/halvix_context.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/services/chat_view_service.h"
#include "features/messages/data/group_mention_badges.h"
#include "features/messages/presentation/screens/create_group_controller.h"
#include "features/messages/presentation/screens/group_info_controller.h"
#include "features/messages/presentation/screens/groups_list_controller.h"
#include "features/messages/presentation/widgets/group_chat_panels.h"
#include "core/runtime/async.h"
#include "l10n/keys/group.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

// Builds the group info page on a snapshot of the backend's group and records what the page tells
// the user and whom it calls. A page keeps its snapshot, so tests that change `groups` directly
// build a new page afterwards.
class GroupPagesTest : public GroupChatWorld {
protected:
  std::unique_ptr<GroupInfoController> info(const QString& groupId = "g/1") {
    auto c = std::make_unique<GroupInfoController>(groupOf(groupId));
    GroupInfoController::Ports ports;
    ports.showMessage = [this](const QString& t) { snacks << t; };
    // Takes the place of the call service: it records whom the page would call and answers with a
    // room name, so the call counts as started.
    ports.startGroupCall = [this](QStringList callees, QVariantMap, bool) -> QCoro::Task<std::optional<QString>> {
      callees_ = callees;
      co_return QStringLiteral("room");
    };
    c->setPorts(std::move(ports));
    taskResult(c->start());
    return c;
  }
  // The group as `reader` sees it.
  void readAs(const QString& role) {
    for (Member& m : groups["g/1"].members)
      if (m.userId == "me") m.role = role;
    // The group still needs an owner once "me" steps down, so "u9" takes over and goes to the
    // front, which moves "me" from index 0 to 1. Each such call prepends another row, so call it
    // once per seeded group.
    if (role != "owner") {
      groups["g/1"].owner = "u9";
      groups["g/1"].members.prepend({"u9", "owner", "Olga"});
    }
  }
  QStringList snacks;
  QStringList callees_;
};

TEST_F(GroupPagesTest, EachRoleIsOfferedWhatItMayDoOnEachRow) {
  using A = GroupInfoController::MemberAction;
  // The last four lists are the actions expected on one's own row and on the rows of an owner, an
  // admin and a plain member.
  struct Case {
    const char* reader;
    bool manage;
    QList<A> own, owner, admin, member;
  };
  // Nobody is offered anything on their own row or on the owner's. An admin is offered the same as
  // the owner, although the backend lets the owner alone change roles; the next test covers that
  // refusal.
  const Case cases[] = {
      {"owner", true, {}, {}, {A::demote, A::remove}, {A::promote, A::remove}},
      {"admin", true, {}, {}, {A::demote, A::remove}, {A::promote, A::remove}},
      {"member", false, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    // readAs changed the group in the previous round, so each round starts from a fresh one.
    groups.clear();
    addGroup("g/1", "Trip", "me", {{"me", "owner", "Me"}, {"u2", "admin", "Sam"}, {"u3", "member", "Noor"}});
    if (QString(c.reader) != "owner") readAs(c.reader);
    auto page = info();
    EXPECT_EQ(page->canManage(), c.manage);
    const GroupChat g = page->group();
    for (const GroupChatMember& m : g.members) {
      const QList<A> got = page->memberActions(m);
      // One's own row is tested before the roles: for the owner it is also the owner's row, and
      // the two expectations are kept apart.
      if (m.userId == "me") EXPECT_EQ(got, c.own);
      else if (m.role == GroupRole::owner) EXPECT_EQ(got, c.owner);
      else if (m.role == GroupRole::admin) EXPECT_EQ(got, c.admin);
      else EXPECT_EQ(got, c.member);
    }
    // The index follows readAs: "me" is first as owner, second once "u9" stands in front.
    EXPECT_EQ(page->memberTitle(g.members[QString(c.reader) == "owner" ? 0 : 1]), "Me (You)");
  }
}

TEST_F(GroupPagesTest, RenamesSendOnlyRealChangesAndRefusalsKeepTheGroup) {
  auto page = info();
  // A blank name and the present name both count as no change.
  for (const QString& answer : {QString("   "), QString("Trip")}) {
    presenter.answers.insert("group-rename-dialog", answer);
    taskResult(page->rename());
  }
  // The recorded path keeps its percent-encoding, so it is matched in that form. Being empty, it
  // also shows that opening the page sent nothing to this address.
  EXPECT_TRUE(backend.requestsTo("/GroupChat/g%2F1").isEmpty());
  presenter.answers.insert("group-rename-dialog", QString("Lake"));
  taskResult(page->rename());
  EXPECT_EQ(page->group().name, "Lake");

  // The owner is the only one who may change roles here: an admin is refused.
  readAs("admin");
  // readAs changed just the backend, so the page is built again to hold the admin's view.
  page = info();
  // The last member is "u3", a plain member. The 403 has to leave the role as it was, tell the
  // user and release the busy state, or the page would stay locked after a refusal.
  taskResult(page->setRole(page->group().members.last(), "admin"));
  EXPECT_EQ(snacks.last(), "Couldn't change the role.");
  EXPECT_EQ(page->group().members.last().role, GroupRole::member);
  EXPECT_FALSE(page->isBusy());
}

TEST_F(GroupPagesTest, AddingOffersOnlyConnectionsOutsideTheGroup) {
  auto page = info();
  // The sheet answers with a user id, here of a connection who isn't in the group yet.
  presenter.answers.insert("group-add-member-sheet", QString("u4"));
  taskResult(page->addMembers());
  EXPECT_TRUE(page->group().memberUserIds().contains("u4"));
  // Both are members by now, "u2" from the start and "u4" from the step above, so nobody is left
  // to offer.
  connections = {QJsonObject{{"userId", "u2"}}, QJsonObject{{"userId", "u4"}}};
  // The first sheet's name is wiped, as the prepared answer is still there and would be used
  // again; only an empty list proves that no second sheet was opened.
  presenter.asked.clear();
  taskResult(page->addMembers());
  EXPECT_EQ(snacks.last(), "All your connections are already in this group.");
  EXPECT_TRUE(presenter.asked.isEmpty());
}

// The server keeps no name for someone who joins: the pages show the name
// the sheet or the new-group page offered, never the id, and keep it over
// later answers.
TEST_F(GroupPagesTest, PeopleWhoJoinShowTheNameTheyWereOfferedUnder) {
  // Joined members now come back with an empty name, so a label seen below can't have come from
  // the server.
  namelessJoins = true;
  // "(absent)" tells a person missing from the group apart from one who is there with a wrong or
  // empty label.
  const auto labelOf = [](const GroupChat& g, const QString& userId) {
    for (const GroupChatMember& m : g.members)
      if (m.userId == userId) return m.label();
    return QString("(absent)");
  };
  auto page = info();
  presenter.answers.insert("group-add-member-sheet", QString("u4"));
  taskResult(page->addMembers());
  EXPECT_EQ(labelOf(page->group(), "u4"), "kim@example.com");
  // The backend answers a removal without the group, so the rows checked next come from a reload
  // in which "u4" is nameless again; the label must survive that.
  taskResult(page->removeMember(page->group().members.at(2)));  // u3; the page reloads the group
  EXPECT_EQ(labelOf(page->group(), "u3"), "(absent)");
  EXPECT_EQ(labelOf(page->group(), "u4"), "kim@example.com");

  CreateGroupController create;
  std::optional<GroupChat> crew;
  QObject::connect(&create, &CreateGroupController::created, &create, [&](const GroupChat& g) { crew = g; });
  taskResult(create.load());
  // "u2" has both a first and last name and "u5" just an account name, so the two labels below
  // come from different fields.
  create.setSelected("u2", true);
  create.setSelected("u5", true);
  create.setName("Crew");
  taskResult(create.create());
  // Stops here when no group was made, since the lines below read the optional's value.
  ASSERT_TRUE(crew);
  EXPECT_EQ(labelOf(*crew, "u2"), "Sam Lee");
  EXPECT_EQ(labelOf(*crew, "u5"), "@ray");
}

TEST_F(GroupPagesTest, TheOwnerDeletesAMemberLeavesAndTheCallSkipsOneself) {
  auto page = info();
  QSignalSpy ended(page.get(), &GroupInfoController::finished);
  // The answer stays in place, so it confirms both the deletion and, further down, the leaving.
  presenter.answers.insert("group-leave-delete-dialog", true);
  taskResult(page->startGroupCall(false));
  // The group holds "me", "u2" and "u3"; the caller is left out of the list.
  EXPECT_EQ(callees_, (QStringList{"u2", "u3"}));
  ASSERT_EQ(ended.size(), 1);  // the call ends the page with the group
  taskResult(page->leaveOrDelete());
  EXPECT_EQ(backend.requestsTo("/GroupChat/g%2F1").last().method, "DELETE");
  ASSERT_EQ(ended.size(), 2);
  // An empty optional tells the listener that there is no group to go back to.
  EXPECT_FALSE(ended.last().first().value<std::optional<GroupChat>>().has_value());

  // The deletion removed the group from the backend, so it is seeded again under its id, this time
  // with "me" as a plain member.
  addGroup("g/1", "Trip", "u9", {{"u9", "owner", "Olga"}, {"me", "member", "Me"}});
  page = info();
  QSignalSpy left(page.get(), &GroupInfoController::finished);
  taskResult(page->leaveOrDelete());
  // A plain member leaves by removing their own row, while the group itself stays.
  EXPECT_EQ(backend.requestsTo("/GroupChat/g%2F1/members/me").last().method, "DELETE");
  EXPECT_EQ(left.size(), 1);
}

TEST_F(GroupPagesTest, CreatingNeedsANameAndSendsTheHiddenPickInOrder) {
  CreateGroupController create;
  create.setShowMessage([this](const QString& t) { snacks << t; });
  QSignalSpy made(&create, &CreateGroupController::created);
  taskResult(create.load());
  // Picked against the order of the connections, where "u2" comes first, so the request shows
  // whether the order of picking is kept.
  create.setSelected("u5", true);
  create.setSelected("u2", true);
  create.setName("   ");
  taskResult(create.create());
  EXPECT_EQ(snacks.last(), "Give your group a name.");
  create.setName(" Crew ");
  // The search leaves just "u4" visible and hides both picks, which must be sent all the same.
  create.setQuery("KIM");
  ASSERT_EQ(create.filtered().size(), 1);  // the e-mail
  taskResult(create.create());
  ASSERT_EQ(made.size(), 1);
  const auto post = backend.requestsTo("/GroupChat").last();
  // The spaces around the name are gone, and the ids stand in the order picked: "u5", then "u2".
  EXPECT_EQ(post.json(), (QJsonObject{{"name", "Crew"}, {"memberUserIds", QJsonArray{"u5", "u2"}}}));

  // Matching ignores case. "sam l" runs across first and last name, "@RAY" finds an account name
  // written with its sign, and a blank query lists everybody.
  const std::pair<QString, QStringList> searches[] = {
      {"sam l", {"u2"}}, {"@RAY", {"u5"}}, {"example.COM", {"u4"}}, {"  ", {"u2", "u4", "u5"}}};
  // A person with nothing but an id; the controller fetched its list earlier and has to load again
  // to see them.
  connections.append(QJsonObject{{"userId", "ID-only"}});
  taskResult(create.load());
  for (const auto& [query, ids] : searches) {
    create.setQuery(query);
    QStringList got;
    for (const auto& c : create.filtered()) got << c.user.userId;
    // A blank query lists this extra person too, so they are taken out to compare with the three
    // in the table.
    if (query.trimmed().isEmpty()) got.removeAll("ID-only");
    EXPECT_EQ(got, ids) << query.toStdString();
  }
  // With no name, e-mail or account name to go by, the search falls back on the id.
  create.setQuery("id-ONLY");
  EXPECT_EQ(create.filtered().size(), 1);
}

TEST_F(GroupPagesTest, BadgesCountMentionsOfMeOrEveryoneInListedGroupsNotOnScreen) {
  // Connected before the list starts, as the last step relies on an event from the hub.
  connectHub();
  GroupsListController list;
  list.start();
  // Waits for the user id as well as the groups, since without it a message of one's own couldn't
  // be told from another's.
  ASSERT_TRUE(waitFor([&] { return !list.isLoading() && !list.myUserId().isEmpty(); }));
  // The word for everyone in the current language must count too, besides the fixed English ones.
  const QString everyone = AppLocalizationScope::instance().current().text(tx::groupChatMentionEveryone);
  struct Case {
    QString from, text, group;
    int after;
  };
  // `after` is a running total, so the order of rows matters. The first five each add one, and
  // "@Me and @Sam" adds one rather than two. The last four leave it at 5: one's own message, a
  // group not listed, no mention, and a sign in the middle of a word.
  const Case cases[] = {
      {"u2", "@everyone look", "g/1", 1}, {"u2", "@all", "g/1", 2},           {"u2", "@channel!", "g/1", 3},
      {"u2", "@" + everyone, "g/1", 4},   {"u2", "@Me and @Sam", "g/1", 5},   {"me", "@everyone", "g/1", 5},
      {"u2", "@everyone", "unlisted", 5}, {"u2", "no mention", "g/1", 5},     {"u2", "mail@all", "g/1", 5},
  };
  for (const Case& c : cases) {
    list.onGroupMessage(QJsonObject{{"id", "x"}, {"groupId", c.group}, {"from", c.from}, {"text", c.text}});
    EXPECT_EQ(GroupsListController::mentionCount("g/1"), c.after) << c.text.toStdString();
  }
  // With the group open on screen a mention is seen at once, so the total stays at 5.
  ChatViewService::instance().setActiveConversation(true, QString("g/1"));
  list.onGroupMessage(QJsonObject{{"id", "y"}, {"groupId", "g/1"}, {"from", "u2"}, {"text", "@all"}});
  EXPECT_EQ(GroupsListController::mentionCount("g/1"), 5);
  // The service is shared by the whole process, so the active conversation is cleared before going
  // on.
  ChatViewService::instance().setActiveConversation(false);

  QSignalSpy opened(&list, &GroupsListController::openRequested);
  // Opening a group clears its badge and asks for the page just once.
  list.open(list.groups().first());
  EXPECT_EQ(GroupsListController::mentionCount("g/1"), 0);
  EXPECT_EQ(opened.size(), 1);

  // Being added elsewhere lists the group without a pull.
  addGroup("g9", "Late", "u2", {{"u2", "owner", "Sam"}, {"me", "member", "Me"}});
  // The event carries just the id, so the group's name and members have to come from the backend,
  // which now lists two groups for "me".
  chatHub.sendEvent("GroupMemberAdded", QJsonArray{QJsonObject{{"id", "g9"}}});
  ASSERT_TRUE(waitFor([&] { return list.groups().size() == 2; }));
}

TEST_F(GroupPagesTest, TheCreateButtonOpensTheNewGroupAndReloadsBehindIt) {
  GroupsListController list;
  // Plays the part of the new-group page: it puts the group in the backend and returns it, without
  // touching the list.
  list.setPorts({[this]() -> QCoro::Task<std::optional<GroupChat>> {
    addGroup("made", "Made", "me", {{"me", "owner", "Me"}});
    co_return groupOf("made");
  }});
  list.start();
  // The first load is over before the group exists, so the second row below can only come from a
  // later one.
  ASSERT_TRUE(waitFor([&] { return !list.isLoading(); }));
  QSignalSpy opened(&list, &GroupsListController::openRequested);
  taskResult(list.create());
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0][0].value<GroupChat>().id, "made");
  // Waited for separately, because the opening doesn't depend on the reload being done.
  ASSERT_TRUE(waitFor([&] { return list.groups().size() == 2; }));
}

// Many connections in a window of 1280 × 800: the sheet stays inside the
// window, and a click on a row picks the person on that row.
TEST_F(GroupPagesTest, TheAddSheetFitsTheWindowAndATapPicksThePersonTapped) {
  // The answering presenter would never draw the sheet, so the real one is used here and the other
  // put back at the end.
  HalvixOverlayPresenter::setInstance(&HalvixOverlayPresenter::inWindow());
  QWidget window;
  window.resize(1280, 800);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QList<GroupPanels::MemberChoice> choices;
  for (int i = 0; i < 40; ++i) choices.append({QStringLiteral("u%1").arg(i), QStringLiteral("Person %1").arg(i)});
  std::optional<QString> picked;
  bool done = false;
  // Captures nothing on purpose: a coroutine's captures live in the lambda object, its parameters
  // in its own frame. The two references point at locals of the test, which must outlive the wait.
  auto ask = [](QWidget* at, QList<GroupPanels::MemberChoice> list, std::optional<QString>& out, bool& finished) -> QCoro::Task<> {
    out = co_await GroupPanels::pickMember(at, std::move(list));
    finished = true;
  };
  // Not awaited, since the pick ends with the click made further down; waiting here would never
  // return.
  fireAndForget(ask(&window, choices, picked, done), QStringLiteral("test.pick"));
  QWidget* sheet = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = window.findChild<QWidget*>("group-add-member-sheet")) && sheet->isVisible(); }));
  // Lets the event loop run a little longer, so positions are read after the sheet has been laid
  // out.
  QTest::qWait(50);
  QWidget* surface = sheet->parentWidget();
  while (surface && surface->objectName() != "halvix-bottom-sheet") surface = surface->parentWidget();
  EXPECT_TRUE(surface) << "the list lies on the design's sheet, which draws its surface";
  // Turned into window coordinates, so the sheet can be compared with the window's rectangle
  // whatever its parents are.
  const QRect inWindow(sheet->mapTo(&window, QPoint(0, 0)), sheet->size());
  EXPECT_TRUE(window.rect().contains(inWindow)) << inWindow.y() << "+" << inWindow.height();

  // Rows keep their height and lie apart; the fourth, clicked where it is drawn, is the one picked.
  auto* row = sheet->findChild<QWidget*>("group-add-member-u3");
  auto* next = sheet->findChild<QWidget*>("group-add-member-u4");
  ASSERT_TRUE(row && next && row->isVisible());
  EXPECT_GE(row->height(), row->minimumSizeHint().height());
  EXPECT_FALSE(row->geometry().intersects(next->geometry()));
  const QPoint at = row->mapTo(&window, row->rect().center());
  // The click goes to whatever widget lies at that point, not straight to the row, so something
  // covering the row would take it and fail the test.
  QWidget* under = window.childAt(at);
  ASSERT_TRUE(under);
  QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&window, at));
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }));
  // Ids start at "u0", so the fourth row is "u3"; a dismissed sheet would give an empty string.
  EXPECT_EQ(picked.value_or(QString()), "u3");
  HalvixOverlayPresenter::setInstance(&presenter);
}

// Each group dialog stands on a card of the surface colour: grabbed over a
// transparent window, the corner inside its margin is painted, not see-through.
TEST_F(GroupPagesTest, EveryGroupPanelStandsOnItsOwnCard) {
  // The panels are only drawn here, so their answers lead nowhere.
  const auto close = [](const QVariant&) {};
  // The builders hand over bare pointers; each is owned from the first line of its turn in the
  // loop and freed at the end of it.
  const std::pair<const char*, QWidget*> panels[] = {
      {"leave or delete", GroupPanels::buildLeaveOrDelete(true, close)},
      {"delete scope", GroupPanels::buildDeleteScope(true, close)},
      {"rename", GroupPanels::buildRename("Trip", close)},
      {"message info", GroupPanels::buildMessageInfo({{"Sent", "10:00"}})},
      {"add member", GroupPanels::buildMemberPicker({{"u4", "Kim"}}, close)},
  };
  for (const auto& [name, panel] : panels) {
    std::unique_ptr<QWidget> owned(panel);
    owned->resize(owned->sizeHint().expandedTo(QSize(360, 160)));
    QImage image(owned->size(), QImage::Format_ARGB32_Premultiplied);
    // Starting from full transparency, an opaque pixel can only have been painted by the panel.
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the flag that fills the widget's window background, which
    // would hide a missing card.
    owned->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Close to the left edge at half height: 12, 80 for a panel 160 high.
    const QColor inside = image.pixelColor(12, image.height() / 2);
    EXPECT_EQ(inside.alpha(), 255) << name;
    EXPECT_EQ(inside.rgb(), hv().surface.rgb()) << name;
  }
}

