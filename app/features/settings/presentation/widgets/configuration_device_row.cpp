#include "features/settings/presentation/widgets/configuration_device_row.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace {

constexpr int kRowHeight = 70;
constexpr int kPadding = 12;
constexpr int kTile = 46;

QColor rowFaded(QColor c, qreal alpha) {
  c.setAlphaF(alpha);
  return c;
}

}  // namespace

ConfigurationDeviceRow::ConfigurationDeviceRow(Look look, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_look(std::move(look)), m_onTap(std::move(onTap)) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  HalvixAccessibility::install();
  setToolTip(m_look.name);
}

HalvixAccessibleState ConfigurationDeviceRow::accessibleState() const {
  HalvixAccessibleState s;
  s.role = QAccessible::Button;
  // Two devices may share a name; the type tells them apart.
  s.name = m_look.typeLabel.isEmpty() ? m_look.name : m_look.name + QStringLiteral(", ") + m_look.typeLabel;
  s.description = m_look.reachLabel;
  return s;
}

void ConfigurationDeviceRow::setLanAnswered(bool answered) {
  if (m_lan == answered) return;
  m_lan = answered;
  update();
}

QSize ConfigurationDeviceRow::sizeHint() const { return {360, kRowHeight}; }
QSize ConfigurationDeviceRow::minimumSizeHint() const { return {200, kRowHeight}; }

void ConfigurationDeviceRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(rowFaded(m_look.tone, m_look.borderAlpha), hasFocus() ? 2 : 1));
  p.setBrush(m_look.surface);
  p.drawRoundedRect(frame, m_look.radius, m_look.radius);

  const QRect inner = rect().adjusted(kPadding, 0, -kPadding, 0);
  auto place = [this](const QRect& logical) { return QStyle::visualRect(layoutDirection(), rect(), logical); };

  // The icon tile.
  const QRect tile(inner.left(), (height() - kTile) / 2, kTile, kTile);
  const QRect tileAt = place(tile);
  p.setPen(QPen(rowFaded(m_look.tone, 0.5), 1));
  p.setBrush(rowFaded(m_look.tone, 0.14));
  p.drawRoundedRect(QRectF(tileAt).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  if (!m_look.icon.isNull()) {
    const QSizeF size = m_look.icon.deviceIndependentSize();
    p.drawPixmap(QPointF(tileAt.center().x() - size.width() / 2 + 0.5, tileAt.center().y() - size.height() / 2 + 0.5),
                 m_look.icon);
  }

  // From the trailing edge: the chevron, the pill, the LAN mark.
  int trailing = inner.right();
  const QRect chevron(trailing - 14, height() / 2 - 7, 14, 14);
  {
    const QRect at = place(chevron);
    p.setPen(QPen(m_look.muted, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal x0 = rtl ? at.right() - 4 : at.left() + 4;
    const qreal x1 = rtl ? at.left() + 4 : at.right() - 4;
    QPainterPath arrow;
    arrow.moveTo(x0, at.top() + 2);
    arrow.lineTo(x1, at.center().y() + 0.5);
    arrow.lineTo(x0, at.bottom() - 1);
    p.drawPath(arrow);
  }
  trailing = chevron.left() - 10;

  QFont pillFont = font();
  pillFont.setPointSizeF(9);
  pillFont.setBold(true);
  const QFontMetrics pillMetrics(pillFont);
  const int pillWidth = pillMetrics.horizontalAdvance(m_look.reachLabel) + 16;
  const QRect pill(trailing - pillWidth, height() / 2 - 11, pillWidth, 22);
  {
    const QRect at = place(pill);
    p.setPen(Qt::NoPen);
    p.setBrush(rowFaded(m_look.tone, 0.16));
    p.drawRoundedRect(QRectF(at), 8, 8);
    p.setPen(m_look.tone);
    p.setFont(pillFont);
    p.drawText(at, Qt::AlignCenter, m_look.reachLabel);
  }
  trailing = pill.left() - 10;

  if (m_lan) {
    const QRect mark(trailing - 8, height() / 2 - 4, 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(m_look.lanMark);
    p.drawEllipse(QRectF(place(mark)));
  }
  trailing -= 14;

  // The name over the type label, cut with an ellipsis.
  const int textLeft = tile.right() + 13;
  const int textWidth = qMax(0, trailing - textLeft);
  QFont nameFont = font();
  nameFont.setBold(true);
  const QFontMetrics nameMetrics(nameFont);
  const QFontMetrics typeMetrics(font());
  const int block = nameMetrics.height() + 2 + typeMetrics.height();
  const int top = (height() - block) / 2;
  const Qt::Alignment align = Qt::AlignLeading | Qt::AlignVCenter;
  p.setFont(nameFont);
  p.setPen(m_look.text);
  const QRect nameRect(textLeft, top, textWidth, nameMetrics.height());
  p.drawText(place(nameRect), int(align), nameMetrics.elidedText(m_look.name, Qt::ElideRight, textWidth));
  p.setFont(font());
  p.setPen(m_look.muted);
  const QRect typeRect(textLeft, nameRect.bottom() + 3, textWidth, typeMetrics.height());
  p.drawText(place(typeRect), int(align), typeMetrics.elidedText(m_look.typeLabel, Qt::ElideRight, textWidth));
}

void ConfigurationDeviceRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
  QWidget::mouseReleaseEvent(event);
}

void ConfigurationDeviceRow::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap) {
    m_onTap();
    return;
  }
  QWidget::keyPressEvent(event);
}
