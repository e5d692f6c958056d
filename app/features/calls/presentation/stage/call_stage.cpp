/*
 * Assembles the stage once in the constructor and positions its layers by hand in place(), first
 * at the end of construction and then on every resize. Only the centre content uses layouts,
 * inside a scroll area; brand line, centre and dock may each be null.
 */
#include "features/calls/presentation/stage/call_stage.h"

#include "features/calls/presentation/stage/call_aurora_field.h"
#include "features/calls/presentation/stage/call_chrome.h"
#include "features/calls/presentation/stage/call_controls.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

CallStage::CallStage(CallVisualState state, QWidget* centre, int seed, CallBrandLine* brand, CallControlDock* dock,
                     double intensity, QWidget* parent)
    : QWidget(parent), m_state(state), m_seed(seed), m_intensity(intensity), m_brand(brand), m_dock(dock),
      m_centre(centre) {
  setObjectName(QStringLiteral("call-stage"));
  m_aurora = new CallAuroraField(state, seed, 0, intensity, this);
  m_scroll = new QScrollArea(this);
  m_scroll->setObjectName(QStringLiteral("call-stage-centre"));
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setObjectName(QStringLiteral("call-stage-viewport"));
  // Selecting by object name keeps the transparent background to these three widgets, so the
  // moving field shows through and the centre content keeps its own style.
  m_scroll->setStyleSheet(QStringLiteral("#call-stage-centre, #call-stage-viewport, #call-stage-holder"
                                         " { background: transparent; border: none; }"));
  // The centre content sits in the middle of what is left when it is smaller.
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("call-stage-holder"));
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->addStretch(1);
  if (m_centre) column->addWidget(m_centre);
  column->addStretch(1);
  m_scroll->setWidget(holder);
  if (m_brand) m_brand->setParent(this);
  if (m_dock) m_dock->setParent(this);
  place();
}

void CallStage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// On a stage of 400 × 800 the centre gets x 20, y 104, 360 × 464, and a dock 64 high starts at 800
// − 32 − 64 = 704. The max calls keep sizes from going negative on a tiny stage.
void CallStage::place() {
  const int w = width();
  const int h = height();
  m_aurora->setGeometry(rect());
  // Keeps the field beneath its siblings, or it would cover them.
  m_aurora->lower();
  if (m_brand) {
    // Between two 48-pixel spacers, 12 in from the sides and 8 down.
    const int left = 12 + 48;
    m_brand->setGeometry(left, 8, std::max(0, w - 2 * left), std::max(22, m_brand->sizeHint().height()));
  }
  m_scroll->setGeometry(20, topReserve, std::max(0, w - 40), std::max(0, h - topReserve - bottomReserve));
  if (m_dock) {
    const int dockHeight = m_dock->sizeHint().height();
    m_dock->setGeometry(20, h - 32 - dockHeight, std::max(0, w - 40), dockHeight);
  }
}
