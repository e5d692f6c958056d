#pragma once

// What a message is. Rows, group messages, replies and the server name a
// kind by its text ("type", "kind"); that text is read here and nowhere else,
// so everything past the reading holds a MessageKind and every `switch` over
// it is walked by the compiler when a kind is added.

#include <QString>
#include <QStringView>

enum class MessageKind {
  text,
  voice,       // a recorded voice note, its audio in the row
  attachment,  // a file, a picture or a video, its record in the row
  // A kind this client does not know, shown by its text. It stays last: the
  // kinds before it are the ones that have a name.
  other,
};

// Any case, white space around it ignored; no name is a text. A name this
// client does not know is `other`.
MessageKind messageKindFromName(QStringView name);
// The name the rows, the store and the server use. `other` has none of its
// own: a row of another kind keeps the name it came with.
QString messageKindName(MessageKind kind);

// Whether a message of this kind is sent by an upload or a hub call of its
// own rather than through the outbox.
bool isSentAsMedia(MessageKind kind);
