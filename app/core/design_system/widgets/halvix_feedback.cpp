/*
 * Implements small feedback widgets: status pill, badge, banner, skeleton, spinner, progress bar,
 * loading and empty states, and a wrapper that fades and slides its child in. Most register a
 * theme callback that repaints or restyles them, and colours are looked up when drawing or
 * restyling, not stored. Tones and statuses are turned into theme colours by two shared functions.
 * Skeleton and spinner compute each frame from elapsed time and tick only while shown. The pill's
 * pulse and the reveal respect the reduced-motion setting and react when it changes at run time.
 */
#include "core/design_system/widgets/halvix_feedback.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_shadow_layer.h"
#include "core/design_system/halvix_text_label.h"
#include "core/i18n/message_format.h"
#include "l10n/keys/common.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Messages may come from anywhere, so markup in them is shown as typed, not interpreted.
QLabel* feedbackText(const QString& text, QWidget* parent = nullptr) {
  auto* l = new HalvixPlainLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setText(text);
  return l;
}

// A circle with an "i", drawn so no icon font is needed.
QPixmap feedbackInfoGlyph(int size, const QColor& color, qreal dpr) {
  // The pixmap has real device pixels but is drawn in logical units: size 20 at a ratio of 2 gives
  // 40 x 40 pixels, while the coordinates below still run to 20.
  QPixmap px(QSize(size, size) * dpr);
  px.setDevicePixelRatio(dpr);
  px.fill(Qt::transparent);
  QPainter p(&px);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, size / 11.0));
  p.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
  // At size 20 the stem runs from y 9 to 14.4 and the dot sits at y 6. The round cap is what makes
  // drawPoint leave a round dot.
  p.setPen(QPen(color, size / 9.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(size / 2.0, size * 0.45), QPointF(size / 2.0, size * 0.72));
  p.drawPoint(QPointF(size / 2.0, size * 0.3));
  return px;
}

QPixmap feedbackTint(const QIcon& icon, int size, const QColor& color, qreal dpr) {
  QPixmap px = icon.pixmap(QSize(size, size), dpr);
  QPainter p(&px);
  // SourceIn keeps the icon's transparency and replaces its colour, so a multi-coloured icon
  // becomes one flat shape.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(px.rect(), color);
  return px;
}

// The cross that closes a banner. It holds a pointer to the banner's handler, not a copy, so a
// handler replaced later is used without a new button.
class FeedbackCloseButton final : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  FeedbackCloseButton(std::function<void()>* onClose, QWidget* parent) : QWidget(parent), m_onClose(onClose) {
    HalvixAccessibility::install();
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(18, 18);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("halvix-banner-close"));
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hv(this).textMuted, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4.5, 4.5), QPointF(13.5, 13.5));
    p.drawLine(QPointF(13.5, 4.5), QPointF(4.5, 13.5));
    if (hasFocus()) HalvixAccessibility::paintFocusRing(p, HalvixPaint::roundedRect(QRectF(1, 1, 16, 16), 4), hv(this).primary);
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    // The handler can be emptied while the button exists (setOnClose then hides it), and calling
    // an empty std::function would throw.
    if (*m_onClose) (*m_onClose)();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      // Keyboard and assistive technology share one path, so both close the banner in the same
      // way.
      accessibleActivate();
      return;
    }
    QWidget::keyPressEvent(event);
  }
  // The name is looked up at each query, so it follows the current language without a connection.
  HalvixAccessibleState accessibleState() const override { return {QAccessible::Button, HalvixTexts::current().text(tx::commonClose)}; }
  void accessibleActivate() override {
    if (*m_onClose) (*m_onClose)();
  }

private:
  // Not owned; it points at the banner's m_onClose and must stay valid as long as the button can
  // be used.
  std::function<void()>* m_onClose;
};

}  // namespace

// The switch has no default, so a compiler can warn when a new tone is not handled. The return
// after it catches values outside the enum.
QColor halvixToneColor(const HalvixColors& c, HalvixTone tone) {
  switch (tone) {
    case HalvixTone::neutral: return c.textMuted;
    case HalvixTone::primary: return c.primary;
    case HalvixTone::success: return c.success;
    case HalvixTone::warning: return c.warning;
    case HalvixTone::alert: return c.alert;
    case HalvixTone::info: return c.info;
  }
  return c.textMuted;
}

// Live and error share the alert colour, so colour alone does not tell them apart; live adds a
// pulse and, in themes with glow, a shadow. A value outside the enum falls back to the online
// colour.
QColor halvixStatusColor(const HalvixColors& c, HalvixStatus status) {
  switch (status) {
    case HalvixStatus::online: return c.online;
    case HalvixStatus::live: return c.alert;
    case HalvixStatus::connecting: return c.warning;
    case HalvixStatus::offline: return c.offline;
    case HalvixStatus::error: return c.alert;
  }
  return c.online;
}

// ---- Status pill ----

HalvixStatusPill::HalvixStatusPill(HalvixStatus status, const QString& label, QWidget* parent)
    : QWidget(parent), m_status(status), m_label(label) {
  setAttribute(Qt::WA_NoSystemBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  m_shadowLayer = new HalvixShadowLayer(this);
  // Setting the same status again is deliberate: it recomputes shadows, size and colours for the
  // new theme.
  HalvixContext::onThemeChanged(this, [this] { setStatus(m_status); });
}

// The layer may already be gone; the guarded pointer is then null and the delete does nothing.
HalvixStatusPill::~HalvixStatusPill() { delete m_shadowLayer.data(); }

// False until the pill has first been live, and while reduced motion keeps the animation stopped.
bool HalvixStatusPill::isPulsing() const { return m_pulse && m_pulse->state() == QAbstractAnimation::Running; }

void HalvixStatusPill::setStatus(HalvixStatus status) {
  m_status = status;
  // Created on the first live build, then kept until the pill goes.
  if (status == HalvixStatus::live && !m_pulse) {
    // The animated value is the opacity of the dot, from fully lit to invisible in 1100 ms, and
    // repeats without end. Creating it inside this block also makes its connections just once per
    // pill.
    m_pulse = std::make_unique<QVariantAnimation>();
    m_pulse->setStartValue(1.0);
    m_pulse->setEndValue(0.0);
    m_pulse->setDuration(1100);
    m_pulse->setEasingCurve(QEasingCurve::InOutSine);
    m_pulse->setLoopCount(-1);
    QObject::connect(m_pulse.get(), &QVariantAnimation::finished, this, [] {});
    QObject::connect(m_pulse.get(), &QVariantAnimation::currentLoopChanged, this, [this](int loop) {
      m_pulse->setDirection(loop % 2 ? QAbstractAnimation::Backward : QAbstractAnimation::Forward);
    });
    QObject::connect(m_pulse.get(), &QVariantAnimation::valueChanged, this, [this] { update(); });
    if (!HalvixMotion::reduced()) m_pulse->start();
    // The dot stops (fully lit) while motion is reduced, and pulses again after.
    connect(&HalvixMotion::instance(), &HalvixMotion::reducedChanged, this, [this](bool reduced) {
      // When motion is allowed again, the pulse restarts only if the pill is live at that moment.
      if (!m_pulse) return;
      if (reduced) {
        m_pulse->stop();
      } else if (m_status == HalvixStatus::live) {
        m_pulse->start();
      }
      update();
    });
  }
  const Look l = look();
  // The look's radius may be 999, meaning a full capsule, so it is cut to half the height: a 26 px
  // pill gets 13.
  if (m_shadowLayer) m_shadowLayer->setShadows(l.shadows, std::min(l.radius, height() / 2.0));
  // A theme can switch to capitals and wider letter spacing, which changes the width of the pill.
  updateGeometry();
  update();
}

// The one place where status and theme become a look. Shadows, size hint and painting all ask it,
// so the measured text and the drawn text stay the same.
HalvixStatusPill::Look HalvixStatusPill::look() const {
  const HalvixColors c = hv(this);
  const HalvixStructure& s = c.s();
  const QColor color = halvixStatusColor(c, m_status);
  const bool daylight = s.design == HalvixDesign::daylight;
  Look l;
  l.radius = (s.pillButtons || !daylight) ? 999 : s.controlRadius;
  // Daylight themes put a solid surface behind a thin coloured border; the others use a 14% tint
  // of the status colour and no border.
  l.fill = daylight ? c.surface : HalvixPaint::withAlpha(color, 0.14);
  if (daylight) {
    l.border = HalvixPaint::withAlpha(color, 0.6);
    l.borderWidth = 1;
  }
  if (m_status == HalvixStatus::live && s.glow) l.shadows = {HalvixShadow{HalvixPaint::withAlpha(color, 0.4), {}, 12, 0}};
  l.dot = color;
  l.labelColor = color;
  // The changed text is kept in the look, because capitals are usually wider and must be measured
  // as they are drawn.
  l.shownLabel = s.trackedLabels ? m_label.toUpper() : m_label;
  l.letterSpacing = s.trackedLabels ? 0.6 : 0;
  return l;
}

QSize HalvixStatusPill::sizeHint() const {
  const Look l = look();
  const QFontMetricsF fm(HalvixPaint::font(QStringLiteral("Inter"), 700, 12, l.letterSpacing));
  // 20 is 10 px of padding on each side, 8 the dot and 6 the gap, so the text starts at 24. A
  // label 40 px wide needs 74.
  return QSize(int(std::ceil(20 + 8 + 6 + fm.horizontalAdvance(l.shownLabel))), int(std::ceil(fm.height() + 10)));
}

void HalvixStatusPill::paintEvent(QPaintEvent*) {
  const Look l = look();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half the border width is taken off each side, since a stroke is centred on its path and would
  // otherwise be clipped at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(l.borderWidth / 2, l.borderWidth / 2, -l.borderWidth / 2,
                                             -l.borderWidth / 2);
  const QPainterPath shape = HalvixPaint::roundedRect(box, std::min(l.radius, box.height() / 2));
  p.fillPath(shape, l.fill);
  if (l.borderWidth > 0) p.strokePath(shape, QPen(l.border, l.borderWidth));
  // The status is checked too, because the animation object outlives the live status; a pill in
  // another state shows its dot fully lit.
  const bool pulsing = m_status == HalvixStatus::live && isPulsing();
  const qreal dotOpacity = pulsing ? m_pulse->currentValue().toReal() : 1.0;
  const QRectF dot = QStyle::visualRect(layoutDirection(), rect(), QRect(10, (height() - 8) / 2, 8, 8));
  p.setPen(Qt::NoPen);
  p.setBrush(HalvixPaint::withAlpha(l.dot, dotOpacity));
  p.drawEllipse(dot);
  p.setFont(HalvixPaint::font(QStringLiteral("Inter"), 700, 12, l.letterSpacing));
  p.setPen(l.labelColor);
  const QRect text = QStyle::visualRect(layoutDirection(), rect(), rect().adjusted(24, 0, -10, 0));
  // Leading alignment follows the layout direction, matching the mirrored text area and dot.
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeading, l.shownLabel);
}

// ---- Badge ----

HalvixBadge::HalvixBadge(const QString& label, HalvixTone tone, QWidget* parent)
    : QWidget(parent), m_label(label), m_tone(tone) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

// The minimum of 18 keeps a single narrow character from giving a sliver: text 5 px wide plus 12
// of padding is 17, raised to 18.
QSize HalvixBadge::sizeHint() const {
  const QFontMetricsF fm(HalvixPaint::font(QStringLiteral("Inter"), 700, 11));
  const int h = int(std::ceil(fm.height() + 4));
  return QSize(std::max(18, int(std::ceil(fm.horizontalAdvance(m_label) + 12))), h);
}

void HalvixBadge::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(halvixToneColor(c, m_tone));
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.setPen(c.textInverse);
  p.setFont(HalvixPaint::font(QStringLiteral("Inter"), 700, 11));
  p.drawText(rect(), Qt::AlignCenter, m_label);
}

// ---- Banner ----

HalvixBanner::HalvixBanner(const QString& message, HalvixTone tone, const std::optional<QString>& title,
                           QWidget* parent)
    : QWidget(parent), m_tone(tone) {
  setAttribute(Qt::WA_NoSystemBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 14, 14, 14);
  row->setSpacing(12);
  m_iconLabel = new QLabel;
  m_iconLabel->setFixedSize(20, 20);
  row->addWidget(m_iconLabel, 0, Qt::AlignTop);
  m_column = new QWidget;
  auto* column = new QVBoxLayout(m_column);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  // Without a title no label is created and m_title stays null, which restyle checks for.
  if (title) {
    m_title = feedbackText(*title);
    m_title->setObjectName(QStringLiteral("halvix-banner-title"));
    column->addWidget(m_title);
  }
  m_message = feedbackText(message);
  m_message->setWordWrap(true);
  m_message->setObjectName(QStringLiteral("halvix-banner-message"));
  column->addWidget(m_message);
  row->addWidget(m_column, 1);
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
}

// The icon is kept untinted, so each theme change can colour it afresh. A null icon brings back
// the drawn "i".
void HalvixBanner::setIcon(const QIcon& icon) {
  m_icon = icon;
  restyle();
}

// Adds below the message and does not replace: a second call puts another 8 px and another widget
// under the first. The layout makes the widget a child of the text column, which then owns it.
void HalvixBanner::setAction(QWidget* action) {
  auto* column = static_cast<QVBoxLayout*>(m_column->layout());
  column->addSpacing(8);
  column->addWidget(action, 0, Qt::AlignLeading);
}

void HalvixBanner::setOnClose(std::function<void()> onClose) {
  m_onClose = std::move(onClose);
  // The button is created with the first real handler and then kept. An empty handler only hides
  // it, and a later one shows it again.
  if (m_onClose && !m_close) {
    m_close = new FeedbackCloseButton(&m_onClose, this);
    static_cast<QHBoxLayout*>(layout())->addWidget(m_close, 0, Qt::AlignTop);
  }
  if (m_close) m_close->setVisible(static_cast<bool>(m_onClose));
}

void HalvixBanner::restyle() {
  const HalvixColors c = hv(this);
  const QColor tone = halvixToneColor(c, m_tone);
  // The pixmap has the tone's colour baked in, so it must be rebuilt on restyle; a repaint alone
  // would keep the old colour.
  m_iconLabel->setPixmap(m_icon.isNull() ? feedbackInfoGlyph(20, tone, devicePixelRatioF())
                                         : feedbackTint(m_icon, 20, tone, devicePixelRatioF()));
  if (m_title) HalvixPaint::styleLabel(m_title, HalvixPaint::font(QStringLiteral("Inter"), 700, 14), c.text);
  HalvixPaint::styleLabel(m_message, HalvixPaint::font(QStringLiteral("Inter"), 400, 14),
                          HalvixPaint::withAlpha(c.text, 0.85));
  update();
}

void HalvixBanner::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  const HalvixStructure& s = c.s();
  const QColor tone = halvixToneColor(c, m_tone);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal bw = s.borderWidth;
  // Drawn half a border inside the widget so that the whole stroke is visible.
  const QPainterPath shape = HalvixPaint::roundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2),
                                                      s.cardRadius);
  p.fillPath(shape, HalvixPaint::withAlpha(tone, 0.10));
  p.strokePath(shape, QPen(HalvixPaint::withAlpha(tone, 0.40), bw));
}

// ---- Skeleton ----

HalvixSkeleton::HalvixSkeleton(qreal width, qreal height, qreal radius, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_tick(this) {
  // Rounded up, so a fractional size is not cut short.
  setFixedSize(int(std::ceil(width)), int(std::ceil(height)));
  m_clock.start();
  // The shimmer keeps running with reduced motion: it carries meaning (loading).
  m_tick.setInterval(16);
  connect(&m_tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

// A skeleton on a page that is not shown costs nothing.
void HalvixSkeleton::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The clock is not reset here, so after being hidden the shimmer continues at the phase that
  // matches the time passed.
  m_tick.start();
}

void HalvixSkeleton::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  m_tick.stop();
}

// The position within a 1200 ms cycle, from 0 up to but not including 1. After 3000 ms, 2.5 cycles
// have passed and the phase is 0.5.
qreal HalvixSkeleton::phase() const { return std::fmod(m_clock.elapsed() / 1200.0, 1.0); }

void HalvixSkeleton::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  const qreal v = phase();
  const qreal w = width();
  // Maps an alignment of -1 to the left edge and 1 to the right edge; values beyond them land
  // outside the widget.
  auto at = [w](qreal alignment) { return (alignment + 1) / 2 * w; };
  // The gradient is two widths long and slides by one width per cycle. At phase 0 it spans -w to w
  // with the highlight on the left edge, at 0.5 it spans -w/2 to 1.5w with the highlight in the
  // middle, and near 1 the highlight reaches the right edge.
  QLinearGradient g(QPointF(at(-1 - 2 * (1 - v)), 0), QPointF(at(2 * v + 1), 0));
  g.setColorAt(0, c.surfaceAlt);
  g.setColorAt(0.5, c.border);
  g.setColorAt(1, c.surfaceAlt);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(HalvixPaint::roundedRect(QRectF(rect()), m_radius), g);
}

// ---- Spinner ----

HalvixSpinner::HalvixSpinner(qreal size, QWidget* parent) : QWidget(parent), m_tick(this) {
  setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
  m_clock.start();
  m_tick.setInterval(16);
  connect(&m_tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

void HalvixSpinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Ticking starts here and not in the constructor, so a spinner that is never shown causes no
  // wake-ups.
  m_tick.start();
}

void HalvixSpinner::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  m_tick.stop();
}

void HalvixSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The elapsed time is passed, not a frame count, so late or dropped ticks do not slow the
  // rotation.
  HalvixSpinnerPaint::paint(p, QRectF(rect()), hv(this).primary, 3, m_clock.elapsed());
}

// ---- Progress bar ----

HalvixProgressBar::HalvixProgressBar(qreal value, const QString& label, QWidget* parent)
    : QWidget(parent), m_value(value), m_label(label) {
  HalvixContext::onThemeChanged(this, [this] { update(); });
  // The percentage is formatted while painting, so a repaint is enough to show it in the new
  // language.
  connect(&HalvixTexts::instance(), &HalvixTexts::changed, this, [this] { update(); });
}

// The value is stored as given. The bar is limited to its track when painted, but the text is not:
// 1.2 fills the bar and reads as 120 percent.
void HalvixProgressBar::setValue(qreal value) {
  m_value = value;
  update();
}

QString HalvixProgressBar::percentText(qreal value, const QString& localeName) {
  // The fraction is rounded to a whole percent before formatting: 0.426 becomes 43.
  return MessageFormat::formatPercent(localeName, qint64(std::round(value * 100)));
}

void HalvixProgressBar::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont font = HalvixPaint::font(QStringLiteral("Inter"), 400, 12);
  const QFontMetricsF fm(font);
  const QRectF textRow(0, 0, width(), fm.height());
  p.setFont(font);
  p.setPen(c.textMuted);
  p.drawText(textRow, Qt::AlignLeading | Qt::AlignVCenter, m_label);
  p.setPen(c.text);
  p.drawText(textRow, Qt::AlignTrailing | Qt::AlignVCenter, percentText(m_value, HalvixTexts::current().localeName()));
  // The bar is 8 px high and sits 6 px below the text row, so its position moves with the font's
  // height.
  const QRectF bar(0, fm.height() + 6, width(), 8);
  const QPainterPath pill = HalvixPaint::roundedRect(bar, 4);
  p.fillPath(pill, c.track);
  // The fill is a plain rectangle; clipping it to the track rounds its outer end and keeps a very
  // small value inside the curve.
  p.setClipPath(pill);
  const qreal frac = std::clamp(m_value, 0.0, 1.0);
  QRectF fill(bar.left(), bar.top(), bar.width() * frac, bar.height());
  // Right-to-left bars grow from the right: a quarter of a 200 px bar covers 150 to 200.
  if (layoutDirection() == Qt::RightToLeft) fill.moveRight(bar.right());
  p.fillRect(fill, c.primary);
}

// ---- Loading and empty states ----

HalvixLoadingState::HalvixLoadingState(const QString& message, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setAlignment(Qt::AlignCenter);
  column->addWidget(new HalvixSpinner(32), 0, Qt::AlignHCenter);
  column->addSpacing(14);
  auto* text = feedbackText(message);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  text->setObjectName(QStringLiteral("halvix-loading-message"));
  column->addWidget(text);
  // The label is a child of this widget through the layout, so the captured pointer stays valid
  // while the widget lives.
  HalvixContext::onThemeChanged(this, [this, text] {
    HalvixPaint::styleLabel(text, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), hv(this).textMuted);
  });
}

// Message and action each bring their own spacing, so leaving one out leaves no gap. A given
// action becomes a child of this widget.
HalvixEmptyState::HalvixEmptyState(const QString& title, const std::optional<QString>& message, const QIcon& icon,
                                   QWidget* action, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 28, 28, 28);
  column->setSpacing(0);
  column->setAlignment(Qt::AlignCenter);
  auto* circle = new QLabel;
  circle->setFixedSize(76, 76);
  circle->setObjectName(QStringLiteral("halvix-empty-icon"));
  column->addWidget(circle, 0, Qt::AlignHCenter);
  column->addSpacing(16);
  auto* titleLabel = feedbackText(title);
  titleLabel->setAlignment(Qt::AlignCenter);
  titleLabel->setWordWrap(true);
  titleLabel->setObjectName(QStringLiteral("halvix-empty-title"));
  column->addWidget(titleLabel);
  // Stays null without a message; the theme callback below captures it and checks before styling.
  QLabel* messageLabel = nullptr;
  if (message) {
    column->addSpacing(6);
    messageLabel = feedbackText(*message);
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setWordWrap(true);
    messageLabel->setObjectName(QStringLiteral("halvix-empty-message"));
    column->addWidget(messageLabel);
  }
  if (action) {
    column->addSpacing(18);
    column->addWidget(action, 0, Qt::AlignHCenter);
  }
  // The icon is captured by value because the parameter is a reference that ends with the
  // constructor, while the callback runs again on later theme changes.
  HalvixContext::onThemeChanged(this, [this, circle, titleLabel, messageLabel, icon] {
    const HalvixColors c = hv(this);
    const qreal dpr = devicePixelRatioF();
    QPixmap px(QSize(76, 76) * dpr);
    px.setDevicePixelRatio(dpr);
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.surfaceAlt);
    p.drawEllipse(QRectF(0, 0, 76, 76));
    const QPixmap glyph = icon.isNull() ? feedbackInfoGlyph(36, c.textMuted, dpr) : feedbackTint(icon, 36, c.textMuted, dpr);
    // 20 centres the 36 px glyph in the 76 px circle: (76 - 36) / 2.
    p.drawPixmap(QPointF(20, 20), glyph);
    // Painting has to end before the label takes the pixmap, which shares its data with px.
    p.end();
    circle->setPixmap(px);
    HalvixPaint::styleLabel(titleLabel, HalvixPaint::font(QStringLiteral("Inter"), 700, 17), c.text);
    if (messageLabel) HalvixPaint::styleLabel(messageLabel, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), c.textMuted);
  });
}

// ---- Reveal ----

Millis HvReveal::staggerDelay(int index) { return Millis(std::min(60 * std::max(0, index), 360)); }

// For lists whose items appear one after another. The delay grows by 60 ms per index up to 360 ms:
// index 3 waits 180 ms, and from index 6 on all start together, so long lists do not keep the user
// waiting.
HvReveal* HvReveal::staggered(QWidget* child, int index, QWidget* parent) {
  return new HvReveal(child, staggerDelay(index), 16, QEasingCurve::OutCubic, parent);
}

HvReveal::HvReveal(QWidget* child, Millis delay, qreal offset, QEasingCurve curve, QWidget* parent)
    : QWidget(parent), m_child(child), m_delay(delay), m_offset(offset), m_curve(curve) {
  // The wrapper becomes the child's parent, and the child in turn owns the opacity effect.
  child->setParent(this);
  m_opacity = new QGraphicsOpacityEffect(child);
  child->setGraphicsEffect(m_opacity);
  // With reduced motion the child begins in its final state and no timer is started.
  if (HalvixMotion::reduced()) {
    m_t = 1;
    m_started = true;
  } else {
    // Hidden through opacity, not hide(), so the child counts as shown during the delay.
    m_opacity->setOpacity(0);
    QPointer<HvReveal> self(this);
    m_timer = Clock::instance().startTimer(delay, false, this, [this] { start(); });
  }
  // Turning motion off shows the child in place at once.
  connect(&HalvixMotion::instance(), &HalvixMotion::reducedChanged, this, [this](bool reduced) {
    if (!reduced) return;
    // The pending timer must be cancelled, or start() would still run the animation later.
    // Stopping an animation early does not emit finished, so the end state is set by hand below.
    m_timer.cancel();
    if (m_animation) m_animation->stop();
    m_started = true;
    m_t = 1;
    place();
  });
  place();
}

// Cancels the timer and deletes the animation while the members used by their callbacks still
// exist.
HvReveal::~HvReveal() {
  m_timer.cancel();
  delete m_animation.data();
}

// Runs once the delay is over. The animation goes from 0 to 1 in 220 ms, and the curve shapes both
// the fade and the slide, since both derive from m_t.
void HvReveal::start() {
  m_started = true;
  m_animation = new QVariantAnimation(this);
  m_animation->setDuration(220);
  m_animation->setStartValue(0.0);
  m_animation->setEndValue(1.0);
  m_animation->setEasingCurve(m_curve);
  connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_t = v.toReal();
    place();
  });
  connect(m_animation, &QVariantAnimation::finished, this, [this] {
    // Sets exactly 1, whatever the curve returned last, so the child ends in its place and the
    // effect is switched off.
    m_t = 1;
    place();
  });
  m_animation->start();
}

// Applies m_t to the child; constructor, animation, resize and the motion setting all come through
// here. At 0.25 with an offset of 16 the child is a quarter opaque and 12 px below its place.
void HvReveal::place() {
  const qreal t = HalvixMotion::reduced() ? 1 : m_t;
  // Curves such as OutBack go past 1; opacity must stay within 0 to 1, while the position may
  // overshoot.
  m_opacity->setOpacity(std::clamp(t, 0.0, 1.0));
  // At the end the effect is turned off, so the child paints directly and no longer through an
  // offscreen picture.
  m_opacity->setEnabled(t < 1);
  // The child keeps the wrapper's full size while shifted, so its lowest pixels are clipped until
  // it arrives.
  m_child->setGeometry(0, int(std::round((1 - t) * m_offset)), width(), height());
}

// The child is placed by hand, so its layout requests end here: passing them
// on lets whatever holds the wrapper follow a child that grows or shrinks.
bool HvReveal::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

void HvReveal::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the child, so it has to be fitted to the new size here; during the slide it
  // keeps its current offset.
  place();
}

#include "halvix_feedback.moc"
