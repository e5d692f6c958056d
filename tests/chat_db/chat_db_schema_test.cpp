// Opening the local message database: a new file, every older version
// brought to the current one with its rows, and files it must not touch.

#include "chat_db_fixture.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

// Each version's schema as earlier builds wrote it, change by change.
struct VersionDelta {
  // The user_version a file carries once this entry's statements have run. Statements run in list
  // order, so a table has to come before the indexes and columns added to it.
  int version;
  QStringList statements;
};

// Entries must stay in ascending order, because writeFixture stops at the first one above the
// version it wants. The SQL is written out here instead of being taken from ChatLocalDb, so the
// upgrade is tested against schemas that don't change along with it. A version without an entry
// gets the schema of the last entry before it with its own number stamped on.
const QList<VersionDelta>& history() {
  static const QList<VersionDelta> deltas = {
      {1,
       {"CREATE TABLE conversations (userId TEXT NOT NULL, otherUserId TEXT NOT NULL, displayName TEXT NOT NULL, "
        "email TEXT, pictureUrl TEXT, lastMessage TEXT, lastMessageAt INTEGER, lastMessageOutgoing INTEGER, "
        "lastMessageVoice INTEGER, unreadCount INTEGER DEFAULT 0, updatedAt INTEGER NOT NULL, "
        "PRIMARY KEY (userId, otherUserId))",
        "CREATE TABLE messages (id TEXT PRIMARY KEY, userId TEXT NOT NULL, otherUserId TEXT NOT NULL, "
        "fromUserId TEXT NOT NULL, toUserId TEXT NOT NULL, body TEXT, audio TEXT, type TEXT NOT NULL, "
        "timestamp INTEGER NOT NULL, isDelivered INTEGER DEFAULT 0, isRead INTEGER DEFAULT 0, "
        "isEdited INTEGER DEFAULT 0, editedAt INTEGER, isDeleted INTEGER DEFAULT 0, deletedAt INTEGER)",
        "CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT, updatedAt INTEGER NOT NULL)"}},
      {2,
       {"CREATE TABLE chat_rooms (id TEXT PRIMARY KEY, userId TEXT NOT NULL, server TEXT, model TEXT, "
        "pureSentTokenCount INTEGER DEFAULT 0, pureReceivedTokenCount INTEGER DEFAULT 0, "
        "pureTotalTokenCount INTEGER DEFAULT 0, apiPromptTokenCount INTEGER DEFAULT 0, "
        "apiCompletionTokenCount INTEGER DEFAULT 0, apiTotalTokenCount INTEGER DEFAULT 0, "
        "createdDate INTEGER NOT NULL, updatedAt INTEGER NOT NULL)",
        "CREATE TABLE chat_messages (id TEXT PRIMARY KEY, chatRoomId TEXT NOT NULL, userId TEXT NOT NULL, "
        "role TEXT NOT NULL, sendMessage TEXT, receivedMessage TEXT, sendVoiceBase64 TEXT, "
        "receivedVoiceBase64 TEXT, createdDate INTEGER NOT NULL)",
        "CREATE INDEX idx_chat_rooms_user_created ON chat_rooms (userId, createdDate DESC)",
        "CREATE INDEX idx_chat_messages_room ON chat_messages (chatRoomId, createdDate ASC)"}},
      {3,
       {"ALTER TABLE messages ADD COLUMN replyToMessageId TEXT", "ALTER TABLE messages ADD COLUMN replyToFromUserId TEXT",
        "ALTER TABLE messages ADD COLUMN replyToBody TEXT", "ALTER TABLE messages ADD COLUMN replyToType TEXT"}},
      {4, {"ALTER TABLE messages ADD COLUMN localId TEXT"}},
      {5, {"ALTER TABLE messages ADD COLUMN messageId TEXT"}},
      // The first contact cache had fewer columns.
      {6,
       {"CREATE TABLE contacts (ownerUserId TEXT NOT NULL, userId TEXT NOT NULL, displayName TEXT, "
        "updatedAt INTEGER NOT NULL, PRIMARY KEY (ownerUserId, userId))"}},
      {7, {"ALTER TABLE messages ADD COLUMN attachment TEXT"}},
      {8,
       {"CREATE TABLE outbox (clientMsgId TEXT PRIMARY KEY, userId TEXT NOT NULL, toUserId TEXT NOT NULL, "
        "kind TEXT NOT NULL, payload TEXT NOT NULL, createdAt INTEGER NOT NULL, "
        "retryCount INTEGER NOT NULL DEFAULT 0, state TEXT NOT NULL DEFAULT 'pending')",
        "CREATE INDEX idx_outbox_user_state ON outbox (userId, state, createdAt ASC)"}},
      {9,
       {"ALTER TABLE messages ADD COLUMN reactions TEXT", "ALTER TABLE messages ADD COLUMN isPinned INTEGER DEFAULT 0",
        "ALTER TABLE messages ADD COLUMN pinnedAt INTEGER", "ALTER TABLE messages ADD COLUMN pinnedByUserId TEXT",
        "CREATE TABLE starred_messages (userId TEXT NOT NULL, messageId TEXT NOT NULL, otherUserId TEXT NOT NULL, "
        "snapshot TEXT, starredAt INTEGER NOT NULL, PRIMARY KEY (userId, messageId))",
        "CREATE INDEX idx_starred_user ON starred_messages (userId, starredAt DESC)"}},
      {10,
       {"DROP TABLE contacts",
        "CREATE TABLE contacts (ownerUserId TEXT NOT NULL, userId TEXT NOT NULL, displayName TEXT, firstName TEXT, "
        "lastName TEXT, email TEXT, pictureUrl TEXT, status TEXT, updatedAt INTEGER NOT NULL, "
        "PRIMARY KEY (ownerUserId, userId))",
        "CREATE INDEX idx_contacts_owner ON contacts (ownerUserId, displayName ASC)"}},
      {11,
       {"ALTER TABLE messages ADD COLUMN expiresAt INTEGER", "ALTER TABLE messages ADD COLUMN viewOnce INTEGER DEFAULT 0",
        "ALTER TABLE messages ADD COLUMN viewedAt INTEGER"}},
      // Messages keyed by owner and id (the fixture's rows come after, so nothing is copied).
      {12,
       {"DROP TABLE messages",
        "CREATE TABLE messages (id TEXT NOT NULL, userId TEXT NOT NULL, otherUserId TEXT NOT NULL, "
        "fromUserId TEXT NOT NULL, toUserId TEXT NOT NULL, body TEXT, audio TEXT, type TEXT NOT NULL, "
        "timestamp INTEGER NOT NULL, isDelivered INTEGER DEFAULT 0, isRead INTEGER DEFAULT 0, "
        "isEdited INTEGER DEFAULT 0, editedAt INTEGER, isDeleted INTEGER DEFAULT 0, deletedAt INTEGER, "
        "replyToMessageId TEXT, replyToFromUserId TEXT, replyToBody TEXT, replyToType TEXT, localId TEXT, "
        "messageId TEXT, attachment TEXT, reactions TEXT, isPinned INTEGER DEFAULT 0, pinnedAt INTEGER, "
        "pinnedByUserId TEXT, expiresAt INTEGER, viewOnce INTEGER DEFAULT 0, viewedAt INTEGER, "
        "PRIMARY KEY (userId, id))",
        "CREATE INDEX idx_conversations_user_updated ON conversations (userId, updatedAt DESC)",
        "CREATE INDEX idx_messages_conversation ON messages (userId, otherUserId, timestamp DESC)",
        "CREATE INDEX idx_messages_timestamp ON messages (timestamp DESC)"}},
      {13,
       {"CREATE INDEX idx_messages_owner_message ON messages (userId, messageId)",
        "CREATE INDEX idx_messages_owner_local ON messages (userId, localId)"}},
  };
  return deltas;
}

// Counts the messages of both owners together: m0 and m1 belong to u1, m2 to u2.
constexpr int messagesPerFixture = 3;

// A file of `version` as that version left it, with rows in every table it had.
void writeFixture(const QString& path, int version) {
  // SQLite creates a missing database file but not the folder it lies in.
  QDir().mkpath(QFileInfo(path).path());
  RawDb db(path);
  // SQLite's schema changes and user_version take part in transactions, so the tables, the rows
  // and the version number land in the file together.
  db.exec("BEGIN");
  for (const auto& delta : history()) {
    // For version 4 the entries 1 to 4 run and entry 5 ends the loop.
    if (delta.version > version) break;
    for (const auto& statement : delta.statements) db.exec(statement);
  }
  // The inserts run after the last schema change and name their columns, so the same text fits
  // each version's shape. Columns that a later version added are left to their defaults, which is
  // what the migration test checks for isPinned and viewOnce.
  db.exec("INSERT INTO conversations (userId, otherUserId, displayName, updatedAt) VALUES ('u1', 'u2', 'Bea', 5)");
  db.exec("INSERT INTO metadata (key, value, updatedAt) VALUES ('k', 'v', 1)");
  for (int i = 0; i < messagesPerFixture; ++i) {
    // The first two belong to u1, the last to u2: one message seen by two local accounts
    // could not be stored twice before the owner became part of the key.
    const QString owner = i < 2 ? "u1" : "u2";
    // The first arg(i) fills both places marked %1, the two-argument call fills %2 and %3 in one
    // pass, and the last fills %4. For i = 2 this gives id m2, owner u2, peer u1 and timestamp
    // 1700000000002. Sender and receiver stay u1 and u2 in all the rows, so m2 is a message u2
    // received.
    db.exec(QStringLiteral("INSERT INTO messages (id, userId, otherUserId, fromUserId, toUserId, body, type, "
                           "timestamp, isDelivered, isRead, isEdited, isDeleted) VALUES "
                           "('m%1', '%2', '%3', 'u1', 'u2', 'hello %1', 'text', %4, 1, 0, 0, 0)")
                .arg(i)
                .arg(owner, owner == "u1" ? "u2" : "u1")
                .arg(1700000000000LL + i));
  }
  // These guards name the version whose entry in history() creates the table. An insert below that
  // version would fail for want of a table.
  if (version >= 2) {
    db.exec("INSERT INTO chat_rooms (id, userId, createdDate, updatedAt) VALUES ('r1', 'u1', 10, 10)");
    db.exec("INSERT INTO chat_messages (id, chatRoomId, userId, role, sendMessage, createdDate) "
            "VALUES ('t1', 'r1', 'u1', 'user', 'hi', 11)");
  }
  // In a file of version 6 to 9 this row sits in the early four-column table, which the upgrade
  // replaces; from version 10 on it has to survive.
  if (version >= 6) db.exec("INSERT INTO contacts (ownerUserId, userId, displayName, updatedAt) VALUES ('u1', 'c1', 'Cy', 1)");
  if (version >= 8)
    db.exec("INSERT INTO outbox (clientMsgId, userId, toUserId, kind, payload, createdAt) "
            "VALUES ('o1', 'u1', 'u2', 'text', '{}', 1)");
  if (version >= 9)
    db.exec("INSERT INTO starred_messages (userId, messageId, otherUserId, starredAt) VALUES ('u1', 'm0', 'u2', 1)");
  db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
  db.exec("COMMIT");
}

// Compared as an ordered list, so a new table goes in at its alphabetical place. outbox_anchors
// and outbox_sent have no entry in history(); in the migration tests they can come from nothing
// but the upgrade.
const QStringList currentTables = {"chat_messages", "chat_rooms", "contacts",       "conversations", "messages",
                                   "metadata",      "outbox",     "outbox_anchors", "outbox_sent",   "starred_messages"};
// Also compared in order. The indexes SQLite makes by itself for primary keys are not listed.
// idx_outbox_sent_peer is the one index here that no fixture creates.
const QStringList currentIndexes = {"idx_chat_messages_room",      "idx_chat_rooms_user_created",
                                    "idx_contacts_owner",          "idx_conversations_user_updated",
                                    "idx_messages_conversation",   "idx_messages_owner_local",
                                    "idx_messages_owner_message",  "idx_messages_timestamp",
                                    "idx_outbox_sent_peer",        "idx_outbox_user_state",
                                    "idx_starred_user"};

QStringList messagesKey(RawDb& db) {
  QStringList key;
  for (const auto& row : db.rows("SELECT name FROM pragma_table_info('messages') WHERE pk > 0 ORDER BY pk"))
    key << row.first().toString();
  return key;
}

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

using ChatDbSchemaTest = ChatDbTest;

TEST_F(ChatDbSchemaTest, NewFileHasTheCurrentSchemaAndNoRows) {
  // Makes sure the fixture has not created the file already, or open() would not be taking the
  // path for a new one.
  EXPECT_FALSE(QFile::exists(dbPath()));
  open();
  // The app's connection is closed before RawDb looks at the same file through one of its own.
  close();
  EXPECT_TRUE(dbPath().startsWith(AppPaths::dataRoot()));
  // On a folder, the execute bit is the right to enter it. The owner needs it to reach the
  // database, while other accounts must not be able to list the folder that holds the messages.
  EXPECT_TRUE(QFile::permissions(QFileInfo(dbPath()).path()) & QFile::ExeOwner);
  EXPECT_FALSE(QFile::permissions(QFileInfo(dbPath()).path()) & QFile::ReadOther);
  RawDb db(dbPath());
  EXPECT_EQ(db.userVersion(), ChatLocalDb::schemaVersion);
  EXPECT_EQ(db.names("table"), currentTables);
  EXPECT_EQ(db.names("index"), currentIndexes);
  for (const auto& table : currentTables) EXPECT_EQ(db.value("SELECT COUNT(*) FROM " + table).toInt(), 0) << table.toStdString();
  EXPECT_EQ(messagesKey(db), (QStringList{"userId", "id"}));
  EXPECT_EQ(db.value("PRAGMA foreign_keys").toInt(), 0);
}

// Joins the database fixture with an integer parameter: the version of the file that a run starts
// from.
class ChatDbMigrationTest : public ChatDbTest, public ::testing::WithParamInterface<int> {};

TEST_P(ChatDbMigrationTest, OlderFileReachesTheCurrentVersionWithItsRows) {
  const int version = GetParam();
  // Has to come before open(), which would otherwise create a new file at the current version and
  // leave nothing to upgrade.
  writeFixture(dbPath(), version);
  open();
  close();

  RawDb db(dbPath());
  EXPECT_EQ(db.userVersion(), ChatLocalDb::schemaVersion);
  EXPECT_EQ(db.names("table"), currentTables);
  EXPECT_EQ(db.names("index"), currentIndexes);
  EXPECT_EQ(messagesKey(db), (QStringList{"userId", "id"}));

  const auto messages = db.rows("SELECT id, userId, body, isDelivered, isPinned, viewOnce, localId, messageId, "
                                "reactions, expiresAt, replyToMessageId FROM messages ORDER BY id");
  // Stops the test here if rows are missing, since the loop below indexes the list up to this
  // count.
  ASSERT_EQ(messages.size(), messagesPerFixture);
  for (int i = 0; i < messagesPerFixture; ++i) {
    const auto& row = messages[i];
    EXPECT_EQ(row[0].toString(), QStringLiteral("m%1").arg(i));
    EXPECT_EQ(row[2].toString(), QStringLiteral("hello %1").arg(i));
    EXPECT_EQ(row[3].toInt(), 1);
    // Compared as a variant and not through toInt(), which would turn a NULL into 0 as well and
    // hide a column added without its default.
    EXPECT_EQ(row[4], QVariant(0LL)) << "isPinned takes its default";
    EXPECT_EQ(row[5], QVariant(0LL)) << "viewOnce takes its default";
    // Columns 6 to 10 are localId, messageId, reactions, expiresAt and replyToMessageId. RawDb
    // gives NULL as an invalid variant, so the upgrade must leave them unset and not fill
    // messageId from id, for example.
    for (int c = 6; c < row.size(); ++c) EXPECT_FALSE(row[c].isValid()) << "column " << c;
  }
  EXPECT_EQ(db.value("SELECT COUNT(*) FROM conversations").toInt(), 1);
  EXPECT_EQ(db.value("SELECT COUNT(*) FROM metadata").toInt(), 1);
  // A version 1 file had no rooms to carry over; the table still has to appear, but empty. The
  // other counts below follow the same pattern with the version that brought their table.
  EXPECT_EQ(db.value("SELECT COUNT(*) FROM chat_rooms").toInt(), version >= 2 ? 1 : 0);
  EXPECT_EQ(db.value("SELECT COUNT(*) FROM chat_messages").toInt(), version >= 2 ? 1 : 0);
  // The contact cache is rebuilt empty below version 10 and refilled from the server.
  EXPECT_EQ(db.value("SELECT COUNT(*) FROM contacts").toInt(), version >= 10 ? 1 : 0);
  // The first contacts table had four columns, so nine shows that files of version 6 to 9 got the
  // rebuilt table and not just an emptied one.
  EXPECT_EQ(db.columns("contacts").size(), 9);
  EXPECT_EQ(db.value("SELECT COUNT(*) FROM outbox").toInt(), version >= 8 ? 1 : 0);
  EXPECT_EQ(db.value("SELECT COUNT(*) FROM outbox WHERE wireSeq = 0").toInt(), version >= 8 ? 1 : 0)
      << "a queued row has not gone on the wire";
  EXPECT_EQ(db.value("SELECT COUNT(*) FROM starred_messages").toInt(), version >= 9 ? 1 : 0);
  // Besides the pages, this check compares the indexes with their tables, so an index left without
  // entries for the carried-over rows would show up.
  EXPECT_EQ(db.value("PRAGMA integrity_check").toString(), "ok");
}

// Range leaves out its end, so the runs cover version 1 up to the one before the current. A new
// schemaVersion adds a run by itself, which then needs its entry in history(). The lambda names
// the runs v1, v2 and so on.
INSTANTIATE_TEST_SUITE_P(EveryOlderVersion, ChatDbMigrationTest, ::testing::Range(1, ChatLocalDb::schemaVersion),
                         [](const auto& info) { return "v" + std::to_string(info.param); });

TEST_F(ChatDbSchemaTest, UpgradedFileWorksThroughTheApi) {
  writeFixture(dbPath(), 11);
  // There is no open() before this: the first call through the API opens the file and upgrades it.
  // Version 11 is the last one keyed by id alone, and u1 owns m0 and m1 in it.
  EXPECT_EQ(await(ChatLocalDb::getMessagesCount("u1", "u2")), 2);
  // The message both accounts hold is stored once per owner.
  await(ChatLocalDb::saveMessage("u2", {{"id", "m0"}, {"from", "u1"}, {"to", "u2"}, {"body", "hello 0"}}));
  // With id alone as the key, saving m0 for u2 would have collided with u1's row. Now u1 keeps m0
  // and m1, and u2 has m0 beside its own m2.
  EXPECT_EQ(await(ChatLocalDb::getMessagesCount("u1", "u2")), 2);
  EXPECT_EQ(await(ChatLocalDb::getMessagesCount("u2", "u1")), 2);
}

TEST_F(ChatDbSchemaTest, NewerFileIsRefusedAndLeftAsItIs) {
  writeFixture(dbPath(), 11);
  {
    // The block closes this connection before the file's bytes are read. The tables are still
    // those of version 11, so an open that overlooked the version number would have plenty to
    // change and would be noticed.
    RawDb db(dbPath());
    db.exec("ALTER TABLE messages ADD COLUMN fromTheFuture TEXT");
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(ChatLocalDb::schemaVersion + 1));
  }
  const QByteArray before = fileBytes(dbPath());
  // The second attempt checks that the first refusal left nothing behind that would let the file
  // through or change the error.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      open();
      ADD_FAILURE() << "a newer file was opened";
    } catch (const SqliteNewerSchemaError& e) {
      EXPECT_EQ(e.foundVersion(), ChatLocalDb::schemaVersion + 1);
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains("newer version")) << e.what();
    }
  }
  // Comparing the bytes catches any write to the file, even one that leaves the version and the
  // tables as they were.
  EXPECT_EQ(fileBytes(dbPath()), before);
  // Callers of the API must get the same error, not a count of 0 that would look like an empty
  // conversation.
  EXPECT_THROW(await(ChatLocalDb::getMessagesCount("u1", "u2")), SqliteNewerSchemaError);
  RawDb db(dbPath());
  EXPECT_EQ(db.userVersion(), ChatLocalDb::schemaVersion + 1);
}

TEST_F(ChatDbSchemaTest, FailedUpgradeRollsBackAndTriesAgainNextTime) {
  // A version-4 file with something in the way of a later step (the contact cache's rebuild).
  writeFixture(dbPath(), 4);
  // The lambda closes its connection before open() runs. Tables and views share one set of names
  // in SQLite, so the view stands in the way both of dropping a table called contacts and of
  // creating one.
  const QStringList columnsBefore = [&] {
    RawDb db(dbPath());
    db.exec("CREATE VIEW contacts AS SELECT 1");
    return db.columns("messages");
  }();
  EXPECT_THROW(open(), SqliteError);
  {
    RawDb db(dbPath());
    // The version alone doesn't prove a rollback. In history() messageId arrives at 5, before
    // contacts at 6, so steps that were kept despite the failure would show in the column list,
    // and a later one in an outbox table.
    EXPECT_EQ(db.userVersion(), 4);
    EXPECT_EQ(db.columns("messages"), columnsBefore);
    EXPECT_FALSE(db.names("table").contains("outbox"));
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM messages").toInt(), messagesPerFixture);
    // With the obstacle gone, the same file must upgrade in the same process.
    db.exec("DROP VIEW contacts");
  }
  open();  // the failure was not kept
  close();
  RawDb db(dbPath());
  EXPECT_EQ(db.userVersion(), ChatLocalDb::schemaVersion);
  EXPECT_EQ(db.value("SELECT COUNT(*) FROM messages").toInt(), messagesPerFixture);
}

TEST_F(ChatDbSchemaTest, ColumnsThatAlreadyExistDoNotFailTheUpgrade) {
  writeFixture(dbPath(), 4);
  {
    RawDb db(dbPath());
    // messageId belongs to version 5 and expiresAt to version 11, yet the file says 4. SQLite
    // refuses to add a column that exists, so the upgrade has to cope with both an early and a
    // late step that is already done.
    db.exec("ALTER TABLE messages ADD COLUMN messageId TEXT");
    db.exec("ALTER TABLE messages ADD COLUMN expiresAt INTEGER");
  }
  open();
  close();
  RawDb db(dbPath());
  EXPECT_EQ(db.userVersion(), ChatLocalDb::schemaVersion);
  // 29 is the column count of the version 12 table: 20 at version 4 and nine added since. The two
  // columns added by hand are among those nine, so they must not be counted twice.
  EXPECT_EQ(db.columns("messages").size(), 29);
}

TEST_F(ChatDbSchemaTest, EveryOpenerSharesOneConnection) {
  // Both requests are started before either is awaited, so the second can arrive while the first
  // is still opening.
  auto first = ChatLocalDb::database();
  auto second = ChatLocalDb::database();
  const auto a = await(std::move(first));
  const auto b = await(std::move(second));
  EXPECT_EQ(a, b);
  // Going to the factory directly with the same path must also give the shared connection, not a
  // second one to the same file.
  const auto c = await(ChatDbFactory::openDatabase(dbPath(), {}));
  EXPECT_EQ(a, c);
}

TEST_F(ChatDbSchemaTest, NothingOpensBeforeABindingIsSelected) {
  AppRoot::current().close();  // no binding selected yet
  AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
  EXPECT_THROW(open(), ChatDbUnavailableError);
  // The refusal has to come before the file is touched; setting the folders alone must not be
  // enough to create a database.
  EXPECT_FALSE(QFile::exists(dbPath()));
}

// An open still on its way when the root goes down and comes back on other
// folders (the next run's) is not kept by the new root: its services open
// their own file.
TEST_F(ChatDbSchemaTest, AnOpenThatOutlivesItsRootIsNotKeptByTheNext) {
  // The coroutine writes these through references, so they have to outlive it.
  bool done = false;
  bool refused = false;
  // The lambda is kept in a variable because a coroutine reaches its captures through the lambda
  // object. Calling a temporary one would leave it with dangling references after the first
  // suspension.
  auto opener = [&]() -> QCoro::Task<> {
    try {
      (void)co_await ChatLocalDb::database();
    } catch (const ChatDbUnavailableError&) {
      refused = true;
    }
    // Reached both after a successful open and after the refusal, so the wait below ends either
    // way and refused tells the two apart.
    done = true;
  };
  // The task starts at once and runs to its first suspension. Had it finished by then, no open
  // would be pending during the restart and the test would show nothing.
  auto running = opener();
  ASSERT_FALSE(done) << "the open waits for its worker";
  restartApp();
  AppPaths::setRoot(dir.filePath(QStringLiteral("next")));
  // The wait keeps the event loop running, which the coroutine needs in order to resume, and gives
  // up after ten seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
  EXPECT_TRUE(refused);
  open();
  EXPECT_EQ(dbPath(), QDir(dir.filePath(QStringLiteral("next"))).filePath(QStringLiteral("databases/chat_cache.db")));
  EXPECT_TRUE(QFile::exists(dbPath())) << "the new root opened the file of its own folders";
}
