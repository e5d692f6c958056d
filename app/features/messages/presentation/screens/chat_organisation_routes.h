#pragma once

// The organising pages the Messages screen and a conversation's menu open
// by screen name: archived chats, message settings, chat folders, a chat's
// notifications and disappearing messages. Blocked people are not in this
// version: they open as a coming-soon page under its own title. Media
// auto-download opens the settings' own page.

namespace ChatOrganisationRoutes {
inline constexpr const char* notificationsScreen = "ChatNotificationSettingsScreen";
inline constexpr const char* notificationsRoute = "/dashboard/messages/notifications";
inline constexpr const char* disappearingScreen = "DisappearingMessagesScreen";
inline constexpr const char* disappearingRoute = "/dashboard/messages/disappearing";

void registerRoutes();
}  // namespace ChatOrganisationRoutes
