#include "core/design_system/halvix_accessible.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

HalvixAccessibleControl::~HalvixAccessibleControl() = default;

namespace {

class HalvixAccessibleInterface final : public QAccessibleWidget {
public:
  HalvixAccessibleInterface(QWidget* widget, HalvixAccessibleControl* control)
      : QAccessibleWidget(widget, control->accessibleState().role), m_control(control) {}

  QAccessible::Role role() const override { return m_control->accessibleState().role; }

  QString text(QAccessible::Text t) const override {
    const HalvixAccessibleState s = m_control->accessibleState();
    if (t == QAccessible::Name) {
      const QString own = widget()->accessibleName();
      return own.isEmpty() ? s.name : own;
    }
    if (t == QAccessible::Description && !s.description.isEmpty()) return s.description;
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State st = QAccessibleWidget::state();
    const HalvixAccessibleState s = m_control->accessibleState();
    st.checkable = s.checkable;
    st.checked = s.checkable && s.checked;
    st.pressed = s.pressed;
    st.busy = s.busy;
    return st;
  }

  QStringList actionNames() const override {
    const bool toggles = m_control->accessibleState().checkable;
    QStringList names = {toggles ? toggleAction() : pressAction()};
    for (const QString& n : QAccessibleWidget::actionNames())
      if (!names.contains(n)) names << n;
    return names;
  }

  void doAction(const QString& name) override {
    if (!widget()->isEnabled()) return;
    if (name == pressAction() || name == toggleAction()) {
      m_control->accessibleActivate();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

private:
  HalvixAccessibleControl* m_control;
};

QAccessibleInterface* halvixAccessibleFactory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (auto* control = dynamic_cast<HalvixAccessibleControl*>(widget)) return new HalvixAccessibleInterface(widget, control);
  return nullptr;
}

}  // namespace

void HalvixAccessibility::install() {
  static const bool installed = [] {
    QAccessible::installFactory(halvixAccessibleFactory);
    return true;
  }();
  (void)installed;
}

void HalvixAccessibility::notifyStateChanged(QWidget* control) {
  if (!QAccessible::isActive()) return;
  QAccessible::State changed;
  changed.checked = changed.pressed = changed.busy = changed.disabled = true;
  QAccessibleStateChangeEvent event(control, changed);
  QAccessible::updateAccessibility(&event);
}

void HalvixAccessibility::paintFocusRing(QPainter& painter, const QPainterPath& shape, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color, 2));
  painter.drawPath(shape);
  painter.restore();
}
