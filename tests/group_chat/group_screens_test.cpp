// The group pages offscreen on a real navigator, found by their keys: a
// group opened from the list, a message sent and echoed, a reaction from
// the menu, and a rename in the info page that the chat's app bar shows
// after back.

#include "group_chat/group_chat_world.h"

#include "support/access_tree.h"

#include "core/design_system/halvix_accessible.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "features/messages/presentation/screens/create_group_screen.h"
#include "features/messages/presentation/screens/group_chat_controller.h"
#include "features/messages/presentation/screens/group_chat_screen.h"
#include "features/messages/presentation/screens/group_info_controller.h"
#include "features/messages/presentation/screens/group_info_screen.h"
#include "features/messages/presentation/widgets/message_context_menu.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <memory>

class GroupScreensTest : public GroupChatWorld {
protected:
  void SetUp() override {
    GroupChatWorld::SetUp();
    GroupChatScreen::registerRoutes();
    host = std::make_unique<QWidget>();
    host->resize(1280, 720);
    nav = new Navigator(host.get());
    nav->setGeometry(host->rect());
    host->show();
  }
  void TearDown() override {
    host.reset();
    for (const char* screen : {"GroupChatScreen", "GroupInfoScreen", "CreateGroupScreen", "GroupsListScreen"})
      AppRoutes::setScreenBuilder(QString::fromLatin1(screen), {});
    GroupChatWorld::TearDown();
  }
  void push(const QString& screen) {
    RouteTarget target;
    target.screen = screen;
    target.settings = RouteSettings{"/" + screen, QVariant()};
    fireAndForget([](QPointer<Navigator> n, std::unique_ptr<Route> r) -> QCoro::Task<> {
      if (n) (void)co_await n->pushRoute(std::move(r));
    }(nav, AppRoutes::build(target)), QStringLiteral("test.push"));
  }
  template <typename T = QWidget>
  T* find(const QString& key) {
    T* found = nullptr;
    (void)waitFor([&] {
      for (T* w : host->findChildren<T*>(key))
        if (w->isVisibleTo(host.get())) found = w;
      return found != nullptr;
    });
    return found;
  }
  static void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }

  std::unique_ptr<QWidget> host;
  QPointer<Navigator> nav;
};

TEST_F(GroupScreensTest, FromTheListASentMessageAReactionAndARenameShowOnThePage) {
  storeMessage("g/1", "u2", "welcome", {}, 3);
  push("GroupsListScreen");
  click(find("group-tile-g/1"));
  GroupChatScreen* chat = nullptr;
  ASSERT_TRUE(waitFor([&] { return (chat = host->findChild<GroupChatScreen*>()) && !chat->controller()->isLoading(); }));
  ASSERT_TRUE(waitFor([] { return DMSSignalRService::instance().connected(); }));
  EXPECT_TRUE(waitFor([&] { return chat->window()->focusWidget() == chat->composer(); }))
      << "an opened group is ready to type into";

  chat->composer()->setPlainText("hello there");
  click(find("group-send"));
  // On its way at once; the hub's echo then takes its place.
  ASSERT_TRUE(waitFor([&] {
    const auto& rows = chat->controller()->rows();
    return rows.size() == 2 && chat->controller()->knownIds().contains(rows.last().id);
  }));
  const QString sentId = chat->controller()->rows().last().id;
  EXPECT_EQ(hubCalls("SendGroupMessage").size(), 1);
  ASSERT_TRUE(waitFor([&] { return chat->rowOf(sentId) != nullptr; }));
  EXPECT_TRUE(chat->rowOf(sentId)->findChild<QWidget*>("group-send-state-sent")) << "an own row shows it was sent";
  EXPECT_FALSE(chat->rowOf("m1")->findChild<QWidget*>("group-send-state-sent"));

  chat->openMenuFor("m1", chat->mapToGlobal(QPoint(200, 200)));
  auto* react = find<QAbstractButton>("quick-react-" + MessageReactions::quick().first());
  click(react);
  ASSERT_TRUE(backend.waitForRequest("/GroupChat/g%2F1/messages/m1/reactions"));
  EXPECT_EQ(chat->controller()->rowById("m1")->reactions.size(), 1);

  presenter.answers.insert("group-rename-dialog", QString("Lake trip"));
  click(find("group-info-button"));
  GroupInfoScreen* info = nullptr;
  ASSERT_TRUE(waitFor([&] { return (info = host->findChild<GroupInfoScreen*>()) != nullptr; }));
  click(find("group-rename"));
  ASSERT_TRUE(waitFor([&] { return info->controller()->group().name == "Lake trip"; }));
  auto* back = info->findChild<QToolButton*>();
  for (QToolButton* b : info->findChildren<QToolButton*>())
    if (b->toolTip() == "Back") back = b;
  click(back);
  ASSERT_TRUE(waitFor([&] { return chat->controller()->group().name == "Lake trip"; }));
  auto* title = chat->findChild<QLabel*>("group-name");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "Lake trip");
  EXPECT_EQ(groups.value("g/1").name, "Lake trip");
  QTest::qWait(50);
  // The app bar's own requests find no route on this backend; nothing else may be reported.
  for (const CrashEvent& e : crashes->events)
    if (!e.thrownError.contains("no route")) ADD_FAILURE() << e.level.toStdString() << " " << e.message.toStdString() << " " << e.thrownError.toStdString()
                  << " " << e.tags.value("site").toStdString();
}

// Deleting the group from its info page takes the user back to the list the
// group was opened from: no page of the deleted group is left on screen.
TEST_F(GroupScreensTest, DeletingTheGroupGoesBackToTheList) {
  push("GroupsListScreen");
  click(find("group-tile-g/1"));
  GroupChatScreen* chat = nullptr;
  ASSERT_TRUE(waitFor([&] { return (chat = host->findChild<GroupChatScreen*>()) && !chat->controller()->isLoading(); }));
  QPointer<GroupChatScreen> opened(chat);
  click(find("group-info-button"));
  ASSERT_TRUE(waitFor([&] { return host->findChild<GroupInfoScreen*>() != nullptr; }));
  presenter.answers.insert("group-leave-delete-dialog", true);
  click(find("group-leave-delete"));
  ASSERT_TRUE(waitFor([&] { return nav->currentName() == "/GroupsListScreen"; })) << nav->currentName().toStdString();
  ASSERT_TRUE(waitFor([&] { return !opened || !opened->isVisibleTo(host.get()); }));
  EXPECT_FALSE(groups.contains("g/1"));
  EXPECT_FALSE(nav->canPop()) << "the list is all that is left";
}

// An avatar's letter is the name's first grapheme whole: an emoji made of
// several code points, or a letter and its combining mark, is never cut.
TEST_F(GroupScreensTest, AvatarsShowTheWholeFirstCharacterOfANameThatStartsWithAnEmoji) {
  const QString family = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
  const QString accented = QString::fromUtf8("e\xCC\x81");  // e + combining acute
  addGroup("g/2", family + " Family", "me", {{"me", "owner", "Me"}, {"u4", "member", accented + "mile"}});
  push("GroupsListScreen");
  QWidget* tile = find("group-tile-g/2");
  ASSERT_TRUE(tile);
  QStringList tileTexts;
  for (QLabel* l : tile->findChildren<QLabel*>()) tileTexts << l->text();
  EXPECT_TRUE(tileTexts.contains(family)) << tileTexts.join(" | ").toStdString();
  click(tile);
  auto* avatar = find<QLabel>("group-avatar");
  ASSERT_TRUE(avatar);
  EXPECT_EQ(avatar->text(), family);

  click(find("group-info-button"));
  auto* big = find<QLabel>("group-info-avatar");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->text(), family);
  QStringList members;
  ASSERT_TRUE(waitFor([&] {
    members.clear();
    for (QLabel* l : host->findChildren<QLabel*>("group-member-avatar"))
      if (l->isVisibleTo(host.get())) members << l->text();
    return members.size() == 2;
  }));
  EXPECT_TRUE(members.contains(QString::fromUtf8("E\xCC\x81"))) << members.join(" | ").toStdString();
}

// The name and the search of a new group, like every form and search field:
// a Latin text in an Arabic window reads left to right at the field's right.
TEST_F(GroupScreensTest, TheNewGroupsFieldsStandALatinTextAtAnArabicWindowsReadingStart) {
  CreateGroupScreen screen(host.get(), false);
  screen.setLayoutDirection(Qt::RightToLeft);
  for (const char* key : {"create-group-name", "create-group-search"}) {
    auto* field = screen.findChild<QLineEdit*>(key);
    ASSERT_TRUE(field) << key;
    field->setText("Crew");
    EXPECT_EQ(field->layoutDirection(), Qt::LeftToRight) << key;
    EXPECT_TRUE(field->alignment() & Qt::AlignRight) << key << " " << int(field->alignment());
  }
}

// A text wider than a bubble's widest wraps with all its lines, and the
// bubble of another member stands at the side the page reads from.
TEST_F(GroupScreensTest, ALongMessageKeepsAllItsLinesInABubbleAtItsSide) {
  // Wider on one line than a bubble's widest, narrower than the page.
  const QString id =
      storeMessage("g/1", "u2", "**Trip plan** is in: https://127.0.0.1:35835/demo/trip-guide — @Me can you book the cabin?")
          .value("id")
          .toString();
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
    GroupChatScreen screen(groupOf("g/1"), nullptr, false);
    screen.setLayoutDirection(direction);
    screen.resize(700, 640);
    screen.show();
    taskResult(screen.controller()->start(), Millis(10000));
    QTest::qWait(50);
    auto* bubble = screen.findChild<QWidget*>("group-bubble-" + id);
    ASSERT_TRUE(bubble);
    auto* body = bubble->findChild<QWidget*>("group-text");
    ASSERT_TRUE(body);
    EXPECT_GE(body->height(), body->heightForWidth(body->width())) << "no line cut off";
    const int middle = bubble->mapTo(&screen, bubble->rect().center()).x();
    EXPECT_EQ(middle > screen.width() / 2, direction == Qt::RightToLeft) << middle;
  }
}

// A reader walking a group thread hears each message as who wrote what, as
// in a direct thread, reaches the links in its words, and finds the bar's
// and the composer's controls named.
TEST_F(GroupScreensTest, AReaderReadsAGroupsMessagesAndNamesItsControls) {
  const QString theirs = storeMessage("g/1", "u2", "See *the guide*: https://example.org/trip", {}, 5).value("id").toString();
  const QString mine = storeMessage("g/1", "me", "On my way", {}, 2).value("id").toString();
  // As the program does at its start.
  HalvixAccessibility::install();
  GroupChatScreen screen(groupOf("g/1"), nullptr, false);
  screen.resize(700, 640);
  screen.show();
  taskResult(screen.controller()->start(), Millis(10000));
  QTest::qWait(50);

  const auto read = [](QWidget* w) {
    QAccessibleInterface* iface = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    return iface ? iface->text(QAccessible::Name) : QString();
  };
  auto* bubble = screen.findChild<QWidget*>("group-bubble-" + theirs);
  ASSERT_TRUE(bubble);
  EXPECT_EQ(read(bubble), "Sam: See the guide: https://example.org/trip");
  EXPECT_EQ(read(screen.findChild<QWidget*>("group-bubble-" + mine)), "You: On my way");
  QAccessibleInterface* body = QAccessible::queryAccessibleInterface(bubble->findChild<QWidget*>("group-text"));
  ASSERT_TRUE(body);
  EXPECT_EQ(body->role(), QAccessible::StaticText);
  EXPECT_EQ(body->text(QAccessible::Name), "See the guide: https://example.org/trip");
  QStringList links;
  for (int i = 0; i < body->childCount(); ++i)
    if (QAccessibleInterface* child = body->child(i); child && child->role() == QAccessible::Link)
      links << child->text(QAccessible::Name) + (child->rect().isEmpty() ? " (not placed)" : "");
  EXPECT_EQ(links, QStringList{"https://example.org/trip"});

  for (const auto& [key, name] : {std::pair{"group-info-button", "Group info"}, std::pair{"group-send", "Send"},
                                  std::pair{"group-composer", "Message Trip"}}) {
    QWidget* w = screen.findChild<QWidget*>(key);
    ASSERT_TRUE(w) << key;
    EXPECT_EQ(read(w), name) << key;
  }
  const AccessTree::Faults faults = AccessTree::faults(&screen);
  EXPECT_TRUE(faults.unnamed.isEmpty()) << faults.report().toStdString();
}
