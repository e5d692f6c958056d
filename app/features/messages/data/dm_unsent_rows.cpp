#include "features/messages/data/dm_unsent_rows.h"

#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_row_values.h"

#include <QVariantMap>

void dmMarkUnsentMediaFailed(QVariantList& rows, const QString& ownUserId) {
  for (QVariant& item : rows) {
    QVariantMap row = item.toMap();
    const QString type = DmRow::text(row.value(QStringLiteral("type")));
    if (type != QLatin1String("voice") && type != QLatin1String("attachment")) continue;
    if (DmRow::text(row.value(QStringLiteral("from"))) != ownUserId || dmHasServerId(row)) continue;
    row.insert(QStringLiteral("sendStatus"), QStringLiteral("failed"));
    row.remove(QStringLiteral("uploadProgress"));
    item = row;
  }
}
