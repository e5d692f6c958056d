#include "features/messages/presentation/widgets/live_waveform.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

LiveWaveform::LiveWaveform(ValueNotifier<double>& level, QColor color, int bars, QWidget* parent)
    : QWidget(parent), m_level(&level), m_color(color), m_samples(size_t(std::max(bars, 0)), 0.0) {
  setObjectName(QStringLiteral("record-waveform"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setMinimumHeight(canvasHeight);
  connect(&level, &ChangeNotifier::changed, this, [this] { onLevel(); });
}

void LiveWaveform::setColor(QColor color) {
  if (color == m_color) return;
  m_color = color;
  update();
}

void LiveWaveform::onLevel() {
  if (!m_level || m_samples.empty()) return;
  if (++m_changes % takeEvery != 0) return;
  m_samples[size_t(m_head)] = m_level->value();
  m_head = (m_head + 1) % int(m_samples.size());
  update();
}

void LiveWaveform::paintEvent(QPaintEvent*) {
  const int n = int(m_samples.size());
  if (n == 0 || width() <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double slot = double(width()) / n;
  // Thin bars however wide the row: on a desktop window 28 slots are wide,
  // and bars of half a slot would read as a row of blocks.
  p.setPen(QPen(m_color, std::clamp(0.55 * slot, 1.5, maxStroke), Qt::SolidLine, Qt::RoundCap));
  const double middle = height() / 2.0;
  const bool mirrored = layoutDirection() == Qt::RightToLeft;
  for (int i = 0; i < n; ++i) {
    const double sample = std::clamp(m_samples[size_t((m_head + i) % n)], 0.0, 1.0);
    const double half = std::max(sample * canvasHeight, 2.0) / 2.0;
    // Newest at the trailing edge: the right, or the left in right-to-left layouts.
    const double x = mirrored ? width() - (i * slot + slot / 2) : i * slot + slot / 2;
    p.drawLine(QPointF(x, middle - half), QPointF(x, middle + half));
  }
}
