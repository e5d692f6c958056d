/*
 * Stacks the card's labels once in the constructor and leaves the shadow, background and focus
 * outline to paintEvent. Mouse and keyboard input both end in m_onTap, but only the mouse goes
 * through m_pressed, which a left press sets and the next release clears. Each change of that flag
 * asks for a repaint, since paintEvent picks the fill from it.
 */
#include "features/local_ai/presentation/widgets/use_case_card.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace localai {

UseCaseCard::UseCaseCard(UseCaseDef useCase, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_useCase(std::move(useCase)), m_onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("use-case-card-") + nameOf(m_useCase.task));
  setFixedHeight(cardHeight);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(m_useCase.title);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 14);
  column->setSpacing(8);
  auto* tile = new QLabel;
  tile->setFixedSize(56, 56);
  tile->setAlignment(Qt::AlignCenter);
  QColor soft = m_useCase.color;
  // Alpha 28 of 255 is about 11 % opacity; HexArgb below writes that alpha into the style sheet,
  // where the default colour name would drop it.
  soft.setAlpha(28);
  tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px;").arg(soft.name(QColor::HexArgb)));
  tile->setPixmap(HalvixGlyphs::svg(m_useCase.icon, 30, m_useCase.color, devicePixelRatioF()));
  column->addWidget(tile);
  auto* title = new QLabel(m_useCase.title);
  title->setObjectName(QStringLiteral("use-case-card-title"));
  title->setTextFormat(Qt::PlainText);
  title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: #1F2A44;"));
  column->addWidget(title);
  auto* subtitle = new QLabel(m_useCase.subtitle);
  subtitle->setTextFormat(Qt::PlainText);
  subtitle->setWordWrap(true);
  subtitle->setStyleSheet(QStringLiteral("font-size: 12px; color: #607D8B;"));
  subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 2 + 4);
  column->addWidget(subtitle);
  column->addStretch(1);
}

void UseCaseCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset leaves room for what is drawn outside the box: half of the 2 px focus pen on each
  // side, and the shadow 1 px lower. At height 172 the box ends at 170 and its shadow at 171.
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -2);
  QPainterPath shape;
  shape.addRoundedRect(box, 16, 16);
  p.fillPath(shape.translated(0, 1), QColor(0, 0, 0, 18));
  p.fillPath(shape, m_pressed ? QColor(0xF1, 0xF4, 0xF9) : QColor(Qt::white));
  if (hasFocus()) {
    p.setPen(QPen(m_useCase.color, 2));
    p.drawPath(shape);
  }
}

void UseCaseCard::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  m_pressed = true;
  update();
}

void UseCaseCard::mouseReleaseEvent(QMouseEvent* event) {
  // Any release ends the pressed look before the callback runs; dragging off the card before
  // letting go therefore cancels the tap.
  const bool wasPressed = std::exchange(m_pressed, false);
  update();
  if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
    m_onTap();
}

void UseCaseCard::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap) {
    m_onTap();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace localai
