/*
 * Draws the schedule pages' glyphs in code, turns stored schedule strings into locale text and
 * opens the shared pickers. The text helpers for stored strings share one rule: a string they
 * cannot parse comes back unchanged, so that odd data stays visible. Buttons and row frames are
 * tied to theme changes because they paint in colours they read themselves.
 */
#include "features/devices/presentation/widgets/schedule_parts.h"

#include "features/devices/domain/socket_schedule.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_pickers.h"
#include "core/shared/utils/clock_text.h"
#include "l10n/keys/common.h"
#include "l10n/keys/devices.h"

#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace ScheduleParts {

// The pixmap has twice the pixels and a device pixel ratio of 2, so drawing stays in logical
// units: size 18 gives 36 by 36 pixels and a pen 1.5 wide. Points are fractions of the size, which
// lets a glyph scale as a whole.
QIcon glyph(ScheduleGlyph kind, const QColor& color, int size) {
  QPixmap px(QSize(size, size) * 2);
  px.setDevicePixelRatio(2);
  px.fill(Qt::transparent);
  QPainter p(&px);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  p.setPen(QPen(color, s / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (kind) {
    case ScheduleGlyph::copy:
      p.drawRoundedRect(QRectF(s * 0.32, s * 0.32, s * 0.5, s * 0.55), s * 0.08, s * 0.08);
      p.drawPolyline(QPolygonF({QPointF(s * 0.2, s * 0.72), QPointF(s * 0.2, s * 0.14), QPointF(s * 0.64, s * 0.14)}));
      break;
    case ScheduleGlyph::paste:
      p.drawRoundedRect(QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.68), s * 0.08, s * 0.08);
      p.drawRoundedRect(QRectF(s * 0.36, s * 0.1, s * 0.28, s * 0.18), s * 0.05, s * 0.05);
      p.drawLine(QPointF(s * 0.34, s * 0.5), QPointF(s * 0.66, s * 0.5));
      p.drawLine(QPointF(s * 0.34, s * 0.68), QPointF(s * 0.58, s * 0.68));
      break;
    case ScheduleGlyph::add:
      p.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.8));
      p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
      break;
    case ScheduleGlyph::clock:
      p.drawEllipse(QRectF(s * 0.14, s * 0.14, s * 0.72, s * 0.72));
      p.drawPolyline(QPolygonF({QPointF(s * 0.5, s * 0.3), QPointF(s * 0.5, s * 0.5), QPointF(s * 0.64, s * 0.6)}));
      break;
    case ScheduleGlyph::bin:
      p.drawLine(QPointF(s * 0.18, s * 0.26), QPointF(s * 0.82, s * 0.26));
      p.drawPolyline(QPolygonF({QPointF(s * 0.4, s * 0.26), QPointF(s * 0.4, s * 0.14), QPointF(s * 0.6, s * 0.14),
                                QPointF(s * 0.6, s * 0.26)}));
      p.drawPolyline(QPolygonF({QPointF(s * 0.26, s * 0.26), QPointF(s * 0.31, s * 0.86), QPointF(s * 0.69, s * 0.86),
                                QPointF(s * 0.74, s * 0.26)}));
      break;
  }
  return QIcon(px);
}

QToolButton* iconButton(ScheduleGlyph kind, const QString& tooltip, std::function<void()> onClick, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setToolTip(tooltip);
  b->setAccessibleName(tooltip);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setIconSize(QSize(18, 18));
  b->setFixedSize(30, 30);
  HalvixContext::onThemeChanged(b, [b, kind] {
    // The colour is baked into the icon, so each run draws a new one, muted if the button is
    // disabled at that time.
    const HalvixColors c = hv(b);
    b->setIcon(glyph(kind, b->isEnabled() ? c.text : c.textMuted));
  });
  // With b as context the connection ends with the button; an empty handler is allowed and does
  // nothing.
  QObject::connect(b, &QToolButton::clicked, b, [onClick = std::move(onClick)] {
    if (onClick) onClick();
  });
  return b;
}

QString localTime(const QTime& time) { return ClockText::time(time); }

QString slotTime(const QString& stored) {
  // H reads the hour with or without a leading zero, so 7:05 and 07:05 both parse; 25:00 does not
  // and is returned as stored.
  const QTime time = QTime::fromString(stored.trimmed(), QStringLiteral("H:mm"));
  return time.isValid() ? localTime(time) : stored;
}

QString dayLabel(const QString& key) {
  const int index = SocketSchedule::dayIndex(key);
  // QLocale counts weekdays from 1 for Monday, the index from 0.
  return index < 0 ? key : QLocale().dayName(index + 1, QLocale::ShortFormat);
}

QString oneTimeLabel(const QString& instant) {
  const QDateTime at = QDateTime::fromString(instant, Qt::ISODateWithMs);
  if (!at.isValid()) return instant;
  return ClockText::dateTime(at);
}

// Not a coroutine itself: the texts are looked up during the call and the picker's task is passed
// straight on.
QCoro::Task<std::optional<QTime>> pickTime(QWidget* context, QTime initial) {
  const AppLocalizations& t = AppLocalizations::of(context);
  return HalvixPickers::pickTime(context, {t.text(tx::devicesScheduleEditTime), t.text(tx::commonSave), initial,
                                           QStringLiteral("schedule-time-picker")});
}

QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate first, QDate last, QDate initial) {
  const AppLocalizations& t = AppLocalizations::of(context);
  // The picker takes the initial day before the range, unlike this function's own parameters.
  return HalvixPickers::pickDay(context, {t.text(tx::devicesSchedulePickDateTime), t.text(tx::commonSave), initial, first, last,
                                          QStringLiteral("schedule-date-picker")});
}

}  // namespace ScheduleParts

ScheduleRowFrame::ScheduleRowFrame(bool tinted, QWidget* parent) : QWidget(parent), m_tinted(tinted) {
  QObject::connect(&HalvixThemeHost::instance(), &HalvixThemeHost::colorsChanged, this, [this] { update(); });
}

void ScheduleRowFrame::setTinted(bool tinted) {
  if (m_tinted == tinted) return;
  m_tinted = tinted;
  update();
}

void ScheduleRowFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const HalvixColors c = hv(this);
  QColor fill = c.success;
  fill.setAlphaF(0.08f);
  p.setPen(QPen(c.border, 1));
  p.setBrush(m_tinted ? QBrush(fill) : QBrush(Qt::NoBrush));
  // The half-pixel inset keeps the whole 1-wide outline inside the widget: a row 100 wide is
  // outlined from 0.5 to 99.5.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}
