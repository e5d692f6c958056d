#pragma once

// The rows of an open direct conversation (newest first): the one shape of
// a row made from any hub or REST payload, the lookups of ids and reply
// references in raw payloads, insert-or-update by row identity, removal,
// and the background save into the local message database.

#include "features/messages/data/thread_row.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

// The keys a payload's recorded audio comes under: the row's own, and the
// names the server and older clients send it by.
inline constexpr const char* dmAudioKey = "audio";
inline constexpr const char* dmVoiceAudioKey = "voice";
inline constexpr const char* dmVoiceBase64Key = "voiceBase64";
inline constexpr const char* dmAudioBase64Key = "audioBase64";

// The row of a payload (camel or Pascal keys; a JSON text is decoded, and
// anything that is not a map gives the defaults). `thread` is the open
// conversation, for the text of a reply the payload does not carry. An
// attachment keeps no local path: it names a file of the sender.
QVariantMap dmNormalizeMessagePayload(const QVariant& payload, const QVariantList& thread = {});
QVariantMap dmNormalizeMessagePayload(const QVariant& payload, const QList<ThreadRow>& thread);

// The first of their keys whose text is not empty; empty when none.
QString dmExtractMessageId(const QVariantMap& payload);
QString dmExtractUserId(const QVariantMap& payload);
QString dmExtractRecipientId(const QVariantMap& payload);
// {"id", "from", "body", "type"}, or null without a reply id.
QVariant dmExtractReplyPayload(const QVariantMap& payload, const QVariantList& thread = {});
QString dmFindMessageTextById(const QVariantList& thread, const QString& id);
QString dmFindMessageTextById(const QList<ThreadRow>& thread, const QString& id);
// How the server knows the message: "messageId", else "id", trimmed.
QString dmResolveMessageIdentifier(const QVariantMap& row);
QString dmResolveMessageIdentifier(const ThreadRow& row);

// A row of the same key is updated in place (keys the new row lacks keep
// their values); a new one goes to the front and its key into `entering`.
void dmInsertOrUpdateMessage(QVariantList& thread, const QVariantMap& row, QSet<QString>* entering = nullptr);
void dmInsertOrUpdateMessage(QList<ThreadRow>& thread, const QVariantMap& row, QSet<QString>* entering = nullptr);
// Removes the rows whose first non-empty id ("messageId", "id", "localId") is `id`.
bool dmRemoveMessage(QVariantList& thread, const QString& id);
bool dmRemoveMessage(QList<ThreadRow>& thread, const QString& id);
// Saves the row for `userId`, first removing the row filed under its client
// id once the server gave it an id of its own. Failures are dropped.
QCoro::Task<> dmPersistMessageLocally(QString userId, QVariantMap row);
