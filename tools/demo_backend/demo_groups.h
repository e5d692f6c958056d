#pragma once

// The demo's group conversations on "/GroupChat", kept as they change: a
// group the demo user owns with demo-friend and three more people, its
// history with mentions of the demo user and of everyone, a reply, a pinned
// message, reactions and a forwarded message; a second group in which the
// demo user is a plain member. Roles are checked as the backend does.
// "SendGroupMessage" on the direct-message hub comes back as
// "GroupMessageReceived", and in the first group demo-friend answers; a page with open-graph tags that the
// demo's links point to, for a link preview; and on "/Call/logs" a call
// from demo-friend that the demo user missed.

class FakeBackend;
class FakeHub;

void addGroupsDemo(FakeBackend& backend, FakeHub& chatHub);
