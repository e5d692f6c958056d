#include "features/ai_studio/ai_studio_module.h"

#include "features/ai_studio/presentation/screens/ai_chat_rooms_screen.h"

void AiStudioModule::install(AppModules::Module& app) {
  using E = RouteEntrance;
  app.route("/dashboard/ai-rooms", "AiChatRoomsScreen", {E::menu()});
  app.screens([] {
    AiChatRoomsScreen::registerRoute();
  });
}
