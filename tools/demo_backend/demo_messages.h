#pragma once

// The demo's direct conversation with demo-friend over the direct-message
// hub: history holding every kind of markup, links, a mention, a phone
// number, a forward, reactions and an attachment; presence; and sends that
// come back as "DirectMessageSent", the very first one refused so the
// outbox's retry shows. The inbox: 45 conversations in pages of 20 with a
// total (unread counts, a name that is only an id, a voice note and a call
// as previews, two served pictures), two personas, one blocked user and a
// starred message. The conversation's long history pages back over days
// (see demo_thread_history.h).

#include "demo_users.h"

#include <memory>

class FakeBackend;
class QObject;

// Serves "/ConnectionsChatHub" and the inbox's routes on `backend`; the
// returned object owns the hub. With `refuseFirstSend` the first text sent
// fails, so the queued text and its retry can be seen. The two demo
// accounts each have their own inbox and talk to each other: a text one
// sends reaches the other's windows, stamped with its sender.
std::unique_ptr<QObject> addMessagesDemo(FakeBackend& backend, bool refuseFirstSend, DemoUsers::UserOf userOf);
