/*
 * Builds the preview of what was shared and paints the list of people it can go to. Painting
 * drives the pictures: the delegate tells the model which row it painted, the model asks once per
 * user through pictureWanted, and setPicture later has that user's rows repainted. Names and
 * initials avatars are cached in the account's session, while avatars made from pictures stay with
 * the delegate. The model also stamps when a selection changed, and the delegate turns the age of
 * that stamp into the check mark's easing.
 */
#include "features/sharing/presentation/widgets/share_to_user_parts.h"

#include "core/app_root/account_kept.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/runtime/clock.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStaticText>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kShareTileGap = 8;

// Look::picture does not reach this, since paintEvent returns once the image is drawn; the default
// therefore stands for plain files.
QString shareTileIcon(SharePreviewTile::Look look) {
  switch (look) {
    case SharePreviewTile::Look::brokenPicture: return QStringLiteral("assets/icons/image.svg");
    case SharePreviewTile::Look::video: return QStringLiteral("assets/icons/video.svg");
    default: return QStringLiteral("assets/icons/file.svg");
  }
}

// `text` in at most `lines` lines of `width`, the last cut with an ellipsis.
QString shareClampLines(const QString& text, const QFont& font, int width, int lines) {
  QString flat = text;
  // QTextLayout takes LineSeparator as a forced line break. The swap is one character for one, so
  // the offsets used below still fit.
  flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(flat, font);
  layout.beginLayout();
  QStringList out;
  int used = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // The last allowed line takes all the remaining text, not just its own share, so the ellipsis
    // shows that more follows. simplified() turns later breaks into spaces: with three lines and
    // ample width, a, b, c and d on lines of their own become "a", "b" and "c d".
    if (out.size() == lines - 1) {
      const QString rest = flat.mid(line.textStart()).simplified();
      out.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
      used = int(flat.size());
      break;
    }
    out.append(flat.mid(line.textStart(), line.textLength()).trimmed());
    used = line.textStart() + line.textLength();
  }
  layout.endLayout();
  (void)used;
  return out.join(QLatin1Char('\n'));
}

// Keeps the full text beside the label's shortened one, because the cut depends on the width and
// has to be made again from the whole at each resize.
class ShareTextBox final : public QFrame {
public:
  ShareTextBox(const QString& text, QWidget* parent) : QFrame(parent), m_text(text) {
    setObjectName(QStringLiteral("share-text-box"));
    const HalvixColors c = hv(parent);
    setStyleSheet(QStringLiteral("QFrame#share-text-box{border:1px solid %1;border-radius:%2px;}")
                      .arg(c.border.name(QColor::HexArgb))
                      .arg(int(c.s().controlRadius)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->addWidget(new HalvixIcon(QStringLiteral("assets/icons/link-chain.svg"), 18, c.textMuted), 0, Qt::AlignTop);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("share-text"));
    m_label->setTextFormat(Qt::PlainText);
    HalvixPaint::styleLabel(m_label, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), c.text);
    // Room for three lines and two spare pixels. The 3 has to match the line count given to
    // shareClampLines in resizeEvent.
    m_label->setMaximumHeight(3 * m_label->fontMetrics().lineSpacing() + 2);
    m_label->setMinimumWidth(40);
    // Ignoring the label's own width keeps the text set during a resize from asking the layout for
    // a different width.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Assistive tools get the whole text, not the part that fits.
    m_label->setAccessibleName(text);
    row->addWidget(m_label, 1);
  }

  const QString& fullText() const { return m_text; }

protected:
  // Also where the label gets its first text, as the constructor sets none. The floor of 40
  // matches the label's minimum width.
  void resizeEvent(QResizeEvent* event) override {
    QFrame::resizeEvent(event);
    m_label->setText(shareClampLines(m_text, m_label->font(), std::max(40, m_label->width()), 3));
  }

private:
  QString m_text;
  QLabel* m_label = nullptr;
};

// What the people list keeps for the account's time in the process, so the
// page opened again paints the same people without making their parts
// again. It goes with the account's session.
template <typename T>
struct SharePeopleKept {
  QHash<QString, T> kept;
};

// The table is chosen by the value type alone, so a second cache of the same type would share its
// entries and would need keys that cannot collide with these.
template <typename T>
QHash<QString, T>& shareSessionKept() {
  return AccountKept::current().table<SharePeopleKept<T>>().kept;
}

// A row's name or handle cut to its room and laid out once.
QStaticText shareRowText(const QString& text, const QFont& font, int width) {
  auto& kept = shareSessionKept<QStaticText>();
  // The separator keeps the parts of the key apart: without it, width 12 with text "3" and width 1
  // with text "23" would both end in "123".
  QString key = font.key();
  key += QChar(0x1f) + QString::number(width) + QChar(0x1f) + text;
  if (const auto it = kept.constFind(key); it != kept.constEnd()) return *it;
  // At 1024 entries the whole cache is emptied instead of tracking which are old. Each new width
  // adds a fresh set of lines, so resizing fills it quickly; callers hold copies and are not
  // affected by the clearing.
  if (kept.size() >= 1024) kept.clear();
  const QStaticText line = HalvixLabelSize::elidedLine(text, font, width);
  kept.insert(key, line);
  return line;
}

// An avatar without a picture: the same initials in the same colours look
// the same for everyone who has them, so each is painted once.
QPixmap shareInitialsAvatar(const QString& initials, const HalvixColors& c, qreal dpr) {
  auto& kept = shareSessionKept<QPixmap>();
  const int size = ShareUserTile::kAvatar;
  QString key = initials;
  for (const QColor& color : {c.brandStart, c.brandMid, c.brandEnd, c.onPrimary})
    key += QChar(0x1f) + QString::number(color.rgba64(), 16);
  // The key has to name whatever changes the painted pixels: initials, four colours, pixel ratio
  // and font. Anything else that comes to affect the look must join it, or an outdated avatar
  // would be returned.
  key += QChar(0x1f) + QString::number(dpr) + QChar(0x1f) + HalvixPaint::font(QStringLiteral("Inter"), 700, 0.36 * size).key();
  if (const auto it = kept.constFind(key); it != kept.constEnd()) return *it;
  if (kept.size() >= 1024) kept.clear();
  // This widget is never shown; it only lends its painting. No layout sizes it, so it is resized
  // by hand before rendering.
  HalvixAvatar avatar(initials, QImage(), size);
  avatar.resize(size, size);
  // The pixmap has real device pixels, 66 a side for 44 at a ratio of 1.5, and the ratio set next
  // lets the painting go on in units of 44.
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  // DrawChildren without DrawWindowBackground leaves the transparent fill visible around the
  // avatar.
  avatar.render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
  kept.insert(key, pm);
  return pm;
}

void drawShareRowText(QPainter* p, const QRect& box, bool rtl, const QString& text, const QFont& font) {
  const QStaticText line = shareRowText(text, font, box.width());
  const qreal x = rtl ? box.x() + box.width() - line.size().width() : box.x();
  const qreal y = box.y() + (box.height() - QFontMetricsF(font).height()) / 2;
  p->drawStaticText(QPointF(x, y), line);
}

}  // namespace

SharePreviewTile::SharePreviewTile(const SharedItem& item, QWidget* parent) : QWidget(parent) {
  setFixedSize(kSide, kSide);
  if (item.isImage() && item.isFile()) {
    // The intake's private copy; a file that is not the picture it claims
    // to be shows the placeholder.
    QImageReader reader(*item.path);
    // Applies the orientation stored in the file, so that a photo taken sideways appears upright.
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid()) {
      // Decodes at about twice the tile's side to save memory and keep detail on dense screens:
      // 4000 by 3000 is read as 202 by 152. A picture already smaller, such as 100 by 100, is read
      // as it is, and so is one whose size the reader cannot tell beforehand.
      QSize target = full.scaled(QSize(kSide * 2, kSide * 2), Qt::KeepAspectRatioByExpanding);
      if (target.width() < full.width()) reader.setScaledSize(target);
    }
    m_picture = reader.read();
    m_look = m_picture.isNull() ? Look::brokenPicture : Look::picture;
  } else {
    m_look = item.isVideo() ? Look::video : Look::file;
  }
}

void SharePreviewTile::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const qreal radius = c.s().controlRadius;
  // The half pixel puts the one pixel border on whole pixels instead of smearing it over two.
  const QRectF box(0.5, 0.5, kSide - 1, kSide - 1);
  QPainterPath clip;
  clip.addRoundedRect(box, radius, radius);
  if (m_look == Look::picture) {
    p.setClipPath(clip);
    // Covers the square and centres the overflow: a picture of 200 by 100 becomes 152 by 76 and is
    // drawn from x = -38, with the clip cutting both sides.
    const QSizeF scaled = QSizeF(m_picture.size()).scaled(QSizeF(kSide, kSide), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(QPointF((kSide - scaled.width()) / 2, (kSide - scaled.height()) / 2), scaled), m_picture);
    return;
  }
  p.setPen(QPen(c.border, 1));
  p.setBrush(c.surfaceAlt);
  p.drawPath(clip);
  const int icon = 28;
  p.drawPixmap(QPointF((kSide - icon) / 2.0, (kSide - icon) / 2.0),
               HalvixGlyphs::cachedSvg(shareTileIcon(m_look), icon, c.textMuted, devicePixelRatioF()));
}

// Files win when the payload has both files and text. The result belongs to `context`, and the
// caller has to handle null.
QWidget* SharePreviewStrip::build(const SharedPayload& payload, QWidget* context) {
  const QList<SharedItem> files = payload.files();
  if (!files.isEmpty()) {
    // Made in place, in the page: a widget made alone is styled again, with
    // everything in it, when it joins the page.
    auto* scroll = new QScrollArea(context);
    scroll->setObjectName(QStringLiteral("share-preview"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(kHeight);
    // The page shows through, as through the tiles' row.
    scroll->viewport()->setAutoFillBackground(false);
    auto* row = new QWidget(scroll->viewport());
    auto* line = new QHBoxLayout(row);
    // Centres the tiles in the strip, with (92 - 76) / 2 = 8 pixels above and below.
    line->setContentsMargins(0, (kHeight - SharePreviewTile::kSide) / 2, 0, (kHeight - SharePreviewTile::kSide) / 2);
    line->setSpacing(kShareTileGap);
    int n = 0;
    for (const SharedItem& item : files) {
      auto* tile = new SharePreviewTile(item, row);
      tile->setObjectName(QStringLiteral("share-tile-%1").arg(n++));
      if (item.name) tile->setAccessibleName(*item.name);
      line->addWidget(tile);
    }
    // The resizable scroll area widens the row to the viewport; the stretch takes that extra room
    // so a few tiles stay together at the start.
    line->addStretch(1);
    scroll->setWidget(row);
    // Has to follow setWidget, which switches the widget's background fill on.
    row->setAutoFillBackground(false);
    return scroll;
  }
  const QString text = payload.combinedText();
  if (text.isEmpty()) return nullptr;
  return new ShareTextBox(text, context);
}

// Ann Lee gives "AL" and Ann alone gives "A". The display name is used only when both names are
// missing or blank, so the avatar is never left without a character.
QString ShareUserTile::initials(const ConnectionUser& user) {
  const QString first = user.firstName.value_or(QString()).trimmed();
  const QString last = user.lastName.value_or(QString()).trimmed();
  QString out;
  if (!first.isEmpty()) out += first.at(0);
  if (!last.isEmpty()) out += last.at(0);
  out = out.toUpper();
  if (!out.isEmpty()) return out;
  const QString name = user.displayName().trimmed();
  if (!name.isEmpty()) return QString(name.at(0)).toUpper();
  return QStringLiteral("?");
}

bool ShareUserTile::loadsPicture(const std::optional<QString>& pictureUrl) {
  const QString url = pictureUrl.value_or(QString()).trimmed();
  // The scheme alone is 8 characters, so an address with nothing after it is refused.
  return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) && url.size() > 8;
}

ShareUserListModel::ShareUserListModel(QObject* parent) : QAbstractListModel(parent) {}

// Monotonic time, so a change of the system clock cannot make an easing jump. The stamps in
// setSelected and the delegate's reading both come from here and can be subtracted.
qint64 ShareUserListModel::nowMs() const { return Clock::instance().monotonicMs(); }

int ShareUserListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_users.size());
}

QVariant ShareUserListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_users.size()) return {};
  const ConnectionUser& u = m_users.at(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return u.displayName();
    case UserIdRole: return u.userId;
    case HandleRole: return u.atHandle().value_or(QString());
    case InitialsRole: return ShareUserTile::initials(u);
    case SelectedRole: return m_selected.contains(u.userId);
    case EnabledRole: return m_enabled;
    case PictureRole: return m_pictures.value(u.userId);
    default: return {};
  }
}

// Selection, pictures and toggle times are kept by user id, not by row, so they outlast a new or
// filtered list.
void ShareUserListModel::setUsers(QList<ConnectionUser> users) {
  beginResetModel();
  m_users = std::move(users);
  endResetModel();
}

void ShareUserListModel::setSelected(const QSet<QString>& selected, bool ease) {
  if (selected == m_selected) return;
  const qint64 now = nowMs();
  if (ease) {
    // Stamps both the ids that joined and those that left, as a check eases out as well as in.
    // This has to run before m_selected is replaced, since the old set is what shows the
    // difference.
    for (const QString& id : selected)
      if (!m_selected.contains(id)) m_toggledAt.insert(id, now);
    for (const QString& id : m_selected)
      if (!selected.contains(id)) m_toggledAt.insert(id, now);
  }
  m_selected = selected;
  // An empty list has no first or last row to name, hence the guard.
  if (!m_users.isEmpty()) emit dataChanged(index(0), index(int(m_users.size()) - 1), {SelectedRole});
}

void ShareUserListModel::setEnabled(bool enabled) {
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  if (!m_users.isEmpty()) emit dataChanged(index(0), index(int(m_users.size()) - 1), {EnabledRole});
}

void ShareUserListModel::noteShown(int row) const {
  if (row < 0 || row >= m_users.size()) return;
  const ConnectionUser& u = m_users.at(row);
  if (m_asked.contains(u.userId) || !ShareUserTile::loadsPicture(u.pictureUrl)) return;
  // Marked before the signal goes out, because a row is painted many times while its fetch runs.
  // The id is not taken out again, so the model asks once per user even when no picture arrives.
  m_asked.insert(u.userId);
  // Queued: the fetch starts after the paint that found the row.
  auto* self = const_cast<ShareUserListModel*>(this);
  // Copies, since the list may be replaced before the queued call runs. With the model as its
  // context, the call is dropped if the model is destroyed first.
  const QString id = u.userId;
  const QString url = u.pictureUrl->trimmed();
  QMetaObject::invokeMethod(self, [self, id, url] { emit self->pictureWanted(id, url); }, Qt::QueuedConnection);
}

void ShareUserListModel::setPicture(const QString& userId, const QImage& image) {
  // A null image leaves the initials in place and hasPicture false.
  if (image.isNull()) return;
  m_pictures.insert(userId, image);
  for (int i = 0; i < m_users.size(); ++i)
    if (m_users.at(i).userId == userId) emit dataChanged(index(i), index(i), {PictureRole});
}

ShareUserDelegate::ShareUserDelegate(QWidget* view) : QStyledItemDelegate(view), m_view(view), m_tick(new QTimer(this)) {
  // Repaints while a check mark is between its looks, then stops.
  m_tick->setInterval(16);
  // Each tick asks for one repaint and stops the timer; paint() starts it again while a row it
  // draws is still easing. With nothing easing on screen, no ticks run.
  QObject::connect(m_tick, &QTimer::timeout, this, [this] {
    if (auto* v = qobject_cast<QAbstractItemView*>(m_view)) v->viewport()->update();
    m_tick->stop();
  });
}

QSize ShareUserDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), ShareUserTile::kHeight};
}

QPixmap ShareUserDelegate::avatar(const QModelIndex& index, qreal dpr) const {
  const QImage picture = index.data(ShareUserListModel::PictureRole).value<QImage>();
  // Without a picture the avatar comes from the session's cache, shared by everyone with the same
  // initials, and nothing is stored under the user's id.
  if (picture.isNull()) return shareInitialsAvatar(index.data(ShareUserListModel::InitialsRole).toString(), hv(m_view), dpr);
  const QString key = index.data(ShareUserListModel::UserIdRole).toString();
  auto it = m_avatars.find(key);
  if (it != m_avatars.end()) return *it;
  HalvixAvatar avatar(index.data(ShareUserListModel::InitialsRole).toString(), picture, ShareUserTile::kAvatar);
  avatar.resize(ShareUserTile::kAvatar, ShareUserTile::kAvatar);
  QPixmap pm(QSize(ShareUserTile::kAvatar, ShareUserTile::kAvatar) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  avatar.render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
  if (m_avatars.size() > 4000) m_avatars.clear();
  m_avatars.insert(key, pm);
  return pm;
}

void ShareUserDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const HalvixColors c = hv(m_view);
  const auto* model = qobject_cast<const ShareUserListModel*>(index.model());
  // Being painted is what counts as being on screen. With a model of another type the row is still
  // painted from its roles, but no picture is asked for and the check does not ease.
  if (model) model->noteShown(index.row());
  const bool selected = index.data(ShareUserListModel::SelectedRole).toBool();
  const bool enabled = index.data(ShareUserListModel::EnabledRole).toBool();
  const QRect r = option.rect;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->setOpacity(enabled ? 1.0 : ShareUserTile::kDisabledOpacity);
  if (selected) {
    QColor tint = c.accent;
    tint.setAlphaF(0.08);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawRoundedRect(QRectF(r).adjusted(2, 2, -2, -2), c.s().controlRadius, c.s().controlRadius);
  }
  const bool rtl = option.direction == Qt::RightToLeft;
  const int pad = 12;
  const int a = ShareUserTile::kAvatar;
  // QRect::right() is the last pixel inside, hence the + 1: in a row from 0 to 299 the mirrored
  // avatar starts at 244 and ends at 287, leaving 12 pixels free.
  const QRect avatarBox(rtl ? r.right() - pad - a + 1 : r.left() + pad, r.top() + (r.height() - a) / 2, a, a);
  p->drawPixmap(avatarBox.topLeft(), avatar(index, p->device() ? p->device()->devicePixelRatioF() : 1.0));

  const int check = 24;
  const QRect checkBox(rtl ? r.left() + pad : r.right() - pad - check + 1, r.top() + (r.height() - check) / 2, check,
                       check);
  const int textLeft = rtl ? checkBox.right() + pad : avatarBox.right() + pad;
  const int textRight = rtl ? avatarBox.left() - pad : checkBox.left() - pad;
  // A very narrow row would give a negative width, so the text box stops at zero.
  const QRect textBox(textLeft, r.top(), std::max(0, textRight - textLeft), r.height());
  const QFont nameFont = HalvixPaint::font(QStringLiteral("Inter"), 700, 14);
  const QFont handleFont = HalvixPaint::font(QStringLiteral("Inter"), 400, 12);
  const QFontMetrics nfm(nameFont), hfm(handleFont);
  const QString handle = index.data(ShareUserListModel::HandleRole).toString();
  // Name and handle are centred as one block with 2 pixels between them; without a handle the name
  // is centred alone.
  const int block = nfm.height() + (handle.isEmpty() ? 0 : hfm.height() + 2);
  int y = r.top() + (r.height() - block) / 2;
  p->setFont(nameFont);
  p->setPen(c.text);
  drawShareRowText(p, QRect(textBox.left(), y, textBox.width(), nfm.height()), rtl, index.data(Qt::DisplayRole).toString(),
                   nameFont);
  if (!handle.isEmpty()) {
    y += nfm.height() + 2;
    p->setFont(handleFont);
    p->setPen(c.textMuted);
    drawShareRowText(p, QRect(textBox.left(), y, textBox.width(), hfm.height()), rtl, handle, handleFont);
  }

  // The check eases from its old look to its new one.
  qreal t = 1.0;
  if (model && !HalvixMotion::reduced()) {
    const qint64 at = model->toggledAtMs(index.data(ShareUserListModel::UserIdRole).toString());
    if (at >= 0) {
      t = std::clamp(qreal(model->nowMs() - at) / ShareUserTile::kCheckMs, 0.0, 1.0);
      if (t < 1.0) m_tick->start();
    }
  }
  // How far the check is on, from 0 to 1. With 140 ms in all, 35 ms after a toggle t is 0.25, so
  // `on` is 0.25 for a row just selected and 0.75 for one just cleared.
  const qreal on = selected ? t : 1.0 - t;
  QColor fill = c.accent;
  fill.setAlphaF(on);
  QColor ring = on >= 0.5 ? c.accent : c.border;
  p->setBrush(fill);
  // The ring thickens from 1.6 to 2.0 as the check comes on, and its colour switches at the
  // halfway point.
  p->setPen(QPen(ring, on > 0.0 ? 1.6 + 0.4 * on : 1.6));
  p->drawEllipse(QRectF(checkBox).adjusted(0.8, 0.8, -0.8, -0.8));
  if (on > 0.5) {
    const int g = 15;
    // The mark fades in over the second half only: at `on` 0.75 it has half strength. Multiplying
    // by the current opacity keeps a disabled row dimmed, here 0.6 * 0.5 = 0.3.
    p->setOpacity(p->opacity() * (on - 0.5) * 2.0);
    p->drawPixmap(checkBox.center() - QPoint(g / 2, g / 2),
                  HalvixGlyphs::pixmap(HalvixGlyph::check, g, c.onPrimary, p->device() ? p->device()->devicePixelRatioF() : 1.0));
  }
  p->restore();
}
