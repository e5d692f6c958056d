/*
 * Holds the SQL of the local message database's tables and indexes and applies it along two paths.
 * An empty file gets the whole schema from create, while upgrade passes an older file through the
 * version checks it has not yet met. Both paths share the table texts and the small helpers that
 * run them, so they have to end in the same schema. IF NOT EXISTS leaves an existing table as it
 * is, so a change to a table text reaches older files only through a new step in upgrade. The
 * steps build on one another and must keep their order.
 */
#include "core/services/chat_db/chat_local_db_schema.h"

#include <QString>
#include <QStringList>

namespace {

constexpr auto conversationsTable = R"(CREATE TABLE IF NOT EXISTS conversations (
  userId TEXT NOT NULL,
  otherUserId TEXT NOT NULL,
  displayName TEXT NOT NULL,
  email TEXT,
  pictureUrl TEXT,
  lastMessage TEXT,
  lastMessageAt INTEGER,
  lastMessageOutgoing INTEGER,
  lastMessageVoice INTEGER,
  unreadCount INTEGER DEFAULT 0,
  updatedAt INTEGER NOT NULL,
  PRIMARY KEY (userId, otherUserId)
))";

// Keyed by owner and id, so two local accounts in one conversation keep a
// row each for the same message.
constexpr auto messagesTableAs = R"(CREATE TABLE %1 (
  id TEXT NOT NULL,
  userId TEXT NOT NULL,
  otherUserId TEXT NOT NULL,
  fromUserId TEXT NOT NULL,
  toUserId TEXT NOT NULL,
  body TEXT,
  audio TEXT,
  type TEXT NOT NULL,
  timestamp INTEGER NOT NULL,
  isDelivered INTEGER DEFAULT 0,
  isRead INTEGER DEFAULT 0,
  isEdited INTEGER DEFAULT 0,
  editedAt INTEGER,
  isDeleted INTEGER DEFAULT 0,
  deletedAt INTEGER,
  replyToMessageId TEXT,
  replyToFromUserId TEXT,
  replyToBody TEXT,
  replyToType TEXT,
  localId TEXT,
  messageId TEXT,
  attachment TEXT,
  reactions TEXT,
  isPinned INTEGER DEFAULT 0,
  pinnedAt INTEGER,
  pinnedByUserId TEXT,
  expiresAt INTEGER,
  viewOnce INTEGER DEFAULT 0,
  viewedAt INTEGER,
  PRIMARY KEY (userId, id)
))";

// Names the columns for the copy in rekeyMessagesByOwner, so values land by name and not by
// position: columns added with ALTER TABLE sit at the end of an old table, in another order than
// in the text above. Every name here must exist in the old table by step 12, so a column
// introduced by a later step cannot be listed.
constexpr auto messageColumnList =
    "id, userId, otherUserId, fromUserId, toUserId, body, audio, type, timestamp, isDelivered, isRead, "
    "isEdited, editedAt, isDeleted, deletedAt, replyToMessageId, replyToFromUserId, replyToBody, replyToType, "
    "localId, messageId, attachment, reactions, isPinned, pinnedAt, pinnedByUserId, expiresAt, viewOnce, viewedAt";

constexpr auto metadataTable =
    "CREATE TABLE IF NOT EXISTS metadata (key TEXT PRIMARY KEY, value TEXT, updatedAt INTEGER NOT NULL)";

// The id alone is the key, so one room id has one row across all local users. createdDate and
// updatedAt hold milliseconds since the epoch.
constexpr auto chatRoomsTable = R"(CREATE TABLE IF NOT EXISTS chat_rooms (
  id TEXT PRIMARY KEY,
  userId TEXT NOT NULL,
  server TEXT,
  model TEXT,
  pureSentTokenCount INTEGER DEFAULT 0,
  pureReceivedTokenCount INTEGER DEFAULT 0,
  pureTotalTokenCount INTEGER DEFAULT 0,
  apiPromptTokenCount INTEGER DEFAULT 0,
  apiCompletionTokenCount INTEGER DEFAULT 0,
  apiTotalTokenCount INTEGER DEFAULT 0,
  createdDate INTEGER NOT NULL,
  updatedAt INTEGER NOT NULL
))";

// The room code deletes turns itself and does not lean on the cascade declared here. It also sorts
// turns by the implicit rowid, which a table with a TEXT primary key keeps; declaring the table
// WITHOUT ROWID would break those queries.
constexpr auto chatMessagesTable = R"(CREATE TABLE IF NOT EXISTS chat_messages (
  id TEXT PRIMARY KEY,
  chatRoomId TEXT NOT NULL,
  userId TEXT NOT NULL,
  role TEXT NOT NULL,
  sendMessage TEXT,
  receivedMessage TEXT,
  sendVoiceBase64 TEXT,
  receivedVoiceBase64 TEXT,
  createdDate INTEGER NOT NULL,
  FOREIGN KEY (chatRoomId) REFERENCES chat_rooms (id) ON DELETE CASCADE
))";

// Keyed by owner and contact, so two local accounts can each cache the same person with their own
// details.
constexpr auto contactsTable = R"(CREATE TABLE IF NOT EXISTS contacts (
  ownerUserId TEXT NOT NULL,
  userId TEXT NOT NULL,
  displayName TEXT,
  firstName TEXT,
  lastName TEXT,
  email TEXT,
  pictureUrl TEXT,
  status TEXT,
  updatedAt INTEGER NOT NULL,
  PRIMARY KEY (ownerUserId, userId)
))";

// The declaration of wireSeq is repeated in step 14 of upgrade, which adds the column to older
// files. The two must stay alike, or new and upgraded files would differ.
constexpr auto outboxTable = R"(CREATE TABLE IF NOT EXISTS outbox (
  clientMsgId TEXT PRIMARY KEY,
  userId TEXT NOT NULL,
  toUserId TEXT NOT NULL,
  kind TEXT NOT NULL,
  payload TEXT NOT NULL,
  createdAt INTEGER NOT NULL,
  retryCount INTEGER NOT NULL DEFAULT 0,
  state TEXT NOT NULL DEFAULT 'pending',
  wireSeq INTEGER NOT NULL DEFAULT 0
))";

// Texts the server took whose place in its history this client has not
// seen yet, and per conversation the server time up to which it has: what
// a text of unknown fate is counted against.
constexpr auto outboxSentTable = R"(CREATE TABLE IF NOT EXISTS outbox_sent (
  clientMsgId TEXT PRIMARY KEY,
  userId TEXT NOT NULL,
  kind TEXT NOT NULL,
  toUserId TEXT NOT NULL,
  payload TEXT NOT NULL,
  wireSeq INTEGER NOT NULL DEFAULT 0
))";

constexpr auto outboxAnchorsTable = R"(CREATE TABLE IF NOT EXISTS outbox_anchors (
  userId TEXT NOT NULL,
  kind TEXT NOT NULL,
  toUserId TEXT NOT NULL,
  serverAt INTEGER NOT NULL,
  PRIMARY KEY (userId, kind, toUserId)
))";

constexpr auto starredTable = R"(CREATE TABLE IF NOT EXISTS starred_messages (
  userId TEXT NOT NULL,
  messageId TEXT NOT NULL,
  otherUserId TEXT NOT NULL,
  snapshot TEXT,
  starredAt INTEGER NOT NULL,
  PRIMARY KEY (userId, messageId)
))";

// For fixed statements without parameters. A text with a %1 placeholder, such as messagesTableAs,
// has to be filled in before it is executed.
void run(SqlSession& session, const char* sql) { session.execute(QString::fromUtf8(sql)); }

void createConversationsIndex(SqlSession& s) {
  run(s, "CREATE INDEX IF NOT EXISTS idx_conversations_user_updated ON conversations (userId, updatedAt DESC)");
}
// Updates and removals find a row by its server or client id within one owner.
void createMessageIdIndexes(SqlSession& s) {
  run(s, "CREATE INDEX IF NOT EXISTS idx_messages_owner_message ON messages (userId, messageId)");
  run(s, "CREATE INDEX IF NOT EXISTS idx_messages_owner_local ON messages (userId, localId)");
}
// Used for a new file and again after the messages table has been rebuilt, since dropping a table
// drops its indexes with it.
void createMessageIndexes(SqlSession& s) {
  run(s, "CREATE INDEX IF NOT EXISTS idx_messages_conversation ON messages (userId, otherUserId, timestamp DESC)");
  run(s, "CREATE INDEX IF NOT EXISTS idx_messages_timestamp ON messages (timestamp DESC)");
  createMessageIdIndexes(s);
}
void createChatRoomTables(SqlSession& s) {
  run(s, chatRoomsTable);
  // Fits the room list query, which picks one user and sorts by createdDate, newest first.
  run(s, "CREATE INDEX IF NOT EXISTS idx_chat_rooms_user_created ON chat_rooms (userId, createdDate DESC)");
  run(s, chatMessagesTable);
  // SQLite ends each index entry with the rowid, so within one room the order by createdDate and
  // then rowid can be read straight from this index, in either direction.
  run(s, "CREATE INDEX IF NOT EXISTS idx_chat_messages_room ON chat_messages (chatRoomId, createdDate ASC)");
}
void createContactsTable(SqlSession& s) {
  run(s, contactsTable);
  run(s, "CREATE INDEX IF NOT EXISTS idx_contacts_owner ON contacts (ownerUserId, displayName ASC)");
}
void createOutboxTable(SqlSession& s) {
  run(s, outboxTable);
  run(s, "CREATE INDEX IF NOT EXISTS idx_outbox_user_state ON outbox (userId, state, createdAt ASC)");
}
void createOutboxLedger(SqlSession& s) {
  run(s, outboxSentTable);
  run(s, "CREATE INDEX IF NOT EXISTS idx_outbox_sent_peer ON outbox_sent (userId, kind, toUserId, wireSeq ASC)");
  run(s, outboxAnchorsTable);
}
void createStarredTable(SqlSession& s) {
  run(s, starredTable);
  run(s, "CREATE INDEX IF NOT EXISTS idx_starred_user ON starred_messages (userId, starredAt DESC)");
}

// A file that already has the column (a half-applied step of an older
// build) keeps it rather than failing the open. Names are ours, never input.
void addColumn(SqlSession& s, const QString& table, const QString& column, const QString& declaration) {
  const auto found = s.query(QStringLiteral("SELECT 1 FROM pragma_table_info('%1') WHERE name = ?").arg(table), {column});
  if (!found.isEmpty()) return;
  // Table and column names cannot be bound as parameters in ALTER TABLE, so they are put into the
  // text. SQLite refuses to add a NOT NULL column without a default that is not null, hence
  // declarations such as "INTEGER NOT NULL DEFAULT 0".
  s.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, declaration));
}

void addMessageColumn(SqlSession& s, const QString& column, const QString& declaration) {
  addColumn(s, QStringLiteral("messages"), column, declaration);
}

void addEphemeralColumns(SqlSession& s) {
  addMessageColumn(s, "expiresAt", "INTEGER");
  addMessageColumn(s, "viewOnce", "INTEGER DEFAULT 0");
  addMessageColumn(s, "viewedAt", "INTEGER");
}

// SQLite cannot change a primary key in place, so the rows move to a new table keyed by (userId,
// id), which then takes the old name.
void rekeyMessagesByOwner(SqlSession& s) {
  // This text has no IF NOT EXISTS, so a messages_by_owner table already in the file makes the
  // step fail instead of mixing its rows with the copied ones.
  s.execute(QString::fromUtf8(messagesTableAs).arg("messages_by_owner"));
  const auto columns = QString::fromUtf8(messageColumnList);
  // The one arg call fills both %1 marks, which keeps the target and source columns in the same
  // order.
  s.execute(QStringLiteral("INSERT INTO messages_by_owner (%1) SELECT %1 FROM messages").arg(columns));
  // The old table has to go before the rename, which needs its name free. Its indexes go too,
  // freeing their names for the calls below.
  run(s, "DROP TABLE messages");
  run(s, "ALTER TABLE messages_by_owner RENAME TO messages");
  // Older upgrades never made the indexes of the first tables.
  createConversationsIndex(s);
  createMessageIndexes(s);
}

}  // namespace

namespace ChatLocalDbSchema {

void create(SqlSession& s, int) {
  run(s, conversationsTable);
  createConversationsIndex(s);
  s.execute(QString::fromUtf8(messagesTableAs).arg("messages"));
  createMessageIndexes(s);
  run(s, metadataTable);
  createChatRoomTables(s);
  createContactsTable(s);
  createOutboxTable(s);
  createOutboxLedger(s);
  createStarredTable(s);
}

// The checks are separate ifs, not a chain, so a file runs through each step above its version.
// From version 10 it gets the ephemeral columns, the new message key, the id indexes and the
// outbox ledger; from version 13 just the last step.
void upgrade(SqlSession& s, int oldVersion, int) {
  if (oldVersion < 2) createChatRoomTables(s);
  if (oldVersion < 3) {
    addMessageColumn(s, "replyToMessageId", "TEXT");
    addMessageColumn(s, "replyToFromUserId", "TEXT");
    addMessageColumn(s, "replyToBody", "TEXT");
    addMessageColumn(s, "replyToType", "TEXT");
  }
  if (oldVersion < 4) addMessageColumn(s, "localId", "TEXT");
  if (oldVersion < 5) addMessageColumn(s, "messageId", "TEXT");
  // A file this old has its contacts table dropped and made again by step 10.
  if (oldVersion < 6) createContactsTable(s);
  if (oldVersion < 7) addMessageColumn(s, "attachment", "TEXT");
  if (oldVersion < 8) createOutboxTable(s);
  if (oldVersion < 9) {
    addMessageColumn(s, "reactions", "TEXT");
    addMessageColumn(s, "isPinned", "INTEGER DEFAULT 0");
    addMessageColumn(s, "pinnedAt", "INTEGER");
    addMessageColumn(s, "pinnedByUserId", "TEXT");
    createStarredTable(s);
  }
  if (oldVersion < 10) {
    // The contact cache's shape changed; it is refilled from the server.
    run(s, "DROP TABLE IF EXISTS contacts");
    // Works only after the drop: with IF NOT EXISTS, a table still present would keep its old
    // columns.
    createContactsTable(s);
  }
  if (oldVersion < 11) addEphemeralColumns(s);
  // Has to follow the steps that add message columns, because the copy selects them by name and
  // would fail on a missing one.
  if (oldVersion < 12) rekeyMessagesByOwner(s);
  // Needed for files at version 12. For older ones the rebuild above has just made these indexes,
  // and IF NOT EXISTS turns this into a no-op.
  if (oldVersion < 13) createMessageIdIndexes(s);
  if (oldVersion < 14) {
    // Below version 8 the outbox is made whole above.
    addColumn(s, QStringLiteral("outbox"), QStringLiteral("wireSeq"), QStringLiteral("INTEGER NOT NULL DEFAULT 0"));
    createOutboxLedger(s);
  }
}

}  // namespace ChatLocalDbSchema
