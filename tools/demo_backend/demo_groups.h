#pragma once

// The demo's group conversation on "/GroupChat": the demo user, demo-friend
// and two more people with their roles, a renamed group, and a history with
// mentions of the demo user and of everyone, a reply, a pinned message,
// reactions and a forwarded message; a page with open-graph tags that the
// demo's links point to, for a link preview; and on "/Call/logs" a call
// from demo-friend that the demo user missed.

class FakeBackend;

void addGroupsDemo(FakeBackend& backend);
