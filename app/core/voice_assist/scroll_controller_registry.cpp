#include "core/voice_assist/scroll_controller_registry.h"

#include "core/runtime/service_owner.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <memory>
#include <utility>

ScrollControllerRegistry& ScrollControllerRegistry::instance() {
  return AppRoot::current().get<ScrollControllerRegistry>();
}

ScrollControllerRegistry::Registration ScrollControllerRegistry::registerController(QAbstractScrollArea* area) {
  Registration registration;
  if (!area) return registration;
  const QPointer<QAbstractScrollArea> held(area);
  m_controllers.append(held);
  registration.m_end = std::make_unique<Registration::End>();
  registration.m_end->run = [held] {
    AppRoot* root = AppRoot::currentOrNull();
    if (!root) return;
    auto* self = root->find<ScrollControllerRegistry>();
    if (!self) return;
    // The first match from the newest end: a screen registered twice keeps its older place.
    for (qsizetype i = self->m_controllers.size() - 1; i >= 0; --i)
      if (self->m_controllers.at(i) == held) {
        self->m_controllers.removeAt(i);
        break;
      }
    self->m_controllers.removeAll(QPointer<QAbstractScrollArea>());
  };
  return registration;
}

ScrollControllerRegistry::Registration ScrollControllerRegistry::registerAnchor(const QString& key, int offset) {
  Registration registration;
  if (key.isEmpty()) return registration;
  m_anchors.insert(key, offset);
  registration.m_end = std::make_unique<Registration::End>();
  registration.m_end->run = [key, offset] {
    AppRoot* root = AppRoot::currentOrNull();
    if (!root) return;
    auto* self = root->find<ScrollControllerRegistry>();
    // A newer registration of the same key keeps its place.
    if (self && self->m_anchors.value(key, offset + 1) == offset) self->m_anchors.remove(key);
  };
  return registration;
}

QAbstractScrollArea* ScrollControllerRegistry::active() const {
  for (auto it = m_controllers.crbegin(); it != m_controllers.crend(); ++it) {
    QAbstractScrollArea* area = it->data();
    if (area && area->isVisible() && area->verticalScrollBar()) return area;
  }
  return nullptr;
}

QCoro::Task<bool> ScrollControllerRegistry::scrollActive(QString direction, QString amount) {
  QAbstractScrollArea* area = active();
  if (!area) co_return false;
  QScrollBar* bar = area->verticalScrollBar();
  const double factor = amount == u"small" ? 0.33 : amount == u"large" ? 1.5 : 0.85;
  const int step = static_cast<int>(area->viewport()->height() * factor);
  int target = 0;
  if (direction == u"top") target = bar->minimum();
  else if (direction == u"bottom") target = bar->maximum();
  else if (direction == u"up") target = bar->value() - step;
  else if (direction == u"down") target = bar->value() + step;
  else co_return false;
  const bool done = co_await animateTo(QPointer<QScrollBar>(bar), target);
  co_return done;
}

QCoro::Task<bool> ScrollControllerRegistry::scrollToAnchor(QString key) {
  QAbstractScrollArea* area = active();
  if (!area || !m_anchors.contains(key)) co_return false;
  const bool done = co_await animateTo(QPointer<QScrollBar>(area->verticalScrollBar()), m_anchors.value(key));
  co_return done;
}

QCoro::Task<bool> ScrollControllerRegistry::animateTo(QPointer<QScrollBar> bar, int target) {
  if (!bar) co_return false;
  const int clamped = std::clamp(target, bar->minimum(), bar->maximum());
  // Owned here, so it is there to be awaited even when the view goes first.
  const auto animation = std::make_unique<QPropertyAnimation>(bar.data(), "value");
  animation->setDuration(animationMs);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  animation->setStartValue(bar->value());
  animation->setEndValue(clamped);
  QPropertyAnimation* running = animation.get();
  QObject::connect(bar.data(), &QObject::destroyed, running, [running] { running->stop(); });
  animation->start();
  while (animation->state() != QAbstractAnimation::Stopped)
    co_await qCoro(running, &QAbstractAnimation::stateChanged);
  // The view went away mid-way: nothing is where it was asked to be.
  co_return bar && bar->value() == clamped;
}
