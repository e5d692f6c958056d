/*
 * Reads a conversation's stored messages and sorts them into the lists behind four tabs, then
 * turns single rows into what the page shows. load() fills the lists and emits changed() once they
 * are ready; until then isLoading() stays true and count() reports 0. The row helpers keep no
 * state, except that subtitle() compares the sender with the ids and name given at construction.
 */
#include "features/messages/presentation/screens/chat_shared_media_controller.h"

#include "core/i18n/medium_date.h"
#include "core/i18n/item_separator.h"
#include "core/services/chat_db/chat_local_db.h"
#include "features/messages/data/chat_image_processing.h"
#include "features/messages/data/chat_search.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/message_row.h"
#include "l10n/keys/msg.h"

#include <QPointer>

#include <exception>

ChatSharedMediaController::Options ChatSharedMediaController::fromArguments(const QVariant& arguments) {
  Options o;
  if (arguments.typeId() != QMetaType::QVariantMap) return o;
  const QVariantMap map = arguments.toMap();
  o.myUserId = DmRow::text(map.value(QStringLiteral("myUserId")));
  o.peerUserId = DmRow::text(map.value(QStringLiteral("peerUserId")));
  o.peerName = DmRow::text(map.value(QStringLiteral("peerName")));
  return o;
}

ChatSharedMediaController::ChatSharedMediaController(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {}

const QVariantList& ChatSharedMediaController::rows(Tab tab) const {
  switch (tab) {
    case Tab::media: return m_media;
    case Tab::files: return m_files;
    case Tab::links: return m_links;
    case Tab::voice: return m_voice;
  }
  // Reached only by a value outside the enumerators; it falls back to the media list, so a
  // reference is still returned.
  return m_media;
}

QCoro::Task<> ChatSharedMediaController::load() {
  // The controller may be deleted while a read is suspended. The guard detects that, and the
  // copied ids let the second read start without touching members.
  const QPointer<ChatSharedMediaController> self(this);
  const QString me = m_options.myUserId;
  const QString peer = m_options.peerUserId;
  QVariantList attachments, links;
  try {
    attachments = co_await ChatLocalDb::getAttachmentMessages(me, peer, attachmentLimit);
    // The inner try keeps the attachments when just the links fail. When the attachment read
    // itself fails, the link read is skipped and both lists stay empty.
    try {
      links = co_await ChatLocalDb::getLinkMessages(me, peer, linkLimit);
    } catch (const std::exception&) {
      // Links the store cannot read leave that tab empty; the other tabs still show.
      links.clear();
    }
  } catch (const std::exception&) {
    // A store that cannot be read shows every tab empty, as a conversation that shared nothing.
    attachments.clear();
  }
  if (!self) co_return;
  m_media.clear();
  m_files.clear();
  m_voice.clear();
  m_links.clear();
  for (const QVariant& v : std::as_const(attachments)) {
    // Photos and videos share one list and so keep the store's order between them; a kind not
    // named here lands in the files tab.
    switch (chatSearchKindOf(v.toMap())) {
      case ChatSearchFilter::photos:
      case ChatSearchFilter::videos: m_media.append(v); break;
      case ChatSearchFilter::voice: m_voice.append(v); break;
      default: m_files.append(v); break;
    }
  }
  // The store's link rows are checked again with the pattern linkTitle() uses, so a row kept here
  // has an address to show as its title.
  for (const QVariant& v : std::as_const(links))
    if (chatSearchLinkPattern().match(DmRow::text(v.toMap().value(QStringLiteral("body")))).hasMatch()) m_links.append(v);
  // Cleared before the signal, because listeners read isLoading() and count() while handling it.
  m_loading = false;
  Q_EMIT changed();
}

QString ChatSharedMediaController::rowId(const QVariantMap& row) {
  const QVariant id = row.value(QStringLiteral("messageId"));
  return DmRow::isPresent(id) ? DmRow::text(id) : DmRow::text(row.value(QStringLiteral("id")));
}

std::optional<ChatAttachment> ChatSharedMediaController::attachmentOf(const QVariantMap& row) {
  return MessageRow::attachment(row);
}

ChatSharedMediaController::Cell ChatSharedMediaController::cellOf(const QVariantMap& row) {
  Cell cell;
  cell.video = chatSearchKindOf(row) == ChatSearchFilter::videos;
  const std::optional<ChatAttachment> a = attachmentOf(row);
  if (!a) return cell;
  // Inline bytes win, as they need no request. A thumbnail that does not decode here is tried as
  // an address below.
  if (auto bytes = decodeThumbnailDataUri(a->thumbnailUrl)) {
    cell.source = Cell::Source::inlineBytes;
    cell.bytes = std::move(*bytes);
    return cell;
  }
  // A video's own file is no picture: without a thumbnail it keeps the
  // placeholder with its play mark rather than fetching the video to fail.
  if (cell.video && !a->thumbnailUrl) return cell;
  const std::optional<QString> address = a->thumbnailUrl ? a->thumbnailUrl : std::optional<QString>(a->url);
  // An address that is turned down leaves the cell on its default placeholder source.
  if (const auto safe = safeMediaUrlOrNull(address)) {
    cell.source = Cell::Source::network;
    cell.url = *safe;
    cell.cacheKey = stableMediaKey(*safe);
  }
  return cell;
}

QString ChatSharedMediaController::linkTitle(const QVariantMap& row) {
  const QString body = DmRow::text(row.value(QStringLiteral("body")));
  const QRegularExpressionMatch m = chatSearchLinkPattern().match(body);
  return m.hasMatch() ? m.captured(0) : body;
}

QString ChatSharedMediaController::subtitle(const QVariantMap& row, const std::optional<ChatAttachment>& attachment) const {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QString sender = DmRow::text(row.value(QStringLiteral("from"))) == m_options.myUserId ? t.text(tx::msgFeatSearchYou)
                                                                                               : m_options.peerName;
  const auto time = chatSearchTimestampOf(row.value(QStringLiteral("timestamp")));
  // Each part isolated, so a Latin name next to a date reads in order in a right-to-left line.
  const auto part = [](const QString& text) { return QChar(0x2068) + text + QChar(0x2069); };
  const QString dot = MessageFormat::itemSeparator(t.localeName());
  QString out = part(sender) + dot + part(time ? MediumDate::format(*time) : QString());
  // A size of 0 adds neither the part nor its separator.
  if (attachment && attachment->sizeBytes >= 1) out += dot + part(attachment->readableSize());
  return out;
}
