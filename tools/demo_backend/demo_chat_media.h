#pragma once

// Media of the demo's direct conversation, served by the demo backend: an
// album of five photos, a PDF, a voice clip and a shell script; both
// attachment upload paths keep what is sent and answer with its address.

#include <QJsonArray>
#include <QString>

class FakeBackend;

// Serves the media and the upload paths on `backend`.
void addChatMediaDemo(FakeBackend& backend);
// The build setting "mediaHosts" naming the backend.
QString chatMediaDemoHosts(const FakeBackend& backend);
// The conversation's media messages between `me` and `peer` (after addChatMediaDemo).
QJsonArray chatMediaDemoMessages(const QString& me, const QString& peer);
