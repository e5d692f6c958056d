/*
 * Wires the messages area into the app when install() runs: a port for the contacts page, the tab
 * and its routes, the screens, the services and one start-up task. Routes and screens are separate
 * registrations: a route says from where a page is entered, while the screens callback has the
 * screen classes register themselves. Services go in either per account or per process, some with
 * an explicit rank.
 */
#include "features/messages/messages_module.h"

#include "core/di/layer_port.h"
#include "core/runtime/async.h"
#include "features/connections/services/contact_badges.h"
#include "features/messages/data/attachment_download_manager.h"
#include "features/messages/data/chat_notification_prefs.h"
#include "features/messages/data/chat_organiser.h"
#include "features/messages/data/chat_outbox.h"
#include "features/messages/data/disappearing_messages.h"
#include "features/messages/data/group_mention_badges.h"
#include "features/messages/data/link_preview_service.h"
#include "features/messages/data/message_text_cache.h"
#include "features/messages/presentation/screens/chat_organisation_routes.h"
#include "features/messages/presentation/screens/chat_thread_screen.h"
#include "features/messages/presentation/screens/group_chat_screen.h"
#include "features/messages/presentation/screens/message_screens_routes.h"
#include "features/messages/presentation/screens/messages_home_screen.h"
#include "features/messages/presentation/screens/video_note_recorder_screen.h"
#include "features/messages/presentation/screens/voice_note_recorder_screen.h"
#include "features/messages/presentation/widgets/missed_call_badge.h"
#include "features/messages/services/inbox_unread_total.h"
#include "features/messages/services/messages_process_state.h"

#include <memory>

namespace {
// The contacts page shows each person's missed calls.
class MissedCallContactBadges final : public ContactBadges {
public:
  // The maker keeps no reference to the badge it returns, so one maker can serve any number of
  // rows.
  QWidget* make(const QString& userId, const QString& email, QWidget* parent) override {
    return new MissedCallBadge(userId, email, false, 0, parent);
  }
};
}  // namespace

void MessagesModule::install(AppModules::Module& app) {
  // The port takes a factory for the ContactBadges interface, so the contacts page can show these
  // badges without knowing a messages class.
  LayerPort<ContactBadges>::provide([] { return std::make_unique<MissedCallContactBadges>(); });
  using E = RouteEntrance;
  // This path is also the entrance named by the routes below, so a change to it has to be made
  // there too.
  app.tab("/dashboard/messages", {E::menu()});
  // From the message settings page, which opens over Messages.
  app.route("/dashboard/messages/schedules", "MessageSchedulesScreen", {E::screen("/dashboard/messages")});
  app.route("/dashboard/messages/voice-note", "VoiceNoteRecorderScreen", {E::screen("/dashboard/messages")});
  app.route("/dashboard/messages/video-note", "VideoNoteRecorderScreen", {E::screen("/dashboard/messages")});
  app.route("/dashboard/messages/thread", "ChatThreadScreen", {E::screen("/dashboard/messages")});
  // The screen names in the routes above are plain strings, which the compiler does not check
  // against these classes: a renamed screen still builds.
  app.screens([] {
    MessagesHomeScreen::registerTab();
    VoiceNoteRecorderScreen::registerRoute();
    VideoNoteRecorderScreen::registerRoute();
    ChatThreadScreen::registerRoute();
    GroupChatScreen::registerRoutes();
    MessageScreens::registerRoutes();
    ChatOrganisationRoutes::registerRoutes();
  });
  // The outbox closes with the account's connections, after the calls.
  app.accountService<ChatOutbox>(AppRanks::mqttClose + 200);
  // These services give no rank of their own, unlike the outbox, whose place is counted from
  // AppRanks::mqttClose.
  app.accountService<ChatOrganiser>();
  app.accountService<ChatNotificationPrefs>();
  app.accountService<DisappearingMessages>();
  app.accountService<MessageTextCache>();
  app.accountService<LinkPreviewService>();
  app.processService<AttachmentDownloadManager>(AppRanks::caches);
  app.processService<GroupMentionBadges>(AppRanks::caches);
  app.processService<MessagesProcessState>(AppRanks::areaState);
  // The messages badge counts what waited from the start.
  app.startUp(StartUpStage::signedIn, 200,
              [] { fireAndForget(InboxUnreadTotal::publish(), QStringLiteral("messages.unread_total")); });
}
