/*
 * Shows a call record as a painted bubble and puts its details into words. The wording and
 * painting are static, so a view that draws its own rows gets the same bubble as the widget.
 * setCall() stores the record and asks for a new layout and repaint; sizeHint() and paintCall()
 * then build their text from it through titleText() and detailLine(). The time part is measured
 * against the clock whenever the line is built, so a later repaint can turn an hour into
 * "Yesterday".
 */
#include "core/widgets/calls/call_log_message.h"

#include "core/design_system/halvix_context.h"
#include "core/runtime/clock.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace {

constexpr int pad = 12;
constexpr int iconBox = 36;

}  // namespace

CallLogMessage::CallLogMessage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("call-log-message"));
  // Tab can reach the bubble, which keyPressEvent() needs, while a click leaves the focus where it
  // was.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

void CallLogMessage::setCall(Call call) {
  m_call = std::move(call);
  setAccessibleName(titleText(m_call.video) + QLatin1Char(' ') + detailLine(m_call));
  // The size hint depends on the texts, so the layout has to ask for it again.
  updateGeometry();
  update();
}

QString CallLogMessage::titleText(bool video) {
  return video ? QStringLiteral("Video Call") : QStringLiteral("Voice Call");
}

// Case and outer spaces do not matter: " Missed " reads "Missed". A call that went through is
// named by its direction, and an outcome not listed here, such as "pending", becomes "Call".
QString CallLogMessage::outcomeText(const QString& outcome, bool incoming) {
  const QString o = outcome.trimmed().toLower();
  if (o == QLatin1String("missed")) return QStringLiteral("Missed");
  if (o == QLatin1String("declined")) return QStringLiteral("Declined");
  if (o == QLatin1String("cancelled")) return QStringLiteral("Cancelled");
  if (o == QLatin1String("ended") || o == QLatin1String("connected"))
    return incoming ? QStringLiteral("Incoming") : QStringLiteral("Outgoing");
  return QStringLiteral("Call");
}

// Only the two largest units are kept, rounded down: 3725 seconds give "1h 2m". Zero gives "0s",
// while a negative length counts as none.
QString CallLogMessage::durationText(std::optional<int> seconds) {
  if (!seconds || *seconds < 0) return {};
  const int s = *seconds;
  if (s >= 3600) return QStringLiteral("%1h %2m").arg(s / 3600).arg((s % 3600) / 60);
  if (s >= 60) return QStringLiteral("%1m %2s").arg(s / 60).arg(s % 60);
  return QStringLiteral("%1s").arg(s);
}

QString CallLogMessage::timeText(const QDateTime& startedAt, const QDateTime& now) {
  const QLocale c = QLocale::c();
  const QDateTime at = startedAt.toLocalTime();
  const QDate today = now.toLocalTime().date();
  // Calendar days in local time are compared, not spans of 24 hours: a call at 23:50 seen at 00:10
  // is already "Yesterday".
  const qint64 days = at.date().daysTo(today);
  if (days == 0) return c.toString(at, QStringLiteral("h:mm AP"));
  if (days == 1) return QStringLiteral("Yesterday");
  // Seven days back would carry the same weekday name as today, so the name stops at six. A start
  // date in the future has negative days and falls through to the dates below.
  if (days > 1 && days < 7) return c.toString(at, QStringLiteral("dddd"));
  if (at.date().year() == today.year()) return c.toString(at, QStringLiteral("MMM d"));
  return c.toString(at, QStringLiteral("MMM d, yyyy"));
}

QString CallLogMessage::detailLine(const Call& call) {
  QStringList parts{outcomeText(call.outcome, call.incoming)};
  const QString duration = durationText(call.durationSecs);
  if (!duration.isEmpty()) parts << duration;
  // An invalid start time is left out before joining, so no separator is left hanging.
  if (call.startedAt.isValid()) parts << timeText(call.startedAt, Clock::instance().nowUtc());
  return parts.join(QStringLiteral(" · "));
}

// Three pads across are the two edges and the gap between icon and text: a text 100 wide gives 12
// * 3 + 36 + 100 = 172.
QSize CallLogMessage::sizeHint() const {
  const QFontMetrics fm(font());
  const int textWidth = std::max(fm.horizontalAdvance(titleText(m_call.video)), fm.horizontalAdvance(detailLine(m_call)));
  return {pad * 3 + iconBox + textWidth, pad * 2 + std::max(iconBox, fm.height() * 2 + 4)};
}

void CallLogMessage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintCall(p, QRectF(rect()), m_call, layoutDirection(), font(), hv(this));
}

void CallLogMessage::paintCall(QPainter& p, const QRectF& box, const Call& call, Qt::LayoutDirection direction,
                               const QFont& font, const HalvixColors& c) {
  // The painter may belong to a view that goes on drawing, so its pen, brush, font and hints are
  // put back at the end.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards keeps the one-pixel border inside the box and on pixel centres.
  const QRectF frame = box.adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(c.border, 1));
  p.setBrush(c.surfaceAlt);
  p.drawRoundedRect(frame, 16, 16);

  const bool rtl = direction == Qt::RightToLeft;
  const qreal iconX = rtl ? box.right() - pad - iconBox : box.left() + pad;
  const QRectF icon(iconX, box.top() + (box.height() - iconBox) / 2.0, iconBox, iconBox);
  const bool failed = call.outcome == QLatin1String("missed") || call.outcome == QLatin1String("declined");
  const QColor tint = failed ? c.alert : c.success;
  p.setPen(Qt::NoPen);
  p.setBrush(c.primarySoft);
  p.drawEllipse(icon);
  // Camera or handset.
  p.setPen(QPen(c.accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // Leaves an area 18 wide and 14 high inside the 36-pixel circle for the glyph.
  const QRectF g = icon.adjusted(9, 11, -9, -11);
  if (call.video) {
    p.drawRoundedRect(QRectF(g.left(), g.top(), g.width() * 0.65, g.height()), 2, 2);
    QPainterPath lens;
    lens.moveTo(g.left() + g.width() * 0.65, g.center().y());
    lens.lineTo(g.right(), g.top());
    lens.lineTo(g.right(), g.bottom());
    lens.closeSubpath();
    p.drawPath(lens);
  } else {
    QPainterPath handset;
    handset.moveTo(g.left(), g.top() + 2);
    handset.cubicTo(g.left(), g.bottom(), g.right() - 4, g.bottom() + 2, g.right(), g.bottom() - 1);
    p.drawPath(handset);
  }
  // The arrow: into the call for a received one, out of it for a made one.
  p.setPen(QPen(tint, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF tip = call.incoming ? QPointF(icon.left() + 8, icon.bottom() - 8) : QPointF(icon.right() - 6, icon.top() + 6);
  const QPointF tail = call.incoming ? QPointF(icon.left() + 15, icon.bottom() - 15) : QPointF(icon.right() - 13, icon.top() + 13);
  p.drawLine(tail, tip);
  // Both strokes of the head run back from the tip towards the tail: right and up for a received
  // call, left and down for a made one.
  const qreal dx = call.incoming ? 5 : -5;
  p.drawLine(tip, tip + QPointF(dx, 0));
  p.drawLine(tip, tip + QPointF(0, call.incoming ? -5 : 5));

  const QFontMetrics fm(font);
  const qreal textWidth = box.width() - iconBox - pad * 3;
  // In a box 300 wide the text gets 228: from 60 to 288 left to right, or from 12 to 240 with the
  // icon on the right.
  const qreal textLeft = rtl ? box.left() + pad : iconX + iconBox + pad;
  const qreal top = box.top() + (box.height() - (fm.height() * 2 + 4)) / 2;
  // Sides are chosen here for the direction; the painter must not mirror them again.
  const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
  QFont bold = font;
  bold.setBold(true);
  p.setFont(bold);
  p.setPen(c.text);
  // Elided with the bold metrics, since the regular font's widths would not fit the text drawn
  // here.
  p.drawText(QRectF(textLeft, top, textWidth, fm.height()), align,
             QFontMetrics(bold).elidedText(titleText(call.video), Qt::ElideRight, int(textWidth)));
  p.setFont(font);
  p.setPen(failed ? c.alert : c.textMuted);
  p.drawText(QRectF(textLeft, top + fm.height() + 4, textWidth, fm.height()), align,
             fm.elidedText(detailLine(call), Qt::ElideRight, int(textWidth)));
  p.restore();
}

void CallLogMessage::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the bubble emits nothing, so a press can be abandoned by dragging away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT clicked();
  QWidget::mouseReleaseEvent(event);
}

void CallLogMessage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    Q_EMIT clicked();
    // Returning without the base class keeps the key accepted, so it does not travel on to the
    // parent.
    return;
  }
  QWidget::keyPressEvent(event);
}
