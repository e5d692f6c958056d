#pragma once

// The typed reading of a message row: its kind and its attachment. A row is
// a key-value record (or a thread row standing for one); these are the only
// readers and writers of the keys that hold the two, so the rest of the
// feature asks a row what it is instead of comparing its texts.

#include "features/messages/data/chat_attachment.h"
#include "features/messages/data/message_kind.h"
#include "features/messages/data/thread_row.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace MessageRow {

// The kind the row's "type" names (a reply's record reads the same way).
MessageKind kind(const QVariantMap& row);
// The row's own name of its kind, trimmed and in lower case, "text" when it
// names none: a row of a kind this client does not know keeps its name.
QString kindName(const QVariantMap& row);
void setKind(QVariantMap& row, MessageKind kind);

// The attachment's record: the map the row holds for it; none when it holds
// no map (an empty map is a record, of nothing).
std::optional<QVariantMap> attachmentRecord(const QVariantMap& row);
std::optional<QVariantMap> attachmentRecord(const ThreadRow& row);
// The attachment that record describes; none without a url or a local path.
std::optional<ChatAttachment> attachment(const QVariantMap& row);
std::optional<ChatAttachment> attachment(const ThreadRow& row);
void setAttachment(QVariantMap& row, QVariantMap record);

}  // namespace MessageRow
