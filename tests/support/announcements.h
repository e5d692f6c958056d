#pragma once

// What assistive technology is told while one lives: every announcement of
// the live region, in order. Only one listens at a time (Qt keeps one hook).

#include <QAccessible>
#include <QAccessibleInterface>
#include <QStringList>

class Announcements {
public:
  Announcements() {
    said().clear();
    QAccessible::installUpdateHandler(&Announcements::record);
  }
  ~Announcements() { QAccessible::installUpdateHandler(nullptr); }
  Announcements(const Announcements&) = delete;
  Announcements& operator=(const Announcements&) = delete;

  const QStringList& all() const { return said(); }
  bool contains(const QString& text) const { return said().contains(text); }

private:
  static QStringList& said() {
    static QStringList texts;
    return texts;
  }
  static void record(QAccessibleEvent* event) {
    if (event->type() != QAccessible::Alert) return;
    if (QAccessibleInterface* iface = event->accessibleInterface(); iface && iface->role() == QAccessible::Notification)
      said() << iface->text(QAccessible::Name);
  }
};
