#pragma once

// Media of the demo's direct conversation, served by the demo backend: an
// album of five photos and a single photo (each with its inline preview), a
// PDF, a voice clip, a video, a round video note and a shell script; both
// attachment upload paths keep what is sent and serve it, with its type, at
// the address they answer.

#include <QJsonArray>
#include <QString>

class FakeBackend;

// Serves the media and the upload paths on `backend`.
void addChatMediaDemo(FakeBackend& backend);
// The build setting "mediaHosts" naming the backend.
QString chatMediaDemoHosts(const FakeBackend& backend);
// The conversation's media messages between `me` and `peer` (after addChatMediaDemo).
QJsonArray chatMediaDemoMessages(const QString& me, const QString& peer);
