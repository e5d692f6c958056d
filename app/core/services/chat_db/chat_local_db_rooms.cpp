// Cached AI chat rooms and their turns. Records may come from the hub with
// Pascal-case keys, so every key is read in camel case first, then Pascal.
// Room times are UTC both ways, as the room models read them: a zone-less
// text is UTC, and reads give the time with its offset.

#include "core/runtime/clock.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/chat_db/chat_local_db_values.h"
#include "core/shared/utils/util.h"
#include "core/shared/utils/utc_time.h"

#include <QDateTime>
#include <QMetaType>

#include <utility>
#include <vector>

using namespace ChatDbValues;

namespace {

// The Pascal key is the camel key with its first letter raised, so "createdDate" also finds
// "CreatedDate". The key must not be empty, since its first character is written to. The Pascal
// value is taken also when the camel key is present but null.
QVariant field(const QVariantMap& record, const char* camel) {
  QString pascal = QLatin1String(camel);
  pascal[0] = pascal[0].toUpper();
  return either(record, QLatin1String(camel), pascal);
}

// Gives milliseconds since the epoch. Text that does not parse becomes the current time, so the
// NOT NULL createdDate column still gets a value; a value that is not text follows
// parseTimestamp's rule.
qint64 roomTime(const QVariant& value) {
  if (value.typeId() == QMetaType::QString) {
    if (const auto time = UtcTime::parse(value.toString())) return time->toMSecsSinceEpoch();
    return Clock::instance().nowMsSinceEpoch();
  }
  return ChatLocalDb::parseTimestamp(value);
}

// The stored milliseconds are opened as UTC explicitly; without that argument Qt would build a
// local time, and the text would carry the machine's zone.
QString roomTimeText(const QVariant& stored) {
  return UtcTime::format(QDateTime::fromMSecsSinceEpoch(stored.toLongLong(), Qt::UTC));
}

// A missing or null count becomes 0 here because the column's DEFAULT 0 cannot help: roomInsert
// names the column, and a null bound to it would be stored as null.
QVariant counter(const QVariantMap& room, const char* key) {
  const QVariant value = field(room, key);
  return isNull(value) ? QVariant(0) : value;
}

// The order is that of the count columns in roomInsert's SQL, where the values are bound by
// position. roomsOf uses the same names both as columns and as record keys, so a renamed entry has
// to change in the table too.
constexpr const char* counterKeys[] = {"pureSentTokenCount",  "pureReceivedTokenCount",  "pureTotalTokenCount",
                                       "apiPromptTokenCount", "apiCompletionTokenCount", "apiTotalTokenCount"};

// Binds twelve values in column order: four leading ones, six counts, then the two times. The
// owner is a parameter because saveChatRooms puts its own userId in place of the record's. OR
// REPLACE removes an old row with the same id before inserting; with foreign keys enforced, that
// removal would cascade to the room's turns. updatedAt is the time of this save, not a time from
// the record.
SqlStatement roomInsert(const QVariantMap& room, const QVariant& owner) {
  QVariantList args{field(room, "id"), owner, field(room, "server"), field(room, "model")};
  for (const char* key : counterKeys) args << counter(room, key);
  args << roomTime(field(room, "createdDate")) << Clock::instance().nowMsSinceEpoch();
  return {QStringLiteral("INSERT OR REPLACE INTO chat_rooms (id, userId, server, model, pureSentTokenCount, "
                         "pureReceivedTokenCount, pureTotalTokenCount, apiPromptTokenCount, apiCompletionTokenCount, "
                         "apiTotalTokenCount, createdDate, updatedAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          std::move(args)};
}

// A turn without an id gets one made from its room, role, time and texts: room "r1", role "user"
// and time 1000 give "r1_user_1000_" followed by the hash. Saving the same turn again with the
// same time therefore meets the same primary key and replaces the row instead of adding a second
// one.
QString turnId(const QString& roomId, const QVariantMap& message, const QString& role, qint64 createdDate) {
  const QString given = text(field(message, "id"));
  if (!given.isEmpty()) return given;
  const QString texts = text(field(message, "sendMessage")) + text(field(message, "receivedMessage"));
  return QStringLiteral("%1_%2_%3_%4").arg(roomId, role).arg(createdDate).arg(Util::stableHash(texts));
}

SqlStatement turnInsert(const QString& roomId, const QString& userId, const QVariantMap& message) {
  const QVariant roleValue = field(message, "role");
  // The role column is NOT NULL, so a missing role is stored as "user". An empty text is not null
  // and stays as it is.
  const QString role = isNull(roleValue) ? QStringLiteral("user") : text(roleValue);
  // Worked out once and used for both the id and the column. When the time falls back to the
  // clock, two separate calls could differ.
  const qint64 createdDate = roomTime(field(message, "createdDate"));
  return {QStringLiteral("INSERT OR REPLACE INTO chat_messages (id, chatRoomId, userId, role, sendMessage, "
                         "receivedMessage, sendVoiceBase64, receivedVoiceBase64, createdDate) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          {turnId(roomId, message, role, createdDate), roomId, userId, role, field(message, "sendMessage"),
           field(message, "receivedMessage"), field(message, "sendVoiceBase64"), field(message, "receivedVoiceBase64"),
           createdDate}};
}

// Keeps the order of the list. Turns that share a createdDate are read back by rowid, so the order
// of insertion decides how they are shown.
std::vector<SqlStatement> turnInserts(const QString& roomId, const QString& userId, const QVariantList& messages) {
  std::vector<SqlStatement> inserts;
  inserts.reserve(messages.size());
  for (const auto& message : messages) inserts.push_back(turnInsert(roomId, userId, message.toMap()));
  return inserts;
}

// The turns a room record carries, when it carries any.
QVariantList carriedTurns(const QVariantMap& room) {
  // The type is checked because QVariant would also convert other types to a list. A missing, null
  // or differently typed value counts as no turns.
  const QVariant value = field(room, "messages");
  return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

// Opens no transaction of its own; replaceTurns calls it inside one, so the deletion and the
// inserts hold or fail together.
void runAll(SqlSession& session, const std::vector<SqlStatement>& statements) {
  for (const auto& statement : statements) session.execute(statement.sql, statement.args);
}

// Replaced in one transaction, so no read sees the room emptied and a failure
// keeps the turns cached before.
QCoro::Task<> replaceTurns(QString roomId, QString userId, QVariantList messages) {
  std::vector<SqlStatement> inserts = turnInserts(roomId, userId, messages);
  auto db = co_await ChatLocalDb::database();
  // The job owns copies of the room id and the statements, since it is handed to the connection to
  // run there. The inner lambda may borrow them by reference because it runs within the job's own
  // call.
  auto job = [roomId, inserts = std::move(inserts)](SqlSession& session) {
    session.transaction([&] {
      session.execute(QStringLiteral("DELETE FROM chat_messages WHERE chatRoomId = ?"), {roomId});
      runAll(session, inserts);
    });
  };
  co_await db->run(std::move(job));
}

// Gives camel case keys whatever case the saved record used. The room and user ids are left out,
// as is the helper column turnOrder that turnsOf selects.
QVariantMap turnRecord(const SqlRow& row) {
  return {{"id", row.value("id")},
          {"role", row.value("role")},
          {"sendMessage", row.value("sendMessage")},
          {"receivedMessage", row.value("receivedMessage")},
          {"sendVoiceBase64", row.value("sendVoiceBase64")},
          {"receivedVoiceBase64", row.value("receivedVoiceBase64")},
          {"createdDate", roomTimeText(row.value("createdDate"))}};
}

QVariantList turnRecords(const SqlRows& rows) {
  QVariantList records;
  records.reserve(rows.size());
  for (const auto& row : rows) records.append(turnRecord(row));
  return records;
}

// Two sorts are needed because LIMIT has to cut from the newest end. With a page of 2 and turns at
// times 1, 2 and 3, the inner query keeps 3 and 2, and the outer one returns 2 and 3.
QVariantList turnsOf(SqlSession& session, const QString& roomId) {
  // The newest turns of a long room, shown oldest first. The inner rowid is
  // named: a subquery has none of its own, and the two sides of one turn
  // share their time.
  return turnRecords(session.query(QStringLiteral("SELECT * FROM (SELECT rowid AS turnOrder, * FROM chat_messages "
                                                  "WHERE chatRoomId = ? ORDER BY createdDate DESC, rowid DESC LIMIT ?) "
                                                  "ORDER BY createdDate ASC, turnOrder ASC"),
                                   {roomId, ChatLocalDb::chatMessagePageSize}));
}

// With a page of 50, a room of 120 turns skips 70 and gives the 71st oldest; a room of 10 gives
// max(0, -40) = 0 and so its oldest. An empty room gives an empty list. The parameters are
// numbered because the room id is used twice but bound once. Any change to the order or page in
// turnsOf must be made here too.
QVariantList firstTurnOf(SqlSession& session, const QString& roomId) {
  // The first that turnsOf gives: the oldest of the room's newest page, the
  // room's index walked in its own order (a count and one row read, nothing
  // sorted).
  return turnRecords(session.query(
      QStringLiteral("SELECT * FROM chat_messages WHERE chatRoomId = ?1 ORDER BY createdDate ASC, rowid ASC LIMIT 1 "
                     "OFFSET max(0, (SELECT count(*) FROM chat_messages WHERE chatRoomId = ?1) - ?2)"),
      {roomId, ChatLocalDb::chatMessagePageSize}));
}

// The user's newest rooms; each with its turns, or with the first of them only.
QVariantList roomsOf(SqlSession& session, const QString& userId, bool allTurns) {
  const SqlRows rows = session.query(
      QStringLiteral("SELECT * FROM chat_rooms WHERE userId = ? ORDER BY createdDate DESC LIMIT ? OFFSET 0"),
      {userId, ChatLocalDb::chatRoomPageSize});
  QVariantList records;
  records.reserve(rows.size());
  for (const auto& row : rows) {
    QVariantMap room{{"id", row.value("id")},
                     {"userId", row.value("userId")},
                     {"server", row.value("server")},
                     {"model", row.value("model")},
                     {"createdDate", roomTimeText(row.value("createdDate"))}};
    for (const char* key : counterKeys) room.insert(QLatin1String(key), row.value(QLatin1String(key)));
    const QString id = text(row.value("id"));
    // Both branches give a list, so "messages" has the same shape in full rooms and in summaries.
    // This is one further query per room on the same session.
    room.insert("messages", allTurns ? turnsOf(session, id) : firstTurnOf(session, id));
    records.append(room);
  }
  return records;
}

}  // namespace

namespace ChatDbValues {
void deleteChatRoomsOf(SqlSession& session, const QString& userId) {
  // Foreign keys are not enforced, so the turns go first, by hand.
  session.execute(
      QStringLiteral("DELETE FROM chat_messages WHERE chatRoomId IN (SELECT id FROM chat_rooms WHERE userId = ?)"),
      {userId});
  // The rooms go last because the statement above finds the turns through them; with the rows
  // gone, its subquery would be empty and the turns would stay behind.
  session.execute(QStringLiteral("DELETE FROM chat_rooms WHERE userId = ?"), {userId});
}
}  // namespace ChatDbValues

// The room row is written before the turns and in a separate step. If the turns are then refused
// or fail to save, the new room row stays and the turns cached earlier are untouched.
QCoro::Task<> ChatLocalDb::saveChatRoom(QVariantMap room) {
  const QVariant owner = field(room, "userId");
  SqlStatement insert = roomInsert(room, owner);
  auto db = co_await database();
  co_await db->execute(std::move(insert.sql), std::move(insert.args));
  const QVariantList turns = carriedTurns(room);
  // A room without turns, or with an empty list, leaves the cached turns alone. Emptying a room is
  // the task of clearChatRoomMessages.
  if (turns.isEmpty()) co_return;
  const QVariant id = field(room, "id");
  if (id.typeId() != QMetaType::QString || owner.typeId() != QMetaType::QString)
    throw ChatRecordError("a room with messages needs a text id and owner");
  co_await replaceTurns(id.toString(), owner.toString(), turns);
}

// The rows of the rooms are written first, then the turns room by room, with a transaction for
// each room. A failure part way leaves the rooms before it with their new turns and the later ones
// with their old turns.
QCoro::Task<> ChatLocalDb::saveChatRooms(QString userId, QVariantList rooms) {
  std::vector<SqlStatement> inserts;
  inserts.reserve(rooms.size());
  for (const auto& room : rooms) inserts.push_back(roomInsert(room.toMap(), userId));
  auto db = co_await database();
  co_await db->batch(std::move(inserts));
  for (const auto& item : rooms) {
    const QVariantMap room = item.toMap();
    const QVariantList turns = carriedTurns(room);
    if (!turns.isEmpty()) co_await replaceTurns(text(field(room, "id")), userId, turns);
  }
}

// Adds the turn to those cached, or replaces the one with the same id. The room's own row is
// neither read nor changed.
QCoro::Task<> ChatLocalDb::saveChatMessage(QString roomId, QString userId, QVariantMap message) {
  SqlStatement insert = turnInsert(roomId, userId, message);
  auto db = co_await database();
  co_await db->execute(std::move(insert.sql), std::move(insert.args));
}

// Merges by turn id: cached turns that the list does not name stay, unlike in replaceTurns, which
// first deletes the room's turns.
QCoro::Task<> ChatLocalDb::saveChatMessages(QString roomId, QString userId, QVariantList messages) {
  std::vector<SqlStatement> inserts = turnInserts(roomId, userId, messages);
  auto db = co_await database();
  co_await db->batch(std::move(inserts));
}

QCoro::Task<> ChatLocalDb::clearChatRoomMessages(QString roomId) {
  auto db = co_await database();
  co_await db->execute(QStringLiteral("DELETE FROM chat_messages WHERE chatRoomId = ?"), sqlArgs(roomId));
}

QCoro::Task<QVariantList> ChatLocalDb::getChatRooms(QString userId) {
  auto db = co_await database();
  auto job = [userId](SqlSession& session) { return roomsOf(session, userId, true); };
  QVariantList rooms = co_await db->run(std::move(job));
  co_return rooms;
}

// Same rooms, order and limit as getChatRooms, but "messages" holds at most one turn, the same one
// that would come first there.
QCoro::Task<QVariantList> ChatLocalDb::getChatRoomSummaries(QString userId) {
  auto db = co_await database();
  auto job = [userId](SqlSession& session) { return roomsOf(session, userId, false); };
  QVariantList rooms = co_await db->run(std::move(job));
  co_return rooms;
}

QCoro::Task<QVariantList> ChatLocalDb::getChatMessages(QString roomId) {
  auto db = co_await database();
  auto job = [roomId](SqlSession& session) { return turnsOf(session, roomId); };
  QVariantList turns = co_await db->run(std::move(job));
  co_return turns;
}

QCoro::Task<> ChatLocalDb::deleteChatRoom(QString roomId) {
  auto db = co_await database();
  std::vector<SqlStatement> deletes{
      {QStringLiteral("DELETE FROM chat_messages WHERE chatRoomId = ?"), {roomId}},
      {QStringLiteral("DELETE FROM chat_rooms WHERE id = ?"), {roomId}},
  };
  co_await db->batch(std::move(deletes));
}

QCoro::Task<> ChatLocalDb::clearChatRooms(QString userId) {
  auto db = co_await database();
  auto job = [userId](SqlSession& session) {
    // deleteChatRoomsOf leaves the transaction to its caller; without this one, a failure between
    // its two deletions would leave rooms stripped of their turns.
    session.transaction([&] { deleteChatRoomsOf(session, userId); });
  };
  co_await db->run(std::move(job));
}
