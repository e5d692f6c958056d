/*
 * Turns a thread's message rows and the peer's call records into the newest-first list a
 * conversation shows, and works out where to scroll in it. Combiner::combine reads or reuses what
 * it needs of a row, sorts oldest first, lets groupedRows fold runs of images, appends the
 * matching calls, then sorts newest first and sets the date headers. Its three caches are replaced
 * as a whole on each call, so rows that left the thread drop out. AutoScroll and scrollToMessage
 * touch no view themselves but act through the callbacks handed to them.
 */
#include "features/messages/domain/message_area.h"

#include "core/shared/utils/clock_text.h"
#include "features/messages/data/chat_attachment.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/message_row.h"
#include "l10n/keys/msg.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace MessageArea {

namespace {

QString text(const QVariantMap& row, const char* key) { return DmRow::text(row.value(QLatin1String(key))); }
QString text(const ThreadRow& row, const char* key) { return row.text(QLatin1String(key)); }

QDateTime rowTime(const ThreadRow& row) { return row.time(); }

QString albumIdOf(const ThreadRow& row) {
  const auto attachment = MessageRow::attachment(row);
  return attachment && attachment->albumId ? *attachment->albumId : QString();
}

}  // namespace

Identity Identity::of(const QVariantMap& entry, const QString& displayName) {
  return Identity{DmRow::text(entry.value(QStringLiteral("userId"))), DmRow::text(entry.value(QStringLiteral("email"))),
                  displayName};
}

bool isAlbumImage(const ThreadRow& row) {
  if (row.flag(QStringLiteral("isDeleted"))) return false;
  // The attachment first: most rows have none, and are told without more reading.
  const auto attachment = MessageRow::attachment(row);
  if (!attachment || attachment->kind != ChatAttachmentKind::image) return false;
  if (DmRow::isPresent(row.value(QStringLiteral("reply")))) return false;
  return text(row, "sendStatus") != QLatin1String("failed");
}

// An album id on either row settles it: equal ids join whatever the time between them, and a row
// with an id does not join one without. Two rows without ids go by the gap, where 90,000 ms still
// joins and 90,001 ms does not.
bool sameAlbum(const ThreadRow& previous, const ThreadRow& next) {
  if (text(previous, "from") != text(next, "from")) return false;
  const QString a = albumIdOf(previous);
  const QString b = albumIdOf(next);
  if (!a.isEmpty()) return a == b;
  if (!b.isEmpty()) return false;
  return std::abs(rowTime(previous).msecsTo(rowTime(next))) <= albumGapSecs * 1000;
}

namespace {

// A message row with its time, read once. Sorting compares the instant as
// a number: comparing local date-times converts both at every comparison.
struct Kept {
  ThreadRow row;
  QDateTime at;
  qint64 ms = 0;
  bool albumImage = false;
  QString key;
};

// A row without a valid time gets the smallest number, so it sorts as the oldest and ends up last
// in the newest-first list.
qint64 instantOf(const QDateTime& at) { return at.isValid() ? at.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(); }

// Images sent together become one album row (the newest image's, listing
// them all); everything else stays a row of its own. Oldest first in and out.
QList<Row> groupedRows(const QList<Kept>& kept, qsizetype extra, std::vector<qint64>* times = nullptr,
                       const QHash<QString, ThreadRow>* madeBefore = nullptr, QHash<QString, ThreadRow>* made = nullptr) {
  QList<Row> out;
  out.reserve(kept.size() + extra);
  // Rows and times grow together, so index i means the same row in both; the caller's final sort
  // relies on that.
  const auto add = [&](Row row, qint64 ms) {
    out.append(std::move(row));
    if (times) times->push_back(ms);
  };
  // Points into `kept`, which must not change while a run is open.
  QList<const Kept*> group;
  const auto flush = [&] {
    if (group.size() == 1) {
      add(Row{Row::Kind::message, group.first()->row, group.first()->at, false, group.first()->key}, group.first()->ms);
    } else if (group.size() > 1) {
      const QString key = group.last()->key;
      std::optional<ThreadRow> album;
      if (const auto before = madeBefore ? madeBefore->constFind(key) : QHash<QString, ThreadRow>::const_iterator();
          madeBefore && before != madeBefore->constEnd()) {
        // The album of last time when it holds the very same images.
        const QVariantList members = before->value(QStringLiteral("albumMessages")).toList();
        bool same = members.size() == group.size();
        // Compares shared storage, not content: a member map that was rebuilt with equal values
        // still counts as changed and gives a new album.
        for (qsizetype i = 0; same && i < group.size(); ++i)
          same = members.at(i).toMap().isSharedWith(group.at(i)->row.toMap());
        if (same) album = *before;
      }
      if (!album) {
        QVariantList members;
        members.reserve(group.size());
        for (const Kept* k : group) members.append(k->row.toMap());
        // The newest image lends the album its fields. Inserting detaches this copy, so the
        // message's own row stays without "albumMessages".
        QVariantMap record = group.last()->row.toMap();
        record.insert(QStringLiteral("albumMessages"), members);
        album = ThreadRow(std::move(record));
      }
      if (made && !key.isEmpty()) made->insert(key, *album);
      add(Row{Row::Kind::message, std::move(*album), group.last()->at, false, key}, group.last()->ms);
    }
    group.clear();
  };
  for (const Kept& k : kept) {
    if (!k.albumImage) {
      flush();
      add(Row{Row::Kind::message, k.row, k.at, false, k.key}, k.ms);
      continue;
    }
    // Compares with the last image of the run, not the first, so a run can outlast the gap: images
    // without album ids at 0, 80 and 160 seconds form one album.
    if (!group.isEmpty() && !sameAlbum(group.last()->row, k.row)) flush();
    group.append(&k);
  }
  // The last run has no following row to close it.
  flush();
  return out;
}

}  // namespace

QVariantList groupImageAlbums(const QVariantList& rows) {
  QList<Kept> kept;
  kept.reserve(rows.size());
  for (const QVariant& v : rows) {
    ThreadRow row(v.toMap());
    const QDateTime at = rowTime(row);
    const bool albumImage = isAlbumImage(row);
    QString key = row.key();
    kept.append(Kept{std::move(row), at, instantOf(at), albumImage, std::move(key)});
  }
  QVariantList out;
  for (const Row& r : groupedRows(kept, 0)) out.append(r.data.toMap());
  return out;
}

QDateTime callTime(const QVariantMap& record) {
  const QVariant at = record.value(QStringLiteral("startedAt"));
  if (at.typeId() == QMetaType::QDateTime) return at.toDateTime();
  return dmMessageTimestamp(at);
}

bool callBelongs(const QVariantMap& record, const Identity& identity) {
  const QString peerId = text(record, "peerId").trimmed();
  // A record that names its peer matches only that person: another person
  // may carry the same name.
  if (!peerId.isEmpty()) return !identity.peerId.isEmpty() && peerId.compare(identity.peerId, Qt::CaseInsensitive) == 0;
  QSet<QString> keys;
  for (const QString& k : {identity.email, identity.name})
    if (!k.trimmed().isEmpty()) keys.insert(k.trimmed().toLower());
  // Both fields are checked against both names, so a label that holds the e-mail address matches
  // too. With neither an e-mail nor a name in the identity, nothing matches.
  for (const char* field : {"peerEmail", "peerLabel"}) {
    const QString v = text(record, field).trimmed().toLower();
    if (!v.isEmpty() && keys.contains(v)) return true;
  }
  return false;
}

QList<Row> combine(const QList<ThreadRow>& messages, const QList<QVariantMap>& calls, const Identity& identity) {
  Combiner once;
  return once.combine(messages, calls, identity);
}

// Reuse is tried in two steps: first by position in the previous list, then by key in m_read,
// which also finds rows that moved further. Both demand that the row still shares its storage with
// the remembered one.
QList<Row> Combiner::combine(const QList<ThreadRow>& messages, const QList<QVariantMap>& calls, const Identity& identity,
                             const QHash<QString, QString>& aliases) {
  // Each row's time is read once: the sorts compare the read times.
  QList<Kept> kept;
  kept.reserve(messages.size());
  QSet<QString> seen;
  seen.reserve(messages.size());
  QHash<QString, Read> read;
  read.reserve(messages.size());
  QList<Input> inputs;
  inputs.reserve(messages.size());
  qsizetype next = 0;  // where the previous list is expected to go on
  for (const ThreadRow& row : messages) {
    // The same row as last time, at its place or one row on: nothing to read.
    std::optional<qsizetype> same;
    // With [A, B, C] before and [A, C] now, A matches at 0 and C is found at 2, one past the
    // expected place. With [N, A, B, C], N matches nothing, `next` stays 0 and A is found there.
    for (qsizetype c = next; c < std::min(next + 2, m_inputs.size()); ++c)
      if (m_inputs.at(c).row.isSharedWith(row)) {
        same = c;
        break;
      }
    Input in;
    if (same) {
      in = m_inputs.at(*same);
      next = *same + 1;
    } else {
      in.row = row;
      in.skipped = row.flag(QStringLiteral("isDeleted"));
      if (!in.skipped) {
        in.key = row.key();
        // The alias replaces the key before any lookup, so the caches, the duplicate check and the
        // finished row all use the same key.
        if (const auto alias = aliases.constFind(in.key); alias != aliases.constEnd()) in.key = *alias;
        const auto known = m_read.constFind(in.key);
        if (known != m_read.constEnd() && known->row.isSharedWith(row)) {
          in.read = *known;
        } else {
          const QDateTime at = rowTime(row);
          in.read = Read{row, at, instantOf(at), isAlbumImage(row)};
        }
      }
    }
    // Deleted and duplicate rows are recorded too, because the search by position needs one input
    // per message.
    inputs.append(in);
    if (in.skipped) continue;
    // The first row of a key wins. Rows without a key can't be told apart and are all kept.
    if (!in.key.isEmpty() && seen.contains(in.key)) continue;
    seen.insert(in.key);
    if (!in.key.isEmpty()) read.insert(in.key, in.read);
    kept.append(Kept{row, in.read.at, in.read.ms, in.read.albumImage, in.key});
  }
  // Replaced after the loop, since the loop still reads the previous lists.
  m_inputs = std::move(inputs);
  m_read = std::move(read);
  // Stable, so messages of the same millisecond keep their incoming order here and in the final
  // sort.
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.ms < b.ms; });

  std::vector<qint64> times;
  times.reserve(kept.size() + calls.size());
  QHash<QString, ThreadRow> albums;
  QList<Row> rows = groupedRows(kept, calls.size(), &times, &m_albums, &albums);
  m_albums = std::move(albums);
  QSet<QString> callIds;
  for (const QVariantMap& record : calls) {
    const QString id = text(record, "id");
    // A repeated record id is dropped, while records without an id are all kept.
    if (!id.isEmpty() && callIds.contains(id)) continue;
    if (!id.isEmpty()) callIds.insert(id);
    if (!callBelongs(record, identity)) continue;
    const QDateTime at = callTime(record);
    rows.append(Row{Row::Kind::call, record, at, false, id});
    times.push_back(instantOf(at));
  }
  // Newest first; rows of one instant keep their order.
  std::vector<qsizetype> order(size_t(rows.size()));
  std::iota(order.begin(), order.end(), qsizetype(0));
  // Sorts indices rather than rows, which keeps `times` aligned and moves each row once. Calls
  // were appended after the messages, so at an equal instant the message comes first.
  std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return times[size_t(a)] > times[size_t(b)]; });
  QList<Row> out;
  out.reserve(rows.size());
  for (const qsizetype i : order) out.append(std::move(rows[i]));
  // The next index is the older row, so the header goes to the oldest row of a day: for 3 May, 3
  // May, 2 May the flags are false, true, true. The size test comes first and keeps the last row
  // from reading past the end.
  for (qsizetype i = 0; i < out.size(); ++i)
    out[i].dateHeader = i + 1 == out.size() || dayOf(out[i].at) != dayOf(out[i + 1].at);
  return out;
}

QDate dayOf(const QDateTime& at) { return at.date(); }

QString dateHeaderText(const QDateTime& at, const QDate& today, const AppLocalizations& texts) {
  const QDate day = dayOf(at);
  if (day == today) return texts.text(tx::msgToday);
  // Tested before the year, so on 1 January the day before still reads as yesterday.
  if (day == today.addDays(-1)) return texts.text(tx::msgYesterday);
  return ClockText::monthDay(day, day.year() != today.year());
}

StatusMark statusMark(const ThreadRow& row, const QString& myUserId) {
  if (myUserId.isEmpty() || text(row, "from") != myUserId) return StatusMark::none;
  const QString status = text(row, "sendStatus");
  if (status == QLatin1String("failed")) return StatusMark::failed;
  // Until the server took it, whatever it is waiting for.
  if (status == QLatin1String("queued") || status == QLatin1String("pending") || status == QLatin1String("sending"))
    return StatusMark::queued;
  // Read is tested before delivered, so a row with both flags shows as read.
  if (row.flag(QStringLiteral("isRead"))) return StatusMark::read;
  if (row.flag(QStringLiteral("isDelivered"))) return StatusMark::delivered;
  return StatusMark::sent;
}

bool isNearBottom(int offsetFromNewest, bool hasPosition) { return !hasPosition || offsetFromNewest <= nearBottomPx; }

// For rows A, a deleted one, A again and B, looking up B gives 1. Calls are not counted and albums
// count image by image, so the result serves as an estimate of the place.
int findMessageIndex(const QList<ThreadRow>& messages, const QString& keyOrId) {
  if (keyOrId.isEmpty()) return -1;
  QSet<QString> seen;
  int count = 0;
  for (const ThreadRow& row : messages) {
    if (row.flag(QStringLiteral("isDeleted"))) continue;
    const QString& key = row.key();
    if (key.isEmpty() || seen.contains(key)) continue;
    seen.insert(key);
    QString id = text(row, "messageId").trimmed();
    if (id.isEmpty()) id = text(row, "id").trimmed();
    if (key == keyOrId || id == keyOrId) return count;
    ++count;
  }
  return -1;
}

// With 120 px a row, index 5 gives 600, cut to 400 when that is the maximum. A negative maximum is
// raised to 0, since std::clamp needs its bounds in order.
int estimatedOffset(int index, int maxOffset) { return std::clamp(index * estimatedRowPx, 0, std::max(0, maxOffset)); }

AutoScroll::AutoScroll(std::function<void(std::function<void()>)> frameEnd, std::function<bool()> sticksToBottom,
                       std::function<void(bool animated)> scrollToBottom)
    : m_frameEnd(std::move(frameEnd)), m_sticks(std::move(sticksToBottom)), m_scroll(std::move(scrollToBottom)) {}

void AutoScroll::schedule(bool animate) {
  if (!m_sticks()) return;
  // Noted before the early return, so a later request can still turn the pending scroll into an
  // animated one.
  if (animate) m_animate = true;
  if (m_scheduled) return;
  m_scheduled = true;
  // The callback holds `this`, so the object must live until the frame end has run it.
  m_frameEnd([this] {
    // Cleared before scrolling, so a request made during the scroll books a new frame.
    m_scheduled = false;
    const bool animated = std::exchange(m_animate, false);
    // Asked again because the list may have left the bottom since the request.
    if (m_sticks()) m_scroll(animated);
  });
}

void scrollToMessage(const QList<ThreadRow>& messages, const QString& id, const ScrollPorts& ports, bool afterJump) {
  const QString key = id.trimmed();
  if (key.isEmpty()) return;
  if (ports.isBuilt(key)) {
    ports.reveal(key);
    return;
  }
  // The second look ends here when the row is still not built, which limits the search to one
  // jump.
  if (afterJump) return;
  const int index = findMessageIndex(messages, key);
  if (index < 0) return;
  // The callback holds copies of the list, key and ports, because it may run after the caller's
  // own are gone.
  ports.jumpTo(estimatedOffset(index, ports.maxOffset()),
               [messages, key, ports] { scrollToMessage(messages, key, ports, true); });
}

}  // namespace MessageArea
