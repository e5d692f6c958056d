/*
 * Draws a call record as a card: a direction badge, a title over a status line, and a call badge
 * at the far end. The static text helpers turn a call into words, logTextsOf() gathers them, and
 * cardSize(), paintCard() and detailText() all draw on that result, so measuring and painting
 * agree on the content. Painting is static and takes the box, time and scale as arguments, so it
 * works without a widget; the widget itself adds storage, focus and the clicked() signal. Callers
 * pass `now` explicitly, which fixes how the day is worded.
 */
#include "features/messages/presentation/widgets/call_log_message.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/runtime/clock.h"
#include "core/shared/utils/clock_text.h"
#include "core/shared/widgets/call_text.h"
#include "l10n/keys/call.h"
#include "l10n/keys/msg.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr qreal kLogPad = 12;
constexpr qreal kLogBadge = 40;
constexpr qreal kLogGap = 12;
const QColor logGrey600(0x75, 0x75, 0x75);
const QColor logGrey800(0x42, 0x42, 0x42);
const QColor logGrey200(0xEE, 0xEE, 0xEE);
const QString logSeparator = QStringLiteral(" • ");

QFont logTitleFont(const QString& text) { return CallText::font(text, 500, 14); }
QFont logDetailFont(const QString& text) { return CallText::font(text, 500, 12); }

// `rest` holds the time and duration, each led by the separator, or is empty when neither is
// known. It can therefore be appended to the status as it is.
struct LogTexts {
  QString title, status, rest;
};

LogTexts logTextsOf(const CallLogMessage::Call& call, const QDateTime& now) {
  LogTexts t{CallLogMessage::titleText(call.video), CallLogMessage::statusText(call.status, call.incoming), {}};
  // A call without a valid start leaves out the time but may still show its duration.
  if (call.startedAt.isValid()) t.rest = logSeparator + CallLogMessage::timeText(call.startedAt, now);
  if (const QString d = CallLogMessage::durationText(call.duration); !d.isEmpty()) t.rest += logSeparator + d;
  return t;
}

// The wider of the two lines. The 16 + 4 is the small icon before the title and its gap, the same
// 20 that paintCard() takes off the title's room.
qreal logTextWidth(const LogTexts& t) {
  const qreal title = 16 + 4 + QFontMetricsF(logTitleFont(t.title)).horizontalAdvance(t.title);
  const qreal detail = QFontMetricsF(logDetailFont(t.status)).horizontalAdvance(t.status) +
                       QFontMetricsF(logDetailFont(t.rest)).horizontalAdvance(t.rest);
  return std::max(title, detail);
}

void drawLogBadge(QPainter& p, const QRectF& box, const QColor& tone, const QString& asset, qreal dpr) {
  p.setPen(Qt::NoPen);
  p.setBrush(HalvixPaint::withAlpha(tone, 0.10));
  p.drawEllipse(box);
  // Half of the 20-pixel icon in each direction, which centres it in the badge.
  p.drawPixmap(box.center() - QPointF(10, 10), HalvixGlyphs::cachedSvg(asset, 20, tone, dpr));
}

}  // namespace

CallLogMessage::CallLogMessage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("call-log-message"));
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

void CallLogMessage::setCall(Call call) {
  m_call = std::move(call);
  setAccessibleName(titleText(m_call.video) + QLatin1Char(' ') + detailText(m_call, Clock::instance().nowUtc()));
  // The size hint depends on the texts, so a new call has to tell the layout as well as repaint.
  updateGeometry();
  update();
}

// Needs both a closing status and at least one second of talk: an "ended" call of 400 ms counts as
// unanswered and gets the red accent.
bool CallLogMessage::isAnswered(const Call& call) {
  return call.duration && *call.duration >= std::chrono::seconds(1) &&
         (call.status == QLatin1String("ended") || call.status == QLatin1String("connected"));
}

QColor CallLogMessage::accentOf(const Call& call) { return isAnswered(call) ? answeredGreen : failedRed; }

// Narrower than the accent: a declined call has a red accent but keeps the normal text colour in
// its title, and a missed one is red in both.
QColor CallLogMessage::titleColorOf(const Call& call, const HalvixColors& colors) {
  return call.status == QLatin1String("missed") ? failedRed : colors.text;
}

QString CallLogMessage::titleText(bool video, const AppLocalizations& texts) {
  return video ? texts.text(tx::callRecordVideo) : texts.text(tx::callRecordVoice);
}

QString CallLogMessage::statusText(const QString& status, bool incoming, const AppLocalizations& texts) {
  const QString s = status.toLower();
  if (s == QLatin1String("missed")) return texts.text(tx::callRecordMissed);
  if (s == QLatin1String("declined")) return texts.text(tx::callRecordDeclined);
  if (s == QLatin1String("cancelled")) return texts.text(tx::callRecordCancelled);
  // Turned away because one side was in another call.
  if (s == QLatin1String("busy"))
    return incoming ? texts.text(tx::callRecordCalledWhileBusy) : texts.text(tx::callRecordOnAnotherCall);
  if (s == QLatin1String("ended") || s == QLatin1String("connected"))
    return incoming ? texts.text(tx::callRecordIncoming) : texts.text(tx::callRecordOutgoing);
  // A status outside the list still gets a neutral wording instead of an empty line.
  return texts.text(tx::callRecordCall);
}

// Less than a second yields an empty text, which logTextsOf() takes as a sign to add no separator.
// Seconds are cut, not rounded, and dropped once there are hours: 3,725 s passes 1 and 2 to the
// hour text, 125 s passes 2 and 5 to the minute text, and 59.9 s passes 59 to the seconds text.
QString CallLogMessage::durationText(std::optional<std::chrono::milliseconds> duration, const AppLocalizations& texts) {
  if (!duration || *duration < std::chrono::seconds(1)) return {};
  const qint64 total = std::chrono::duration_cast<std::chrono::seconds>(*duration).count();
  const qint64 h = total / 3600;
  const qint64 m = (total % 3600) / 60;
  const qint64 s = total % 60;
  if (h > 0) return texts.text(tx::callDurationHoursMinutes, h, m);
  if (total < 60) return texts.text(tx::callDurationSeconds, s);
  return texts.text(tx::callDurationMinutesSeconds, m, s);
}

QString CallLogMessage::durationText(std::optional<int> seconds, const AppLocalizations& texts) {
  if (!seconds) return {};
  // Widened to 64 bits before multiplying, because more than 2,147,483 seconds would overflow a
  // 32-bit int once turned into milliseconds.
  return durationText(std::optional(std::chrono::milliseconds(qint64(*seconds) * 1000)), texts);
}

QString CallLogMessage::timeText(const QDateTime& startedAt, const QDateTime& now, const AppLocalizations& texts) {
  const QDateTime at = startedAt.toLocalTime();
  // Whole 24-hour periods, cut towards zero.
  const qint64 days = startedAt.msecsTo(now) / (24LL * 3600 * 1000);
  if (days == 0) return ClockText::time(at.time());
  if (days == 1) return texts.text(tx::msgYesterday);
  if (days < 7) return QLocale().standaloneDayName(at.date().dayOfWeek());
  // The year is asked for when it differs from the current one, with both dates compared in local
  // time.
  return ClockText::monthDay(at.date(), at.date().year() != now.toLocalTime().date().year(), true);
}

QString CallLogMessage::detailText(const Call& call, const QDateTime& now) {
  const LogTexts t = logTextsOf(call, now);
  return t.status + t.rest;
}

QSizeF CallLogMessage::cardSize(const Call& call, const QFont&, const QDateTime& now, qreal scale) {
  // The fixed parts add up to 128, so a text 120 wide makes a card of 248 before scaling.
  // paintCard() takes the same parts off again to find the room for its text; change the two
  // together.
  const qreal w = kLogPad + kLogBadge + kLogGap + logTextWidth(logTextsOf(call, now)) + kLogGap + kLogBadge + kLogPad;
  return QSizeF(w, cardHeight) * scale;
}

void CallLogMessage::paintCard(QPainter& p, const QRectF& box, const Call& call, const HalvixColors& colors,
                               const QFont&, Qt::LayoutDirection direction, const QDateTime& now, qreal dpr,
                               qreal scale) {
  // Also protects the divisions by scale below.
  if (box.isEmpty() || scale <= 0) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.topLeft());
  p.scale(scale, scale);
  // The painter is already scaled, so the box is brought back to unscaled units and the constants
  // hold at any scale. A box 124 wide at scale 0.5 is laid out as 248.
  const qreal w = box.width() / scale;
  const qreal h = box.height() / scale;
  const QColor accent = accentOf(call);
  // Inset by half a pixel, so that the one-pixel outline lies wholly inside the box.
  const QRectF card(0.5, 0.5, w - 1, h - 1);
  p.setPen(QPen(HalvixPaint::withAlpha(accent, 0.30), 1));
  p.setBrush(colors.isDark() ? HalvixPaint::withAlpha(logGrey800, 0.30) : HalvixPaint::withAlpha(logGrey200, 0.50));
  p.drawRoundedRect(card, 12, 12);

  const bool rtl = direction == Qt::RightToLeft;
  // Positions along the reading direction, mirrored on a right-to-left page.
  const auto x = [rtl, w](qreal start, qreal width) { return rtl ? w - start - width : start; };
  const qreal badgeTop = (h - kLogBadge) / 2;
  drawLogBadge(p, QRectF(x(kLogPad, kLogBadge), badgeTop, kLogBadge, kLogBadge), accent,
            call.incoming ? QStringLiteral("assets/icons/call-received.svg") : QStringLiteral("assets/icons/call-made.svg"),
            dpr * scale);
  drawLogBadge(p, QRectF(x(w - kLogPad - kLogBadge, kLogBadge), badgeTop, kLogBadge, kLogBadge), answeredGreen,
            QStringLiteral("assets/icons/call.svg"), dpr * scale);

  const LogTexts t = logTextsOf(call, now);
  const qreal left = kLogPad + kLogBadge + kLogGap;
  // Never negative, so a box narrower than the fixed parts draws its badges and no status line.
  const qreal room = std::max<qreal>(0, w - left - kLogGap - kLogBadge - kLogPad);
  const QFont title = logTitleFont(t.title);
  const QFontMetricsF titleMetrics(title);
  const QFont detail = logDetailFont(t.status + t.rest);
  const QFontMetricsF detailMetrics(detail);
  const qreal block = titleMetrics.height() + 4 + detailMetrics.height();
  const qreal top = (h - block) / 2;
  // Left and right are already chosen for the direction here. AlignAbsolute keeps Qt from swapping
  // them a second time in right-to-left text.
  const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
  const int textDirection = rtl ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;

  // "Video Call" or "Voice Call" after its 16-pixel camera or handset.
  const qreal iconTop = top + (titleMetrics.height() - 16) / 2;
  p.drawPixmap(QPointF(x(left, 16), iconTop),
               HalvixGlyphs::cachedSvg(call.video ? QStringLiteral("assets/icons/video.svg")
                                                  : QStringLiteral("assets/icons/call.svg"),
                                       16, colors.text, dpr * scale));
  p.setFont(title);
  p.setPen(titleColorOf(call, colors));
  const qreal titleRoom = std::max<qreal>(0, room - 20);
  p.drawText(QRectF(x(left + 20, titleRoom), top, titleRoom, titleMetrics.height()), align | textDirection,
             titleMetrics.elidedText(t.title, Qt::ElideRight, titleRoom));

  // The status in the accent colour, then the time and duration in grey,
  // each piece in its own order along the page's reading direction.
  const qreal lineTop = top + titleMetrics.height() + 4;
  QFont rest = detail;
  rest.setWeight(QFont::Normal);
  struct Piece {
    QString text;
    QFont font;
    QColor color;
  };
  QList<Piece> pieces{{t.status, detail, accent}};
  // The leading separator produces an empty first part, which is skipped. Separators go back in as
  // pieces of their own, so each text between them can be given its own direction.
  for (const QString& part : t.rest.split(logSeparator, Qt::SkipEmptyParts)) {
    pieces.append({logSeparator, rest, logGrey600});
    pieces.append({part, rest, logGrey600});
  }
  qreal along = 0;
  for (const Piece& piece : pieces) {
    const QFontMetricsF metrics(piece.font);
    const qreal remaining = room - along;
    // Pieces are laid end to end: the first that does not fit is shortened with an ellipsis, and
    // those left without room are dropped.
    if (remaining <= 0) break;
    const QString shown = metrics.elidedText(piece.text, Qt::ElideRight, remaining);
    const qreal width = std::min(remaining, metrics.horizontalAdvance(shown));
    p.setFont(piece.font);
    p.setPen(piece.color);
    // x() mirrors the position of the piece, while the direction flag comes from the text itself,
    // so a left-to-right time keeps its order on a right-to-left page.
    p.drawText(QRectF(x(left + along, width), lineTop, width, detailMetrics.height()),
               align | HalvixPaint::ownTextDirection(shown), shown);
    along += width;
  }
  p.restore();
}

QSize CallLogMessage::sizeHint() const {
  // Never smaller than 200 by the card height, so a short record still gets a card of usual width.
  return cardSize(m_call, font(), Clock::instance().nowUtc()).toSize().expandedTo(QSize(200, cardHeight));
}

void CallLogMessage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintCard(p, QRectF(rect()), m_call, hv(this), font(), layoutDirection(), Clock::instance().nowUtc(),
            devicePixelRatioF());
}

void CallLogMessage::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the widget does not count, which lets the user slide off to take a press
  // back.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT clicked();
  QWidget::mouseReleaseEvent(event);
}

void CallLogMessage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    Q_EMIT clicked();
    // The key is used up here; others go on to the base class, so they can still reach a parent.
    return;
  }
  QWidget::keyPressEvent(event);
}
