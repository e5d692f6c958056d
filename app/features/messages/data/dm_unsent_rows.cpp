/*
 * Walks the rows once and changes only the user's own media rows that have no server id.
 */
#include "features/messages/data/dm_unsent_rows.h"

#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/message_kind.h"
#include "features/messages/data/message_row.h"

#include <QVariantMap>

void dmMarkUnsentMediaFailed(QVariantList& rows, const QString& ownUserId) {
  for (QVariant& item : rows) {
    QVariantMap row = item.toMap();
    if (!isSentAsMedia(MessageRow::kind(row))) continue;
    if (DmRow::text(row.value(QStringLiteral("from"))) != ownUserId || dmHasServerId(row)) continue;
    row.insert(QStringLiteral("sendStatus"), QStringLiteral("failed"));
    // A failed row must not keep showing the progress of an upload.
    row.remove(QStringLiteral("uploadProgress"));
    // `row` is a copy, so the change has to be written back into the list.
    item = row;
  }
}
