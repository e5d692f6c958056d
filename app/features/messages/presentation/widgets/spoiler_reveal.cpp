/*
 * Paints the hidden look of a spoiler and reports taps on it. A tap or an accessible activation
 * only emits revealRequested; nothing changes until the owner answers with setRevealed, which
 * switches the hit area and starts the fade. Each step of the fade repaints and emits
 * progressChanged. setArea supplies the lines and the text drawing, from which paintEvent builds a
 * cached image.
 */
#include "features/messages/presentation/widgets/spoiler_reveal.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "features/messages/services/messages_process_state.h"
#include "l10n/keys/msg.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

namespace {
// Returns a reference to one process-wide value, so setFadeDuration can assign through it. Each
// spoiler takes the value when it is constructed.
Millis& fadeTime() { return MessagesProcessState::instance().spoilerFade.get([] { return SpoilerReveal::kFade; }); }
}  // namespace

void SpoilerReveal::setFadeDuration(Millis duration) { fadeTime() = duration; }
Millis SpoilerReveal::fadeDuration() { return fadeTime(); }

SpoilerReveal::SpoilerReveal(int number, QWidget* parent)
    : QWidget(parent), m_number(number), m_fade(this, 0, fadeTime(), QEasingCurve::OutCubic, [this] {
        update();
        Q_EMIT progressChanged();
      }) {
  HalvixAccessibility::install();
  setObjectName(QStringLiteral("spoiler-hidden"));
  setAttribute(Qt::WA_NoSystemBackground);
  setCursor(Qt::PointingHandCursor);
}

SpoilerReveal::~SpoilerReveal() = default;

void SpoilerReveal::setArea(const QList<QRectF>& lines, std::function<void(QPainter&)> drawText, bool isMine,
                            QColor ownInk) {
  m_lines = lines;
  m_drawText = std::move(drawText);
  m_mine = isMine;
  m_ownInk = ownInk;
  m_region = QRegion();
  // toAlignedRect rounds outwards, so a line from 10.4 to 20.6 covers 10 to 21 and no edge is
  // lost.
  for (const QRectF& r : lines) m_region += r.toAlignedRect();
  // paintEvent compares just size and veil colour, so new lines or text need the cache dropped
  // here.
  m_blurred = QImage();
  applyHitArea();
  update();
}

void SpoilerReveal::applyHitArea() {
  // Hidden, the lines take every tap on them; revealed, none.
  setAttribute(Qt::WA_TransparentForMouseEvents, m_revealed);
  // The mask limits painting as well as the mouse, leaving gaps between the lines to the widget
  // below.
  if (!m_region.isEmpty()) setMask(m_region);
}

void SpoilerReveal::setRevealed(bool revealed, bool animate) {
  if (revealed == m_revealed) return;
  m_revealed = revealed;
  setObjectName(revealed ? QStringLiteral("spoiler-revealed") : QStringLiteral("spoiler-hidden"));
  setCursor(revealed ? Qt::IBeamCursor : Qt::PointingHandCursor);
  applyHitArea();
  if (animate)
    m_fade.animateTo(revealed ? 1 : 0);
  else
    m_fade.jumpTo(revealed ? 1 : 0);
  HalvixAccessibility::notifyStateChanged(this);
  update();
}

HalvixAccessibleState SpoilerReveal::accessibleState() const {
  HalvixAccessibleState state;
  if (m_revealed) {
    state.role = QAccessible::StaticText;
    state.name = m_plainText;
  } else {
    // The hidden words stay hidden from a screen reader too.
    state.role = QAccessible::Button;
    state.name = AppLocalizations::of(this).text(tx::msgTextSpoilerHint);
  }
  return state;
}

void SpoilerReveal::accessibleActivate() {
  if (!m_revealed) Q_EMIT revealRequested(m_number);
}

void SpoilerReveal::mousePressEvent(QMouseEvent* event) {
  if (m_revealed || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  m_pressed = true;
  event->accept();
}

void SpoilerReveal::mouseReleaseEvent(QMouseEvent* event) {
  // The press must have begun here and the release must fall on a line.
  const bool tapped = m_pressed && event->button() == Qt::LeftButton && m_region.contains(event->position().toPoint());
  m_pressed = false;
  event->accept();
  if (tapped && !m_revealed) Q_EMIT revealRequested(m_number);
}

void SpoilerReveal::paintEvent(QPaintEvent*) {
  // At fade value 0.25 the cached look is drawn with opacity 0.75; at 1 nothing is drawn.
  const qreal hidden = 1 - m_fade.value();
  if (hidden <= 0 || m_lines.isEmpty()) return;
  const qreal dpr = devicePixelRatioF();
  const HalvixColors c = hv(this);
  const QColor veilColor =
      m_mine ? HalvixPaint::withAlpha(m_ownInk, 0.28) : HalvixPaint::withAlpha(c.textMuted, 0.30);
  // The hidden look is composed once (blurred text under the veil, clipped
  // to it) and then only copied: a thread repaints many spoilers a frame.
  if (m_blurred.isNull() || m_blurred.size() != size() * dpr || m_veilColor != veilColor) {
    QImage text(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    text.setDevicePixelRatio(dpr);
    text.fill(Qt::transparent);
    if (m_drawText) {
      QPainter ip(&text);
      ip.setRenderHint(QPainter::TextAntialiasing);
      m_drawText(ip);
    }
    // The image is in device pixels, so the blur scales too: 4.5 becomes 9 at a ratio of 2.
    HalvixPaint::blur(text, kBlurSigma * dpr);
    QPainterPath veil;
    for (const QRectF& r : m_lines) veil.addRoundedRect(r, kVeilRadius, kVeilRadius);
    // With the default odd-even rule, overlapping line boxes would leave holes in the veil.
    veil.setFillRule(Qt::WindingFill);
    QImage look(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    look.setDevicePixelRatio(dpr);
    look.fill(Qt::transparent);
    {
      QPainter lp(&look);
      lp.setRenderHint(QPainter::Antialiasing);
      // Blurring spreads the text beyond its lines; the clip cuts that off.
      lp.setClipPath(veil);
      lp.drawImage(QPointF(0, 0), text);
      lp.fillPath(veil, veilColor);
    }
    m_blurred = std::move(look);
    m_veilColor = veilColor;
  }
  QPainter p(this);
  p.setOpacity(hidden);
  p.drawImage(QPointF(0, 0), m_blurred);
}
