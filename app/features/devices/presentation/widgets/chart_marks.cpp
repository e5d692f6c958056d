#include "features/devices/presentation/widgets/chart_marks.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ChartMarks {

namespace {
// Points per run: short enough to fill fast, long enough that the joints
// between runs are few.
constexpr int kRun = 32;
}  // namespace

void strokeLine(QPainter& painter, const QVector<QPointF>& points, const QColor& color, qreal width) {
  if (points.size() < 2) return;
  painter.save();
  QPen pen(color, width);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  for (qsizetype i = 0; i + 1 < points.size(); i += kRun) {
    const int count = int(std::min<qsizetype>(kRun + 1, points.size() - i));
    painter.drawPolyline(points.constData() + i, count);
  }
  painter.restore();
}

DotStamp::DotStamp(const QColor& color, qreal radius, qreal devicePixelRatio)
    : m_half(int(std::ceil(radius)) + 1) {
  const int side = 2 * m_half + 1;
  for (int k = 0; k < 16; ++k) {
    QImage image(QSize(side, side) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(m_half + 0.5 + (k % 4) / 4.0 - 0.375, m_half + 0.5 + (k / 4) / 4.0 - 0.375), radius, radius);
    p.end();
    m_phases[size_t(k)] = std::move(image);
  }
}

void DotStamp::draw(QPainter& painter, QPointF centre) const {
  const qreal x = std::floor(centre.x());
  const qreal y = std::floor(centre.y());
  const int fx = std::clamp(int((centre.x() - x) * 4), 0, 3);
  const int fy = std::clamp(int((centre.y() - y) * 4), 0, 3);
  painter.drawImage(QPointF(x - m_half, y - m_half), m_phases[size_t(fy * 4 + fx)]);
}

}  // namespace ChartMarks
