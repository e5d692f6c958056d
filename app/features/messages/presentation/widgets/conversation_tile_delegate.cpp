/*
 * Draws the inbox's tiles from the model's roles and turns a left-button release into an open or a
 * menu request. paint() packs what a tile's look depends on into a byte key and copies a kept
 * pixmap when that key is known; otherwise paintTile() draws a new one, with texts from linesFor()
 * and lines shaped by drawLine(). Tiles and avatar discs are kept in the delegate, shaped lines
 * with the account. Whatever paintTile() reads must also reach the key in paint(), or a stale tile
 * stays on screen. Positions are worked out left to right and mirrored last, and menuRect() serves
 * both drawing and hit testing so that the two agree.
 */
#include "features/messages/presentation/widgets/conversation_tile_delegate.h"

#include "core/app_root/account_kept.h"
#include "core/app_root/account_session.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_list_keys.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/halvix_texts.h"
#include "core/shared/navigation/while_shown.h"
#include "core/shared/utils/clock_text.h"
#include "features/calls/services/missed_call_service.h"
#include "core/i18n/app_localization_scope.h"
#include "features/messages/data/conversation_sort.h"
#include "features/messages/data/message_text_markup.h"
#include "features/messages/presentation/widgets/inbox_list_model.h"
#include "features/messages/presentation/widgets/messages_glyphs.h"
#include "features/messages/presentation/widgets/missed_call_badge.h"
#include "l10n/keys/msg.h"
#include "l10n/keys/notif.h"

#include <QAbstractItemView>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QTransform>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QStyle>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The texts start at pad + avatarSize + 12, so 64 pixels from the tile's leading edge.
constexpr int pad = 12;
constexpr int avatarSize = 40;

// Skips leading punctuation, spaces and emoji: "(anna" gives "A". An empty result tells
// paintTile() to draw the person glyph in place of a letter.
QString initialOf(const QString& label) {
  for (const QChar c : label)
    if (c.isLetterOrNumber()) return QString(c).toUpper();
  return QString();
}

QFont sized(const QFont& base, qreal px, int weight) {
  QFont f = base;
  HalvixTextScale::apply(f, int(px));
  f.setWeight(QFont::Weight(weight));
  return f;
}

// Mirrors a left-to-right rect inside the tile when the direction is right to left. In a tile 300
// wide starting at 0, a 40 wide box at x 12 lands at x 248. A rect that has been through here must
// not go through again, or it flips back.
QRect visual(const QStyleOptionViewItem& option, const QRect& logical) {
  return QStyle::visualRect(option.direction, option.rect, logical);
}

// The tiles' shaped lines, kept for the account's time in the process: an
// inbox opened again draws the names and previews it drew before without
// shaping them again. Forgotten when the language changes, and gone with the
// account's session.
struct TileLinesKept {
  // Entries go in at the default cost of 1, so the limit is 400 lines; with up to three lines to a
  // tile that covers at least 133 different tiles.
  QCache<QString, QTextLayout> lines{400};
};

QCache<QString, QTextLayout>& shapedLines() { return AccountKept::current().tableOfLanguage<TileLinesKept>().lines; }

}  // namespace

ConversationTileDelegate::ConversationTileDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), m_view(view) {
  // Drawn tiles show their texts in the language they were drawn in.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    // Both caches hold pixels made from localised texts: the tiles whole, the discs by the initial
    // of a title that may itself be a localised fallback.
    m_tiles.clear();
    m_avatars.clear();
  });
  // Drawn tiles spare the drawing while the list scrolls and changes; an
  // inbox off screen (another tab, the window minimised) draws them again
  // when it is back, and holds none meanwhile.
  if (view) {
    // The callback is tied to the view and not to this delegate, so it checks a guarded pointer
    // before it touches the cache.
    QPointer<ConversationTileDelegate> self(this);
    WhileShown::attach(view, [self](bool shown) {
      if (!shown && self) self->m_tiles.clear();
    });
  }
  // The missed-call pills follow the call history and what the user has seen.
  if (AccountSession::currentIfAny() && view)
    connect(&MissedCallService::instance().revision(), &ChangeNotifier::changed, view->viewport(),
            [view] { view->viewport()->update(); });
}

QSize ConversationTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), tileHeight};
}

// In a 300 by 76 tile at the origin the logical box starts at x 299 - 12 - 28 = 259 and y 22,
// since QRect::right() is the last pixel inside. editorEvent() tests clicks against this same
// rect, so moving the drawn button moves its click area too.
QRect ConversationTileDelegate::menuRect(const QRect& rect, Qt::LayoutDirection direction) {
  const QRect logical(rect.right() - pad - 28, rect.top() + (rect.height() - 32) / 2, 28, 32);
  return QStyle::visualRect(direction, rect, logical);
}

QString ConversationTileDelegate::unreadText(int count, bool group) {
  if (!group && count >= 100) return HalvixTexts::digits(QStringLiteral("99+"));
  return HalvixTexts::number(count);
}

// Saved Messages and groups return early; what follows them is for a person. A field left empty
// means that part is not drawn: Saved Messages has no meta line, which also makes paintTile()
// start its title lower.
ConversationTileDelegate::Lines ConversationTileDelegate::linesFor(const QModelIndex& index) const {
  const AppLocalizations& l10n = AppLocalizationScope::instance().current(m_view);
  const QVariantMap e = index.data(InboxListModel::entryRole).toMap();
  const int unread = index.data(InboxListModel::unreadRole).toInt();
  Lines lines;
  const QString lastMessage = messagePreviewLine(e.value(QStringLiteral("lastMessage")).toString());
  const auto at = normalizeConversationTimestamp(e.value(QStringLiteral("lastAt")));
  // A timestamp that can't be read leaves this empty, and the branches below then drop the time
  // instead of showing a blank between separators.
  const QString when = at ? ClockText::monthDayTime(*at, false, QStringLiteral(" • ")) : QString();
  if (e.value(QStringLiteral("isSavedMessages")).toBool()) {
    lines.title = l10n.text(tx::msgSidebarSaved);
    lines.preview = lastMessage.isEmpty() ? l10n.text(tx::msgSidebarSavedEmptyPreview) : lastMessage;
    return lines;
  }
  if (e.value(QStringLiteral("isGroup")).toBool()) {
    const QString name = e.value(QStringLiteral("displayName")).toString().trimmed();
    lines.title = name.isEmpty() ? l10n.text(tx::msgGroupLabel) : name;
    // With no message text, a group that has a timestamp invites opening it, while one without a
    // timestamp shows no preview at all.
    lines.preview = !lastMessage.isEmpty() ? lastMessage : at ? l10n.text(tx::msgTapToOpen) : QString();
    lines.meta = when.isEmpty() ? l10n.text(tx::msgGroupLabel) : when + QStringLiteral(" • ") + l10n.text(tx::msgGroupLabel);
    if (unread > 0) lines.badge = unreadText(unread, true);
    return lines;
  }
  const QString name = e.value(QStringLiteral("displayName")).toString().trimmed();
  const QString email = e.value(QStringLiteral("email")).toString().trimmed();
  lines.title = !name.isEmpty() ? name : !email.isEmpty() ? email : l10n.text(tx::msgUnknownPerson);
  const bool voice = e.value(QStringLiteral("lastVoice")).toBool();
  // Falls back in order: the message's text, the voice note words, then a general word if a
  // timestamp shows that something was sent. With none of these the preview stays empty, and the
  // kind is left out of the meta line below.
  lines.preview = !lastMessage.isEmpty() ? lastMessage
                  : voice                ? l10n.text(tx::msgVoiceMessage)
                  : at                   ? l10n.text(tx::msgMessageFallback)
                                         : QString();
  // A call is recognised by the words of the last message, in English or in the current language
  // and in any letter case. It is tested before the voice flag, so a call that is also flagged as
  // voice reads as a call.
  const QString lower = lastMessage.toLower();
  const bool call = lower.contains(QStringLiteral("voice call")) || lower.contains(QStringLiteral("video call")) ||
                    lower.contains(l10n.text(tx::msgVoiceCall).toLower()) || lower.contains(l10n.text(tx::msgVideoCall).toLower());
  const QString kind = call ? l10n.text(tx::msgTypeCall) : voice ? l10n.text(tx::msgCallVoice) : l10n.text(tx::msgTypeText);
  QStringList meta;
  if (!when.isEmpty()) meta << when;
  meta << (e.value(QStringLiteral("lastOutgoing")).toBool() ? l10n.text(tx::msgSenderYou) : l10n.text(tx::msgSenderThem));
  if (!lines.preview.isEmpty()) meta << kind;
  lines.meta = meta.join(QStringLiteral(" • "));
  if (unread > 0) lines.badge = unreadText(unread, false);
  return lines;
}

// Takes the unread count from the model and not from the badge text: 150 unread is passed on as
// 150, where a person's pill shows "99+".
QString ConversationTileDelegate::spokenFor(const QModelIndex& index) const {
  const Lines lines = linesFor(index);
  QStringList parts;
  for (const QString& part : {lines.title, lines.preview, lines.meta})
    if (!part.isEmpty()) parts << part;
  const int unread = index.data(InboxListModel::unreadRole).toInt();
  if (unread > 0) parts << AppLocalizationScope::instance().current(m_view).text(tx::notifInboxUnreadCount, unread);
  return parts.join(QStringLiteral(", "));
}

// Works in three steps: draw directly when a kept picture can't be used, build the key, then copy
// the kept tile or make it. The direct paths fill the backdrop themselves, because paintTile()
// leaves the ground outside its own shapes untouched.
void ConversationTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QRect r = option.rect;
  const QVariant revision = index.data(InboxListModel::revisionRole);
  QPaintDevice* device = p->device();
  // Over an opaque backdrop the tile covers its rect with it.
  const QColor backdrop =
      option.backgroundBrush.style() == Qt::SolidPattern && option.backgroundBrush.color().alpha() == 255
          ? option.backgroundBrush.color()
          : QColor();
  // Without a revision there is nothing to tell that the entry changed, and a painter that scales
  // or rotates would stretch a kept picture, so both are drawn directly. Plain translation is
  // fine, as the tile is just copied elsewhere.
  if (r.isEmpty() || !revision.isValid() || !device || p->transform().type() > QTransform::TxTranslate) {
    if (backdrop.isValid()) p->fillRect(r, backdrop);
    paintTile(p, option, index);
    return;
  }
  // Everything the tile's pixels follow, beside its entry's revision.
  const qreal ratio = device->devicePixelRatioF();
  const HalvixColors c = hv(m_view);
  const QVariantMap e = index.data(InboxListModel::entryRole).toMap();
  const bool person = !e.value(QStringLiteral("isSavedMessages")).toBool() && !e.value(QStringLiteral("isGroup")).toBool();
  const QString picture = e.value(QStringLiteral("pictureUrl")).toString();
  // The raw bytes of this struct are the cache key. It must keep to plain values: a pointer or a
  // string object would compare by address and not by content. A new input to paintTile() needs a
  // member here.
  struct Look {
    quint64 revision;
    qint64 photo;
    double ratio, scale;
    int unread, marks, missed, state, width, height;
    size_t font;
    QRgb colors[11];
  } look;
  // Clears the padding as well as the members. With an 8-byte size_t the members take 108 bytes
  // and the struct 112; the 4 bytes left over would otherwise hold leftovers, and equal looks
  // would get different keys.
  std::memset(&look, 0, sizeof look);
  look.revision = revision.toULongLong();
  // A null pixmap has cache key 0, so a tile drawn before its picture arrived gets a new key, and
  // is drawn again, once the picture source returns one.
  look.photo = person && m_pictures && !picture.isEmpty() ? m_pictures(picture).cacheKey() : 0;
  look.ratio = ratio;
  look.scale = HalvixTextScale::value();
  look.unread = index.data(InboxListModel::unreadRole).toInt();
  // One bit for each yes-or-no input: a selected, pinned tile in a right-to-left layout gives 1 +
  // 8 + 32 = 41. A further flag needs the next free power of two, 128.
  look.marks = (index.data(InboxListModel::selectedRole).toBool() ? 1 : 0) |
               (index.data(InboxListModel::onlineRole).toBool() ? 2 : 0) |
               (index.data(InboxListModel::deletingRole).toBool() ? 4 : 0) |
               (index.data(InboxListModel::pinnedRole).toBool() ? 8 : 0) |
               (index.data(InboxListModel::blockedRole).toBool() ? 16 : 0) |
               (option.direction == Qt::RightToLeft ? 32 : 0) | (m_view && m_view->hasFocus() ? 64 : 0);
  look.missed = person ? MissedCallBadge::countFor(e.value(QStringLiteral("userId")).toString(),
                                                   e.value(QStringLiteral("email")).toString())
                       : 0;
  // Masked to a few flags, so that a change in another state bit doesn't draw the same tile a
  // second time.
  look.state = int(option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus | QStyle::State_Selected |
                                   QStyle::State_Enabled));
  look.width = r.width();
  look.height = r.height();
  // The view's font, shared from one paint to the next, is keyed once.
  if (option.font != m_keyedFont || !m_fontKey) {
    m_keyedFont = option.font;
    // The lowest bit is forced on so that a hash is never 0; 0 is left to mean that no font has
    // been keyed yet.
    m_fontKey = qHash(option.font.key()) | 1;
  }
  look.font = m_fontKey;
  // The ten theme colours fill slots 0 to 9 and the backdrop takes slot 10. Another colour here
  // means a larger array in Look and a new slot for the backdrop.
  const QColor* colors[] = {&c.primarySoft, &c.surfaceAlt, &c.accent, &c.surface, &c.success,
                            &c.textMuted,   &c.alert,      &c.onPrimary, &c.text, &c.primary};
  for (size_t i = 0; i < std::size(colors); ++i) look.colors[i] = colors[i]->rgba();
  // A valid backdrop is fully opaque, so its value can't be 0 and can't be mistaken for having
  // none.
  look.colors[10] = backdrop.isValid() ? backdrop.rgba() : 0;
  // Tiles are kept as the screen's pixels; a painter that keeps what is
  // drawn instead (a picture, a document, a reader of the texts) gets the
  // tile's own drawing.
  if (const QPaintEngine* engine = p->paintEngine(); engine && engine->type() != QPaintEngine::Raster) {
    if (backdrop.isValid()) p->fillRect(r, backdrop);
    paintTile(p, option, index);
    return;
  }
  const QByteArray key(reinterpret_cast<const char*>(&look), sizeof look);
  const QPixmap* tile = m_tiles.object(key);
  if (!tile) {
    QPixmap drawn(r.size() * ratio);
    drawn.setDevicePixelRatio(ratio);
    drawn.fill(backdrop.isValid() ? backdrop : QColor(Qt::transparent));
    {
      // The inner block ends this painter before the pixmap is moved into the cache; a pixmap must
      // not be moved while it is being painted on.
      QPainter into(&drawn);
      // paintTile() works in the view's coordinates, so a tile at y 760 is shifted up by 760 to
      // start at the pixmap's corner.
      into.translate(-r.topLeft());
      paintTile(&into, option, index);
    }
    // Four bytes a pixel, counted in kilobytes with a floor of 1. A 300 by 76 tile at ratio 2 is
    // 600 by 152 pixels, or 356 kB, so the 24576 kB budget holds 69 of them.
    const int kilobytes = std::max<qsizetype>(1, qsizetype(drawn.width()) * drawn.height() * 4 / 1024);
    auto* kept = new QPixmap(std::move(drawn));
    tile = kept;
    // The cache owns the pixmap from here on and deletes it at once when it refuses it, so `tile`
    // must not be used on the failure path.
    if (!m_tiles.insert(key, kept, kilobytes)) {
      // Larger than the whole cache: draw it straight.
      if (backdrop.isValid()) p->fillRect(r, backdrop);
      paintTile(p, option, index);
      return;
    }
  }
  p->drawPixmap(r.topLeft(), *tile);
}

// Draws from back to front: ground, avatar, trailing marks, then texts. The marks come before the
// texts because each one moves `trailing` inwards, and the texts get the width that remains.
void ConversationTileDelegate::paintTile(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const HalvixColors c = hv(m_view);
  const AppLocalizations& l10n = AppLocalizationScope::instance().current(m_view);
  const QVariantMap e = index.data(InboxListModel::entryRole).toMap();
  const bool saved = e.value(QStringLiteral("isSavedMessages")).toBool();
  const bool group = e.value(QStringLiteral("isGroup")).toBool();
  const bool selected = index.data(InboxListModel::selectedRole).toBool();
  const Lines lines = linesFor(index);
  const QRect r = option.rect;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);

  if (selected || (option.state & QStyle::State_MouseOver)) {
    p->setPen(Qt::NoPen);
    p->setBrush(selected ? c.primarySoft : c.surfaceAlt);
    p->drawRoundedRect(QRectF(r.adjusted(6, 2, -6, -2)), 10, 10);
  }

  // Avatar.
  const QRect avatar = visual(option, QRect(r.left() + pad, r.top() + (r.height() - avatarSize) / 2, avatarSize, avatarSize));
  const QString picture = e.value(QStringLiteral("pictureUrl")).toString();
  // Stays null for groups, for Saved Messages and until the picture source has the image; the disc
  // is drawn in those cases.
  const QPixmap photo = (!saved && !group && m_pictures && !picture.isEmpty()) ? m_pictures(picture) : QPixmap();
  if (!photo.isNull()) {
    p->setPen(Qt::NoPen);
    p->setBrush(c.primarySoft);
    p->drawEllipse(avatar);
    QPainterPath clip;
    clip.addEllipse(QRectF(avatar));
    // The inner save and restore confine the round clip to the photo; left in force it would cut
    // away the online dot and the texts.
    p->save();
    p->setClipPath(clip);
    p->drawPixmap(avatar, photo);
    p->restore();
  } else {
    // The disc with its glyph or initial, drawn once for each look.
    const QString mark = saved ? QStringLiteral("saved") : group ? QStringLiteral("group") : initialOf(lines.title);
    const qreal ratio = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QFont initialFont = sized(option.font, 16, QFont::Bold);
    // The separators keep neighbouring fields from running together. The words "saved" and "group"
    // can't clash with a person's mark, which is a single upper-cased character.
    const QString key = mark + QChar(0x1f) + QString::number(c.primarySoft.rgba()) + QChar(0x1f) +
                        QString::number(c.accent.rgba()) + QChar(0x1f) + QString::number(ratio) + QChar(0x1f) +
                        initialFont.key();
    const QPixmap* disc = m_avatars.object(key);
    if (!disc) {
      auto* drawn = new QPixmap(QSize(avatarSize, avatarSize) * ratio);
      drawn->setDevicePixelRatio(ratio);
      drawn->fill(Qt::transparent);
      {
        QPainter into(drawn);
        into.setRenderHint(QPainter::Antialiasing);
        const QRect box(0, 0, avatarSize, avatarSize);
        into.setPen(Qt::NoPen);
        into.setBrush(c.primarySoft);
        into.drawEllipse(box);
        const QRectF glyphBox = QRectF(box).adjusted(10, 10, -10, -10);
        if (saved || group) {
          drawMessagesGlyph(into, saved ? MessagesGlyph::bookmark : MessagesGlyph::group, glyphBox, c.accent);
        } else if (mark.isEmpty()) {
          drawMessagesGlyph(into, MessagesGlyph::person, glyphBox, c.accent);
        } else {
          into.setPen(c.accent);
          into.setFont(initialFont);
          into.drawText(box, Qt::AlignCenter, mark);
        }
      }
      disc = drawn;
      // The cache takes ownership. A disc costs 1 of 200, so the insert isn't refused and `disc`
      // stays valid for the draw below.
      m_avatars.insert(key, drawn);
    }
    p->drawPixmap(avatar.topLeft(), *disc);
  }
  if (!saved && !group && index.data(InboxListModel::onlineRole).toBool()) {
    // Measured from the avatar's rect, which is mirrored already, so it isn't mirrored again. The
    // pen in the surface colour leaves a ring between dot and avatar.
    const QRect dot(avatar.right() - 10, avatar.bottom() - 10, 11, 11);
    p->setPen(QPen(c.surface, 2));
    p->setBrush(c.success);
    p->drawEllipse(dot);
  }

  // Trailing marks, from the far edge inwards.
  int trailing = r.right() - pad;
  if (!saved && !group) {
    const QRect menu = menuRect(r, option.direction);
    if (index.data(InboxListModel::deletingRole).toBool()) {
      p->setPen(QPen(c.accent, 2, Qt::SolidLine, Qt::RoundCap));
      p->setBrush(Qt::NoBrush);
      // Angles are in sixteenths of a degree: from twelve o'clock counter-clockwise through 270
      // degrees, which leaves the upper right quarter open.
      p->drawArc(QRectF(menu.center().x() - 7, menu.center().y() - 7, 14, 14), 90 * 16, 270 * 16);
    } else {
      drawMessagesGlyph(*p, MessagesGlyph::dots, QRectF(menu).adjusted(4, 6, -4, -6), c.textMuted);
    }
    // The 28 of the menu button and a gap of 4. `trailing` is a left-to-right position; the marks
    // that follow are mirrored as they are placed.
    trailing -= 32;
  }
  const QFont badgeFont = sized(option.font, 11, QFont::Bold);
  if (!lines.badge.isEmpty()) {
    // At least as wide as it is high, so a single digit sits in a circle: an advance of 7 gives 22
    // and not 19, while an advance of 20 gives 32.
    const int w = std::max(22, QFontMetrics(badgeFont).horizontalAdvance(lines.badge) + 12);
    const QRect pill = visual(option, QRect(trailing - w, r.top() + (r.height() - 22) / 2, w, 22));
    p->setPen(Qt::NoPen);
    p->setBrush(group ? c.alert : c.accent);
    p->drawRoundedRect(QRectF(pill), 11, 11);
    p->setPen(group ? QColor(Qt::white) : c.onPrimary);
    p->setFont(badgeFont);
    p->drawText(pill, Qt::AlignCenter, lines.badge);
    trailing -= w + 6;
  }
  // The person's unseen missed calls, 8 before what follows.
  if (!saved && !group) {
    const int missed = MissedCallBadge::countFor(e.value(QStringLiteral("userId")).toString(),
                                                 e.value(QStringLiteral("email")).toString());
    if (missed > 0) {
      const QSize size = MissedCallBadge::pillSize(missed);
      const QRect box = visual(option, QRect(trailing - size.width(), r.top() + (r.height() - size.height()) / 2,
                                             size.width(), size.height()));
      MissedCallBadge::paintPill(*p, QRectF(box), missed, c.alert, option.direction == Qt::RightToLeft,
                                 m_view ? m_view->devicePixelRatioF() : 1.0);
      trailing -= size.width() + 8;
    }
  }
  if (!saved && !group && index.data(InboxListModel::pinnedRole).toBool()) {
    const QRect pin = visual(option, QRect(trailing - 18, r.top() + (r.height() - 18) / 2, 18, 18));
    drawMessagesGlyph(*p, MessagesGlyph::pin, QRectF(pin), c.textMuted);
    trailing -= 24;
  }

  // Texts.
  const int textLeft = r.left() + pad + avatarSize + 12;
  // In a person's tile 320 wide with no marks, trailing is 319 - 12 - 32 = 275, and the texts get
  // 275 - 64 - 6 = 205. A narrow tile ends at 0, which drawLine() skips.
  const int textWidth = std::max(0, trailing - textLeft - 6);
  // The text rects are mirrored already, so the alignment names the physical side and must not be
  // flipped once more.
  const Qt::Alignment align = Qt::AlignVCenter | Qt::AlignAbsolute | (option.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  const QFont titleFont = sized(option.font, 14, QFont::DemiBold);
  const QFont bodyFont = sized(option.font, 13, QFont::Normal);
  const QFont metaFont = sized(option.font, 11, QFont::Normal);
  const bool hasMeta = !lines.meta.isEmpty();
  // With a meta line the rows start at 10, 31 and 50 and end at 66 of the 76 pixels. Without one
  // the remaining rows move down by 6.
  const int titleY = r.top() + (hasMeta ? 10 : 16);
  int titleWidth = textWidth;
  if (index.data(InboxListModel::blockedRole).toBool() && !saved && !group) {
    const QString blocked = l10n.text(tx::msgBlockedBadge);
    const int bw = QFontMetrics(metaFont).horizontalAdvance(blocked) + 12;
    // Room for the badge is taken from the title first. With 205 to share and a badge of 50, the
    // title gets 149: a title of 80 has the badge 86 in, and a longer one is cut with the badge at
    // 155, ending exactly at 205.
    titleWidth = std::max(0, textWidth - bw - 6);
    const int used = std::min(titleWidth, QFontMetrics(titleFont).horizontalAdvance(lines.title));
    const QRect badge = visual(option, QRect(textLeft + used + 6, titleY + 2, bw, 16));
    p->setPen(c.alert);
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(QRectF(badge).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p->setFont(metaFont);
    p->drawText(badge, Qt::AlignCenter, blocked);
  }
  p->setPen(c.text);
  p->setFont(titleFont);
  drawLine(p, visual(option, QRect(textLeft, titleY, titleWidth, 20)), align, titleFont, lines.title);
  if (!lines.preview.isEmpty()) {
    p->setPen(c.textMuted);
    p->setFont(bodyFont);
    drawLine(p, visual(option, QRect(textLeft, titleY + 21, textWidth, 18)), align, bodyFont, lines.preview);
  }
  if (hasMeta) {
    QColor muted = c.textMuted;
    muted.setAlphaF(0.75);
    p->setPen(muted);
    p->setFont(metaFont);
    drawLine(p, visual(option, QRect(textLeft, titleY + 40, textWidth, 16)), align, metaFont, lines.meta);
  }
  HalvixListKeys::paintCurrent(p, option, 14);
  p->restore();
}

// The pen isn't part of the key, since the layout is drawn with the painter's current pen. The
// caller must therefore set the colour first, and one kept line serves any colour.
void ConversationTileDelegate::drawLine(QPainter* p, const QRect& rect, Qt::Alignment align, const QFont& font,
                                        const QString& text) const {
  if (rect.width() <= 0 || text.isEmpty()) return;
  // The text stands last, so a separator character inside it can't be confused with the fields
  // before it.
  const QString key = font.key() + QChar(0x1f) + QString::number(rect.width()) + QChar(0x1f) + text;
  QCache<QString, QTextLayout>& lines = shapedLines();
  QTextLayout* line = lines.object(key);
  if (!line) {
    // Shaped once; shaped again elided only when it does not fit.
    const auto laidOut = [&font](const QString& shown) {
      auto* layout = new QTextLayout(shown, font);
      QTextOption option;
      option.setWrapMode(QTextOption::NoWrap);
      layout->setTextOption(option);
      layout->setCacheEnabled(true);
      layout->beginLayout();
      QTextLine only = layout->createLine();
      // Far wider than a tile, so the natural width compared below is that of the whole text.
      only.setLineWidth(1e6);
      only.setPosition(QPointF(0, 0));
      layout->endLayout();
      return layout;
    };
    line = laidOut(text);
    if (line->lineAt(0).naturalTextWidth() > rect.width()) {
      // Not in the cache yet, so the layout that was too wide is still ours to delete.
      delete line;
      line = laidOut(QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width()));
    }
    // The cache owns the line now; at a cost of 1 of 400 it is kept, and the pointer stays good
    // for the draw below.
    lines.insert(key, line);
  }
  const QTextLine shaped = line->lineAt(0);
  const qreal width = shaped.naturalTextWidth();
  // Right alignment sets the line's end on the rect's end: at left 64, width 205 and a natural
  // width of 80 it starts at 189.
  const qreal x = (align & Qt::AlignRight) ? rect.left() + rect.width() - width : rect.left();
  const qreal y = rect.top() + (rect.height() - shaped.height()) / 2;
  line->draw(p, QPointF(x, y));
}

// Acts on the release of the left button; other events return false and are left to the view.
bool ConversationTileDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) {
  if (event->type() != QEvent::MouseButtonRelease) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  const QVariantMap e = index.data(InboxListModel::entryRole).toMap();
  const bool person = !e.value(QStringLiteral("isGroup")).toBool() && !e.value(QStringLiteral("isSavedMessages")).toBool();
  // Groups and Saved Messages have no menu button, so a click in the same spot opens them. While a
  // person's tile is being deleted, the click is swallowed and neither the menu nor the
  // conversation opens.
  if (person && menuRect(option.rect, option.direction).contains(mouse->position().toPoint())) {
    if (!index.data(InboxListModel::deletingRole).toBool())
      Q_EMIT menuRequested(index, mouse->globalPosition().toPoint());
    return true;
  }
  Q_EMIT tileClicked(index);
  return true;
}
