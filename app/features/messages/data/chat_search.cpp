/*
 * Turns stored message rows into search hits and cuts the excerpt shown for each one.
 * chatSearchBuildHits does the main work: it normalises the query, sorts each row into a content
 * kind, drops rows that fail a filter, and hands the rest to chatSearchRank before capping the
 * list. The query and the searched text are both lowered, so matching ignores case.
 * chatSearchSnippet works later on a hit's preview and expects a query that chatSearchNormalise
 * has already treated. Nothing is kept between calls except the compiled patterns.
 */
#include "features/messages/data/chat_search.h"

#include "core/shared/utils/util.h"
#include "features/messages/data/chat_attachment.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/message_kind.h"
#include "features/messages/data/message_row.h"

#include <QMetaType>
#include <QSet>

#include <algorithm>

namespace {

// Both widths count UTF-16 units, not visible characters. The lead is how much text stays in front
// of a match, so it must remain smaller than the width.
constexpr int snippetWidth = 90;
constexpr int snippetLead = 24;
const QChar ellipsis(0x2026);

// Compiled on first use and shared by later calls, because building a regular expression for every
// row would be slow.
const QRegularExpression& spaceRuns() {
  static const QRegularExpression re(QStringLiteral("[%1]+").arg(QString::fromLatin1(DmRow::unicodeSpaceClass)));
  return re;
}

// Trimming comes after the replacement, so a leading or trailing run has already shrunk to one
// blank when it is removed.
QString collapsed(const QString& text) { return Util::trimUnicode(QString(text).replace(spaceRuns(), QStringLiteral(" "))); }

// True when a cut at i would fall inside a surrogate pair. Both ends of the text give false, so a
// window that touches them is left alone.
bool isLowSurrogateAt(const QString& text, qsizetype i) { return i > 0 && i < text.size() && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate(); }

// A message with a link is still a text, so the text filter lets links through too. The reverse
// does not hold: the links filter rejects a plain text.
bool passes(ChatSearchFilter filter, ChatSearchFilter kind) {
  if (filter == ChatSearchFilter::all) return true;
  if (filter == ChatSearchFilter::text) return kind == ChatSearchFilter::text || kind == ChatSearchFilter::links;
  return filter == kind;
}

}  // namespace

// A body of nothing but white space counts as empty, so an attachment sent without words is shown
// by its file name.
QString ChatSearchHit::previewText() const {
  const QString trimmed = Util::trimUnicode(body);
  return trimmed.isEmpty() ? Util::trimUnicode(fileName.value_or(QString())) : trimmed;
}

QString ChatSearchHit::debugText() const {
  // The four values go in through one arg call, which replaces the markers in a single pass. A
  // body containing "%1" is therefore printed as it is.
  return QStringLiteral("ChatSearchHit(%1, %2, %3, \"%4\")").arg(messageId, peerId, chatSearchFilterName(kind), previewText());
}

const QRegularExpression& chatSearchLinkPattern() {
  static const QRegularExpression re(
      QStringLiteral("(?:https?://|www\\.)[^%1<>\"]+").arg(QString::fromLatin1(DmRow::unicodeSpaceClass)),
      QRegularExpression::CaseInsensitiveOption);
  return re;
}

QString chatSearchFilterName(ChatSearchFilter filter) {
  switch (filter) {
    case ChatSearchFilter::all:
      return QStringLiteral("all");
    // The filters of a message kind go by that kind's name.
    case ChatSearchFilter::text:
      return messageKindName(MessageKind::text);
    case ChatSearchFilter::voice:
      return messageKindName(MessageKind::voice);
    case ChatSearchFilter::photos:
      return QStringLiteral("photos");
    case ChatSearchFilter::videos:
      return QStringLiteral("videos");
    case ChatSearchFilter::links:
      return QStringLiteral("links");
    case ChatSearchFilter::files:
      return QStringLiteral("files");
  }
  return {};
}

QString chatSearchNormalise(const QString& query) { return collapsed(query).toLower(); }

// The file name follows the body after a blank, so body "Report" with file "Q3.pdf" gives "report
// q3.pdf" and either part can be found.
QString chatSearchHaystack(const QVariantMap& row) {
  QString text = DmRow::text(row.value(QStringLiteral("body")));
  if (const auto attachment = MessageRow::attachmentRecord(row)) {
    const QString name = DmRow::text(attachment->value(QStringLiteral("fileName")));
    if (!name.isEmpty()) text += u' ' + name;
  }
  return text.toLower();
}

ChatSearchFilter chatSearchKindOf(const QVariantMap& row) {
  switch (MessageRow::kind(row)) {
    case MessageKind::voice:
      return ChatSearchFilter::voice;
    // The others are told by what they carry.
    case MessageKind::text:
    case MessageKind::attachment:
    case MessageKind::other:
      break;
  }
  // Audio on the row is tested before the attachment, so such a row is voice whatever its
  // attachment says.
  if (!DmRow::text(row.value(QStringLiteral("audio"))).isEmpty()) return ChatSearchFilter::voice;
  const auto attachment = MessageRow::attachmentRecord(row);
  // Links are looked for only in rows without an attachment; a photo whose caption holds a link
  // stays a photo.
  if (!attachment) {
    return chatSearchLinkPattern().match(DmRow::text(row.value(QStringLiteral("body")))).hasMatch()
               ? ChatSearchFilter::links
               : ChatSearchFilter::text;
  }
  const QVariantMap& a = *attachment;
  QString type = DmRow::text(a.value(QStringLiteral("attachmentType"))).toLower();
  if (type.isEmpty()) type = DmRow::text(a.value(QStringLiteral("kind")));
  switch (chatAttachmentKindFromString(type)) {
    case ChatAttachmentKind::image:
      return ChatSearchFilter::photos;
    case ChatAttachmentKind::video:
      return ChatSearchFilter::videos;
    case ChatAttachmentKind::audio:
      return ChatSearchFilter::voice;
    case ChatAttachmentKind::file:
      break;
  }
  return ChatSearchFilter::files;
}

std::optional<QDateTime> chatSearchTimestampOf(const QVariant& value) {
  if (value.typeId() == QMetaType::QDateTime) return value.toDateTime();
  if (DmRow::isInteger(value)) {
    // Built in UTC, though comparing date-times compares instants, so hits from different sources
    // still rank correctly.
    if (const auto ms = DmRow::wholeMs(value)) return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
    return std::nullopt;
  }
  if (value.typeId() == QMetaType::QString) return DmRow::parseIso(value.toString());
  return std::nullopt;
}

QList<ChatSearchHit> chatSearchRank(QList<ChatSearchHit> hits) {
  // Newest first. The sort is stable, so rows with the same time keep the order they came in.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const ChatSearchHit& a, const ChatSearchHit& b) { return a.timestamp > b.timestamp; });
  return hits;
}

QList<ChatSearchHit> chatSearchBuildHits(ChatSearchFilter filter, const QVariantList& rows, const QString& myUserId,
                                         const std::function<QString(const QString&)>& nameFor, const QString& query,
                                         ChatSearchSender sender) {
  const QString needle = chatSearchNormalise(query);
  QList<ChatSearchHit> hits;
  QSet<QString> seen;
  for (const QVariant& item : rows) {
    const QVariantMap row = item.toMap();
    const QVariant deleted = row.value(QStringLiteral("isDeleted"));
    if (deleted.typeId() == QMetaType::Bool && deleted.toBool()) continue;
    const ChatSearchFilter kind = chatSearchKindOf(row);
    if (!passes(filter, kind)) continue;
    const QString from = DmRow::text(row.value(QStringLiteral("from")));
    const bool fromMe = from == myUserId;
    if (sender == ChatSearchSender::me && !fromMe) continue;
    if (sender == ChatSearchSender::them && fromMe) continue;
    // An empty query skips this test, which leaves the kind and sender filters to list messages on
    // their own.
    if (!needle.isEmpty() && !chatSearchHaystack(row).contains(needle)) continue;
    const auto time = chatSearchTimestampOf(row.value(QStringLiteral("timestamp")));
    if (!time) continue;
    const QString id = DmRow::text(DmRow::firstPresent(row, {"messageId", "id"}));
    // The id is recorded only after the other checks have passed, so a rejected row does not block
    // a later copy with the same id. Among accepted copies the first wins.
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    ChatSearchHit hit;
    hit.messageId = id;
    const QVariant other = row.value(QStringLiteral("otherUserId"));
    // Without a stored peer, the other side follows from the direction: the recipient of my own
    // message, otherwise the sender.
    hit.peerId = DmRow::isPresent(other) ? DmRow::text(other) : fromMe ? DmRow::text(row.value(QStringLiteral("to"))) : from;
    hit.peerName = nameFor ? nameFor(hit.peerId) : QString();
    hit.body = DmRow::text(row.value(QStringLiteral("body")));
    if (const auto attachment = MessageRow::attachmentRecord(row)) {
      const QString name = DmRow::text(attachment->value(QStringLiteral("fileName")));
      if (!name.isEmpty()) hit.fileName = name;
    }
    hit.timestamp = *time;
    hit.fromMe = fromMe;
    hit.kind = kind;
    hits.append(hit);
  }
  hits = chatSearchRank(std::move(hits));
  // The cap comes after ranking, so the newest hits survive rather than the first rows read.
  if (hits.size() > maxChatSearchHits) hits.resize(maxChatSearchHits);
  return hits;
}

ChatSearchSnippet chatSearchSnippet(const QString& preview, const QString& normalisedQuery) {
  const QString text = collapsed(preview);
  const int length = int(text.size());
  const auto head = [&] {
    if (length <= snippetWidth) return ChatSearchSnippet{text, 0, 0};
    return ChatSearchSnippet{Util::cutAtCodePoint(text, snippetWidth) + ellipsis, 0, 0};
  };
  if (normalisedQuery.isEmpty() || text.isEmpty()) return head();
  const qsizetype found = text.indexOf(normalisedQuery, 0, Qt::CaseInsensitive);
  // A hit can match by its file name while the preview shows its body, so a miss here is normal
  // and shows the start of the text.
  if (found < 0) return head();
  const int at = int(found);
  const int q = int(normalisedQuery.size());
  if (length <= snippetWidth) return {text, at, q};
  int s = std::max(0, at - snippetLead);
  int e = s + snippetWidth;
  // Near the end the window slides back to keep its full width. With 200 characters and a match at
  // 190, s goes from 166 to 110 and e becomes 200.
  if (e > length) {
    e = length;
    s = length - snippetWidth;
  }
  // Neither end of the window between the two halves of a character.
  if (isLowSurrogateAt(text, s)) ++s;
  if (isLowSurrogateAt(text, e)) --e;
  QString out;
  if (s > 0) out += ellipsis;
  out += text.mid(s, e - s);
  if (e < length) out += ellipsis;
  // The start is counted in the finished string, after s was adjusted, with one more for a leading
  // ellipsis. With 200 characters and a match at 100, s is 76 and the match starts at 25.
  return {out, at - s + (s > 0 ? 1 : 0), q};
}
