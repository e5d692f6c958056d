#pragma once

// This device's ledger of AI tokens: what its AI host served to other users
// ("served") and what the user ran on its engines ("consumed"), per model
// and peer in five-hour UTC buckets, kept as rows of the signed-in user in
// an SQLite table beside the preferences ("ai_usage.db"). A record changes
// its own row (and the rows the prune drops) in one transaction, so a killed
// process keeps every record that returned and at most the one in progress.
// Writes go one after another through a lock that a failed write never
// holds up. At most 6,000 records and 400 days are kept.
//
// Older builds kept the ledger as one JSON text in a preference; a store
// that finds it carries it into the table on first use and then removes it.
//
// Owner: AccountSession (made on first use).

#include "core/app_root/account_session.h"
#include "core/runtime/async.h"
#include "core/runtime/value_notifier.h"
#include "features/ai_usage/domain/usage_buckets.h"
#include "features/ai_usage/domain/usage_rows.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

class Preferences;

struct AiUsageRecord {
  QString section;     // "served" or "consumed"
  QString model;
  QString peerUserId;  // served: the requester ("unknown" without one); consumed: "local"
  QString peerName;
  qint64 bucketStartMs = 0;  // UTC
  qint64 sentTokens = 0;
  qint64 receivedTokens = 0;

  QDateTime bucketStart() const;
  bool operator==(const AiUsageRecord&) const = default;
};

class AiUsageStore {
public:
  static constexpr const char* recordsKey = "ai_usage:records:v1";
  static constexpr qsizetype maxRecords = 6000;
  static constexpr qint64 keepDays = 400;

  explicit AiUsageStore(AccountSession::Key key);
  // The ledger of `userId` beside `prefs`.
  AiUsageStore(Preferences& prefs, const QString& userId);
  ~AiUsageStore();
  static AiUsageStore& instance();

  // The database of the ledgers of every user of the preferences at `preferencesPath`.
  static QString databasePathBeside(const QString& preferencesPath);
  // The preference in which older builds kept this user's ledger as text.
  QString storageKey() const { return m_key; }

  // Adds the counts to the bucket of now; negative counts count as 0, and
  // nothing happens when neither is above 0. Completes once written.
  QCoro::Task<> record(QString section, QString model, QString peerUserId, qint64 receivedTokens, qint64 sentTokens);
  QList<AiUsageRecord> all();
  // The ledger summed for a filter of the usage page. Kept until the ledger
  // changes: each open of the page and each of its answers asks for the
  // same sums, and a full ledger takes a frame's worth of time to sum.
  ai_usage::UsageRows rows(const ai_usage::UsageFilter& filter);
  // Sent plus received tokens of `section` (and `peer`, when given) in the
  // window that ends at `now`. Reads the stored ledger when nothing is
  // cached yet, so the first check after a start sees the usage.
  qint64 windowTokens(const QDateTime& now, const std::optional<QString>& peer, const QString& section,
                      UsageWindow window);
  // Tokens served to `peer` in all, and in buckets that start at or after `sinceMs`.
  struct ServedSums {
    qint64 total = 0;
    qint64 since = 0;
  };
  ServedSums servedTo(const QString& peer, qint64 sinceMs);
  QCoro::Task<> clear();
  // Bytes of the stored ledger written out as text (read from the table,
  // not the cache); none when it cannot be read.
  std::optional<qint64> approxSizeBytes();
  // Rises by one after every change that completed.
  const ValueNotifier<qint64>& revision() const { return m_revision; }

  static QList<AiUsageRecord> decode(const QByteArray& text, bool* readable = nullptr);
  static QByteArray encode(const QList<AiUsageRecord>& records);

private:
  struct Table;
  // The rows a record changed since the last write; `whole` rewrites them all.
  struct Changes {
    std::optional<qsizetype> changed;  // index into the cache
    QList<qint64> removed;             // row ids
    bool whole = false;
  };

  QList<AiUsageRecord>& load();
  Table* table();
  // True while nothing is read into memory and the table holds the whole
  // ledger: sums can then be read from the table alone.
  bool tableIsWhole();
  // The rows of one section in their order, read from the table while it
  // holds the whole ledger and nothing is in memory yet.
  std::optional<QList<AiUsageRecord>> readSection(const QString& section);
  std::optional<qint64> storedWindowTokens(qint64 startMs, const std::optional<QString>& peer, const QString& section);
  // The user's rows in their order, or none when the table cannot be read.
  std::optional<QList<AiUsageRecord>> readRows(QList<qint64>* ids);
  void prune(qint64 nowMs, Changes& changes);
  void save(Changes changes);
  bool writeChanges(const Changes& changes);
  bool rewriteAll();
  void setLegacyTextAside();
  void bump() { m_revision.setValue(m_revision.value() + 1); }

  Preferences* m_prefs;
  QString m_key;
  QString m_scope;
  QString m_dbPath;
  std::unique_ptr<Table> m_table;
  bool m_tableFailureReported = false;
  std::optional<QList<AiUsageRecord>> m_cache;
  // Sums of the cached ledger for the last few filters asked, newest last.
  QList<std::pair<ai_usage::UsageFilter, ai_usage::UsageRows>> m_sums;
  QList<qint64> m_rowIds;  // the table row of each cached record, 0 for one not written yet
  // The table does not hold the cache (a failed write, or a text not yet carried over).
  bool m_tableBehind = false;
  // The legacy text is still stored and goes once the table holds the ledger.
  bool m_legacyStored = false;
  // A legacy text that could not be read, kept aside before the first save replaces it.
  std::optional<QString> m_unreadable;
  AsyncMutex m_lock;
  ValueNotifier<qint64> m_revision{0};
};
HALVIX_ACCOUNT_SERVICE(AiUsageStore)
