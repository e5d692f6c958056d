#pragma once

// The long history of the demo's conversation with demo-friend: 300 messages
// over the last five days (older pages, day headers), an album of three
// photos, a file, a voice note that plays a short tone, reactions and a
// pinned message. The hub serves it newest first in pages, answers the
// reads, receipts, pins and reactions, and a few seconds after the chat
// opens edits one message, reacts to another and deletes a third.

#include <QJsonArray>
#include <QString>

#include <functional>

class DemoInbox;
class FakeHub;

QJsonArray threadHistoryDemoMessages(const QString& me, const QString& peer);
// `conversation` gives the whole conversation with a peer, in any order;
// the one with `peer` changes while it is open, and `store` (the one
// `conversation` reads for `me`) keeps the changes.
void addThreadHistoryDemo(FakeHub& hub, const QString& me, const QString& peer,
                          std::function<QJsonArray(const QString& who)> conversation, DemoInbox& store);
