/*
 * Keeps the signed-in user's token counts in an SQLite table and mirrors them in memory once
 * something needs the whole list. A write takes the lock, loads the list, changes or appends one
 * record, prunes, and saves just the rows that differ; when the table has missed an earlier
 * change, the save rewrites all of the user's rows instead. The cached list and m_rowIds run in
 * parallel, so whatever moves or drops a record must do the same to its id. Section and window
 * sums are read straight from the table while nothing is cached, and fall back to load()
 * otherwise. An SQLite error is logged and turned into an empty optional or false, so callers go
 * on with what memory holds.
 */
#include "features/ai_usage/data/ai_usage_store.h"

#include "core/observability/app_errors.h"
#include "core/runtime/clock.h"
#include "core/runtime/sqlite_database.h"
#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/ordered_json.h"
#include "features/ai_usage/data/ai_usage_text.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>

QDateTime AiUsageRecord::bucketStart() const { return QDateTime::fromMSecsSinceEpoch(bucketStartMs, QTimeZone::utc()); }

AiUsageStore::AiUsageStore(AccountSession::Key key) : AiUsageStore(Preferences::instance(), key.session().userId()) {}

// One database file holds the ledgers of all users of these preferences, so every statement that
// selects or wipes rows filters on m_scope. The same scope ends the preference key, which keeps
// the text ledgers of two users apart as well.
AiUsageStore::AiUsageStore(Preferences& prefs, const QString& userId)
    : m_prefs(&prefs),
      m_key(QString::fromLatin1(recordsKey) + u':' + userScopeFor(userId)),
      m_scope(userScopeFor(userId)),
      m_dbPath(databasePathBeside(prefs.filePath())) {}

AiUsageStore& AiUsageStore::instance() { return AccountSession::current().get<AiUsageStore>(); }

// Tells an unreadable text from an empty ledger through `readable`: blank text is a valid ledger
// without records, while broken JSON or a top level that is not an array sets it to false. Damage
// inside a single entry costs no more than that entry or field.
QList<AiUsageRecord> AiUsageStore::decode(const QByteArray& text, bool* readable) {
  QList<AiUsageRecord> out;
  if (readable) *readable = true;
  if (text.trimmed().isEmpty()) return out;
  const std::optional<OrderedJson> doc = OrderedJsonIo::parse(text);
  if (!doc || !doc->is_array()) {
    if (readable) *readable = false;
    return out;
  }
  out.reserve(static_cast<qsizetype>(doc->size()));
  for (const OrderedJson& e : *doc) {
    if (!e.is_object()) continue;
    const auto b = e.find("b");
    // The bucket start is the one field an entry can't do without: every window, prune and match
    // goes by it, and a made-up time would put the tokens in the wrong period. Entries without a
    // readable one are skipped.
    if (b == e.end() || !b->is_string()) continue;
    const std::optional<qint64> start = UsageText::parseInstantMs(b->get_ref<const std::string&>());
    if (!start) continue;
    AiUsageRecord r;
    r.bucketStartMs = *start;
    const auto s = e.find("s");
    // An entry without a section counts as served; the other missing fields keep the record's
    // defaults, empty text or 0.
    r.section = s == e.end() ? UsageJson::served : UsageJson::textOf(*s);
    if (const auto m = e.find("m"); m != e.end()) r.model = UsageJson::textOf(*m);
    if (const auto p = e.find("p"); p != e.end()) r.peerUserId = UsageJson::textOf(*p);
    if (const auto n = e.find("n"); n != e.end()) r.peerName = UsageJson::textOf(*n);
    // Counts are never stored below 0; a damaged one must not lower a sum.
    if (const auto x = e.find("x"); x != e.end()) r.sentTokens = std::max<qint64>(0, UsageJson::countOf(*x));
    if (const auto rr = e.find("r"); rr != e.end()) r.receivedTokens = std::max<qint64>(0, UsageJson::countOf(*rr));
    out.append(std::move(r));
  }
  return out;
}

// Gives the text that decode reads back, with the same one-letter keys. approxSizeBytes measures
// its length, so a change of the format changes the reported size too.
QByteArray AiUsageStore::encode(const QList<AiUsageRecord>& records) {
  // Written by hand in the members' fixed order: the whole ledger is
  // rewritten after every answer, and a JSON tree of 6,000 objects costs
  // more than the write itself.
  QByteArray out;
  // Room for about 110 bytes a record plus the two brackets, 660,002 bytes for 6,000 records. It
  // is only a reservation: longer names make the array grow.
  out.reserve(records.size() * 110 + 2);
  out += '[';
  for (qsizetype i = 0; i < records.size(); ++i) {
    const AiUsageRecord& r = records[i];
    if (i) out += ',';
    out += "{\"s\":";
    UsageJson::appendString(out, r.section);
    out += ",\"m\":";
    UsageJson::appendString(out, r.model);
    out += ",\"p\":";
    UsageJson::appendString(out, r.peerUserId);
    out += ",\"n\":";
    UsageJson::appendString(out, r.peerName);
    out += ",\"b\":\"";
    // Needs no escaping, since a formatted instant holds just digits, a possible minus sign and
    // the characters - : . T Z.
    out += UsageText::formatInstantMs(r.bucketStartMs).c_str();
    out += "\",\"x\":";
    out += QByteArray::number(r.sentTokens);
    out += ",\"r\":";
    out += QByteArray::number(r.receivedTokens);
    out += '}';
  }
  out += ']';
  return out;
}

// The open connection with its prepared statements. The constructor creates the table before it
// prepares anything, because SQLite checks table and column names when a statement is prepared. An
// error anywhere in it leaves as an exception, which table() handles.
struct AiUsageStore::Table {
  explicit Table(const QString& path) : db(openAt(path)) {
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS usage_records(id INTEGER PRIMARY KEY, user TEXT NOT NULL, "
                           "section TEXT NOT NULL, model TEXT NOT NULL, peer TEXT NOT NULL, peer_name TEXT NOT NULL, "
                           "bucket_ms INTEGER NOT NULL, sent INTEGER NOT NULL, received INTEGER NOT NULL)"));
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS usage_records_by_user ON usage_records(user, id)"));
    // A section's rows in their order (the index ends in the row id), and in time.
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS usage_records_by_section ON usage_records(user, section)"));
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS usage_records_by_time ON usage_records(user, section, "
                           "bucket_ms)"));
    insert.emplace(db, QStringLiteral("INSERT INTO usage_records(user, section, model, peer, peer_name, bucket_ms, sent, "
                                      "received) VALUES(?1, coalesce(?2, ''), coalesce(?3, ''), coalesce(?4, ''), coalesce(?5, ''), ?6, ?7, ?8)"));
    update.emplace(db, QStringLiteral("UPDATE usage_records SET sent = ?2, received = ?3 WHERE id = ?1"));
    drop.emplace(db, QStringLiteral("DELETE FROM usage_records WHERE id = ?1"));
  }
  ~Table() {
    // Statements go before the connection.
    insert.reset();
    update.reset();
    drop.reset();
    sectionRows.reset();
    windowSums.reset();
  }
  static SqliteDatabase openAt(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    return SqliteDatabase(path);
  }
  // A null text is stored as an empty one.
  qint64 add(const QString& user, const AiUsageRecord& r) {
    // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
    // comes before the binds here and wherever else a statement is reused.
    insert->reset();
    insert->bind(1, user).bind(2, r.section).bind(3, r.model).bind(4, r.peerUserId).bind(5, r.peerName);
    insert->bind(6, r.bucketStartMs).bind(7, r.sentTokens).bind(8, r.receivedTokens);
    insert->run();
    return db.lastInsertRowId();
  }

  // Declared ahead of the statements: members are destroyed in reverse order, so the connection
  // outlasts them even when the constructor throws halfway and the destructor body doesn't run.
  SqliteDatabase db;
  std::optional<SqliteStatement> insert;
  std::optional<SqliteStatement> update;
  std::optional<SqliteStatement> drop;
  // Prepared on first use: only a store that has not read its whole ledger asks them.
  std::optional<SqliteStatement> sectionRows;
  std::optional<SqliteStatement> windowSums;
};

// Defined here because the unique_ptr needs the complete Table to delete it, and the header only
// declares that type.
AiUsageStore::~AiUsageStore() = default;

QString AiUsageStore::databasePathBeside(const QString& preferencesPath) {
  return QFileInfo(preferencesPath).dir().filePath(QStringLiteral("ai_usage.db"));
}

// Opens the database on first use and returns null when that fails. An ordinary failure is tried
// again at the next call but reported once. A damaged file is renamed and a new one is opened in
// its place, once per call.
AiUsageStore::Table* AiUsageStore::table() {
  if (m_table) return m_table.get();
  try {
    m_table = std::make_unique<Table>(m_dbPath);
  } catch (const SqliteError& e) {
    if (!e.isDamagedFile()) {
      if (!m_tableFailureReported) {
        m_tableFailureReported = true;
        qWarning().noquote() << "[AiUsage] ledger unavailable, kept in memory:" << e.what();
        AppErrors::message(QStringLiteral("AI usage ledger could not be opened"), QStringLiteral("ai_usage.ledger_open"),
                           QStringLiteral("warning"), {{QStringLiteral("reason"), e.message()}});
      }
      return nullptr;
    }
    // Kept as it was, so that usage it held can still be recovered by hand.
    const QString aside = m_dbPath + QStringLiteral(".bad-") + QString::number(Clock::instance().nowMsSinceEpoch());
    qWarning().noquote() << "[AiUsage] damaged ledger set aside as" << aside << ":" << e.what();
    AppErrors::message(QStringLiteral("AI usage ledger could not be read and was set aside"),
                       QStringLiteral("ai_usage.ledger_damaged"), QStringLiteral("warning"),
                       {{QStringLiteral("reason"), e.message()}, {QStringLiteral("aside"), aside}});
    // The write-ahead log and shared-memory files move with the database under the same suffix, so
    // that SQLite can still match them to the renamed copy. One that can't be renamed is deleted,
    // since a leftover log must not meet the new, empty database.
    for (const char* side : {"", "-wal", "-shm"}) {
      const QString from = m_dbPath + QLatin1String(side);
      if (QFile::exists(from) && !QFile::rename(from, aside + QLatin1String(side))) QFile::remove(from);
    }
    try {
      m_table = std::make_unique<Table>(m_dbPath);
    } catch (const SqliteError& again) {
      m_tableFailureReported = true;
      qWarning().noquote() << "[AiUsage] ledger unavailable, kept in memory:" << again.what();
      return nullptr;
    }
  }
  return m_table.get();
}

// Ids and records are filled in step, so ids[i] is the row of record i. An empty list means the
// user has no rows; no value means the read failed, and `ids` may then be partly filled, which is
// why load() takes it over only on success.
std::optional<QList<AiUsageRecord>> AiUsageStore::readRows(QList<qint64>* ids) {
  Table* t = table();
  if (!t) return std::nullopt;
  try {
    SqliteStatement rows(t->db, QStringLiteral("SELECT id, section, model, peer, peer_name, bucket_ms, sent, received "
                                               "FROM usage_records WHERE user = ?1 ORDER BY id"));
    rows.bind(1, m_scope);
    QList<AiUsageRecord> out;
    if (ids) ids->clear();
    while (rows.step()) {
      if (ids) ids->append(rows.columnInt64(0));
      out.append(AiUsageRecord{rows.columnText(1), rows.columnText(2), rows.columnText(3), rows.columnText(4),
                               rows.columnInt64(5), std::max<qint64>(0, rows.columnInt64(6)),
                               std::max<qint64>(0, rows.columnInt64(7))});
    }
    return out;
  } catch (const SqliteError& e) {
    qWarning().noquote() << "[AiUsage] ledger read failed:" << e.what();
    AppErrors::message(QStringLiteral("AI usage ledger could not be read"), QStringLiteral("ai_usage.ledger_read"),
                       QStringLiteral("warning"), {{QStringLiteral("reason"), e.message()}});
    return std::nullopt;
  }
}

// Fills the cache once and returns it from then on. From that moment tableIsWhole() is false, and
// sums come from memory. An old text ledger that can be read wins over the table; one that can't
// is put in m_unreadable, and the table's rows are used.
QList<AiUsageRecord>& AiUsageStore::load() {
  if (m_cache) return *m_cache;
  m_cache.emplace();
  if (const std::optional<QString> text = m_prefs->getString(m_key)) {
    // A ledger of an older build. Once carried over it is removed; found
    // beside rows of the table, it is the newer of the two (a run that
    // stopped before removing it, or an older build run since), so it
    // replaces them rather than adding to them.
    bool readable = true;
    QList<AiUsageRecord> records = decode(text->toUtf8(), &readable);
    if (readable) {
      m_legacyStored = true;
      m_cache = std::move(records);
      // Id 0 marks a record without a row. SQLite numbers the rows of this table from 1, so no
      // stored row can be mistaken for it.
      m_rowIds.fill(0, m_cache->size());
      // Set before the attempt, so that after a failed rewrite the next save writes the whole
      // ledger. The text stays in the preferences until a write has succeeded.
      m_tableBehind = true;
      if (rewriteAll()) {
        m_tableBehind = false;
        if (m_prefs->remove(m_key)) m_legacyStored = false;
      }
      return *m_cache;
    }
    m_unreadable = *text;
  }
  QList<qint64> ids;
  if (std::optional<QList<AiUsageRecord>> rows = readRows(&ids)) {
    m_cache = std::move(*rows);
    m_rowIds = std::move(ids);
  }
  return *m_cache;
}

// Drops expired records, then the oldest ones above maxRecords, and notes in `changes` what the
// table has to follow. Row ids are collected only for records that have a row. The index of the
// changed record is moved along with it, or cleared when that record itself is dropped.
void AiUsageStore::prune(qint64 nowMs, Changes& changes) {
  QList<AiUsageRecord>& list = *m_cache;
  const qint64 cutoff = nowMs - keepDays * 24 * 3600 * 1000;
  qsizetype kept = 0;
  // Compacts in place: `kept` is the next free position and never passes i. If records 0 and 1
  // have expired and record 5 was changed, it moves to 3, and changes.changed becomes 3 as well.
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i].bucketStartMs < cutoff) {
      if (m_rowIds[i]) changes.removed.append(m_rowIds[i]);
      if (changes.changed == i) changes.changed.reset();
      continue;
    }
    if (changes.changed == i) changes.changed = kept;
    if (kept != i) {
      list[kept] = std::move(list[i]);
      m_rowIds[kept] = m_rowIds[i];
    }
    ++kept;
  }
  list.resize(kept);
  m_rowIds.resize(kept);
  if (list.size() <= maxRecords) return;

  const auto byBucket = [](const AiUsageRecord& a, const AiUsageRecord& b) { return a.bucketStartMs < b.bucketStartMs; };
  // Dropping from the front removes the oldest only when the list is in time order. It may not be,
  // for example after the clock was set back.
  if (!std::is_sorted(list.begin(), list.end(), byBucket)) {
    // The rows are kept in the list's order: a new order is written whole.
    std::stable_sort(list.begin(), list.end(), byBucket);
    list.remove(0, list.size() - maxRecords);
    // The old ids no longer match the sorted records. changes.changed is out of date here too,
    // which does no harm because writeChanges looks at `whole` first.
    m_rowIds.fill(0, list.size());
    changes.whole = true;
    return;
  }
  const qsizetype excess = list.size() - maxRecords;
  for (qsizetype i = 0; i < excess; ++i)
    if (m_rowIds[i]) changes.removed.append(m_rowIds[i]);
  m_rowIds.remove(0, excess);
  // With 6,001 records the excess is 1: a changed record at index 6000 ends up at 5999, and one at
  // index 0 is among the dropped and no longer needs writing.
  if (changes.changed) changes.changed = *changes.changed >= excess ? std::optional<qsizetype>(*changes.changed - excess)
                                                                    : std::nullopt;
  list.remove(0, excess);
}

// Replaces all of the user's rows with the cache, which must be filled already. Wipe and inserts
// share one transaction, so a stop in between can't leave half a ledger. Inserting in list order
// gives rising ids, and the reads rely on that when they order by id.
bool AiUsageStore::rewriteAll() {
  Table* t = table();
  if (!t) return false;
  try {
    SqliteTransaction tx(t->db);
    SqliteStatement wipe(t->db, QStringLiteral("DELETE FROM usage_records WHERE user = ?1"));
    wipe.bind(1, m_scope);
    wipe.run();
    QList<qint64> ids;
    ids.reserve(m_cache->size());
    for (const AiUsageRecord& r : *m_cache) ids.append(t->add(m_scope, r));
    tx.commit();
    // Taken over only after the commit; ids from a failed transaction would point at rows that
    // don't exist.
    m_rowIds = std::move(ids);
    return true;
  } catch (const SqliteError& e) {
    qWarning().noquote() << "[AiUsage] ledger write failed:" << e.what();
    return false;
  }
}

// Deletes the pruned rows and updates or inserts the one changed record, in a single transaction.
// If the table already lags behind the cache, row-by-row changes would not close the gap, so
// everything is rewritten.
bool AiUsageStore::writeChanges(const Changes& changes) {
  if (m_tableBehind || changes.whole) return rewriteAll();
  Table* t = table();
  if (!t) return false;
  try {
    SqliteTransaction tx(t->db);
    for (const qint64 id : changes.removed) {
      t->drop->reset();
      t->drop->bind(1, id);
      t->drop->run();
    }
    qint64 added = 0;
    if (changes.changed) {
      const qsizetype i = *changes.changed;
      const AiUsageRecord& r = (*m_cache)[i];
      if (m_rowIds[i]) {
        t->update->reset();
        // Only the counts are written: section, model, peer and bucket are what record() matched
        // on, so they are the same in the stored row.
        t->update->bind(1, m_rowIds[i]).bind(2, r.sentTokens).bind(3, r.receivedTokens);
        t->update->run();
      } else {
        added = t->add(m_scope, r);
      }
    }
    tx.commit();
    if (added) m_rowIds[*changes.changed] = added;
    return true;
  } catch (const SqliteError& e) {
    qWarning().noquote() << "[AiUsage] ledger write failed:" << e.what();
    return false;
  }
}

// Called after the table has taken the ledger. An unreadable text is first copied to a key of its
// own; if that fails, the original and m_unreadable both stay, and the next successful save tries
// again.
void AiUsageStore::setLegacyTextAside() {
  if (m_unreadable) {
    // Kept as it was, so that usage it held can still be recovered by hand.
    const QString aside = m_key + QStringLiteral(".bad-") + QString::number(Clock::instance().nowMsSinceEpoch());
    if (!m_prefs->setString(aside, *m_unreadable)) return;
    m_unreadable.reset();
    m_legacyStored = true;
  }
  if (m_legacyStored && m_prefs->remove(m_key)) m_legacyStored = false;
}

void AiUsageStore::save(Changes changes) {
  // A failed write keeps the change in memory; the next save writes the whole ledger.
  m_tableBehind = !writeChanges(changes);
  if (!m_tableBehind) setLegacyTextAside();
}

// The arguments are taken by value because the coroutine may suspend at the lock and outlive the
// caller's variables. Counts go to the record with the same bucket, section, model and peer, or to
// a new one at the end of the list.
QCoro::Task<> AiUsageStore::record(QString section, QString model, QString peerUserId, qint64 receivedTokens,
                                   qint64 sentTokens) {
  if (receivedTokens <= 0 && sentTokens <= 0) co_return;
  const qint64 received = std::max<qint64>(0, receivedTokens);
  const qint64 sent = std::max<qint64>(0, sentTokens);
  // Taken before the wait for the lock, so the tokens land in the bucket of the call even if
  // another write holds the lock past the bucket's end.
  const qint64 bucket = UsageBuckets::fiveHourStartMs(Clock::instance().nowMsSinceEpoch());
  {
    const auto guard = co_await m_lock.lock();
    QList<AiUsageRecord>& list = load();
    auto it = std::find_if(list.begin(), list.end(), [&](const AiUsageRecord& r) {
      return r.bucketStartMs == bucket && r.section == section && r.model == model && r.peerUserId == peerUserId;
    });
    Changes changes;
    if (it != list.end()) {
      it->sentTokens = UsageMath::saturatingAdd(it->sentTokens, sent);
      it->receivedTokens = UsageMath::saturatingAdd(it->receivedTokens, received);
      changes.changed = it - list.begin();
    } else {
      // The size before the append is the index the new record gets.
      changes.changed = list.size();
      list.append(AiUsageRecord{section, model, peerUserId, QString(), bucket, sent, received});
      m_rowIds.append(0);  // not in the table yet
    }
    prune(Clock::instance().nowMsSinceEpoch(), changes);
    // The cached sums belong to the old list and must go with every change of it.
    m_sums.clear();
    save(std::move(changes));
  }
  // Outside the guard's scope, so the revision changes after the lock is released. It rises even
  // when the write failed, as the cache has changed all the same.
  bump();
}

QList<AiUsageRecord> AiUsageStore::all() { return load(); }

// The order matters: table() comes last, so the database isn't opened when the answer is already
// no. A true result also means m_table is set, which readSection and storedWindowTokens use
// without a check.
bool AiUsageStore::tableIsWhole() {
  // An older build's text still to carry over, or a change the table missed,
  // leaves the whole ledger in memory only.
  return !m_cache && !m_prefs->getString(m_key) && table();
}

std::optional<QList<AiUsageRecord>> AiUsageStore::readSection(const QString& section) {
  if (!tableIsWhole()) return std::nullopt;
  try {
    Table* t = m_table.get();
    if (!t->sectionRows)
      t->sectionRows.emplace(t->db, QStringLiteral("SELECT model, peer, peer_name, bucket_ms, sent, received "
                                                   "FROM usage_records WHERE user = ?1 AND section = coalesce(?2, '') "
                                                   "ORDER BY id"));
    SqliteStatement& rows = *t->sectionRows;
    rows.reset();
    rows.bind(1, m_scope).bind(2, section);
    QList<AiUsageRecord> out;
    while (rows.step())
      out.append(AiUsageRecord{section, rows.columnText(0), rows.columnText(1), rows.columnText(2), rows.columnInt64(3),
                               std::max<qint64>(0, rows.columnInt64(4)), std::max<qint64>(0, rows.columnInt64(5))});
    rows.reset();
    return out;
  } catch (const SqliteError& e) {
    qWarning().noquote() << "[AiUsage] ledger section read failed, reading it whole:" << e.what();
    return std::nullopt;
  }
}

// m_sums is ordered by use: a hit moves to the end, and the entry at the front, unused the
// longest, makes room for a fifth filter.
ai_usage::UsageRows AiUsageStore::rows(const ai_usage::UsageFilter& filter) {
  for (qsizetype i = 0; i < m_sums.size(); ++i)
    if (m_sums[i].first == filter) {
      if (i != m_sums.size() - 1) m_sums.move(i, m_sums.size() - 1);
      return m_sums.last().second;
    }
  // Until something needs the whole ledger, a page's sums read only the
  // rows of the section they show (a third of the ledger or so), in the
  // ledger's order, and sum them as the whole ledger would be summed.
  std::optional<QList<AiUsageRecord>> section = readSection(filter.section);
  ai_usage::UsageRows sums = ai_usage::ledgerRows(section ? *section : load(), filter);
  // The two sections in each window kind, and a search or a day range.
  constexpr qsizetype kept = 4;
  if (m_sums.size() >= kept) m_sums.removeFirst();
  m_sums.append({filter, std::move(sums)});
  return m_sums.last().second;
}

// Buckets count whole, by their start. With now at 12:00 the five-hour window begins at 07:00: a
// bucket that started at 07:00 is in, one that started at 06:00 is out. Week and month begin where
// UsageBuckets puts them.
qint64 AiUsageStore::windowTokens(const QDateTime& now, const std::optional<QString>& peer, const QString& section,
                                  UsageWindow window) {
  qint64 startMs = 0;
  switch (window) {
    case UsageWindow::fiveHour: startMs = now.toMSecsSinceEpoch() - 5LL * 3600 * 1000; break;
    case UsageWindow::week: startMs = UsageBuckets::weekStart(now).toMSecsSinceEpoch(); break;
    case UsageWindow::month: startMs = UsageBuckets::monthStart(now).toMSecsSinceEpoch(); break;
  }
  // Asked before load(), which would fill the cache and end reading from the table for the life of
  // this store.
  if (std::optional<qint64> stored = storedWindowTokens(startMs, peer, section)) return *stored;
  qint64 sum = 0;
  for (const AiUsageRecord& r : load()) {
    if (r.bucketStartMs < startMs || r.section != section || (peer && r.peerUserId != *peer)) continue;
    sum = UsageMath::saturatingAdd(sum, UsageMath::saturatingAdd(r.sentTokens, r.receivedTokens));
  }
  return sum;
}

// The same sum as the loop in windowTokens, taken from the table. An unset peer matches all peers,
// while an empty one matches only rows whose peer is empty; ?4 carries that difference into the
// query.
std::optional<qint64> AiUsageStore::storedWindowTokens(qint64 startMs, const std::optional<QString>& peer,
                                                       const QString& section) {
  if (!tableIsWhole()) return std::nullopt;
  try {
    Table* t = m_table.get();
    // The counts are added here rather than by SUM(): a sum that would pass
    // the largest count stops at it, as the ledger's sums do everywhere.
    if (!t->windowSums)
      t->windowSums.emplace(t->db, QStringLiteral("SELECT sent, received FROM usage_records WHERE user = ?1 AND "
                                                  "section = coalesce(?2, '') AND bucket_ms >= ?3 AND "
                                                  "(?4 = 0 OR peer = coalesce(?5, ''))"));
    SqliteStatement& counts = *t->windowSums;
    counts.reset();
    counts.bind(1, m_scope).bind(2, section).bind(3, startMs).bind(4, peer ? 1 : 0);
    if (peer)
      counts.bind(5, *peer);
    else
      counts.bindNull(5);
    // Negative stored counts are read as 0, as in readRows, so both ways give the same sum.
    qint64 sum = 0;
    while (counts.step())
      sum = UsageMath::saturatingAdd(sum, UsageMath::saturatingAdd(std::max<qint64>(0, counts.columnInt64(0)),
                                                                   std::max<qint64>(0, counts.columnInt64(1))));
    counts.reset();
    return sum;
  } catch (const SqliteError& e) {
    qWarning().noquote() << "[AiUsage] ledger window read failed, reading it whole:" << e.what();
    return std::nullopt;
  }
}

// Goes through the whole ledger and therefore loads it. `since` covers a part of the records in
// `total`: buckets of 30 and 20 tokens, of which only the second starts at or after sinceMs, give
// 50 and 20.
AiUsageStore::ServedSums AiUsageStore::servedTo(const QString& peer, qint64 sinceMs) {
  ServedSums sums;
  for (const AiUsageRecord& r : load()) {
    if (r.section != UsageJson::served || r.peerUserId != peer) continue;
    const qint64 tokens = UsageMath::saturatingAdd(r.sentTokens, r.receivedTokens);
    sums.total = UsageMath::saturatingAdd(sums.total, tokens);
    if (r.bucketStartMs >= sinceMs) sums.since = UsageMath::saturatingAdd(sums.since, tokens);
  }
  return sums;
}

QCoro::Task<> AiUsageStore::clear() {
  {
    const auto guard = co_await m_lock.lock();
    // An empty list rather than no list: rewriteAll() reads the cache, and load() must not fetch
    // old rows again if the removal fails.
    m_cache = QList<AiUsageRecord>();
    m_sums.clear();
    m_rowIds.clear();
    m_unreadable.reset();
    // A failed removal leaves the rows to the next write, which rewrites the whole (empty) ledger.
    m_tableBehind = !rewriteAll();
    if (m_prefs->remove(m_key)) m_legacyStored = false;
  }
  bump();
}

std::optional<qint64> AiUsageStore::approxSizeBytes() {
  (void)load();  // carries an older build's text over first
  const std::optional<QList<AiUsageRecord>> rows = readRows(nullptr);
  if (!rows) return std::nullopt;
  // An empty ledger is 0 bytes here, although encode would write the two brackets.
  if (rows->isEmpty()) return qint64(0);
  return static_cast<qint64>(encode(*rows).size());
}
