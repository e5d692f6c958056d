/*
 * Finds or creates the single overlay child of a window and keeps it fitted and in front. The
 * lookup goes by object name among the window's direct children, and the window owns the layer as
 * its parent. A widget that is itself the window gets null.
 */
#include "features/messages/presentation/widgets/record_overlay_layer.h"

#include <QEvent>

RecordOverlayLayer* RecordOverlayLayer::of(QWidget* widget) {
  QWidget* window = widget ? widget->window() : nullptr;
  if (!window || window == widget) return nullptr;
  const QString name = QStringLiteral("record-overlay-layer");
  if (auto* layer = dynamic_cast<RecordOverlayLayer*>(window->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly)))
    return layer;
  return new RecordOverlayLayer(window);
}

RecordOverlayLayer::RecordOverlayLayer(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("record-overlay-layer"));  // also how `of` finds it again
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(window->rect());
  window->installEventFilter(this);
  raise();
  show();
}

bool RecordOverlayLayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    // The filter only watches: both events still reach the window as usual.
    if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    if (event->type() == QEvent::ChildAdded) raise();
  }
  return QWidget::eventFilter(watched, event);
}
