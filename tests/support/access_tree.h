#pragma once

// What a screen reader reaches of a window, read through Qt's accessibility
// interface: every object that is not marked invisible, with its role, name
// and state, and the faults a reader would stumble on.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <functional>

struct AccessNode {
  QAccessibleInterface* iface = nullptr;
  QObject* object = nullptr;
  QAccessible::Role role = QAccessible::NoRole;
  QString name;
  QAccessible::State state;
  QString path;  // the chain of roles and object names, for messages
};

namespace AccessTree {

inline QString describe(QAccessibleInterface* iface) {
  QObject* o = iface->object();
  QString what = QString::number(iface->role(), 16);
  if (o) {
    what += QLatin1Char(':') + QString::fromLatin1(o->metaObject()->className());
    if (!o->objectName().isEmpty()) what += QLatin1Char('#') + o->objectName();
  }
  return what;
}

// Depth first, skipping what is marked invisible together with what it holds.
inline QList<AccessNode> readable(QWidget* root) {
  QList<AccessNode> out;
  std::function<void(QAccessibleInterface*, const QString&, int)> walk = [&](QAccessibleInterface* iface,
                                                                             const QString& path, int depth) {
    if (!iface || !iface->isValid() || depth > 80) return;
    const QAccessible::State st = iface->state();
    if (st.invisible) return;
    const QString here = path + QLatin1Char('/') + describe(iface);
    out.append({iface, iface->object(), iface->role(), iface->text(QAccessible::Name), st, here});
    for (int i = 0, n = iface->childCount(); i < n; ++i) walk(iface->child(i), here, depth + 1);
  };
  walk(QAccessible::queryAccessibleInterface(root), QString(), 0);
  return out;
}

// Every object of the tree, as a reader walking the bus gets it: what is
// marked invisible too, with the nearest widget each belongs to (a cell or a
// painted part has no object of its own).
struct WalkedNode {
  AccessNode node;
  QWidget* widget = nullptr;
};
inline QList<WalkedNode> everything(QWidget* root) {
  QList<WalkedNode> out;
  std::function<void(QAccessibleInterface*, const QString&, QWidget*, int)> walk =
      [&](QAccessibleInterface* iface, const QString& path, QWidget* owner, int depth) {
        if (!iface || !iface->isValid() || depth > 80) return;
        QObject* o = iface->object();
        if (o && o->isWidgetType()) owner = static_cast<QWidget*>(o);
        const QString here = path + QLatin1Char('/') + describe(iface);
        out.append({{iface, o, iface->role(), iface->text(QAccessible::Name), iface->state(), here}, owner});
        for (int i = 0, n = iface->childCount(); i < n; ++i) walk(iface->child(i), here, owner, depth + 1);
      };
  walk(QAccessible::queryAccessibleInterface(root), QString(), root, 0);
  return out;
}

// A role that tells the reader nothing about what a control does.
inline bool isVagueRole(QAccessible::Role role) {
  return role == QAccessible::NoRole || role == QAccessible::Client || role == QAccessible::Pane ||
         role == QAccessible::Grouping || role == QAccessible::Window || role == QAccessible::Whitespace;
}

// What a reader offers to press or toggle: it must say what it is.
inline bool isButtonRole(QAccessible::Role role) {
  return role == QAccessible::Button || role == QAccessible::ButtonMenu || role == QAccessible::ButtonDropDown ||
         role == QAccessible::CheckBox || role == QAccessible::RadioButton || role == QAccessible::Link ||
         role == QAccessible::PageTab || role == QAccessible::MenuItem;
}

inline bool isInteractive(const AccessNode& n) {
  if (n.state.focusable || n.state.checkable) return true;
  const QAccessibleActionInterface* actions = n.iface->actionInterface();
  if (!actions) return false;
  for (const QString& a : actions->actionNames())
    if (a != QAccessibleActionInterface::setFocusAction()) return true;
  return false;
}

// The last few steps of a path: enough to find the object.
inline QString tail(const QString& path, int steps = 3) {
  const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return parts.mid(std::max<qsizetype>(0, parts.size() - steps)).join(QLatin1Char('/'));
}

// A widget that shows the hand over itself takes a click: it must be a
// control a reader can press and the keyboard can reach, not a panel or a
// label (or a part of a control that is one).
inline bool actsAsButton(const QWidget* w) {
  if (!w->testAttribute(Qt::WA_SetCursor) || w->cursor().shape() != Qt::PointingHandCursor) return false;
  if (!w->isVisible() || !w->isEnabled()) return false;
  // A part of a control that takes the keyboard (a field's own icon, a
  // row's label) acts through it.
  for (const QWidget* up = w->parentWidget(); up; up = up->parentWidget()) {
    if (up->isWindow()) break;
    if (up->focusPolicy() != Qt::NoFocus && up->testAttribute(Qt::WA_SetCursor) &&
        up->cursor().shape() == Qt::PointingHandCursor)
      return false;
  }
  return true;
}

struct Faults {
  QStringList unnamed;      // focusable or a button, with no name
  QStringList roleless;     // interactive, with a vague role
  QStringList mouseOnly;    // takes a click, yet is read as a panel or a label, or the keyboard cannot reach it
  QStringList hiddenPage;   // showing or focused, yet part of what the user does not see
  QStringList repeated;     // controls of one screen with the same name: which does what?

  bool empty() const {
    return unnamed.isEmpty() && roleless.isEmpty() && mouseOnly.isEmpty() && hiddenPage.isEmpty() && repeated.isEmpty();
  }
  QString report() const {
    QString r;
    for (const QString& s : unnamed) r += QStringLiteral("unnamed: ") + tail(s) + QLatin1Char('\n');
    for (const QString& s : roleless) r += QStringLiteral("no role: ") + tail(s) + QLatin1Char('\n');
    for (const QString& s : mouseOnly) r += QStringLiteral("clicked, not a control: ") + tail(s) + QLatin1Char('\n');
    for (const QString& s : hiddenPage) r += QStringLiteral("hidden page: ") + tail(s) + QLatin1Char('\n');
    for (const QString& s : repeated) r += QStringLiteral("repeated: ") + s + QLatin1Char('\n');
    return r;
  }
};

// `shown` says whether a widget belongs to what is on screen now (the
// current page, the app-wide layers). Whatever is reached must be named;
// nothing of the rest may say it is showing or has the keyboard.
inline Faults faults(QWidget* root, const std::function<bool(const QWidget*)>& shown = {}) {
  Faults f;
  QHash<QString, QStringList> byName;
  for (const AccessNode& n : readable(root)) {
    // Cells of a list or table are objects of the view itself.
    const bool cell = n.role == QAccessible::ListItem || n.role == QAccessible::Cell || n.role == QAccessible::Row ||
                      n.role == QAccessible::TreeItem;
    const bool mustBeNamed = n.state.focusable || (isButtonRole(n.role) && !n.state.disabled);
    if (mustBeNamed && n.name.trimmed().isEmpty() && n.role != QAccessible::ScrollBar) f.unnamed << n.path;
    if (!cell && isInteractive(n) && isVagueRole(n.role)) f.roleless << n.path;
    if (n.object && n.object->isWidgetType() && n.iface->object() == n.object) {
      const auto* w = static_cast<const QWidget*>(n.object);
      const bool pressable = isButtonRole(n.role) || n.role == QAccessible::Slider || n.role == QAccessible::ComboBox ||
                             n.role == QAccessible::SpinBox || n.role == QAccessible::EditableText ||
                             n.role == QAccessible::PageTabList || n.role == QAccessible::List ||
                             n.role == QAccessible::Table || n.role == QAccessible::Tree;
      if (actsAsButton(w) && (!pressable || w->focusPolicy() == Qt::NoFocus) && (!shown || shown(w)))
        f.mouseOnly << n.path + QStringLiteral(" [") + QString::number(n.role, 16) + QLatin1Char(']');
    }
    // Copies of one control (one per row: the same class, the same name
    // but for the row's id) must each say what they act on. Only what is on
    // screen at once competes for a name.
    if (isButtonRole(n.role) && !n.name.trimmed().isEmpty() && n.object && !n.state.offscreen &&
        (!shown || !n.object->isWidgetType() || shown(static_cast<QWidget*>(n.object)))) {
      QString kind = n.object->objectName();
      kind.truncate(std::max<qsizetype>(0, std::max(kind.lastIndexOf(QLatin1Char('-')), kind.lastIndexOf(QLatin1Char(':')))));
      byName[QString::fromLatin1(n.object->metaObject()->className()) + QLatin1Char('/') + kind + QLatin1Char('/') +
             n.name.trimmed()] << n.path;
    }
  }
  for (auto it = byName.cbegin(); it != byName.cend(); ++it)
    if (it.value().size() > 1)
      f.repeated << QStringLiteral("%1 x \"%2\" (%3)")
                        .arg(it.value().size())
                        .arg(it.key().section(QLatin1Char('/'), 2), tail(it.value().first()));
  if (shown) {
    for (const WalkedNode& w : everything(root)) {
      const bool showing = !w.node.state.invisible && !w.node.state.offscreen;
      if ((showing || w.node.state.focused) && w.widget && !shown(w.widget)) f.hiddenPage << w.node.path;
    }
  }
  return f;
}

// The reached objects whose name contains `text`.
inline QList<AccessNode> named(QWidget* root, const QString& text) {
  QList<AccessNode> out;
  for (const AccessNode& n : readable(root))
    if (n.name.contains(text) || n.iface->text(QAccessible::Value).contains(text)) out.append(n);
  return out;
}

}  // namespace AccessTree
