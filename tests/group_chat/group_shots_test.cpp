// Pictures of the group pages in light, dark and Arabic: a thread with
// mentions, a reply, roster lines, the pinned banner and the typing line;
// the message menu; the info page as owner and as member; a new group with
// people picked; the groups with their mention badges.

#include "group_chat/group_chat_world.h"
#include "support/look_shots.h"

#include "core/design_system/widgets/halvix_motion.h"
#include "features/messages/data/group_mention_badges.h"
#include "features/messages/presentation/screens/create_group_controller.h"
#include "features/messages/presentation/screens/create_group_screen.h"
#include "features/messages/presentation/screens/group_chat_controller.h"
#include "features/messages/presentation/screens/group_chat_screen.h"
#include "features/messages/presentation/screens/group_info_screen.h"
#include "features/messages/presentation/screens/groups_list_controller.h"
#include "features/messages/presentation/screens/groups_list_screen.h"
#include "features/messages/presentation/widgets/message_context_menu.h"

#include <gtest/gtest.h>

#include <QLineEdit>

class GroupShotsTest : public GroupChatWorld {};

// The shots share one world and are taken in order, so what an earlier step stores, such as the
// messages or the second group, is still there for later ones. The screens are driven through
// their controllers instead of clicks, and each builder hands back a fresh widget without a
// parent.
TEST_F(GroupShotsTest, ThePagesInEveryLook) {
  QJsonObject plan = storeMessage("g/1", "u2", "Plan is in: @Me can you book the cabin?", {}, 30);
  plan.insert("isPinned", true);
  plan.insert("reactions", QJsonArray{QJsonObject{{"userId", "me"}, {"emoji", "👍"}}, QJsonObject{{"userId", "u3"}, {"emoji", "👍"}}});
  // The returned object is a value, so the pin and the reactions reach the backend's thread only
  // when it is written back. Index 0 is right because this is the first message stored in g/1; the
  // reply below refers to it as m1.
  messages["g/1"][0] = plan;
  storeMessage("g/1", "u3", "@everyone leaving at 07:30", {}, 20);
  storeMessage("g/1", "me", "Booked the lake view one", "m1", 10);
  LookShots shots(clock);
  const QSize size(900, 640);
  shots.take("group_chat", "thread", [this] {
    auto* screen = new GroupChatScreen(groupOf("g/1"), nullptr, false);
    GroupChatController* c = screen->controller();
    // Loading has to finish before the events below are handed in, so that they change a thread
    // that is already on the page.
    taskResult(c->start(), Millis(10000));
    // This is a copy: Kim joins only in the update given to the controller, and the world's own
    // g/1 keeps its members. A later run of the builder therefore starts without Kim again and the
    // update still brings a change.
    Group g = groups.value("g/1");
    g.members.append({"u4", "member", "Kim"});
    c->onGroupUpdated(groupJson(g));
    c->onGroupTyping(QJsonObject{{"groupId", "g/1"}, {"userId", "u2"}, {"isTyping", true}});
    // Lets the event loop run so that queued updates and layout are done before the picture.
    QTest::qWait(50);
    return screen;
  }, size, {.parts = {"group-name", "group-typing-line", "group-pinned-banner", "group-bubble-m1", "group-reactions-m1",
                      "group-inline-reply", "group-composer", "group-send"}});
  // The menu is pictured as it stands once it has grown in.
  HalvixMotion::setReduced(true);
  shots.take("group_chat", "menu", [] {
    MessageContextMenuOptions options;
    using A = MessageMenuAction;
    options.actions = {A::reply, A::forward, A::copy, A::copyMessage, A::star, A::pin, A::edit, A::info, A::deleteMessage};
    options.showReactions = true;
    options.myReactions = {MessageReactions::quick().first()};
    // The card needs a parent to be placed in; the host owns it, so returning the host hands over
    // both.
    auto* host = new QWidget;
    auto* card = new MessageContextMenuCard(std::move(options), host);
    card->move(20, 20);
    return host;
  }, QSize(300, 520), {.parts = {"quick-react-bar", "menu-panel", "menu-reply", "menu-delete"}});
  // The setting is static and not tied to the card, so it is put back before the remaining shots.
  HalvixMotion::setReduced(false);
  shots.take("group_chat", "info_owner", [this] { return new GroupInfoScreen(groupOf("g/1")); }, size,
             {.parts = {"group-info-name", "group-call-audio", "group-add-member", "group-member-menu-u2", "group-leave-delete"}});
  // Here u2 is the owner and "me" a plain member, so the same page is pictured from the other
  // side; the parts asked for leave out adding a member and the member menu.
  addGroup("club", "Book club", "u2", {{"u2", "owner", "Sam"}, {"u3", "admin", "Noor"}, {"me", "member", "Me"}});
  shots.take("group_chat", "info_member", [this] { return new GroupInfoScreen(groupOf("club")); }, size,
             {.parts = {"group-info-name", "group-member-u2", "group-member-me", "group-leave-delete"}, .ownTexts = {"Book club"}});
  shots.take("group_chat", "create", [this] {
    auto* screen = new CreateGroupScreen(nullptr, false);
    // The people must be loaded before u2 and u5 can be picked from them.
    taskResult(screen->controller()->load());
    screen->findChild<QLineEdit*>("create-group-name")->setText("Crew");
    screen->controller()->setSelected("u2", true);
    screen->controller()->setSelected("u5", true);
    QTest::qWait(30);
    return screen;
  }, size, {.parts = {"create-group-name", "create-group-count", "create-group-member-u2", "create-group-submit"}, .ownTexts = {"Crew"}});
  // The badges live in a shared instance, not in the screen, so they can be raised before the list
  // is built. Two bumps give g/1 two mentions.
  GroupMentionBadges::instance().bump("g/1");
  GroupMentionBadges::instance().bump("g/1");
  shots.take("group_chat", "groups", [this] {
    auto* screen = new GroupsListScreen(nullptr, false);
    taskResult(screen->controller()->load());
    return screen;
  }, size, {.parts = {"group-tile-g/1", "group-mention-badge", "groups-create-fab"}});
}
