#pragma once

// The pages that find what a conversation holds: the message search, a
// conversation's shared media and the scheduled messages.

namespace MessageScreens {

void registerRoutes();

}  // namespace MessageScreens
