/*
 * Ties screen names to lambdas that build the organising pages, so a page can be opened by its
 * name. Two pages take a handoff object, carried as a shared pointer in the target's input; the
 * other three read plain values out of a map. No page is built at registration: it comes into
 * being when its lambda is called with a target. The lambdas capture nothing, so they keep no
 * state between openings.
 */
#include "features/messages/presentation/screens/chat_organisation_routes.h"

#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "features/messages/presentation/controller/message_settings_controller.h"
#include "features/messages/presentation/controller/messages_home_handoffs.h"
#include "features/messages/presentation/screens/archived_chats_screen.h"
#include "features/messages/presentation/screens/chat_folders_screen.h"
#include "features/messages/presentation/screens/chat_notification_settings_screen.h"
#include "features/messages/presentation/screens/disappearing_messages_screen.h"
#include "features/messages/presentation/screens/message_settings_screen.h"
#include "l10n/keys/msg.h"

#include <QVariantMap>

namespace {

// The input wins whenever it is set, even if it holds no map; the route's own arguments serve when
// there is none. A value that is no map turns into an empty one, so an absent key later reads as
// an empty string, an empty list or false, not as an error.
QVariantMap organiserArguments(const RouteTarget& target) {
  return (target.input ? *target.input : target.settings.arguments).toMap();
}

}  // namespace

void ChatOrganisationRoutes::registerRoutes() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(MessagesHomeScreens::archive),
                              [](const RouteTarget& target, Route&) -> QWidget* {
                                // With no input, or one of another type, value() yields a null
                                // shared pointer, and that is what the screen receives.
                                const QVariant in = target.input ? *target.input : QVariant();
                                return new ArchivedChatsScreen(in.value<std::shared_ptr<ArchivedChatsHandoff>>());
                              });
  AppRoutes::setScreenBuilder(QString::fromLatin1(MessagesHomeScreens::settings),
                              [](const RouteTarget& target, Route&) -> QWidget* {
                                const QVariant in = target.input ? *target.input : QVariant();
                                return new MessageSettingsScreen(in.value<std::shared_ptr<MessageSettingsHandoff>>());
                              });
  AppRoutes::setScreenBuilder(QString::fromLatin1(MessageSettingsController::foldersScreen),
                              [](const RouteTarget& target, Route&) -> QWidget* {
                                return new ChatFoldersScreen(
                                    organiserArguments(target).value(QStringLiteral("conversations")).toList());
                              });
  AppRoutes::setScreenBuilder(QString::fromLatin1(notificationsScreen), [](const RouteTarget& target, Route&) -> QWidget* {
    const QVariantMap a = organiserArguments(target);
    return new ChatNotificationSettingsScreen(a.value(QStringLiteral("conversationId")).toString(),
                                              a.value(QStringLiteral("displayName")).toString(),
                                              a.value(QStringLiteral("isGroup")).toBool());
  });
  AppRoutes::setScreenBuilder(QString::fromLatin1(disappearingScreen), [](const RouteTarget& target, Route&) -> QWidget* {
    const QVariantMap a = organiserArguments(target);
    return new DisappearingMessagesScreen(
        a.value(QStringLiteral("userId")).toString(), a.value(QStringLiteral("conversationId")).toString(),
        a.value(QStringLiteral("displayName")).toString(), a.value(QStringLiteral("defaultMode")).toBool());
  });
  // This name gets a title and no builder here. The title is looked up when the lambda is called
  // with the translations, so it is not fixed at registration.
  PlaceholderScreen::setScreenTitle(QString::fromLatin1(MessageSettingsController::blockedScreen),
                                    [](const AppLocalizations& t) { return t.text(tx::msgSettingsBlockedUsers); });
}
