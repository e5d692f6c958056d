/*
 * Maps the painted strips onto a flat sequence of stops that the keyboard and the screen reader
 * share. targets() rebuilds the sequence from the controller on each call, so a part index holds
 * only until a strip folds, goes offline or changes its sockets; m_target therefore remembers row,
 * part and socket instead. Tab, the arrows and activatePart() move through moveTo(), which stores
 * the stop, scrolls to it and notifies the reader. activate() then emits the delegate's own
 * signals, so a key press ends in the same handlers as a click.
 */
#include "features/devices/presentation/widgets/device_strip_list.h"

#include "core/design_system/halvix_context.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/utils/display_names.h"
#include "core/widgets/pages/kept_scroll.h"
#include "features/devices/presentation/controller/devices_controller.h"
#include "features/devices/presentation/widgets/device_strip_delegate.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/dashboard.h"
#include "l10n/keys/devices.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

DeviceStripList::DeviceStripList(const DevicesController* controller, DeviceStripDelegate* delegate, QWidget* parent)
    : QListView(parent), m_controller(controller), m_delegate(delegate) {
  HalvixAccessibility::install();
  setFocusPolicy(Qt::StrongFocus);
  // A pressed strip is not pulled into view a moment later: a strip is taller
  // than most windows, and the press was on a switch the reader can see.
  setAutoScroll(false);
}

// The index counts into targets() as it stands now. A reader may hold an index from before a fold,
// so one out of range yields a default state instead of reading past the list.
HalvixAccessibleState DeviceStripList::partState(int index) const {
  HalvixAccessibleState s;
  const QList<Target> all = targets();
  if (index < 0 || index >= all.size()) return s;
  const Target& t = all.at(index);
  const ExtensionModel& strip = m_controller->extensions().at(t.row);
  const AppLocalizations& l10n = AppLocalizationScope::instance().current(this);
  const QString device = deviceLabel(std::optional<QString>(strip.deviceName), strip.deviceId, l10n.text(tx::devicesConfigFallbackTitle));
  if (t.part == Part::header) {
    s.role = QAccessible::Button;
    s.name = device;
    s.expandable = true;
    s.expanded = !m_controller->isCollapsed(strip.deviceId);
    return s;
  }
  const auto& socket = strip.sockets.at(t.socket);
  const QString name = socket.name.isEmpty() ? l10n.text(tx::devicesSocketFallbackName) : socket.name;
  if (t.part == Part::schedule) {
    s.role = QAccessible::Button;
    s.name = l10n.text(tx::a11yControlFor, l10n.text(tx::devicesTimerScheduleTooltip), l10n.text(tx::a11yDevicePart, device, name));
    return s;
  }
  s.role = QAccessible::CheckBox;
  s.checkable = true;
  s.checked = socket.status;
  s.busy = m_controller->isPending(strip.deviceId, socket.socketId);
  s.name = l10n.text(tx::a11ySocketSwitch, device, name, socket.status ? l10n.text(tx::dashboardOn) : l10n.text(tx::dashboardOff));
  return s;
}

QRect DeviceStripList::partRect(int index) const {
  const QList<Target> all = targets();
  if (index < 0 || index >= all.size()) return {};
  // targetRect() works in viewport coordinates, the caller gets widget coordinates. A part
  // scrolled wholly out of view gives an empty rectangle.
  const QRect r = targetRect(all.at(index)).translated(viewport()->pos());
  return r.intersects(viewport()->geometry()) ? r : QRect();
}

void DeviceStripList::activatePart(int index) {
  const QList<Target> all = targets();
  if (index < 0 || index >= all.size()) return;
  moveTo(all.at(index));
  activate();
}

int DeviceStripList::focusedPart() const { return int(targets().indexOf(m_target)); }

// Example: an unfolded, reachable strip with two sockets followed by a folded one gives header,
// schedule 0, toggle 0, schedule 1, toggle 1, header, so six stops numbered 0 to 5.
QList<DeviceStripList::Target> DeviceStripList::targets() const {
  QList<Target> out;
  const QList<ExtensionModel>& strips = m_controller->extensions();
  // Both bounds matter: strips beyond the model's rows, or all of them while no model is set, are
  // left out, which keeps a target's row valid for model()->index().
  for (int row = 0; row < strips.size() && model() && row < model()->rowCount(); ++row) {
    out.append(Target{row, Part::header, -1});
    if (m_controller->isCollapsed(strips.at(row).deviceId)) continue;
    // An unreachable strip's controls do nothing, so they are not stops.
    if (m_controller->reachOf(row) == DeviceReach::offline) continue;
    for (int i = 0; i < strips.at(row).sockets.size(); ++i) {
      out.append(Target{row, Part::schedule, i});
      out.append(Target{row, Part::toggle, i});
    }
  }
  return out;
}

QRect DeviceStripList::targetRect(const Target& target) const {
  if (target.row < 0 || !model()) return {};
  const QRect row = visualRect(model()->index(target.row, 0));
  if (!row.isValid()) return {};
  QRect part;
  switch (target.part) {
    // The header's ring is drawn 3 inside the header's edge, the switch's 5 outside the switch.
    // Mirroring comes last because the layout helpers count from the left.
    case Part::header: part = DeviceStripLayout::header(row).adjusted(3, 3, -3, -3); break;
    case Part::schedule: part = DeviceStripLayout::scheduleButton(row, target.socket); break;
    case Part::toggle: part = DeviceStripLayout::socketSwitch(row, target.socket).adjusted(-5, -5, 5, 5); break;
  }
  return DeviceStripLayout::visual(layoutDirection(), row, part);
}

void DeviceStripList::moveTo(const Target& target) {
  m_target = target;
  if (target.row >= 0 && model()) {
    // The whole part in view, the strip's own row first.
    scrollTo(model()->index(target.row, 0));
    // Keeps 8 pixels free above and below the part: one whose top is at -12 lowers the bar by 20.
    // The top is tested first, so it wins when the part does not fit.
    const QRect r = targetRect(target).adjusted(0, -8, 0, 8);
    QScrollBar* bar = verticalScrollBar();
    if (r.top() < 0) {
      bar->setValue(bar->value() + r.top());
    } else if (r.bottom() > viewport()->height()) {
      bar->setValue(bar->value() + r.bottom() - viewport()->height());
    }
  }
  viewport()->update();
  // The reader says the part the ring is on, never another.
  if (hasFocus()) HalvixAccessibility::notifyPartFocused(this, focusedPart());
}

// Steps inside the list while a stop remains, then clears the target and lets QWidget move the
// focus on. With six stops, Tab on 5 computes 6 and Shift+Tab on 0 computes -1, and both leave; an
// empty list leaves at once. Without a current stop, Tab starts at the first and Shift+Tab at the
// last.
bool DeviceStripList::focusNextPrevChild(bool next) {
  const QList<Target> all = targets();
  const qsizetype at = all.indexOf(m_target);
  const qsizetype to = at < 0 ? (next ? 0 : all.size() - 1) : at + (next ? 1 : -1);
  if (hasFocus() && to >= 0 && to < all.size()) {
    m_keyboard = true;
    moveTo(all.at(to));
    return true;
  }
  m_target = Target{};
  viewport()->update();
  return QWidget::focusNextPrevChild(next);
}

void DeviceStripList::focusInEvent(QFocusEvent* event) {
  QListView::focusInEvent(event);
  m_keyboard = event->reason() != Qt::MouseFocusReason;
  const QList<Target> all = targets();
  if (all.isEmpty()) return;
  // A click gives the focus to the part it hits: moving to the first part
  // would scroll the list to its top under the pointer.
  if (event->reason() == Qt::MouseFocusReason) {
    viewport()->update();
    return;
  }
  // Shift+Tab enters from the end. For other reasons, such as the window becoming active again, a
  // stop that still exists keeps the ring.
  if (event->reason() == Qt::BacktabFocusReason)
    moveTo(all.last());
  else if (!all.contains(m_target))
    moveTo(all.first());
  viewport()->update();
}

void DeviceStripList::focusOutEvent(QFocusEvent* event) {
  QListView::focusOutEvent(event);
  viewport()->update();
}

void DeviceStripList::activate() {
  const QList<ExtensionModel>& strips = m_controller->extensions();
  // The stop may have vanished since it was stored, for example when its strip went offline;
  // checking first also keeps the at() calls below in range.
  if (!targets().contains(m_target)) return;
  const ExtensionModel& strip = strips.at(m_target.row);
  switch (m_target.part) {
    case Part::header:
      emit m_delegate->foldClicked(strip.deviceId);
      break;
    case Part::schedule:
      emit m_delegate->scheduleClicked(strip.deviceId, strip.sockets.at(m_target.socket).socketId);
      break;
    case Part::toggle: {
      const QString socketId = strip.sockets.at(m_target.socket).socketId;
      if (!m_controller->isPending(strip.deviceId, socketId)) emit m_delegate->switchClicked(strip.deviceId, socketId);
      break;
    }
  }
  // A fold takes the parts of that strip away; the header keeps the focus.
  if (!targets().contains(m_target)) m_target = Target{m_target.row, Part::header, -1};
  viewport()->update();
  HalvixAccessibility::notifyPartChanged(this, focusedPart());
}

void DeviceStripList::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The keypad's Enter carries KeypadModifier, so that one is let through; other modifiers
      // leave the key to QListView.
      if (event->modifiers() & ~Qt::KeypadModifier) break;
      m_keyboard = true;
      activate();
      event->accept();
      return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const QList<Target> all = targets();
      const qsizetype at = all.indexOf(m_target);
      const qsizetype to = std::clamp<qsizetype>(at + (event->key() == Qt::Key_Down ? 1 : -1), 0, all.size() - 1);
      if (!all.isEmpty()) {
        m_keyboard = true;
        // The arrows stay in the list: Down on the last of six stops clamps 6 back to 5. With no
        // current stop either arrow goes to the first.
        moveTo(all.at(at < 0 ? 0 : to));
      }
      event->accept();
      return;
    }
    default:
      break;
  }
  QListView::keyPressEvent(event);
}

bool DeviceStripList::ringShown() const { return m_keyboard && hasFocus() && targets().contains(m_target); }

void DeviceStripList::mousePressEvent(QMouseEvent* event) {
  m_keyboard = false;
  viewport()->update();
  QListView::mousePressEvent(event);
}

void DeviceStripList::paintEvent(QPaintEvent* event) {
  QListView::paintEvent(event);
  if (!ringShown()) return;
  const QRect r = targetRect(m_target);
  if (!r.isValid()) return;
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(hv(this).primary, 2));
  p.setBrush(Qt::NoBrush);
  // A ring with a gap around the part, so it reads apart from a switch
  // drawn in the same colour.
  const QRectF ring = QRectF(r).adjusted(1, 1, -1, -1);
  const qreal radius = m_target.part == Part::header ? 13 : ring.height() / 2;
  p.drawRoundedRect(ring, radius, radius);
}
