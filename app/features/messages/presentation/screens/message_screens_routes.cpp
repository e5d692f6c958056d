#include "features/messages/presentation/screens/message_screens_routes.h"

#include "features/messages/presentation/screens/chat_search_screen.h"
#include "features/messages/presentation/screens/chat_shared_media_screen.h"
#include "features/messages/presentation/screens/message_schedules_screen.h"

namespace MessageScreens {

void registerRoutes() {
  ChatSearchScreen::registerRoute();
  ChatSharedMediaScreen::registerRoute();
  MessageSchedulesScreen::registerRoute();
}

}  // namespace MessageScreens
