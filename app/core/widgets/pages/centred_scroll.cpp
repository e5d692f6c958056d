/*
 * Puts the column into a holder widget whose layout centres it, and the holder into a scroll area
 * that takes over its size.
 */
#include "core/widgets/pages/centred_scroll.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QString>
#include <QWidget>

namespace CentredScroll {

QScrollArea* make(const QString& name, QWidget* column, int maxWidth) {
  column->setMaximumWidth(maxWidth);
  auto* holder = new QWidget;
  auto* centre = new QHBoxLayout(holder);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addWidget(column, 1, Qt::AlignTop | Qt::AlignHCenter);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(name);
  scroll->setFrameShape(QFrame::NoFrame);
  // Keeps the holder as wide as the viewport; at a width of its own the column would not stay
  // centred in a wider page.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(holder);
  return scroll;
}

}  // namespace CentredScroll
