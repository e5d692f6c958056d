#include "features/company/presentation/widgets/company_tone_pill.h"

#include "core/design_system/halvix_context.h"

#include <QPainter>

CompanyTonePill::CompanyTonePill(HalvixTone tone, QString label, qreal points, int height, QWidget* parent)
    : QWidget(parent), m_tone(tone), m_label(std::move(label)), m_height(height) {
  QFont f = font();
  f.setPointSizeF(points);
  f.setBold(true);
  setFont(f);
  setAccessibleName(m_label);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

namespace {

// Where the dot's centre stands from the pill's start, the dot's radius,
// where the text starts and the margin after it, all from the height.
qreal tonePillInset(int height) { return height * 0.6; }
qreal tonePillDot(int height) { return height * 0.15; }
int tonePillLead(int height) { return qRound(tonePillInset(height) + tonePillDot(height) + 4.5); }
int tonePillFar(int height) { return qRound(height / 3.0); }

}  // namespace

QSize CompanyTonePill::sizeHint() const {
  return {fontMetrics().horizontalAdvance(m_label) + tonePillLead(m_height) + tonePillFar(m_height) + 1, m_height};
}

void CompanyTonePill::paintEvent(QPaintEvent*) {
  const QColor tone = halvixToneColor(hv(this), m_tone);
  QColor pale = tone;
  pale.setAlphaF(0.14);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pale);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const qreal inset = tonePillInset(m_height);
  const qreal radius = tonePillDot(m_height);
  p.setBrush(tone);
  p.drawEllipse(QPointF(rtl ? width() - inset : inset, height() / 2.0), radius, radius);
  p.setPen(tone);
  const int lead = tonePillLead(m_height);
  const int far = tonePillFar(m_height);
  const QRect text = rtl ? rect().adjusted(far, 0, -lead, 0) : rect().adjusted(lead, 0, -far, 0);
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeading, m_label);
}
