#include "features/messages/domain/message_area.h"

#include "features/messages/data/chat_attachment.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_row_values.h"
#include "l10n/app_localizations.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

namespace MessageArea {

namespace {

QString text(const QVariantMap& row, const char* key) { return DmRow::text(row.value(QLatin1String(key))); }

QDateTime rowTime(const QVariantMap& row) { return dmMessageTimestamp(row.value(QStringLiteral("timestamp"))); }

std::optional<ChatAttachment> attachmentOf(const QVariantMap& row) {
  const QVariant value = row.value(QStringLiteral("attachment"));
  if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
  return ChatAttachment::fromMap(value.toMap());
}

QString albumIdOf(const QVariantMap& row) {
  const auto attachment = attachmentOf(row);
  return attachment && attachment->albumId ? *attachment->albumId : QString();
}

QDateTime callTime(const QVariantMap& record) {
  const QVariant at = record.value(QStringLiteral("startedAt"));
  if (at.typeId() == QMetaType::QDateTime) return at.toDateTime();
  return dmMessageTimestamp(at);
}

}  // namespace

Identity Identity::of(const QVariantMap& entry, const QString& displayName) {
  return Identity{DmRow::text(entry.value(QStringLiteral("userId"))), DmRow::text(entry.value(QStringLiteral("email"))),
                  displayName};
}

bool isAlbumImage(const QVariantMap& row) {
  if (row.value(QStringLiteral("isDeleted")).toBool()) return false;
  if (DmRow::isPresent(row.value(QStringLiteral("reply")))) return false;
  if (text(row, "sendStatus") == QLatin1String("failed")) return false;
  const auto attachment = attachmentOf(row);
  return attachment && attachment->kind == ChatAttachmentKind::image;
}

bool sameAlbum(const QVariantMap& previous, const QVariantMap& next) {
  if (text(previous, "from") != text(next, "from")) return false;
  const QString a = albumIdOf(previous);
  const QString b = albumIdOf(next);
  if (!a.isEmpty()) return a == b;
  if (!b.isEmpty()) return false;
  return std::abs(rowTime(previous).msecsTo(rowTime(next))) <= albumGapSecs * 1000;
}

QVariantList groupImageAlbums(const QVariantList& rows) {
  QVariantList out;
  out.reserve(rows.size());
  QVariantList group;
  const auto flush = [&] {
    if (group.size() == 1) {
      out.append(group.first());
    } else if (group.size() > 1) {
      QVariantMap album = group.last().toMap();
      album.insert(QStringLiteral("albumMessages"), group);
      out.append(album);
    }
    group.clear();
  };
  for (const QVariant& v : rows) {
    const QVariantMap row = v.toMap();
    if (!isAlbumImage(row)) {
      flush();
      out.append(v);
      continue;
    }
    if (!group.isEmpty() && !sameAlbum(group.last().toMap(), row)) flush();
    group.append(v);
  }
  flush();
  return out;
}

bool callBelongs(const QVariantMap& record, const Identity& identity) {
  const QString peerId = text(record, "peerId").trimmed();
  // A record that names its peer matches only that person: another person
  // may carry the same name.
  if (!peerId.isEmpty()) return !identity.peerId.isEmpty() && peerId.compare(identity.peerId, Qt::CaseInsensitive) == 0;
  QSet<QString> keys;
  for (const QString& k : {identity.email, identity.name})
    if (!k.trimmed().isEmpty()) keys.insert(k.trimmed().toLower());
  for (const char* field : {"peerEmail", "peerLabel"}) {
    const QString v = text(record, field).trimmed().toLower();
    if (!v.isEmpty() && keys.contains(v)) return true;
  }
  return false;
}

QList<Row> combine(const QVariantList& messages, const QList<QVariantMap>& calls, const Identity& identity) {
  // Each row's time is read once: the sorts compare the read times.
  struct Kept {
    QVariantMap row;
    QDateTime at;
  };
  QList<Kept> kept;
  kept.reserve(messages.size());
  QSet<QString> seen;
  seen.reserve(messages.size());
  for (const QVariant& v : messages) {
    QVariantMap row = v.toMap();
    if (row.value(QStringLiteral("isDeleted")).toBool()) continue;
    const QString key = dmMessageKey(row);
    if (!key.isEmpty() && seen.contains(key)) continue;
    seen.insert(key);
    const QDateTime at = rowTime(row);
    kept.append(Kept{std::move(row), at});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.at < b.at; });
  QVariantList oldestFirst;
  oldestFirst.reserve(kept.size());
  for (const Kept& k : kept) oldestFirst.append(k.row);
  const QVariantList grouped = groupImageAlbums(oldestFirst);

  QList<Row> out;
  out.reserve(grouped.size() + calls.size());
  for (const QVariant& v : grouped) {
    QVariantMap row = v.toMap();
    const QDateTime at = rowTime(row);
    out.append(Row{Row::Kind::message, std::move(row), at, false});
  }
  QSet<QString> callIds;
  for (const QVariantMap& record : calls) {
    const QString id = text(record, "id");
    if (!id.isEmpty() && callIds.contains(id)) continue;
    if (!id.isEmpty()) callIds.insert(id);
    if (callBelongs(record, identity)) out.append(Row{Row::Kind::call, record, callTime(record), false});
  }
  std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) { return a.at > b.at; });
  for (qsizetype i = 0; i < out.size(); ++i)
    out[i].dateHeader = i + 1 == out.size() || dayOf(out[i].at) != dayOf(out[i + 1].at);
  return out;
}

QDate dayOf(const QDateTime& at) { return at.date(); }

QString dateHeaderText(const QDateTime& at, const QDate& today, const AppLocalizations& texts) {
  const QDate day = dayOf(at);
  if (day == today) return texts.msgToday();
  if (day == today.addDays(-1)) return texts.msgYesterday();
  const QLocale locale;
  if (day.year() == today.year()) return locale.toString(day, QStringLiteral("MMMM d"));
  return locale.toString(day, QStringLiteral("MMMM d, yyyy"));
}

StatusMark statusMark(const QVariantMap& row, const QString& myUserId) {
  if (myUserId.isEmpty() || text(row, "from") != myUserId) return StatusMark::none;
  const QString status = text(row, "sendStatus");
  if (status == QLatin1String("failed")) return StatusMark::failed;
  if (status == QLatin1String("queued") || status == QLatin1String("pending")) return StatusMark::queued;
  if (row.value(QStringLiteral("isRead")).toBool()) return StatusMark::read;
  if (row.value(QStringLiteral("isDelivered")).toBool()) return StatusMark::delivered;
  return StatusMark::sent;
}

bool isNearBottom(int offsetFromNewest, bool hasPosition) { return !hasPosition || offsetFromNewest <= nearBottomPx; }

int findMessageIndex(const QVariantList& messages, const QString& keyOrId) {
  if (keyOrId.isEmpty()) return -1;
  QSet<QString> seen;
  int count = 0;
  for (const QVariant& v : messages) {
    const QVariantMap row = v.toMap();
    if (row.value(QStringLiteral("isDeleted")).toBool()) continue;
    const QString key = dmMessageKey(row);
    if (key.isEmpty() || seen.contains(key)) continue;
    seen.insert(key);
    QString id = text(row, "messageId").trimmed();
    if (id.isEmpty()) id = text(row, "id").trimmed();
    if (key == keyOrId || id == keyOrId) return count;
    ++count;
  }
  return -1;
}

int estimatedOffset(int index, int maxOffset) { return std::clamp(index * estimatedRowPx, 0, std::max(0, maxOffset)); }

AutoScroll::AutoScroll(std::function<void(std::function<void()>)> frameEnd, std::function<bool()> sticksToBottom,
                       std::function<void(bool animated)> scrollToBottom)
    : m_frameEnd(std::move(frameEnd)), m_sticks(std::move(sticksToBottom)), m_scroll(std::move(scrollToBottom)) {}

void AutoScroll::schedule(bool animate) {
  if (!m_sticks()) return;
  if (animate) m_animate = true;
  if (m_scheduled) return;
  m_scheduled = true;
  m_frameEnd([this] {
    m_scheduled = false;
    const bool animated = std::exchange(m_animate, false);
    if (m_sticks()) m_scroll(animated);
  });
}

void scrollToMessage(const QVariantList& messages, const QString& id, const ScrollPorts& ports, bool afterJump) {
  const QString key = id.trimmed();
  if (key.isEmpty()) return;
  if (ports.isBuilt(key)) {
    ports.reveal(key);
    return;
  }
  if (afterJump) return;
  const int index = findMessageIndex(messages, key);
  if (index < 0) return;
  ports.jumpTo(estimatedOffset(index, ports.maxOffset()),
               [messages, key, ports] { scrollToMessage(messages, key, ports, true); });
}

}  // namespace MessageArea
