#include "core/shared/navigation/app_layer.h"

#include "core/design_system/halvix_focus.h"
#include "core/shared/navigation/navigation_process_state.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QHash>
#include <QRegion>

#include <algorithm>

namespace {
QHash<QString, QPointer<AppLayer>>& appLayersByName() { return NavigationProcessState::instance().layersByName.get(); }

// What a layer shows over the pages. Its controls come after the page's in
// Tab order (the page frame adds them); past them, Tab goes back to the page.
class LayerOverlay final : public QWidget {
public:
  explicit LayerOverlay(AppLayer* layer) : QWidget(layer) {}

protected:
  bool focusNextPrevChild(bool next) override {
    return AppLayer::focusAlongStops(this, next) || QWidget::focusNextPrevChild(next);
  }
};

QList<QPointer<QWidget>>& tabStopHolders() {
  static QList<QPointer<QWidget>> holders;
  return holders;
}
}  // namespace

AppLayer::AppLayer(const QString& name, QWidget* child, QWidget* parent) : QWidget(parent), m_child(child) {
  setObjectName(name);
  if (m_child) m_child->setParent(this);
  appLayersByName().insert(name, this);
}

QWidget* AppLayer::overlay() {
  // Made when its subsystem first asks: most layers show nothing for a long
  // while (no call, no glow), and a hidden overlay is still styled with the
  // window at every start.
  if (!m_overlay) {
    m_overlay = new LayerOverlay(this);
    m_overlay->setObjectName(objectName() + QStringLiteral("-overlay"));
    m_overlay->hide();
    m_overlay->setGeometry(rect());
    m_overlay->installEventFilter(this);
  }
  return m_overlay;
}

AppLayer::~AppLayer() {
  auto& layers = appLayersByName();
  if (layers.value(objectName()) == this) layers.remove(objectName());
}

AppLayer* AppLayer::named(const QString& name) { return appLayersByName().value(name); }

bool AppLayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_overlay) {
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved) {
      auto* child = static_cast<QChildEvent*>(event)->child();
      if (event->type() == QEvent::ChildAdded && child->isWidgetType()) child->installEventFilter(this);
      refreshOverlay();
    }
    return false;
  }
  switch (event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::Move:
    case QEvent::Resize:
      refreshOverlay();
      break;
    default:
      break;
  }
  return false;
}

void AppLayer::refreshOverlay() {
  QRegion shown;
  bool takesInput = false;
  for (auto* child : m_overlay->children()) {
    if (!child->isWidgetType()) continue;
    auto* w = static_cast<QWidget*>(child);
    if (!w->isVisibleTo(m_overlay)) continue;
    shown += w->geometry();
    takesInput = takesInput || !w->testAttribute(Qt::WA_TransparentForMouseEvents);
  }
  if (shown.isEmpty()) {
    m_overlay->hide();
    return;
  }
  // What only shows (a glow) lets the pointer through to the page below.
  m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents, !takesInput);
  m_overlay->setMask(shown);
  m_overlay->show();
  m_overlay->raise();
}

void AppLayer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_child) m_child->setGeometry(rect().adjusted(0, 0, 0, -std::min(m_reserved, height())));
  if (m_overlay) m_overlay->setGeometry(rect());
}

void AppLayer::setReservedBottom(int height) {
  height = std::max(0, height);
  if (height == m_reserved) return;
  m_reserved = height;
  if (m_child) m_child->setGeometry(rect().adjusted(0, 0, 0, -std::min(m_reserved, this->height())));
}

QList<QWidget*> AppLayer::tabStops() {
  QList<QWidget*> out;
  for (const QPointer<AppLayer>& layer : appLayersByName())
    if (layer && layer->m_overlay && layer->m_overlay->isVisible()) out += HalvixFocus::controlsIn(layer->m_overlay);
  tabStopHolders().removeIf([](const QPointer<QWidget>& w) { return !w; });
  for (const QPointer<QWidget>& holder : tabStopHolders())
    if (holder->isVisible()) out += HalvixFocus::controlsIn(holder);
  out.removeIf([](const QWidget* w) { return !HalvixFocus::canTake(w); });
  return out;
}

void AppLayer::addTabStopsOf(QWidget* holder) {
  if (holder && !tabStopHolders().contains(holder)) tabStopHolders().append(holder);
}

bool AppLayer::focusAlongStops(QWidget* from, bool next) {
  const QList<QWidget*> stops = tabStops();
  QWidget* focused = QApplication::focusWidget();
  qsizetype at = -1;
  for (qsizetype i = 0; i < stops.size(); ++i)
    if (stops[i] == focused || stops[i]->isAncestorOf(focused)) at = i;
  const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
  const qsizetype to = at + (next ? 1 : -1);
  if (at >= 0 && to >= 0 && to < stops.size()) {
    stops[to]->setFocus(reason);
    return true;
  }
  // The pages lie under the innermost layer of the window.
  QWidget* pages = nullptr;
  for (const QPointer<AppLayer>& layer : appLayersByName()) {
    if (!layer || !from || layer->window() != from->window()) continue;
    pages = layer->child();
    while (auto* inner = dynamic_cast<AppLayer*>(pages)) pages = inner->child();
    break;
  }
  QList<QWidget*> page = HalvixFocus::pageOrder(pages);
  page.removeIf([](const QWidget* w) { return !HalvixFocus::canTake(w); });
  if (page.isEmpty()) return false;
  (next ? page.first() : page.last())->setFocus(reason);
  return true;
}
