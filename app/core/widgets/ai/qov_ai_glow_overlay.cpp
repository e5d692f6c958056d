/*
 * Paints a blurred border over the parent widget and fades it as the assistant's activity level
 * changes. attach() delays creating the widget until a level other than idle is set; from then on
 * follow() receives the changes, sets a target opacity and starts a timer that drives step()
 * towards it. paintEvent() draws a cached image, which render() rebuilds after a change of colour,
 * intensity or size, so the frames of a fade need no new blur.
 */
#include "core/widgets/ai/qov_ai_glow_overlay.h"

#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/shared/navigation/app_layer.h"

#include <QPainter>
#include <QPainterPath>
#include <QEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <memory>


QovAiGlowOverlay::QovAiGlowOverlay(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setObjectName(QStringLiteral("qov-ai-glow-hidden"));
  hide();
  if (parent) {
    setGeometry(parent->rect());
    // The overlay sits in no layout, so it learns of the parent's new size through this filter.
    parent->installEventFilter(this);
  }
  auto& activity = QovAiActivityController::instance();
  connect(&activity, &QovAiActivityController::changed, this, &QovAiGlowOverlay::follow);
  connect(&HalvixThemeHost::instance(), &HalvixThemeHost::colorsChanged, this, [this] {
    if (isVisible()) update();
  });
  // The level may have been raised before this widget existed, and changed() is not replayed, so
  // the current value is applied by hand.
  follow(activity.value());
}

void QovAiGlowOverlay::attach() {
  AppLayer* layer = AppLayer::named(QStringLiteral("ai-glow-overlay"));
  if (!layer) return;
  // Made the first time the assistant is active, with the layer's overlay:
  // most sessions never see the glow.
  const auto make = [layer] {
    // With several attach() calls, the later ones find the existing overlay and add none.
    if (!layer->overlay()->findChild<QovAiGlowOverlay*>()) new QovAiGlowOverlay(layer->overlay());
  };
  auto& activity = QovAiActivityController::instance();
  if (activity.value() != QovAiActivity::idle) {
    make();
    return;
  }
  // The handler must disconnect itself, but its connection is known only after connect() returns;
  // the shared holder lets it read the handle later.
  auto waiting = std::make_shared<QMetaObject::Connection>();
  *waiting = connect(&activity, &QovAiActivityController::changed, layer, [make, waiting](QovAiActivity now) {
    if (now == QovAiActivity::idle) return;
    QObject::disconnect(*waiting);
    make();
  });
}

bool QovAiGlowOverlay::eventFilter(QObject* watched, QEvent* event) {
  // The glow covers its whole layer, whatever the window's size.
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

// The result is used twice: as the opacity a fade ends at, and in render() as the factor for
// stroke width and blur.
double QovAiGlowOverlay::opacityFor(QovAiActivity activity) {
  switch (activity) {
    case QovAiActivity::idle:
      return 0;
    case QovAiActivity::level1:
      return 0.55;
    case QovAiActivity::level2:
      return 0.7;
    case QovAiActivity::level3:
      return 0.9;
  }
  return 0;
}

QColor QovAiGlowOverlay::glowColorFor(QovAiActivity activity, const QColor& primary, const QColor& secondary,
                                      const std::optional<QColor>& tertiary) {
  switch (activity) {
    case QovAiActivity::idle:
    case QovAiActivity::level1:
      return primary;
    case QovAiActivity::level2:
      return QColor::fromRgbF((primary.redF() + secondary.redF()) / 2, (primary.greenF() + secondary.greenF()) / 2,
                              (primary.blueF() + secondary.blueF()) / 2, (primary.alphaF() + secondary.alphaF()) / 2);
    case QovAiActivity::level3:
      return tertiary.value_or(secondary);
  }
  return primary;
}

// With a shorter side of 800 the width is 36; below about 222 the floor of 10 applies.
double QovAiGlowOverlay::baseWidth(const QSizeF& size) {
  return std::max(10.0, std::min(size.width(), size.height()) * 0.045);
}

void QovAiGlowOverlay::follow(QovAiActivity activity) {
  m_activity = activity;
  m_target = opacityFor(activity);
  m_timer.cancel();
  if (m_target == 0) {
    // The content is gone at once; there is nothing left to fade.
    m_opacity = 0;
    setObjectName(QStringLiteral("qov-ai-glow-hidden"));
    hide();
    return;
  }
  setObjectName(QStringLiteral("qov-ai-glow-paint"));
  if (QWidget* p = parentWidget()) setGeometry(p->rect());
  show();
  if (!HalvixThemeHost::instance().animationsEnabled()) {
    m_opacity = m_target;
    update();
    return;
  }
  // Starting from the opacity shown now avoids a jump: a fade interrupted at 0.6 goes on from 0.6.
  m_from = m_opacity;
  m_fadeStart = Clock::instance().monotonicMs();
  m_timer = Clock::instance().startTimer(HalvixThemeHost::kFrame, true, this, [this] { step(); });
  update();
}

void QovAiGlowOverlay::step() {
  // Progress follows elapsed time, not the number of frames: 120 ms into a fade from 0 to 0.55,
  // the opacity is 0.275.
  const double t = std::clamp(double(Clock::instance().monotonicMs() - m_fadeStart) / double(fade.count()), 0.0, 1.0);
  m_opacity = m_from + (m_target - m_from) * t;
  if (t >= 1) m_timer.cancel();
  update();
}

void QovAiGlowOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No level has intensity -1, so the next render() cannot reuse the image made for the old size.
  m_paintedIntensity = -1;
}

void QovAiGlowOverlay::render() {
  const HalvixTheme& theme = HalvixThemeHost::instance().theme();
  const QColor color = glowColorFor(m_activity, theme.scheme.primary, theme.scheme.secondary);
  // The target, not the fading opacity, sets the shape; otherwise the cache would miss on each
  // frame of a fade.
  const double intensity = m_target;
  if (!m_glow.isNull() && color == m_paintedColor && intensity == m_paintedIntensity) return;
  m_paintedColor = color;
  m_paintedIntensity = intensity;
  const QSizeF size = this->size();
  const double w = baseWidth(size);
  const double stroke = w * intensity;
  const double sigma = 0.9 * w * intensity;
  // The blur is made at a small scale and drawn back smoothly.
  const double scale = std::clamp(2.0 / std::max(1.0, sigma), 0.1, 1.0);
  QImage small(QSize(std::max(1, int(std::ceil(size.width() * scale))), std::max(1, int(std::ceil(size.height() * scale)))),
               QImage::Format_ARGB32_Premultiplied);
  small.fill(Qt::transparent);
  {
    // The inner scope ends this painter before blur() works on the same image.
    QPainter p(&small);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    QColor ink = color;
    ink.setAlphaF(0.9);
    p.setPen(QPen(ink, stroke));
    p.setBrush(Qt::NoBrush);
    const double inset = stroke * 0.4;
    const double radius = std::min(size.width(), size.height()) * 0.12;
    p.drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset), radius, radius);
  }
  // The radius shrinks with the image: 1200 by 800 at level1 gives a sigma of 17.8, a scale of
  // 0.11 and a blur of 2 pixels.
  HalvixPaint::blur(small, sigma * scale);
  m_glow = small.scaled(this->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void QovAiGlowOverlay::paintEvent(QPaintEvent*) {
  if (m_target == 0 || m_opacity <= 0) return;
  if (!HalvixThemeHost::instance().hasTheme()) return;
  render();
  QPainter p(this);
  p.setOpacity(m_opacity);
  p.drawImage(0, 0, m_glow);
}
