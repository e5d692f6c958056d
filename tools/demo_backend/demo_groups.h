#pragma once

// The demo's group conversation on "/GroupChat": the demo user, demo-friend
// and two more people with their roles, a renamed group, and a history with
// mentions of the demo user and of everyone, a reply, a pinned message,
// reactions and a forwarded message; and a page with open-graph tags that
// the demo's links point to, for a link preview.

class FakeBackend;

void addGroupsDemo(FakeBackend& backend);
