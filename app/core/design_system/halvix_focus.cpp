#include "core/design_system/halvix_focus.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {
constexpr const char* kArrowScope = "halvixArrowScope";

bool inside(const QWidget* root, const QWidget* w) { return w && (w == root || root->isAncestorOf(w)); }

// The controls of `root` that take Tab, in Tab order.
QList<QWidget*> tabbable(QWidget* root) {
  QList<QWidget*> out;
  QWidget* w = root;
  // The chain is a ring through the whole window; a full turn ends it.
  for (int guard = 0; guard < 5000; ++guard) {
    w = w->nextInFocusChain();
    if (!w || w == root) break;
    if (inside(root, w) && HalvixFocus::canTake(w)) out.append(w);
  }
  return out;
}

// A control the keys moved to is scrolled into sight in every area it lies
// in: a scroll area does that only for Tab pressed inside it, not for Tab
// that wraps in from a bar above it or for a shortcut.
void bringIntoView(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(w);
}

// Fields draw their own focused border from the style sheet.
bool drawsOwnRing(const QWidget* w) {
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) return true;
  if (auto* combo = qobject_cast<const QComboBox*>(w); combo && combo->isEditable()) return true;
  // A widget of painted parts rings the part the keyboard is on.
  if (dynamic_cast<const HalvixAccessibleParts*>(w)) return true;
  const auto* control = dynamic_cast<const HalvixAccessibleControl*>(w);
  return control && control->drawsOwnFocusRing();
}

QPointer<HalvixFocusRing>& ringInstance() {
  static QPointer<HalvixFocusRing> ring;
  return ring;
}
}  // namespace

bool HalvixFocus::canTake(const QWidget* w) {
  return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

namespace {
// The page shown under `root` that gives its own Tab order, or null.
const HalvixFocusOrder* ownOrderIn(QWidget* root) {
  QList<QWidget*> candidates{root};
  candidates += root->findChildren<QWidget*>();
  // The page on top is the one shown: a covered page is hidden with its parts.
  for (QWidget* w : candidates)
    if (const auto* own = dynamic_cast<const HalvixFocusOrder*>(w); own && w->isVisible()) return own;
  return nullptr;
}
}  // namespace

QWidget* HalvixFocus::first(QWidget* root) {
  if (!root) return nullptr;
  if (canTake(root)) return root;
  if (const HalvixFocusOrder* own = ownOrderIn(root))
    for (QWidget* w : own->focusOrder())
      if (canTake(w)) return w;
  const QList<QWidget*> all = tabbable(root);
  return all.isEmpty() ? nullptr : all.first();
}

bool HalvixFocus::enter(QWidget* root) {
  if (!root) return false;
  if (inside(root, QApplication::focusWidget())) return true;
  QWidget* target = first(root);
  if (!target) return false;
  target->setFocus(Qt::OtherFocusReason);
  return true;
}

namespace {
// Runs `then` once `target` shows.
class OnShow final : public QObject {
public:
  OnShow(QWidget* target, std::function<void()> then) : QObject(target), m_then(std::move(then)) {
    target->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Show) {
      // Once the turn of the loop is over: the page lays out its parts first.
      QTimer::singleShot(0, parent(), std::move(m_then));
      deleteLater();
      watched->removeEventFilter(this);
    }
    return false;
  }

private:
  std::function<void()> m_then;
};
}  // namespace

void HalvixFocus::enterWhenShown(QWidget* root) {
  // A page builds its parts on the next few turns; a slow machine takes
  // seconds over it. After the first second the page goes on waiting only
  // while the keyboard is with nobody or with what holds the page (its route),
  // so a page that comes late never takes the keys from a control the user
  // moved to meanwhile.
  constexpr int kSoonTries = 25;
  constexpr int kLateTries = 40;
  struct Try {
    static bool keysUnclaimed(const QWidget* target) {
      const QWidget* focused = QApplication::focusWidget();
      return !focused || focused->isAncestorOf(target);
    }
    static void run(QPointer<QWidget> target, int left, int afterMs) {
      QTimer::singleShot(afterMs, target, [target, left] {
        if (!target) return;
        if (!target->isVisible()) {
          // The program's window shows on its first frame, after the first
          // page came: that page takes the keyboard once it shows. A page
          // hidden in a shown window was covered meanwhile, and does not.
          if (!target->window()->isVisible()) new OnShow(target, [target] { run(target, kSoonTries + kLateTries, 0); });
          return;
        }
        const bool late = left < kLateTries;
        if (late && !keysUnclaimed(target)) return;
        if (HalvixFocus::enter(target) || left == 0) return;
        run(target, left - 1, left - 1 < kLateTries ? 250 : 40);
      });
    }
  };
  if (root) Try::run(QPointer<QWidget>(root), kSoonTries + kLateTries, 0);
}

bool HalvixFocus::cycleWithin(QWidget* container, bool next) {
  const QList<QWidget*> all = tabbable(container);
  if (all.isEmpty()) return false;
  if (cycleAmong(all, next)) return true;
  // From outside (or from nothing): the first or last control.
  (next ? all.first() : all.last())->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

bool HalvixFocus::cycleAmong(QList<QWidget*> controls, bool next) {
  controls.removeIf([](QWidget* w) { return !canTake(w); });
  QWidget* focused = QApplication::focusWidget();
  // A control's inner editor counts as the control.
  qsizetype at = -1;
  for (qsizetype i = 0; i < controls.size(); ++i)
    if (inside(controls[i], focused)) at = i;
  if (at < 0) return false;
  const qsizetype n = controls.size();
  controls[((at + (next ? 1 : -1)) % n + n) % n]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void HalvixFocus::markArrowScope(QWidget* scope) { scope->setProperty(kArrowScope, true); }

bool HalvixFocus::moveAlong(QWidget* from, int step) {
  QWidget* scope = from ? from->parentWidget() : nullptr;
  while (scope && !scope->property(kArrowScope).toBool()) scope = scope->parentWidget();
  if (!scope) return false;
  // Along controls of its own kind: tile to tile, entry to entry.
  QList<QWidget*> all = tabbable(scope);
  all.removeIf([from](const QWidget* w) { return w->metaObject() != from->metaObject(); });
  const qsizetype at = all.indexOf(from);
  if (at < 0) return false;
  const qsizetype to = std::clamp<qsizetype>(at + step, 0, all.size() - 1);
  if (to == at) return true;
  all[to]->setFocus(Qt::TabFocusReason);
  return true;
}

QList<QWidget*> HalvixFocus::controlsIn(QWidget* root) {
  QList<QWidget*> out;
  if (!root) return out;
  for (QObject* child : root->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isWindow()) continue;
    if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) out.append(w);
    out += controlsIn(w);
  }
  return out;
}

void HalvixFocus::chain(const QList<QWidget*>& order) {
  for (qsizetype i = 1; i < order.size(); ++i)
    if (order[i - 1] && order[i] && order[i - 1]->window() == order[i]->window()) QWidget::setTabOrder(order[i - 1], order[i]);
}

QList<QWidget*> HalvixFocus::inTabOrder(QWidget* root) { return root ? tabbable(root) : QList<QWidget*>{}; }

QList<QWidget*> HalvixFocus::pageOrder(QWidget* root) {
  if (!root) return {};
  if (const HalvixFocusOrder* own = ownOrderIn(root)) return own->focusOrder();
  return controlsIn(root);
}

HalvixFocusKeeper::HalvixFocusKeeper(QWidget* root) : m_root(root) {
  QWidget* focused = QApplication::focusWidget();
  if (!root || !inside(root, focused)) return;
  m_had = true;
  m_focused = focused;
  // The control itself, or the nearest named part around it (a field's editor).
  for (QWidget* w = focused; w && w != root && m_name.isEmpty(); w = w->parentWidget()) m_name = w->objectName();
  // The keys wait on the page itself meanwhile: a focused control that is
  // hidden hands them to whatever comes next in the chain (the app bar's
  // menu, another part that is rebuilding), which would keep them.
  if (root->isVisible()) root->setFocus(Qt::OtherFocusReason);
}

HalvixFocusKeeper::~HalvixFocusKeeper() {
  if (!m_had || !m_root) return;
  // The new controls show once the event loop turns (a layout shows what it
  // is given later), and only a shown control takes the keyboard.
  QMetaObject::invokeMethod(
      m_root,
      [root = m_root, name = m_name, was = m_focused] {
        if (!root) return;
        // Moved on meanwhile, by the user or the page: it stays there.
        QWidget* now = QApplication::focusWidget();
        if (now && now != root && now != was) return;
        QWidget* again = was && HalvixFocus::canTake(was) ? was.data() : nullptr;
        if (!again && !name.isEmpty())
          for (QWidget* w : root->findChildren<QWidget*>(name)) {
            if (w == was || !w->isVisible()) continue;
            again = w->focusProxy() ? w->focusProxy() : w;
            if (!HalvixFocus::canTake(again)) again = HalvixFocus::first(again);
            if (again) break;
          }
        if (again)
          again->setFocus(Qt::OtherFocusReason);
        else
          HalvixFocus::enter(root);
      },
      Qt::QueuedConnection);
}

HalvixFocusRing::HalvixFocusRing() {
  setObjectName(QStringLiteral("halvix-focus-ring"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
}

HalvixFocusRing* HalvixFocusRing::current() {
  HalvixFocusRing* ring = ringInstance();
  return ring && ring->m_target && ring->isVisible() ? ring : nullptr;
}

void HalvixFocusRing::focusMoved(QWidget* now, Qt::FocusReason reason) {
  HalvixFocusRing* ring = ringInstance();
  if (now == ring) return;
  if (now && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason))
    bringIntoView(now);
  const bool show = now && reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason && !drawsOwnRing(now) &&
                    !now->isWindow() && !now->property(keysOnlyProperty).toBool();
  if (!show) {
    if (ring) ring->follow(nullptr);
    return;
  }
  if (!ring) {
    ring = new HalvixFocusRing;
    ringInstance() = ring;
  }
  ring->follow(now);
}

void HalvixFocusRing::follow(QWidget* target) {
  if (m_target) m_target->removeEventFilter(this);
  m_target = target;
  if (!target) {
    hide();
    return;
  }
  // Over the control's own children, inside its bounds.
  setParent(target);
  target->installEventFilter(this);
  place();
  show();
  raise();
}

void HalvixFocusRing::place() {
  if (m_target) setGeometry(m_target->rect());
}

bool HalvixFocusRing::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_target) {
    switch (event->type()) {
      case QEvent::Resize:
        place();
        break;
      case QEvent::ChildAdded:
        raise();
        break;
      case QEvent::FocusOut:
      case QEvent::Hide:
        hide();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void HalvixFocusRing::paintEvent(QPaintEvent*) {
  if (!m_target) return;
  QPainter p(this);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  const QVariant given = m_target->property(radiusProperty);
  const qreal radius = given.isValid() ? given.toReal() : std::min<qreal>(10, box.height() / 2);
  HalvixAccessibility::paintFocusRing(p, HalvixPaint::roundedRect(box, radius), hv(this).primary);
}
