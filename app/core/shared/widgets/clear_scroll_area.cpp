#include "core/shared/widgets/clear_scroll_area.h"

#include <QScrollArea>

QScrollArea* clearScrollArea(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  // The content is laid out as soon as it is set: at the size the area is
  // about to take, rather than at a new widget's first size.
  if (parent) scroll->resize(parent->contentsRect().size());
  scroll->setWidget(content);
  // After setWidget, which has the content fill itself: it would paint the
  // whole area over the page's background on every paint.
  content->setAutoFillBackground(false);
  return scroll;
}
