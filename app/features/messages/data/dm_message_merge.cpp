#include "features/messages/data/dm_message_merge.h"

#include "core/shared/utils/util.h"
#include "features/messages/data/dm_message_rows.h"
#include "features/messages/data/dm_row_values.h"

#include <QHash>
#include <QSet>
#include <QStringView>

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>
#include <vector>

namespace {

// Built once: a key made from Latin-1 text on every lookup costs an allocation.
const QString kMessageId = QStringLiteral("messageId");
const QString kId = QStringLiteral("id");
const QString kLocalId = QStringLiteral("localId");
const QString kFrom = QStringLiteral("from");
const QString kTo = QStringLiteral("to");
const QString kTimestamp = QStringLiteral("timestamp");

QString contentSignature(const QVariantMap& row) {
  QStringList parts;
  const QString body = Util::trimUnicode(DmRow::text(DmRow::firstPresent(row, {"body", "text"})));
  if (!body.isEmpty()) parts << QStringLiteral("b=%1").arg(Util::stableHash(body));
  const QString audio = DmRow::text(DmRow::firstPresent(row, {dmAudioKey, dmVoiceAudioKey, dmAudioBase64Key}));
  if (!audio.isEmpty()) parts << QStringLiteral("a=%1:%2").arg(audio.size()).arg(Util::stableHash(audio));
  return parts.join(QLatin1Char(','));
}

qint64 sortMs(const QVariantMap& row) { return dmMessageTimestamp(row.value(kTimestamp)).toMSecsSinceEpoch(); }

}  // namespace

QString dmMessageKey(const QVariantMap& row) {
  for (const QString* key : {&kMessageId, &kId, &kLocalId}) {
    const QString id = Util::trimUnicode(DmRow::text(row.value(*key)));
    if (!id.isEmpty()) return id;
  }
  // An id-less row without a time gets an empty time, not the current one:
  // its key must be the same on every call.
  QString key = Util::trimUnicode(DmRow::text(row.value(kFrom))) + u'|' + Util::trimUnicode(DmRow::text(row.value(kTo))) +
                u'|' + DmRow::text(row.value(kTimestamp));
  const QString signature = contentSignature(row);
  if (!signature.isEmpty()) key += u'|' + signature;
  return key;
}

QDateTime dmMessageTimestamp(const QVariant& value) {
  if (value.typeId() == QMetaType::QDateTime) return value.toDateTime();
  if (DmRow::isNumber(value)) {
    const auto ms = DmRow::wholeMs(value);
    return ms ? QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC) : DmRow::epoch();
  }
  const QString text = Util::trimUnicode(DmRow::text(value));
  if (text.isEmpty()) return DmRow::epoch();
  if (const auto time = DmRow::parseIso(text)) return *time;
  if (const auto ms = DmRow::parseDecimal(text)) {
    if (const auto checked = DmRow::wholeMs(*ms)) return QDateTime::fromMSecsSinceEpoch(*checked, Qt::UTC);
  }
  return DmRow::epoch();
}

namespace {

qint64 rowSortMs(const QVariant& row) { return sortMs(row.toMap()); }
qint64 rowSortMs(const ThreadRow& row) { return row.sortMs(); }
QString rowKey(const QVariant& row) { return dmMessageKey(row.toMap()); }
const QString& rowKey(const ThreadRow& row) { return row.key(); }
QVariantMap rowRecord(const QVariant& row) { return row.toMap(); }
const QVariantMap& rowRecord(const ThreadRow& row) { return row.toMap(); }
// A row as the merged list holds it: a record, or the thread's row as it is.
QVariant listed(const QVariant& row) { return row.toMap(); }
const ThreadRow& listed(const ThreadRow& row) { return row; }

template <typename Row>
QList<Row>& sortNewestFirst(QList<Row>& rows) {
  // Each time is read once, not once per comparison.
  std::vector<std::pair<qint64, qsizetype>> order;
  order.reserve(rows.size());
  for (qsizetype i = 0; i < rows.size(); ++i) order.emplace_back(rowSortMs(rows[i]), i);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  QList<Row> sorted;
  sorted.reserve(rows.size());
  for (const auto& [ms, i] : order) sorted.append(std::move(rows[i]));
  rows = std::move(sorted);
  return rows;
}

template <typename Row>
void placeNewestFirst(QList<Row>& rows, qsizetype index) {
  if (index < 0 || index >= rows.size()) return;
  Row moving = rows.takeAt(index);
  const qint64 ms = rowSortMs(moving);
  // The first row that is not newer: the row goes before rows of its own
  // time, as a stable sort with the row at the front puts it.
  qsizetype low = 0, high = rows.size();
  while (low < high) {
    const qsizetype mid = low + (high - low) / 2;
    if (rowSortMs(rows.at(mid)) > ms) low = mid + 1;
    else high = mid;
  }
  rows.insert(low, std::move(moving));
}

template <typename Row>
QList<Row> mergeNewestFirst(const QList<Row>& base, const QList<Row>& updates) {
  QList<Row> result;
  result.reserve(base.size() + updates.size());
  QHash<QString, qsizetype> at;
  at.reserve(base.size() + updates.size());
  for (const QList<Row>* list : {&base, &updates}) {
    for (const Row& row : *list) {
      const QString key = rowKey(row);
      const auto found = at.constFind(key);
      if (found == at.constEnd()) {
        at.insert(key, result.size());
        result.append(listed(row));
        continue;
      }
      QVariantMap merged = rowRecord(result[*found]);
      const QVariantMap& update = rowRecord(row);
      for (auto it = update.constBegin(); it != update.constEnd(); ++it) merged.insert(it.key(), it.value());
      result[*found] = Row(merged);
    }
  }
  return sortNewestFirst(result);
}

}  // namespace

QVariantList& dmSortNewestFirst(QVariantList& rows) { return sortNewestFirst(rows); }
QList<ThreadRow>& dmSortNewestFirst(QList<ThreadRow>& rows) { return sortNewestFirst(rows); }

void dmPlaceNewestFirst(QVariantList& rows, qsizetype index) { placeNewestFirst(rows, index); }
void dmPlaceNewestFirst(QList<ThreadRow>& rows, qsizetype index) { placeNewestFirst(rows, index); }

qint64 dmSortTimeMs(const QVariantMap& row) { return sortMs(row); }

QVariantList dmMergeNewestFirst(const QVariantList& base, const QVariantList& updates) {
  return mergeNewestFirst(base, updates);
}

QList<ThreadRow> dmMergeNewestFirst(const QList<ThreadRow>& base, const QList<ThreadRow>& updates) {
  return mergeNewestFirst(base, updates);
}

namespace {

bool hasClientPrefix(QStringView id) {
  // Every client prefix starts with one of these letters: most server ids
  // are told apart by their first character.
  if (id.isEmpty()) return false;
  const char16_t first = id.front().unicode();
  if (first != u'l' && first != u'o' && first != u'a' && first != u'v') return false;
  static const std::array<QStringView, 4> prefixes{u"local-", u"obx-", u"attach-", u"voice-"};
  for (QStringView prefix : prefixes)
    if (id.startsWith(prefix)) return true;
  return false;
}

}  // namespace

bool dmIsClientId(const QString& id, const QString& localId) {
  if (hasClientPrefix(id)) return true;
  const QString own = Util::trimUnicode(localId);
  return !own.isEmpty() && id == own;
}

bool dmHasServerId(const QVariantMap& row) {
  const QString localId = DmRow::text(row.value(kLocalId));
  for (const QString* key : {&kMessageId, &kId}) {
    const QString id = Util::trimUnicode(DmRow::text(row.value(*key)));
    if (!id.isEmpty() && !dmIsClientId(id, localId)) return true;
  }
  return false;
}

QVariantList dmDedupCachedMessages(const QVariantList& rows) {
  // One pass over the rows decides while each row is at hand: thousands of
  // rows do not stay in the processor's cache, and a second visit of each
  // costs as much as the first. The ids are views: of the text where the
  // row holds it as it is, else of a copy kept in `owned`.
  std::vector<QString> owned;  // a string's text stays where it is when the vector grows
  const auto keep = [&owned](QString text) -> QStringView {
    owned.push_back(std::move(text));
    return owned.back();
  };
  const auto serverId = [](QStringView id, bool clientPrefix, QStringView localId) {
    return !id.isEmpty() && !clientPrefix && id != localId;
  };
  const auto blank = [](QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; };
  // A row is kept when its key is met first. Keys with a client prefix and
  // keys without one never equal each other, so the rows keyed by a client id
  // can be kept for now and dropped at the end when a server row, anywhere in
  // the list, carries that id as its local id. Such rows are few.
  QVariantList kept;
  kept.reserve(rows.size());
  QSet<QStringView> seen;
  seen.reserve(rows.size());
  struct ClientRow {
    qsizetype at;  // in `kept`
    QStringView key;
  };
  std::vector<ClientRow> clientRows;
  QSet<QStringView> clientKeys;
  // The local ids that server rows stand for, with their hashes taken while
  // the text is at hand: most are checked against no client key at all.
  std::vector<std::pair<size_t, QStringView>> supersedes;
  QSet<size_t> clientKeyHashes;
  QVariantMap converted;
  for (const QVariant& item : rows) {
    // The row read where it stands: a copy of each of thousands of maps costs
    // a write to memory that the pass otherwise only reads.
    const bool inPlace = item.typeId() == QMetaType::QVariantMap;
    const QVariantMap& row = inPlace ? *static_cast<const QVariantMap*>(item.constData()) : (converted = item.toMap());
    // One walk over the row picks the three ids: three lookups compare the
    // text of far more keys, and a value() copies the variant. Keys come in
    // order, and none of the three sorts after "messageId".
    const QVariant* values[3] = {nullptr, nullptr, nullptr};
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
      const QString& name = it.key();
      if (name == kMessageId) {
        values[0] = &it.value();
        break;
      }
      if (name == kId) values[1] = &it.value();
      else if (name == kLocalId) values[2] = &it.value();
    }
    // What Util::trimUnicode(DmRow::text(value)) reads.
    const auto textOf = [&](const QVariant* value) -> QStringView {
      if (!value) return {};
      if (inPlace && value->typeId() == QMetaType::QString) {
        const QString& text = *static_cast<const QString*>(value->constData());
        if (text.isEmpty() || (!blank(text.front()) && !blank(text.back()))) return text;
        return keep(Util::trimUnicode(text));
      }
      QString text = Util::trimUnicode(DmRow::text(*value));
      if (text.isEmpty()) return {};
      return keep(std::move(text));
    };
    const QStringView messageId = textOf(values[0]);
    const QStringView id = textOf(values[1]);
    const QStringView localId = textOf(values[2]);
    const bool messageIdPrefixed = hasClientPrefix(messageId);
    const bool idPrefixed = hasClientPrefix(id);
    if (!localId.isEmpty() &&
        (serverId(messageId, messageIdPrefixed, localId) || serverId(id, idPrefixed, localId)))
      supersedes.emplace_back(qHash(localId), localId);
    QStringView key;
    bool client = false;
    if (!messageId.isEmpty()) {
      key = messageId;
      client = messageIdPrefixed;
    } else if (!id.isEmpty()) {
      key = id;
      client = idPrefixed;
    } else if (!localId.isEmpty()) {
      key = localId;
      client = hasClientPrefix(localId);
    } else {
      key = keep(dmMessageKey(row));
      client = hasClientPrefix(key);
    }
    if (client && !clientKeys.contains(key)) {
      clientKeys.insert(key);
      clientKeyHashes.insert(qHash(key));
    }
    // One lookup: the set grows only for a key not seen before.
    const qsizetype before = seen.size();
    seen.insert(key);
    if (seen.size() == before) continue;
    if (client) clientRows.push_back({kept.size(), key});
    kept.append(item);
  }
  if (clientRows.empty()) return kept;
  QSet<QStringView> superseded;
  for (const auto& [hash, localId] : supersedes)
    if (clientKeyHashes.contains(hash) && clientKeys.contains(localId)) superseded.insert(localId);
  if (superseded.isEmpty()) return kept;
  // The kept rows without the superseded ones, in order.
  qsizetype write = 0;
  auto next = clientRows.cbegin();
  for (qsizetype read = 0; read < kept.size(); ++read) {
    if (next != clientRows.cend() && next->at == read) {
      const bool drop = superseded.contains(next->key);
      ++next;
      if (drop) continue;
    }
    if (write != read) kept[write] = std::move(kept[read]);
    ++write;
  }
  kept.resize(write);
  return kept;
}

bool dmHasServerId(const ThreadRow& row) {
  const QString localId = row.localId();
  for (const QString& id : {row.messageId(), row.id()})
    if (!id.isEmpty() && !dmIsClientId(id, localId)) return true;
  return false;
}

QList<ThreadRow> dmDedupCachedMessages(const QList<ThreadRow>& rows) {
  // As for records: the first row of a key is kept, and rows keyed by a
  // client id go at the end when a server row carries that id as its local id.
  QList<ThreadRow> kept;
  kept.reserve(rows.size());
  QSet<QString> seen;
  seen.reserve(rows.size());
  struct ClientRow {
    qsizetype at;  // in `kept`
    QString key;
  };
  std::vector<ClientRow> clientRows;
  QSet<QString> clientKeys;
  std::vector<QString> supersedes;
  for (const ThreadRow& row : rows) {
    const QString localId = row.localId();
    if (!localId.isEmpty()) {
      const auto serverId = [&](const QString& id) { return !id.isEmpty() && !hasClientPrefix(id) && id != localId; };
      if (serverId(row.messageId()) || serverId(row.id())) supersedes.push_back(localId);
    }
    const QString& key = row.key();
    const bool client = hasClientPrefix(key);
    if (client) clientKeys.insert(key);
    const qsizetype before = seen.size();
    seen.insert(key);
    if (seen.size() == before) continue;
    if (client) clientRows.push_back({kept.size(), key});
    kept.append(row);
  }
  if (clientRows.empty()) return kept;
  QSet<QString> superseded;
  for (const QString& localId : supersedes)
    if (clientKeys.contains(localId)) superseded.insert(localId);
  if (superseded.isEmpty()) return kept;
  qsizetype write = 0;
  auto next = clientRows.cbegin();
  for (qsizetype read = 0; read < kept.size(); ++read) {
    if (next != clientRows.cend() && next->at == read) {
      const bool drop = superseded.contains(next->key);
      ++next;
      if (drop) continue;
    }
    if (write != read) kept[write] = std::move(kept[read]);
    ++write;
  }
  kept.resize(write);
  return kept;
}
