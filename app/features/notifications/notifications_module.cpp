#include "features/notifications/notifications_module.h"

#include "features/notifications/presentation/screens/notification_screen.h"

void NotificationsModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/notification", "NotificationScreen", {E::menu(), E::appBar()});
  app.screens([] {
    NotificationScreen::registerRoute();
  });
}
