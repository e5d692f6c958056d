/*
 * Turns thread rows into clipboard text or into payloads to forward. Both paths first put the rows
 * in time order, then convert them one at a time, and a row with nothing to give is left out.
 * Deleted rows are dropped in both. An attachment comes before audio, and a forwarded text or
 * attachment body gets its sender header here.
 */
#include "features/messages/data/forward_payload.h"

#include "core/shared/utils/util.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/message_row.h"
#include "features/messages/data/message_text_markup.h"

#include <QMetaType>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Only a real bool counts; a text "true" or a number 1 leaves the row in use.
bool isDeleted(const QVariantMap& row) {
  const QVariant deleted = row.value(QStringLiteral("isDeleted"));
  return deleted.typeId() == QMetaType::Bool && deleted.toBool();
}

QString trimmedText(const QVariant& value) { return Util::trimUnicode(DmRow::text(value)); }

// "body", else "text", trimmed.
QString bodyOf(const QVariantMap& row) { return trimmedText(DmRow::firstPresent(row, {"body", "text"})); }

// The rows as maps, oldest first; rows of one time keep their order.
std::vector<QVariantMap> oldestFirst(const QVariantList& rows) {
  std::vector<std::pair<qint64, QVariantMap>> timed;
  timed.reserve(size_t(rows.size()));
  for (const QVariant& item : rows) {
    QVariantMap row = item.toMap();
    // The time is computed before the pair is built, and the row is moved only while building it,
    // so the row is still whole when its time is read.
    timed.emplace_back(forwardRowTime(row).toMSecsSinceEpoch(), std::move(row));
  }
  // The sort must be stable: rows with unreadable times all share the epoch and would otherwise be
  // shuffled.
  std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<QVariantMap> out;
  out.reserve(timed.size());
  for (auto& [ms, row] : timed) out.push_back(std::move(row));
  return out;
}

std::optional<QString> copyLine(const QVariantMap& row) {
  if (isDeleted(row)) return std::nullopt;
  QString body = bodyOf(row);
  // Only the body below the header is copied. If that is empty, the row is tried as an attachment
  // or voice note next.
  if (const auto header = readForwardAttribution(body)) body = Util::trimUnicode(header->body);
  if (!body.isEmpty()) return body;
  if (const auto attachment = MessageRow::attachmentRecord(row)) {
    const QString name = trimmedText(attachment->value(QStringLiteral("fileName")));
    // An attachment without a name ends the search here, without trying the audio.
    if (name.isEmpty()) return std::nullopt;
    return QStringLiteral("[Attachment: ") + name + u']';
  }
  switch (MessageRow::kind(row)) {
    case MessageKind::voice:
      return QStringLiteral("[Voice message]");
    // The others are copied by what they carry.
    case MessageKind::text:
    case MessageKind::attachment:
    case MessageKind::other:
      break;
  }
  // Catches a row that carries audio though its kind is not voice.
  if (!DmRow::text(row.value(QStringLiteral("audio"))).isEmpty()) return QStringLiteral("[Voice message]");
  return std::nullopt;
}

}  // namespace

QString ForwardTarget::toString() const { return (isGroup ? QStringLiteral("group:") : QStringLiteral("dm:")) + id; }

// Hashes the same two fields that equality compares, so equal targets hash alike and a person and
// a group with one id stay distinct in a set.
size_t qHash(const ForwardTarget& target, size_t seed) noexcept { return qHashMulti(seed, target.id, target.isGroup); }

QDateTime forwardRowTime(const QVariantMap& row) {
  const QVariant value = row.value(QStringLiteral("timestamp"));
  if (value.typeId() == QMetaType::QDateTime) return value.toDateTime();
  // Integers are handled before the text form, since a count of milliseconds is not an ISO date.
  // One outside the date range gives the epoch.
  if (DmRow::isInteger(value)) {
    if (const auto ms = DmRow::wholeMs(value)) return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    return DmRow::epoch();
  }
  return DmRow::parseIso(DmRow::text(value)).value_or(DmRow::epoch());
}

QString buildCopyText(const QVariantList& rows) {
  QStringList lines;
  for (const QVariantMap& row : oldestFirst(rows))
    if (auto line = copyLine(row)) lines << *line;
  return lines.join(u'\n');
}

QString formatWholeMessageCopy(const QString& copyText, const QString& senderLabel, const QString& timeLabel) {
  QStringList header;
  // The sender comes first, and the separator appears only when both labels have text: "Sam" and
  // "10:30" give "Sam · 10:30", "Sam" alone stays "Sam".
  for (const QString& label : {senderLabel, timeLabel}) {
    const QString trimmed = Util::trimUnicode(label);
    if (!trimmed.isEmpty()) header << trimmed;
  }
  const QString head = header.join(QStringLiteral(" · "));
  const QString text = Util::trimUnicode(copyText);
  if (head.isEmpty()) return text;
  if (text.isEmpty()) return head;
  return head + u'\n' + text;
}

std::optional<ForwardPayload> buildForwardPayload(const QVariantMap& row, const QString& senderName) {
  if (isDeleted(row)) return std::nullopt;
  // An empty attachment map does not count, so such a row can still go as audio or text.
  if (auto attachment = MessageRow::attachmentRecord(row); attachment && !attachment->isEmpty()) {
    // No path of this device leaves it.
    attachment->remove(QStringLiteral("localPath"));
    // Reads "body" alone, unlike a plain text row, which falls back to "text". The attachment is
    // sent even when this is empty.
    const QString body = trimmedText(row.value(QStringLiteral("body")));
    return ForwardPayload{MessageKind::attachment, encodeForwardedBody(body, senderName), std::nullopt,
                          std::move(attachment)};
  }
  const QString audio = DmRow::text(row.value(QStringLiteral("audio")));
  // A voice payload has no text, so it carries no sender header.
  if (!audio.isEmpty()) return ForwardPayload{MessageKind::voice, {}, audio, std::nullopt};
  switch (MessageRow::kind(row)) {
    case MessageKind::voice:
      // A voice note whose audio is gone has nothing to send.
      return std::nullopt;
    // Anything else without a file or audio goes as its text.
    case MessageKind::text:
    case MessageKind::attachment:
    case MessageKind::other:
      break;
  }
  const QString body = bodyOf(row);
  if (body.isEmpty()) return std::nullopt;
  return ForwardPayload{MessageKind::text, encodeForwardedBody(body, senderName), std::nullopt, std::nullopt};
}

QList<ForwardPayload> buildForwardPayloads(const QVariantList& rows,
                                           const std::function<QString(const QVariantMap&)>& senderName) {
  QList<ForwardPayload> payloads;
  for (const QVariantMap& row : oldestFirst(rows))
    if (auto payload = buildForwardPayload(row, senderName ? senderName(row) : QString())) payloads << *payload;
  return payloads;
}
