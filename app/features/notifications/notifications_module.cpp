/*
 * Connects the inbox to the app: it supplies the unread counter behind the app bar's bell, adds
 * the page's route with its menu and app bar entrances, and hands over the screen registration.
 */
#include "features/notifications/notifications_module.h"

#include "core/shared/services/notification_unread.h"
#include "features/notifications/data/http_notification_inbox_gateway.h"
#include "features/notifications/presentation/screens/notification_screen.h"

#include <memory>
#include <optional>

namespace {
// The app bar's bell counts the inbox's unread notifications.
class InboxNotificationUnread final : public NotificationUnread {
public:
  QCoro::Task<int> unreadCount(std::optional<QString> spaceId) override {
    return HttpNotificationInboxGateway::shared().unreadCount(spaceId);
  }
};
}  // namespace

void NotificationsModule::install(AppModules::Module& app) {
  // The counter object holds no state of its own; it forwards to the shared gateway.
  LayerPort<NotificationUnread>::provide([] { return std::make_unique<InboxNotificationUnread>(); });
  using E = RouteEntrance;
  app.route("/notification", "NotificationScreen", {E::menu(), E::appBar()});
  app.screens([] {
    NotificationScreen::registerRoute();
  });
}
