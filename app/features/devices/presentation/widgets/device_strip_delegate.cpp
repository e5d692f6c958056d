/*
 * Paints each strip as one list row and turns clicks on it into signals. The model index supplies
 * just the row number; the data comes from the controller's extensions(), so both must list the
 * strips in the same order, and a row outside the list is not drawn or handled. Sizing, painting,
 * clicks and tooltips share the DeviceStripLayout functions, which keeps what is drawn and what
 * reacts in the same place. Those rectangles are worked out left to right and mirrored at the end
 * by visual(). The controller is only read here; whoever receives the signals makes the change.
 */
#include "features/devices/presentation/widgets/device_strip_delegate.h"

#include "core/design_system/device_reach_style.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/widgets/halvix_device_card.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/utils/display_names.h"
#include "features/devices/presentation/controller/devices_controller.h"
#include "l10n/keys/devices.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

namespace {

const QString powerStripAsset = QStringLiteral("assets/icons/power-strip.svg");

// The fold state belongs to the device id, so it follows a strip that moves to another row. The
// row must be in range, which the callers check first.
bool isFolded(const DevicesController& c, int row) { return c.isCollapsed(c.extensions().at(row).deviceId); }

void drawChevron(QPainter* p, const QRectF& box, bool up, const QColor& color) {
  const QPointF c = box.center();
  // The tip lies at the centre plus h, and y grows downwards: h = -3 puts the tip above the two
  // ends, so the mark points up.
  const qreal w = 5, h = up ? -3 : 3;
  QPainterPath path;
  path.moveTo(c.x() - w, c.y() - h);
  path.lineTo(c.x(), c.y() + h);
  path.lineTo(c.x() + w, c.y() - h);
  p->setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p->setBrush(Qt::NoBrush);
  p->drawPath(path);
}

// Large antialiased shapes make the raster engine spread their spans over
// its thread pool, which costs a frame more than showing an image. The card,
// the icon tile and the pill are therefore drawn once per size and colour
// and shown as pictures; the card's body is one row of its picture
// stretched, which the engine copies without spans.
constexpr int kCardRadius = 16;

// The outline is stroked in both passes, so a translucent border comes out stronger than its own
// alpha. The direct drawing further down repeats both passes to give the same look.
void drawCard(QPainter* p, const QRect& card, const QColor& fill, const QColor& tint, const QColor& border) {
  const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
  const int r = kCardRadius;
  // With a radius of 16 the picture is 35 rows high: 0 to 15 hold the top corners, 19 to 34 the
  // bottom ones, and row 17 is the one that gets stretched.
  const int sliceH = 2 * r + 3;  // the middle row is clear of the corners
  const QString key = QStringLiteral("strip-card:%1:%2:%3").arg(fill.rgba()).arg(tint.rgba()).arg(border.rgba());
  const QPixmap px = HalvixPaint::cachedPicture(key, QSize(card.width(), sliceH), dpr, [&](QPainter& q) {
    const QRectF box = QRectF(0, 0, card.width(), sliceH).adjusted(0.5, 0.5, -0.5, -0.5);
    q.setPen(QPen(border, 1));
    q.setBrush(fill);
    q.drawRoundedRect(box, r, r);
    q.setBrush(tint);
    q.drawRoundedRect(box, r, r);
  });
  // A card lower than the picture cannot be put together from its parts. At 20 px the middle would
  // be 20 - 32 = -12 px high, so the shape is drawn directly.
  if (card.height() < sliceH) {
    const QRectF box = QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5);
    p->setPen(QPen(border, 1));
    p->setBrush(fill);
    p->drawRoundedRect(box, r, r);
    p->setBrush(tint);
    p->drawRoundedRect(box, r, r);
    return;
  }
  // Source rectangles count the picture's device pixels, targets count logical ones. At a ratio of
  // 2 the corner part is 32 source rows and the stretched row starts at 34 and is 2 high.
  const qreal pw = px.width();
  const qreal row = r * dpr;
  const QPainter::RenderHints hints = p->renderHints();
  // Smoothing would blend neighbouring rows into the stretched one and soften the seams between
  // the three parts.
  p->setRenderHint(QPainter::Antialiasing, false);
  p->setRenderHint(QPainter::SmoothPixmapTransform, false);
  p->drawPixmap(QRectF(card.x(), card.y(), card.width(), r), px, QRectF(0, 0, pw, row));
  p->drawPixmap(QRectF(card.x(), card.y() + r, card.width(), card.height() - 2 * r), px, QRectF(0, (r + 1) * dpr, pw, dpr));
  // QRect::bottom() is the last row inside, hence the + 1. A card at y 4 with height 100 has
  // bottom() 103, so this part starts at 88 and ends flush at 104.
  p->drawPixmap(QRectF(card.x(), card.bottom() + 1 - r, card.width(), r), px, QRectF(0, px.height() - row, pw, row));
  // The first call can only switch hints on, the second only off; it takes both to restore the
  // painter's earlier state.
  p->setRenderHints(hints, true);
  p->setRenderHints(~hints, false);
}

// The tile behind the strip's icon, 46 px with 6 px around for its glow.
QPixmap iconTile(const QColor& tone, bool gradient, bool glow, qreal dpr) {
  // Each flag that changes the drawing is part of the key, otherwise a glowing and a plain tile of
  // one colour would share a picture.
  const QString key = QStringLiteral("strip-tile:%1:%2:%3").arg(tone.rgba()).arg(int(gradient)).arg(int(glow));
  return HalvixPaint::cachedPicture(key, QSize(58, 58), dpr, [&](QPainter& p) {
    const QRectF tile(6, 6, 46, 46);
    if (gradient) {
      QLinearGradient g(tile.topLeft(), tile.bottomRight());
      g.setColorAt(0, HalvixPaint::withAlpha(tone, 0.22));
      g.setColorAt(1, HalvixPaint::withAlpha(tone, 0.06));
      p.setBrush(g);
    } else {
      p.setBrush(HalvixPaint::withAlpha(tone, 0.14));
    }
    // The glow goes first so that the sharp outline lies on top. Its 5 px pen reaches 3.5 px
    // beyond the tile, inside the 6 px margin. The brush is still set, so a glowing tile is filled
    // twice.
    if (glow) {
      p.setPen(QPen(HalvixPaint::withAlpha(tone, 0.25), 5));
      p.drawRoundedRect(tile.adjusted(-1, -1, 1, 1), 13, 13);
    }
    // The inset of 0.7 is half the pen width, which keeps the outline's outer edge on the tile's
    // edge.
    p.setPen(QPen(HalvixPaint::withAlpha(tone, 0.55), 1.4));
    p.drawRoundedRect(tile.adjusted(0.7, 0.7, -0.7, -0.7), 12, 12);
  });
}

QPixmap pillBackground(const QColor& tone, int width, qreal dpr) {
  // The width goes in as the picture's size and not in the key. The radius of 11 is half the
  // height, giving fully round ends.
  return HalvixPaint::cachedPicture(QStringLiteral("strip-pill:%1").arg(tone.rgba()), QSize(width, 22), dpr, [&](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(HalvixPaint::withAlpha(tone, 0.16));
    p.drawRoundedRect(QRectF(0, 0, width, 22), 11, 11);
  });
}

void drawClock(QPainter* p, const QRectF& box, const QColor& color) {
  const QRectF face(box.center() - QPointF(8, 8), QSizeF(16, 16));
  p->setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p->setBrush(Qt::NoBrush);
  p->drawEllipse(face);
  p->drawLine(face.center(), face.center() + QPointF(0, -5));
  p->drawLine(face.center(), face.center() + QPointF(4, 0));
}

// The knob sits at the trailing end when on; off, the switch is outlined
// as every switch is.
void drawSwitch(QPainter* p, const QRectF& box, bool on, const HalvixColors& c, Qt::LayoutDirection dir) {
  HalvixSwitch::paintTrack(*p, QRectF(box.x(), box.center().y() - 11, 40, 22), on ? 1 : 0, c, dir, c.onPrimary);
}

// The clock mark and the switch, from pictures made once per look.
void showClock(QPainter* p, const QRect& box, const QColor& color, qreal dpr) {
  // The face is 16 px wide and its pen adds 1.8, so a 22 px picture holds the clock without
  // clipping.
  const QPixmap px = HalvixPaint::cachedPicture(QStringLiteral("strip-clock:%1").arg(color.rgba()), QSize(22, 22), dpr,
                                                [&](QPainter& q) { drawClock(&q, QRectF(0, 0, 22, 22), color); });
  p->drawPixmap(QPointF(QRectF(box).center() - QPointF(11, 11)), px);
}

void showSwitch(QPainter* p, const QRect& box, bool on, const HalvixColors& c, Qt::LayoutDirection dir, qreal dpr) {
  const QRectF track(box.x(), QRectF(box).center().y() - 11, 40, 22);
  // The key names the state, the direction and the colours, so a theme change or a mirrored layout
  // gets a picture of its own. A further input to drawSwitch would have to be added here too, or
  // an old picture could be shown.
  const QString key = QStringLiteral("strip-switch:%1:%2:%3:%4:%5:%6")
                          .arg(int(on))
                          .arg(int(dir))
                          .arg(c.toggleOn.rgba())
                          .arg(c.track.rgba())
                          .arg(c.onPrimary.rgba())
                          .arg(c.textMuted.rgba());
  const QPixmap px = HalvixPaint::cachedPicture(key, QSize(40, 22), dpr,
                                                [&](QPainter& q) { drawSwitch(&q, QRectF(0, 0, 40, 22), on, c, dir); });
  p->drawPixmap(track.topLeft(), px);
}

void drawSpinner(QPainter* p, const QRectF& box, const QColor& color, qint64 ms) {
  const QRectF ring(box.center() - QPointF(9, 9), QSizeF(18, 18));  // 22 with the pen
  p->setPen(QPen(color, 2.5, Qt::SolidLine, Qt::RoundCap));
  p->setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, and negative ones run clockwise. One turn
  // takes a second: at 250 ms the angle is 90 degrees, giving -1440. The position comes from the
  // time alone, so the arc moves only when the row is painted again.
  const int start = -static_cast<int>((ms % 1000) * 360 / 1000) * 16;
  p->drawArc(ring, start, 270 * 16);
}

}  // namespace

// The extra 1 is the divider between header and sockets. It has to match the + 1 in socketRow(),
// or the last socket would not end where the bottom padding begins.
int DeviceStripLayout::rowHeight(int sockets, bool folded) {
  int h = outerY * 2 + headerHeight + bottomPadding;
  if (!folded) h += sockets > 0 ? 1 + sockets * socketRowHeight : noSocketsHeight;
  return h;
}

QRect DeviceStripLayout::card(const QRect& row) { return row.adjusted(outerX, outerY, -outerX, -outerY); }

QRect DeviceStripLayout::header(const QRect& row) {
  const QRect c = card(row);
  return QRect(c.x(), c.y(), c.width(), headerHeight);
}

// Takes no account of folding or of the number of sockets, so callers check both before they use
// the result.
QRect DeviceStripLayout::socketRow(const QRect& row, int index) {
  const QRect c = card(row);
  return QRect(c.x(), c.y() + headerHeight + 1 + index * socketRowHeight, c.width(), socketRowHeight);
}

// Counted from the right: 16 margin, 40 switch, 8 gap, 36 button, and + 1 because right() is the
// last pixel inside. If right() is 299, the button covers 200 to 235 and the switch 244 to 283.
QRect DeviceStripLayout::scheduleButton(const QRect& row, int index) {
  const QRect r = socketRow(row, index);
  return QRect(r.right() - 16 - 40 - 8 - 36 + 1, r.y() + (r.height() - 36) / 2, 36, 36);
}

QRect DeviceStripLayout::socketSwitch(const QRect& row, int index) {
  const QRect r = socketRow(row, index);
  return QRect(r.right() - 16 - 40 + 1, r.y() + (r.height() - 22) / 2, 40, 22);
}

// Mirrors a rectangle within its row. In a row from 0 to 299, one from 200 to 235 moves to 64 to
// 99. Applying it twice gives back the original, which paint() relies on for the pill.
QRect DeviceStripLayout::visual(Qt::LayoutDirection direction, const QRect& row, const QRect& rect) {
  if (direction != Qt::RightToLeft) return rect;
  QRect out = rect;
  out.moveLeft(row.left() + row.right() - rect.right());
  return out;
}

DeviceStripDelegate::DeviceStripDelegate(const DevicesController* controller, QObject* parent)
    : QStyledItemDelegate(parent), m_controller(controller) {
  // One clock serves all rows, so spinners shown together turn in step.
  m_spin.start();
}

QSize DeviceStripDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int row = index.row();
  if (row < 0 || row >= m_controller->extensions().size()) return {};
  const ExtensionModel& strip = m_controller->extensions().at(row);
  // The height depends on the socket count and the fold state, so the view has to ask again when
  // either changes.
  return QSize(option.rect.width(), DeviceStripLayout::rowHeight(strip.sockets.size(), isFolded(*m_controller, row)));
}

void DeviceStripDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int row = index.row();
  if (row < 0 || row >= m_controller->extensions().size()) return;
  const ExtensionModel& strip = m_controller->extensions().at(row);
  const HalvixColors c = hv(option.widget);
  const AppLocalizations& l10n = AppLocalizationScope::instance().current(option.widget);
  const DeviceReach reach = m_controller->reachOf(row);
  const QColor tone = DeviceReachStyle::color(reach, c);
  const bool folded = isFolded(*m_controller, row);
  const Qt::LayoutDirection dir = option.direction;
  const QRect rowRect = option.rect;
  // Passes each left-to-right rectangle through the mirroring; arithmetic on positions must happen
  // before this step.
  const auto vis = [&](const QRect& r) { return DeviceStripLayout::visual(dir, rowRect, r); };
  const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);

  // The card, tinted with the strip's reach.
  drawCard(painter, DeviceStripLayout::card(rowRect), c.surface, HalvixPaint::withAlpha(tone, 0.05),
           HalvixPaint::withAlpha(tone, reach == DeviceReach::offline ? 0.26 : 0.42));

  // Header: icon tile, title and summary, pill, fold mark.
  const QRect header = DeviceStripLayout::header(rowRect);
  const QRect tile = vis(QRect(header.x() + 12, header.y() + 12, 46, 46));
  // The picture carries a 6 px margin for the glow, so it starts 6 px outside the tile. The 24 px
  // icon below is centred in the 46 px tile by (46 - 24) / 2 = 11.
  painter->drawPixmap(tile.x() - 6, tile.y() - 6,
                      iconTile(tone, HalvixContext::s(c).gradientFills, HalvixContext::s(c).glow && reach == DeviceReach::cloud, dpr));
  painter->drawPixmap(tile.x() + 11, tile.y() + 11, HalvixGlyphs::cachedSvg(powerStripAsset, 24, tone, dpr));

  // Pill: dot and label in the reach colour.
  QFont small = option.font;
  HalvixTextScale::apply(small, 11);
  small.setBold(true);
  const QString pillText = DeviceReachStyle::label(reach, l10n);
  // Dot 7, gap 6 and 20 for the padding on both sides. A label 100 px wide makes a pill of 133,
  // and the label's rectangle below gets 133 - 31 = 102, slightly more than the text needs.
  const int pillW = QFontMetrics(small).horizontalAdvance(pillText) + 7 + 6 + 20;
  const QRect fold = vis(QRect(header.right() - 12 - 24 + 1, header.y() + 23, 24, 24));
  const QRect pill = vis(QRect(header.right() - 12 - 24 - 8 - pillW + 1, header.y() + 24, pillW, 22));
  painter->drawPixmap(pill.topLeft(), pillBackground(tone, pill.width(), dpr));
  painter->setPen(Qt::NoPen);
  // The pill is already mirrored, so visual() first turns it back; the offset is added left to
  // right and the outcome is mirrored again. Adding 10 to the mirrored x would put the dot at the
  // wrong end.
  const QRect dot = vis(QRect(DeviceStripLayout::visual(dir, rowRect, pill).x() + 10, pill.y() + 8, 7, 7));
  painter->setBrush(tone);
  painter->drawEllipse(dot);
  painter->setFont(small);
  painter->setPen(tone);
  const QRect pillLabel = vis(QRect(DeviceStripLayout::visual(dir, rowRect, pill).x() + 10 + 7 + 6, pill.y(),
                                    pillW - 10 - 7 - 6 - 8, pill.height()));
  painter->drawText(pillLabel, Qt::AlignVCenter | Qt::AlignLeading, pillText);
  drawChevron(painter, fold, !folded, c.textMuted);

  const int textLeft = header.x() + 12 + 46 + 12;
  // The title and summary stop 8 px before the pill, so a longer reach label leaves them less
  // room. The max() calls keep the width from going negative in a narrow row.
  const int textRight = header.right() - 12 - 24 - 8 - pillW - 8;
  QFont title = option.font;
  HalvixTextScale::apply(title, 15);
  title.setBold(true);
  painter->setFont(title);
  painter->setPen(c.text);
  const QRect titleRect = vis(QRect(textLeft, header.y() + 14, std::max(0, textRight - textLeft), 22));
  const QString name = deviceLabel(std::optional<QString>(strip.deviceName), strip.deviceId,
                                   l10n.text(tx::devicesConfigFallbackTitle));
  painter->drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeading,
                    QFontMetrics(title).elidedText(name, Qt::ElideRight, titleRect.width()));
  QFont sub = option.font;
  HalvixTextScale::apply(sub, 12);
  painter->setFont(sub);
  painter->setPen(c.textMuted);
  const QString summary = strip.sockets.isEmpty()
                              ? l10n.text(tx::devicesNoSockets)
                              : l10n.text(tx::devicesSocketCountSummary, strip.sockets.size(), m_controller->onCount(row));
  const QRect subRect = vis(QRect(textLeft, header.y() + 38, std::max(0, textRight - textLeft), 18));
  painter->drawText(subRect, Qt::AlignVCenter | Qt::AlignLeading,
                    QFontMetrics(sub).elidedText(summary, Qt::ElideRight, subRect.width()));

  if (!folded) {
    if (strip.sockets.isEmpty()) {
      painter->setPen(c.textMuted);
      const QRect note = vis(QRect(header.x() + 16, header.bottom() + 1, header.width() - 32,
                                   DeviceStripLayout::noSocketsHeight));
      painter->drawText(note, Qt::AlignVCenter | Qt::AlignLeading, l10n.text(tx::devicesDeviceHasNoSockets));
    } else {
      painter->setPen(QPen(HalvixPaint::withAlpha(c.border, 0.8), 1));
      // The divider fills the single pixel row between header and first socket. That row starts at
      // bottom() + 1, and the added half puts the 1 px line on its middle, so antialiasing does
      // not spread it over two rows.
      painter->drawLine(QPointF(header.x() + 12, header.bottom() + 1.5), QPointF(header.right() - 12, header.bottom() + 1.5));
      for (int i = 0; i < strip.sockets.size(); ++i) {
        const QRect r = DeviceStripLayout::socketRow(rowRect, i);
        // If the view still holds a smaller height for this row than its sockets need, those lying
        // wholly outside it are left out.
        if (!r.intersects(option.rect)) continue;
        paintSocketRow(painter, option, row, i, reach != DeviceReach::offline);
      }
    }
  }
  painter->restore();
}

// Expects a valid row and socket index and an unfolded strip, which paint() has made sure of. It
// saves and restores the painter itself, so the opacity does not carry over to the next socket.
void DeviceStripDelegate::paintSocketRow(QPainter* painter, const QStyleOptionViewItem& option, int row,
                                         int socketIndex, bool reachable) const {
  const ExtensionModel& strip = m_controller->extensions().at(row);
  const SocketModel& socket = strip.sockets.at(socketIndex);
  const HalvixColors c = hv(option.widget);
  const AppLocalizations& l10n = AppLocalizationScope::instance().current(option.widget);
  const QRect rowRect = option.rect;
  const auto vis = [&](const QRect& r) { return DeviceStripLayout::visual(option.direction, rowRect, r); };
  const QRect r = DeviceStripLayout::socketRow(rowRect, socketIndex);
  const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

  painter->save();
  painter->setOpacity(reachable ? 1.0 : 0.5);
  // A socket last known to be on is still shown muted when its strip is offline.
  const QColor iconColor = socket.status && reachable ? c.online : c.textMuted;
  const QRect icon = vis(QRect(r.x() + 16, r.y() + 12, 28, 28));
  painter->drawPixmap(icon.topLeft(), HalvixGlyphs::cachedSvg(hvIotIconAsset(socket.icon), 28, iconColor, dpr));

  const QRect schedule = vis(DeviceStripLayout::scheduleButton(rowRect, socketIndex));
  const QRect sw = vis(DeviceStripLayout::socketSwitch(rowRect, socketIndex));
  const int nameLeft = r.x() + 16 + 28 + 12;
  // Uses the button's unmirrored rectangle, because nameLeft is unmirrored too; the finished name
  // rectangle is mirrored as a whole.
  const int nameRight = DeviceStripLayout::scheduleButton(rowRect, socketIndex).x() - 8;
  QFont font = option.font;
  HalvixTextScale::apply(font, 14);
  painter->setFont(font);
  painter->setPen(c.text);
  const QRect nameRect = vis(QRect(nameLeft, r.y(), std::max(0, nameRight - nameLeft), r.height()));
  const QString name = socket.name.isEmpty() ? l10n.text(tx::devicesSocketFallbackName) : socket.name;
  painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeading,
                    QFontMetrics(font).elidedText(name, Qt::ElideRight, nameRect.width()));

  showClock(painter, schedule, reachable ? c.textMuted : HalvixPaint::withAlpha(c.textMuted, 0.6), dpr);
  // A pending socket shows the spinner in place of the switch, centred on the same spot, so no on
  // or off state is displayed until the request is settled.
  if (m_controller->isPending(strip.deviceId, socket.socketId)) {
    drawSpinner(painter, QRectF(sw.center().x() - 11, sw.center().y() - 11, 22, 22), c.primary, m_spin.elapsed());
  } else {
    showSwitch(painter, sw, socket.status, c, option.direction, dpr);
  }
  painter->restore();
}

// Acts on the release of the left button alone. Returning true marks the click as used, false
// leaves it to the view. Nothing reads strip after an emit, since a connected slot may change the
// list it refers to.
bool DeviceStripDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
  if (event->type() != QEvent::MouseButtonRelease) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  const int row = index.row();
  if (row < 0 || row >= m_controller->extensions().size()) return false;
  const ExtensionModel& strip = m_controller->extensions().at(row);
  const QPoint at = mouse->position().toPoint();
  const auto vis = [&](const QRect& r) { return DeviceStripLayout::visual(option.direction, option.rect, r); };

  // The header spans the full card, which has equal margins left and right, so it needs no
  // mirroring. It is tested before the fold state because a folded strip must still open by its
  // header.
  if (DeviceStripLayout::header(option.rect).contains(at)) {
    emit foldClicked(strip.deviceId);
    return true;
  }
  // The layout would return socket rectangles for a folded strip as well, and they would lie
  // outside its row.
  if (isFolded(*m_controller, row)) return false;
  const bool reachable = m_controller->reachOf(row) != DeviceReach::offline;
  for (int i = 0; i < strip.sockets.size(); ++i) {
    const QString socketId = strip.sockets.at(i).socketId;
    // The touch area grows from 40 by 22 to 48 by 38. The 4 px on the side use half of the 8 px
    // gap, so it does not overlap the schedule button.
    if (vis(DeviceStripLayout::socketSwitch(option.rect, i)).adjusted(-4, -8, 4, 8).contains(at)) {
      // A click on an offline or pending switch sends no signal but still counts as used.
      if (reachable && !m_controller->isPending(strip.deviceId, socketId)) emit switchClicked(strip.deviceId, socketId);
      return true;
    }
    if (vis(DeviceStripLayout::scheduleButton(option.rect, i)).contains(at)) {
      if (reachable) emit scheduleClicked(strip.deviceId, socketId);
      return true;
    }
  }
  return false;
}

bool DeviceStripDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  const int row = index.row();
  if (event->type() != QEvent::ToolTip || row < 0 || row >= m_controller->extensions().size())
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  const ExtensionModel& strip = m_controller->extensions().at(row);
  const AppLocalizations& l10n = AppLocalizationScope::instance().current(view);
  const bool reachable = m_controller->reachOf(row) != DeviceReach::offline;
  // The fold test in the loop condition skips all buttons of a folded strip, as they are not on
  // screen.
  for (int i = 0; i < strip.sockets.size() && !isFolded(*m_controller, row); ++i) {
    if (DeviceStripLayout::visual(option.direction, option.rect, DeviceStripLayout::scheduleButton(option.rect, i))
            .contains(event->pos())) {
      QToolTip::showText(event->globalPos(),
                         reachable ? l10n.text(tx::devicesTimerScheduleTooltip) : l10n.text(tx::devicesOfflineUnavailableTooltip), view);
      return true;
    }
  }
  // Away from the schedule buttons a tip left from before is taken down, and true keeps the
  // default tooltip handling from running.
  QToolTip::hideText();
  return true;
}
