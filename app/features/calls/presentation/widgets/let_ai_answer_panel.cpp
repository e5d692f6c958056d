/*
 * Dims the window around a bottom-anchored panel and reports presses outside it through the
 * callback given at construction. The outer widget places the panel by hand on each resize, and
 * the panel in turn recuts its mask to its new size. The callback does the closing; nothing here
 * hides or deletes the widget.
 */
#include "features/calls/presentation/widgets/let_ai_answer_panel.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The panel itself: the surface colour, its top corners rounded and clipped.
class RoundedTopPanel : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hv(this).surface);
    p.drawPath(HalvixPaint::roundedRect(QRectF(rect()), LetAiAnswerPanel::cornerRadius, LetAiAnswerPanel::cornerRadius, 0, 0));
  }
  void resizeEvent(QResizeEvent*) override {
    const QPainterPath shape =
        HalvixPaint::roundedRect(QRectF(rect()), LetAiAnswerPanel::cornerRadius, LetAiAnswerPanel::cornerRadius, 0, 0);
    // The mask also clips child widgets, so the sheet cannot draw over the rounded corners.
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
  }
};

}  // namespace

LetAiAnswerPanel::LetAiAnswerPanel(QWidget* sheet, std::function<void()> onBackdrop, QWidget* parent)
    : QWidget(parent), m_sheet(sheet), m_onBackdrop(std::move(onBackdrop)) {
  setObjectName(QStringLiteral("incoming-let-ai-answer-panel"));
  m_panel = new RoundedTopPanel(this);
  m_panel->setObjectName(QStringLiteral("incoming-let-ai-answer-sheet-host"));
  auto* column = new QVBoxLayout(m_panel);
  column->setContentsMargins(0, 0, 0, 0);
  // The stretch takes the spare height, which keeps a short sheet at the bottom.
  column->addStretch(1);
  if (sheet) {
    sheet->setParent(m_panel);
    column->addWidget(sheet);
  }
}

// A 1000 × 600 window gives a 560 × 510 panel at x 220, y 90.
QRect LetAiAnswerPanel::panelRect(QSize size) {
  const int width = std::min(size.width(), maxSide);
  const int height = std::min(int(0.85 * size.height()), maxSide);
  return {(size.width() - width) / 2, size.height() - height, width, height};
}

void LetAiAnswerPanel::resizeEvent(QResizeEvent*) { m_panel->setGeometry(panelRect(size())); }

void LetAiAnswerPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, qRound(0.6 * 255)));
}

void LetAiAnswerPanel::mousePressEvent(QMouseEvent* event) {
  // Presses the panel's children leave unhandled also arrive here, so the position decides.
  if (!m_panel->geometry().contains(event->position().toPoint()) && m_onBackdrop) m_onBackdrop();
  event->accept();
}
