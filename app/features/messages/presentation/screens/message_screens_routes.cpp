#include "features/messages/presentation/screens/message_screens_routes.h"

#include "features/messages/presentation/screens/chat_search_screen.h"

namespace MessageScreens {

void registerRoutes() { ChatSearchScreen::registerRoute(); }

}  // namespace MessageScreens
