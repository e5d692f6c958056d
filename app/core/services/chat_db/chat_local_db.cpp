/*
 * Opens the message database, keeps its connection for the process, and stores and reads
 * conversations, contacts and starred messages. Methods await database() for the connection and
 * then hand it statements, or a job that runs several steps in one session. Input is checked and
 * turned into statements before the database is opened, so a bad record fails with nothing
 * written. Queries are bound to an owner id, which keeps accounts apart in the shared tables;
 * clearCache() alone works across all owners.
 */
#include "core/services/chat_db/chat_local_db.h"

#include "core/runtime/clock.h"
#include "core/services/chat_db/chat_db_factory.h"
#include "core/services/chat_db/chat_db_process_state.h"
#include "core/services/chat_db/chat_local_db_schema.h"
#include "core/services/chat_db/chat_local_db_values.h"

#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMetaType>
#include <QTime>
#include <QTimeZone>

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

using namespace ChatDbValues;

namespace {

// Gives a reference into the process state, so assigning to it replaces the kept connection.
std::shared_ptr<SqliteConnection>& openConnection() { return ChatDbProcessState::instance().openConnection.get(); }

qint64 now() { return Clock::instance().nowMsSinceEpoch(); }

// A failure is only logged; opening the file afterwards is what reports it to the caller. A folder
// that already exists is no error and still gets its permissions narrowed.
void ensureFolder(const QString& folder) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
  if (error) {
    qCDebug(lcChatDb).noquote() << "[ChatLocalDb] could not create " + folder + ": " +
                                       QString::fromLocal8Bit(error.message().c_str());
    return;
  }
  // Messages are the user's own: nobody else on the machine reads the folder.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The peer's column otherUserId becomes the key "userId" here, and conversationInsert() maps it
// back. Unlike formatted times, "lastAt" is handed out as a date-time.
QVariantMap conversationRecord(const SqlRow& row) {
  // NULL has to stay null: converted to a number it would be 0 and show as the start of 1970.
  const QVariant lastAt = row.value("lastMessageAt");
  return {
      {"userId", row.value("otherUserId")},
      {"displayName", row.value("displayName")},
      {"email", row.value("email")},
      {"pictureUrl", row.value("pictureUrl")},
      {"lastMessage", row.value("lastMessage")},
      {"lastAt", isNull(lastAt) ? QVariant() : QVariant(QDateTime::fromMSecsSinceEpoch(lastAt.toLongLong()))},
      {"lastOutgoing", row.value("lastMessageOutgoing").toLongLong() == 1},
      {"lastVoice", row.value("lastMessageVoice").toLongLong() == 1},
      {"unread", row.value("unreadCount").toLongLong()},
  };
}

// Writes the whole row, so an entry that lacks a key does not keep the value stored before. Throws
// ChatRecordError when the peer is not text or a given "lastAt" is not a date-time.
SqlStatement conversationInsert(const QString& userId, const QVariantMap& entry, qint64 savedAt) {
  const QVariant peer = entry.value("userId");
  if (peer.typeId() != QMetaType::QString) throw ChatRecordError("conversation entry needs a text 'userId'");
  const QVariant lastAt = entry.value("lastAt");
  if (!isNull(lastAt) && lastAt.typeId() != QMetaType::QDateTime)
    throw ChatRecordError("conversation entry's 'lastAt' is not a date-time");
  const QVariant unread = entry.value("unread");
  return {QStringLiteral("INSERT OR REPLACE INTO conversations (userId, otherUserId, displayName, email, pictureUrl, "
                         "lastMessage, lastMessageAt, lastMessageOutgoing, lastMessageVoice, unreadCount, updatedAt) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          {userId, peer.toString(), text(entry.value("displayName")), text(entry.value("email")),
           text(entry.value("pictureUrl")), text(entry.value("lastMessage")),
           isNull(lastAt) ? QVariant() : QVariant(lastAt.toDateTime().toMSecsSinceEpoch()),
           flag(entry.value("lastOutgoing")), flag(entry.value("lastVoice")), isNull(unread) ? QVariant(0) : unread,
           savedAt}};
}

QVariantMap contactRecord(const SqlRow& row) {
  QVariantMap record;
  // The owner and the save time are left out of the record.
  for (const char* key : {"userId", "displayName", "firstName", "lastName", "email", "pictureUrl", "status"})
    record.insert(key, text(row.value(key)));
  return record;
}

}  // namespace

QString ChatLocalDb::databasePath() {
  return QDir(ChatDbFactory::databasesPath()).filePath(QStringLiteral("chat_cache.db"));
}

QCoro::Task<std::shared_ptr<SqliteConnection>> ChatLocalDb::database() {
  // Calls that come while the first open is still pending get past this line too and rely on the
  // factory's one connection per path.
  if (auto connection = openConnection()) co_return connection;
  ensureFolder(ChatDbFactory::databasesPath());
  SqliteOpenOptions options;
  options.version = schemaVersion;
  options.onCreate = ChatLocalDbSchema::create;
  options.onUpgrade = ChatLocalDbSchema::upgrade;
  // Taken before the await, to be compared with the path in force afterwards.
  const QString path = databasePath();
  auto connection = co_await ChatDbFactory::openDatabase(path, std::move(options));
  // The root went down meanwhile and its folders moved: this file is not the
  // one its services use now, and whoever asked went with it.
  if (databasePath() != path) throw ChatDbUnavailableError("the message database closed while it opened");
  // Looked up anew, since the process state may have changed during the await. Nothing is kept
  // before this point, so after a failure the next call opens again.
  openConnection() = connection;
  co_return connection;
}

qint64 ChatLocalDb::parseTimestamp(const QVariant& value) {
  // Integers are taken as they are, zero and negative ones included.
  if (isInteger(value)) return value.toLongLong();
  if (value.typeId() == QMetaType::QDateTime) {
    const QDateTime time = value.toDateTime();
    if (time.isValid()) return time.toMSecsSinceEpoch();
  }
  if (value.typeId() == QMetaType::QString) {
    // Text without a zone is read as local time, matching what formatTimestamp() writes; text with
    // "Z" or an offset keeps its own instant.
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (time.isValid()) return time.toMSecsSinceEpoch();
  }
  // Invalid date-times and unreadable text end here as well, so the result does not tell a bad
  // value from the present moment.
  return now();
}

QString ChatLocalDb::formatTimestamp(qint64 msSinceEpoch) {
  // The zone is looked up once per zone setting: Qt's local-time path asks
  // the C library, which stats the zone file on every call, for every row of
  // a page. It must follow a change of TZ, or a zone-less text written here
  // would be read back (as local time) at another instant.
  struct CachedZone {
    QByteArray setting;
    QTimeZone zone;
  };
  // Each thread has its own copy, so formatting on the database thread and elsewhere needs no
  // lock.
  thread_local std::optional<CachedZone> cached;
  const QByteArray setting = qgetenv("TZ");
  if (!cached || cached->setting != setting) cached = CachedZone{setting, QTimeZone::systemTimeZone()};
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(msSinceEpoch, cached->zone);
  const QDate date = local.date();
  const QTime time = local.time();
  // The fixed layout below has four digits for the year; years outside 1 to 9999 go to Qt's
  // formatter.
  if (!date.isValid() || date.year() < 1 || date.year() > 9999) return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  // Written out by hand: the format string would be parsed again for every
  // row of a page.
  char16_t text[23];
  // Fills from the last digit backwards and pads with zeros: put(20, 7, 3) writes 7 at index 22,
  // then 0 at 21 and 20, giving "007". A value with more digits than asked would lose its leading
  // ones.
  const auto put = [&text](int at, int value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + i] = char16_t(u'0' + value % 10);
  };
  put(0, date.year(), 4);
  text[4] = u'-';
  put(5, date.month(), 2);
  text[7] = u'-';
  put(8, date.day(), 2);
  text[10] = u'T';
  put(11, time.hour(), 2);
  text[13] = u':';
  put(14, time.minute(), 2);
  text[16] = u':';
  put(17, time.second(), 2);
  text[19] = u'.';
  put(20, time.msec(), 3);
  // The buffer has no terminator, so the length is passed; QString copies the characters before
  // the array goes.
  return QString(reinterpret_cast<const QChar*>(text), 23);
}

QCoro::Task<> ChatLocalDb::clearCache() {
  auto db = co_await database();
  auto job = [](SqlSession& session) {
    // One transaction, so either all of these tables are emptied or none is.
    session.transaction([&] {
      // The metadata table holds the history marks, which must go with the messages: a mark left
      // behind would claim history that is no longer stored. Table names cannot be bound as
      // parameters, hence the text substitution from this fixed list.
      for (const char* table : {"conversations", "messages", "metadata", "chat_messages", "chat_rooms", "contacts"})
        session.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    });
    try {
      // SQLite refuses VACUUM inside a transaction, so it has to follow the one above.
      session.execute(QStringLiteral("VACUUM"));
      // In WAL mode the compacted pages sit in the log until a checkpoint
      // writes them back: the file shrinks only then.
      (void)session.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } catch (...) {
      // The rows are gone either way; the space comes back on a later clear.
    }
  };
  co_await db->run(std::move(job));
}

// An empty id does nothing, without opening the database.
QCoro::Task<> ChatLocalDb::clearUserData(QString userId) {
  if (userId.isEmpty()) co_return;
  auto db = co_await database();
  // The id is captured by value because the job runs on the database's thread.
  auto job = [userId](SqlSession& session) {
    session.transaction([&] {
      session.execute(QStringLiteral("DELETE FROM conversations WHERE userId = ?"), {userId});
      session.execute(QStringLiteral("DELETE FROM messages WHERE userId = ?"), {userId});
      // The owner column has another name in this table: userId is the contact, and matching on it
      // would delete this person from other accounts' lists.
      session.execute(QStringLiteral("DELETE FROM contacts WHERE ownerUserId = ?"), {userId});
      session.execute(QStringLiteral("DELETE FROM starred_messages WHERE userId = ?"), {userId});
      session.execute(QStringLiteral("DELETE FROM outbox WHERE userId = ?"), {userId});
      session.execute(QStringLiteral("DELETE FROM outbox_sent WHERE userId = ?"), {userId});
      session.execute(QStringLiteral("DELETE FROM outbox_anchors WHERE userId = ?"), {userId});
      const QString histories = historyKeyPrefix(userId);
      // Compares the key's beginning literally. With LIKE, an underscore or percent sign in a user
      // id would act as a wildcard and could match another user's keys. The numbered parameter is
      // bound once and used twice.
      session.execute(QStringLiteral("DELETE FROM metadata WHERE substr(key, 1, length(?1)) = ?1"), {histories});
      // Called inside the transaction, so the rooms go together with the other rows or not at all.
      deleteChatRoomsOf(session, userId);
    });
  };
  co_await db->run(std::move(job));
}

QCoro::Task<> ChatLocalDb::saveConversation(QString userId, QVariantMap entry) {
  // Built ahead of database(), so an invalid entry throws before the file is opened.
  SqlStatement insert = conversationInsert(userId, entry, now());
  auto db = co_await database();
  co_await db->execute(std::move(insert.sql), std::move(insert.args));
}

QCoro::Task<> ChatLocalDb::saveConversations(QString userId, QVariantList entries) {
  std::vector<SqlStatement> inserts;
  inserts.reserve(entries.size());
  // One invalid entry, or an item that is not a map, throws here and none of the list is saved.
  // Each entry takes its own save time, so as long as the clock does not step back, a list saved
  // as a, b, c reads back as c, b, a.
  for (const auto& entry : entries) inserts.push_back(conversationInsert(userId, entry.toMap(), now()));
  auto db = co_await database();
  co_await db->batch(std::move(inserts));
}

// Gives at most 40 conversations, the most recently saved first; the time of the last message
// plays no part in the order.
QCoro::Task<QVariantList> ChatLocalDb::getConversations(QString userId) {
  auto db = co_await database();
  // Equal save times keep the order of saving (a replaced row gets a new rowid).
  const SqlRows rows = co_await db->query(
      QStringLiteral("SELECT * FROM conversations WHERE userId = ? ORDER BY updatedAt DESC, rowid DESC LIMIT ?"),
      sqlArgs(userId, conversationPageSize));
  QVariantList records;
  for (const auto& row : rows) records.append(conversationRecord(row));
  co_return records;
}

QCoro::Task<QHash<QString, int>> ChatLocalDb::getUnreadCounts(QString userId) {
  auto db = co_await database();
  const SqlRows rows = co_await db->query(
      QStringLiteral("SELECT otherUserId, unreadCount FROM conversations WHERE userId = ?"), sqlArgs(userId));
  QHash<QString, int> counts;
  // A NULL count reads as 0.
  for (const auto& row : rows) counts.insert(row.value("otherUserId").toString(), int(row.value("unreadCount").toLongLong()));
  co_return counts;
}

QCoro::Task<> ChatLocalDb::deleteConversation(QString userId, QString otherUserId) {
  if (userId.isEmpty() || otherUserId.isEmpty()) co_return;
  auto db = co_await database();
  // The history mark goes with the messages, or the conversation would still count as fetched up
  // to that time. No statement here touches its starred messages or outbox rows.
  std::vector<SqlStatement> deletes{
      {QStringLiteral("DELETE FROM messages WHERE userId = ? AND otherUserId = ?"), {userId, otherUserId}},
      {QStringLiteral("DELETE FROM conversations WHERE userId = ? AND otherUserId = ?"), {userId, otherUserId}},
      {QStringLiteral("DELETE FROM metadata WHERE key = ?"), {historyKey(userId, otherUserId)}},
  };
  co_await db->batch(std::move(deletes));
}

// Adds or replaces the given contacts; stored ones that the list lacks stay.
QCoro::Task<> ChatLocalDb::saveContacts(QString ownerUserId, QVariantList contacts) {
  if (ownerUserId.isEmpty() || contacts.isEmpty()) co_return;
  // One save time for the whole list.
  const qint64 savedAt = now();
  std::vector<SqlStatement> inserts;
  for (const auto& item : contacts) {
    const QVariantMap contact = item.toMap();
    const QString contactId = text(contact.value("userId"));
    // A contact without an id is skipped, and the others are still saved.
    if (contactId.isEmpty()) continue;
    inserts.push_back({QStringLiteral("INSERT OR REPLACE INTO contacts (ownerUserId, userId, displayName, firstName, "
                                      "lastName, email, pictureUrl, status, updatedAt) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {ownerUserId, contactId, text(contact.value("displayName")), text(contact.value("firstName")),
                        text(contact.value("lastName")), text(contact.value("email")),
                        text(contact.value("pictureUrl")), text(contact.value("status")), savedAt}});
  }
  auto db = co_await database();
  co_await db->batch(std::move(inserts));
}

QCoro::Task<QVariantList> ChatLocalDb::getContacts(QString ownerUserId) {
  QVariantList records;
  // Without an owner the answer is an empty list, and the database is not opened.
  if (ownerUserId.isEmpty()) co_return records;
  auto db = co_await database();
  const SqlRows rows = co_await db->query(
      QStringLiteral("SELECT * FROM contacts WHERE ownerUserId = ? ORDER BY displayName ASC"), sqlArgs(ownerUserId));
  for (const auto& row : rows) records.append(contactRecord(row));
  co_return records;
}

// Starring a message again replaces its row with the new snapshot and time, which moves it to the
// front of getStarredMessages(). The snapshot is a copy of its own, so it outlives the message
// row, for instance after clearCache().
QCoro::Task<> ChatLocalDb::starMessage(QString userId, QString messageId, QString otherUserId, QVariantMap snapshot) {
  if (userId.isEmpty() || messageId.isEmpty()) co_return;
  auto db = co_await database();
  co_await db->execute(QStringLiteral("INSERT OR REPLACE INTO starred_messages "
                                      "(userId, messageId, otherUserId, snapshot, starredAt) VALUES (?, ?, ?, ?, ?)"),
                       sqlArgs(userId, messageId, otherUserId, toJson(snapshot), now()));
}

// Removes the star alone; the message row is left as it is.
QCoro::Task<> ChatLocalDb::unstarMessage(QString userId, QString messageId) {
  if (userId.isEmpty() || messageId.isEmpty()) co_return;
  auto db = co_await database();
  co_await db->execute(QStringLiteral("DELETE FROM starred_messages WHERE userId = ? AND messageId = ?"),
                       sqlArgs(userId, messageId));
}

QCoro::Task<QSet<QString>> ChatLocalDb::getStarredMessageIds(QString userId) {
  QSet<QString> ids;
  if (userId.isEmpty()) co_return ids;
  auto db = co_await database();
  const SqlRows rows =
      co_await db->query(QStringLiteral("SELECT messageId FROM starred_messages WHERE userId = ?"), sqlArgs(userId));
  for (const auto& row : rows) ids.insert(text(row.value("messageId")));
  co_return ids;
}

QCoro::Task<QVariantList> ChatLocalDb::getStarredMessages(QString userId) {
  QVariantList records;
  if (userId.isEmpty()) co_return records;
  auto db = co_await database();
  const SqlRows rows = co_await db->query(
      QStringLiteral("SELECT * FROM starred_messages WHERE userId = ? ORDER BY starredAt DESC"), sqlArgs(userId));
  // Each snapshot is decoded from the JSON that starMessage() stored. The star time is not turned
  // into ISO text here, unlike other times read from this database.
  for (const auto& row : rows) {
    records.append(QVariantMap{{"messageId", text(row.value("messageId"))},
                               {"otherUserId", text(row.value("otherUserId"))},
                               {"starredAt", optionalInteger(row.value("starredAt"))},
                               {"snapshot", decodeRecord(row.value("snapshot"))}});
  }
  co_return records;
}

