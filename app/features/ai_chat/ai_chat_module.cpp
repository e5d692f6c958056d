/*
 * Registers the AI chat room's route with the two screens that lead to it, the screen itself, and
 * the media picker as a process service.
 */
#include "features/ai_chat/ai_chat_module.h"

#include "features/ai_chat/presentation/screens/ai_chat_room_screen.h"
#include "features/ai_chat/presentation/widgets/ai_chat_media_picker.h"

void AiChatModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/ai-room", "AiChatRoomScreen", {E::screen("/dashboard/ai-rooms"), E::screen("/dashboard/ai")});
  app.screens([] {
    AiChatRoomScreen::registerRoute();
  });
  app.processService<MediaPicker>(AppRanks::platform);
}
