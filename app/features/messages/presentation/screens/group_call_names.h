#pragma once

// A call with a group's members shows them by the names the group knows
// them by, also those who are not among the user's connections.

struct GroupChat;

// Hands the members' names and pictures (those who have a name) to the
// caller index. Does nothing while nobody is signed in.
void rememberGroupMemberNames(const GroupChat& group);
