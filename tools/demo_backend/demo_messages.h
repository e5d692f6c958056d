#pragma once

// The demo's direct conversation with demo-friend over the direct-message
// hub: history holding every kind of markup, links, a mention, a phone
// number, a forward, reactions and an attachment; presence; and sends that
// come back as "DirectMessageSent", the very first one refused so the
// outbox's retry shows.

#include <memory>

class FakeBackend;
class QObject;

// Serves "/ConnectionsChatHub" on `backend`; the returned object owns the hub.
std::unique_ptr<QObject> addMessagesDemo(FakeBackend& backend);
