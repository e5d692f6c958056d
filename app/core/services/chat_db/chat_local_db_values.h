#pragma once

// Conversions shared by the row mappings of the local message database.

#include "core/runtime/sqlite_connection.h"

#include <QLoggingCategory>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

Q_DECLARE_LOGGING_CATEGORY(lcChatDb)

namespace ChatDbValues {
// Null and missing as empty text, everything else by QVariant's conversion.
QString text(const QVariant& value);
// Only the boolean true counts; the text "true" or the number 1 do not.
bool isTrue(const QVariant& value);
int flag(const QVariant& value);
bool isInteger(const QVariant& value);
bool isNull(const QVariant& value);
// Null when the value is null or missing, else the timestamp input rule.
QVariant optionalTimestamp(const QVariant& value);
// The first of `camel`, then `pascal`, that is present and not null.
QVariant either(const QVariantMap& record, const QString& camel, const QString& pascal);

QString toJson(const QVariantMap& record);
QString toJson(const QVariantList& list);
// A stored JSON record, or null (missing, blank, broken or not a record).
QVariant decodeRecord(const QVariant& stored);
// A stored JSON list's record elements; empty for anything else.
QVariantList decodeRecordList(const QVariant& stored);
// A column read as an integer, null kept.
QVariant optionalInteger(const QVariant& stored);
// A stored time as ISO text, null kept.
QVariant optionalIso(const QVariant& stored);

// "%", "_" and the escape character itself taken literally (ESCAPE '\').
QString likeContaining(const QString& query);

// The upsert of one direct message of `userId`'s (its conversation is the
// party of "from" and "to" that is not the user).
SqlStatement messageSaveStatement(const QString& userId, const QVariantMap& record);

// The metadata key that holds up to when a conversation's history is
// held; every key of one owner starts with the owner's prefix.
QString historyKeyPrefix(const QString& userId);
QString historyKey(const QString& userId, const QString& otherUserId);

// Removes the user's AI rooms and their turns (on the worker, inside the
// caller's transaction).
void deleteChatRoomsOf(SqlSession& session, const QString& userId);
}  // namespace ChatDbValues
