#pragma once

// The demo account's scheduled messages on "/messages/schedule": listed,
// created, changed and deleted, kept for as long as the demo backend runs,
// starting with one for demo-friend.

class FakeBackend;

void addMessageSchedulesDemo(FakeBackend& backend);
