/*
 * Paints a usage allowance as a title row, an optional caption, a bar and two text rows, without
 * child widgets. The texts are worked out from m_options at each paint, so they follow the current
 * language and time, while the accessible name is a stored string that has to be set again on
 * changes. The bar's length comes from the m_fill tween, which showEvent starts once and which
 * asks for a repaint as it moves. sizeHint and paintEvent add up the same row heights and must be
 * changed together. A skeleton widget draws a similar outline in one colour.
 */
#include "features/ai_usage/presentation/widgets/usage_meter.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/i18n/message_format.h"
#include "core/shared/utils/usage_format.h"
#include "l10n/keys/ai.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace {

constexpr int kTrackHeight = 9;
constexpr int kMeterGap = 6;
constexpr Millis kGrowTime{600};

QFont meterFont(int weight, int size) { return HalvixPaint::font(QStringLiteral("Inter"), weight, size); }

// The radius is half the height, so the ends are half circles.
void drawPill(QPainter& p, const QRectF& r, const QColor& color) {
  QPainterPath path;
  path.addRoundedRect(r, r.height() / 2, r.height() / 2);
  p.fillPath(path, color);
}

}  // namespace

UsageMeter::UsageMeter(UsageMeterOptions options, QWidget* parent) : QWidget(parent), m_options(std::move(options)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The tween starts at 0 and stays there until the first showEvent, so the growth is not spent
  // while the meter is hidden.
  m_fill = std::make_unique<HalvixTween>(this, 0.0, kGrowTime, QEasingCurve(QEasingCurve::OutCubic), [this] { update(); });
  setAccessibleName(spokenLabel());
  // Fixing the height at 0 keeps an empty meter from taking room in a layout.
  if (drawsNothing()) setFixedHeight(0);
}

UsageMeter::~UsageMeter() = default;

// The caption is part of the spoken label, so the accessible name is renewed along with the
// drawing.
void UsageMeter::setCaption(const QString& caption) {
  m_options.caption = caption;
  setAccessibleName(spokenLabel());
  update();
}

// Tests whether a limit is present, not its value: a limit of 0 is drawn, and detailText has its
// own wording for it.
bool UsageMeter::drawsNothing() const { return !m_options.allowance.unlimited && !m_options.allowance.limit; }

QColor UsageMeter::stateColor() const {
  const HalvixColors c = hv(this);
  switch (state()) {
    case UsageMeterState::over: return c.alert;
    case UsageMeterState::warning: return c.warning;
    case UsageMeterState::unlimited: return c.success;
    default: return c.primary;
  }
}

QString UsageMeter::valueText() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  if (m_options.allowance.unlimited) return t.text(tx::aiUsageUnlimited);
  QString v = MessageFormat::formatPercent(t.localeName(), m_options.allowance.percent());
  if (m_options.percentSuffix) v += u' ' + *m_options.percentSuffix;
  return v;
}

QString UsageMeter::amountsText() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  const UsageAllowance& a = m_options.allowance;
  if (a.unlimited) return t.text(tx::aiUsageMeterUsedOnly, formatUsageCount(t, a.used), m_options.unit);
  return t.text(tx::aiUsageMeterAmounts, formatUsageCount(t, a.used), formatUsageCount(t, a.limit.value_or(0)), m_options.unit);
}

// Unlimited use has no detail, and a zero allowance is caught before the comparison with the
// limit. An overrun below 1 still reads as remaining, so the "over" text starts at a whole unit.
QString UsageMeter::detailText() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  const UsageAllowance& a = m_options.allowance;
  if (a.unlimited) return QString();
  if (a.isZeroAllowance()) return t.text(tx::aiUsageNoAllowance);
  if (a.overBy() < 1) return t.text(tx::aiUsageMeterRemaining, formatUsageCount(t, a.remaining().value_or(0)), m_options.unit);
  return t.text(tx::aiUsageMeterOver, formatUsageCount(t, a.overBy()), m_options.unit);
}

QString UsageMeter::statusText() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  switch (state()) {
    case UsageMeterState::over: return t.text(tx::aiUsageStatusOver);
    case UsageMeterState::warning: return t.text(tx::aiUsageStatusWarning);
    case UsageMeterState::unlimited: return t.text(tx::aiUsageStatusUnlimited);
    default: return t.text(tx::aiUsageStatusNormal);
  }
}

// The reset time wins over the footnote. The footnote shows when showReset is off or no reset time
// is known, and without one the text is empty.
QString UsageMeter::trailingText() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  const std::optional<qint64> left = m_options.allowance.timeToResetSeconds();
  if (m_options.showReset && left) return t.text(tx::aiUsageWindowResetsIn, formatUsageResetIn(t, *left));
  return m_options.footnote.value_or(QString());
}

QString UsageMeter::spokenLabel() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString value = m_options.allowance.unlimited ? t.text(tx::aiUsageUnlimited)
                                                      : t.text(tx::aiUsagePercentUsed, QString::number(m_options.allowance.percent()));
  // An unlimited allowance has an empty detail, so the amounts used are spoken in its place.
  const QString detail = detailText().isEmpty() ? amountsText() : detailText();
  QString label = t.text(tx::aiUsageMeterSemantics, m_options.title, value, detail);
  if (m_options.caption) label += QStringLiteral(", ") + *m_options.caption;
  return label;
}

// Kept within 0 to 1 so the bar cannot leave its track. An unlimited allowance shows the bare
// track.
qreal UsageMeter::drawnFill() const {
  if (m_options.allowance.unlimited) return 0.0;
  const qreal v = m_fill->value();
  return v < 0 ? 0 : (v > 1 ? 1 : v);
}

QSize UsageMeter::sizeHint() const {
  if (drawsNothing()) return QSize(0, 0);
  const int line = QFontMetrics(meterFont(400, 12)).height();
  const int title = QFontMetrics(meterFont(700, 14)).height();
  // Mirrors the steps of y in paintEvent. With a title height of 17 and a line height of 15 this
  // gives 17 + 6 + 9 + 6 + 15 + 4 + 15 = 72, and a caption adds 17 for 89. The vertical policy is
  // Fixed, so a row added to the painting but not here would be cut off.
  int h = title + kMeterGap + kTrackHeight + kMeterGap + line + 4 + line;
  if (m_options.caption) h += line + 2;
  return QSize(240, h);
}

void UsageMeter::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The bar grows on the first showing only; later ones keep the fill already reached.
  if (m_started) return;
  m_started = true;
  const qreal target = m_options.allowance.barFraction();
  // With reduced motion the bar takes its final length at once.
  if (HalvixMotion::reduced())
    m_fill->jumpTo(target);
  else
    m_fill->animateTo(target);
}

void UsageMeter::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Painted texts are made afresh at the next paint, but the accessible name would stay in the old
  // language.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange ||
      event->type() == QEvent::PaletteChange)
    setAccessibleName(spokenLabel());
}

void UsageMeter::paintEvent(QPaintEvent*) {
  if (drawsNothing()) return;
  const HalvixColors c = hv(this);
  const QColor tone = stateColor();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Placed by hand for both directions, so the painter must not mirror again.
  const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
  const Qt::Alignment end = Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
  const int w = width();
  int y = 0;

  // Title row: icon, title, value.
  const QFont titleFont = meterFont(700, 14);
  const int titleH = QFontMetrics(titleFont).height();
  int iconW = 0;
  if (!m_options.icon.isNull()) {
    const int s = 16;
    const QPixmap pm = m_options.icon.pixmap(s, s);
    const int x = rtl ? w - s : 0;
    p.drawPixmap(QRect(x, y + (titleH - s) / 2, s, s), pm);
    iconW = s + 6;
  }
  const QFont valueFont = meterFont(800, 14);
  const QString value = valueText();
  // The value is measured before the title is placed, since the title gets only the room left
  // over. The 2 extra pixels are slack against clipping.
  const int valueW = QFontMetrics(valueFont).horizontalAdvance(value) + 2;
  p.setFont(valueFont);
  p.setPen(tone);
  p.drawText(QRect(0, y, w, titleH), end | Qt::AlignVCenter, value);
  p.setFont(titleFont);
  p.setPen(c.text);
  // At a width of 240 with an icon (22) and a value 40 wide, the title gets 170: from 22 to 192
  // left to right, or from 48 to 218 right to left. Either way 8 pixels stay free beside the
  // value. A very narrow meter gives 0, not a negative width.
  const int titleRoom = qMax(0, w - iconW - valueW - 8);
  const QString title = QFontMetrics(titleFont).elidedText(m_options.title, Qt::ElideRight, titleRoom);
  p.drawText(QRect(rtl ? w - iconW - titleRoom : iconW, y, titleRoom, titleH), start | Qt::AlignVCenter, title);
  y += titleH;

  const QFont small = meterFont(400, 12);
  const int lineH = QFontMetrics(small).height();
  p.setFont(small);
  if (m_options.caption) {
    y += 2;
    p.setPen(c.textMuted);
    p.drawText(QRect(0, y, w, lineH), start | Qt::AlignVCenter, *m_options.caption);
    y += lineH;
  }

  // The bar.
  y += kMeterGap;
  const QRectF track(0, y, w, kTrackHeight);
  drawPill(p, track, c.border);
  const qreal fill = drawnFill();
  if (fill > 0) {
    // A fill narrower than the track is high could not keep its round ends, so any use above zero
    // shows at least a 9-pixel dot: 1% of 240 would be 2.4 pixels. Right to left, the bar grows
    // from the right edge.
    const qreal fw = qMax<qreal>(kTrackHeight, w * fill);
    drawPill(p, QRectF(rtl ? w - fw : 0, y, fw, kTrackHeight), tone);
  }
  y += kTrackHeight + kMeterGap;

  // Amounts and detail.
  p.setPen(c.textMuted);
  p.drawText(QRect(0, y, w, lineH), start | Qt::AlignVCenter, amountsText());
  const QString detail = detailText();
  if (!detail.isEmpty()) {
    // Only the over state colours the detail; a warning shows in the value, bar and status
    // instead.
    p.setPen(state() == UsageMeterState::over ? c.alert : c.text);
    p.drawText(QRect(0, y, w, lineH), end | Qt::AlignVCenter, detail);
  }
  y += lineH + 4;

  // Status and reset.
  p.setPen(tone);
  p.setFont(meterFont(600, 12));
  p.drawText(QRect(0, y, w, lineH), start | Qt::AlignVCenter, statusText());
  p.setFont(small);
  p.setPen(c.textMuted);
  p.drawText(QRect(0, y, w, lineH), end | Qt::AlignVCenter, trailingText());
}

UsageMeterSkeleton::UsageMeterSkeleton(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ai-usage-meter-skeleton"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAccessibleName(AppLocalizations::of(this).text(tx::aiUsageLoadingMeter));
}

void UsageMeterSkeleton::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) setAccessibleName(AppLocalizations::of(this).text(tx::aiUsageLoadingMeter));
}

void UsageMeterSkeleton::paintEvent(QPaintEvent*) {
  const QColor tone = hv(this).border;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int w = width();
  // Draws a wide pill at the reading start and a narrow one at the opposite end, swapped for right
  // to left.
  const auto row = [&](int y, int wide, int narrow) {
    drawPill(p, QRectF(rtl ? w - wide : 0, y, wide, 12), tone);
    drawPill(p, QRectF(rtl ? 0 : w - narrow, y, narrow, 12), tone);
  };
  // The wide pill is capped at half the width to leave room for the narrow one: at 200 it is 100,
  // not 140. The rows lie at 0 to 12 and 40 to 52, with the track between them at 22 to 31.
  row(0, qMin(140, w / 2), 40);
  drawPill(p, QRectF(0, 22, w, kTrackHeight), tone);
  row(40, qMin(110, w / 2), 60);
}
