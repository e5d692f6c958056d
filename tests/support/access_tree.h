#pragma once

// What a screen reader reaches of a window, read through Qt's accessibility
// interface: every object that is not marked invisible, with its role, name
// and state, and the faults a reader would stumble on.

#include <QAccessible>
#include <QAccessibleInterface>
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

// A role that tells the reader nothing about what a control does.
inline bool isVagueRole(QAccessible::Role role) {
  return role == QAccessible::NoRole || role == QAccessible::Client || role == QAccessible::Pane ||
         role == QAccessible::Grouping || role == QAccessible::Window;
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

struct Faults {
  QStringList unnamed;      // focusable, with no name
  QStringList roleless;     // interactive, with a vague role
  QStringList hiddenPage;   // reached, yet part of what the user does not see

  bool empty() const { return unnamed.isEmpty() && roleless.isEmpty() && hiddenPage.isEmpty(); }
  QString report() const {
    QString r;
    for (const QString& s : unnamed) r += QStringLiteral("unnamed: ") + tail(s) + QLatin1Char('\n');
    for (const QString& s : roleless) r += QStringLiteral("no role: ") + tail(s) + QLatin1Char('\n');
    for (const QString& s : hiddenPage) r += QStringLiteral("hidden page: ") + tail(s) + QLatin1Char('\n');
    return r;
  }
};

// `shown` says whether a widget belongs to what is on screen now (the
// current page, the app-wide layers); everything reached must.
inline Faults faults(QWidget* root, const std::function<bool(const QWidget*)>& shown = {}) {
  Faults f;
  for (const AccessNode& n : readable(root)) {
    // Cells of a list or table are objects of the view itself.
    const bool cell = n.role == QAccessible::ListItem || n.role == QAccessible::Cell || n.role == QAccessible::Row ||
                      n.role == QAccessible::TreeItem;
    if (n.state.focusable && n.name.trimmed().isEmpty() && n.role != QAccessible::ScrollBar) f.unnamed << n.path;
    if (!cell && isInteractive(n) && isVagueRole(n.role)) f.roleless << n.path;
    if (shown && n.object && n.object->isWidgetType() && !cell && !shown(static_cast<QWidget*>(n.object)))
      f.hiddenPage << n.path;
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
