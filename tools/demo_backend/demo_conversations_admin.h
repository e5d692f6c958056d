#pragma once

// Demo answers for starting and removing conversations from the Messages
// screen: the user search of the new conversation dialog (one user found),
// the connection request it sends, and the deletion of a conversation.

class FakeBackend;

void addConversationsAdminDemo(FakeBackend& backend);
