#include "core/shared/navigation/app_layer.h"

#include "core/shared/navigation/navigation_process_state.h"
#include <QChildEvent>
#include <QEvent>
#include <QHash>
#include <QRegion>

namespace {
QHash<QString, QPointer<AppLayer>>& appLayersByName() { return NavigationProcessState::instance().layersByName.get(); }
}  // namespace

AppLayer::AppLayer(const QString& name, QWidget* child, QWidget* parent) : QWidget(parent), m_child(child) {
  setObjectName(name);
  if (m_child) m_child->setParent(this);
  m_overlay = new QWidget(this);
  m_overlay->setObjectName(name + QStringLiteral("-overlay"));
  m_overlay->hide();
  m_overlay->installEventFilter(this);
  appLayersByName().insert(name, this);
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
  if (m_child) m_child->setGeometry(rect());
  m_overlay->setGeometry(rect());
}
