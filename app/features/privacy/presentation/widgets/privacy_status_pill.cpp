/*
 * Settles the pill's text once, in the constructor, and then sizes and paints from that text.
 * sizeHint() and paintEvent() both take their font from labelFont(), so the measured width fits
 * what is drawn.
 */
#include "features/privacy/presentation/widgets/privacy_status_pill.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "l10n/keys/comm.h"

#include <QFontMetrics>
#include <QPainter>

PrivacyStatusPill::PrivacyStatusPill(bool on, std::optional<QString> label, bool neutral, QWidget* parent)
    : QWidget(parent), m_on(on), m_neutral(neutral) {
  setObjectName(QStringLiteral("privacy-status-pill"));
  const AppLocalizations& t = AppLocalizations::of(this);
  // A given label wins even when it is empty or the pill is neutral.
  if (label)
    m_text = *label;
  else if (neutral)
    m_text = QStringLiteral("—");
  else
    m_text = on ? t.text(tx::commPresenceStatusOn) : t.text(tx::commPresenceStatusOff);
  setAccessibleName(m_text);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont PrivacyStatusPill::labelFont() const { return HalvixPaint::font(QStringLiteral("Inter"), 700, 12); }

QSize PrivacyStatusPill::sizeHint() const {
  const QFontMetrics m(labelFont());
  // The text is centred, so this leaves 10 on each side and 4 above and below.
  return {m.horizontalAdvance(m_text) + 20, m.height() + 8};
}

void PrivacyStatusPill::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  const QColor colour = isOn() ? c.success : c.textMuted;
  QColor fill = colour;
  fill.setAlphaF(0.14);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  // A radius of half the height makes round ends: a height of 24 gives a box of 23 and a radius of
  // 11.5.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  p.setPen(colour);
  p.setFont(labelFont());
  p.drawText(rect(), Qt::AlignCenter, m_text);
}
