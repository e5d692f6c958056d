#pragma once

// Every accessibility event sent while one lives, as assistive technology
// gets it: the kind, the object, and the text it carries (the inserted,
// removed or replaced text of an edit, and the object's name and value as a
// reader would read them then). Only one may live at a time.
//
// Qt sends events only while a reader's bus is there: tests that need them
// run under tests/support/scripts/with_access_bus.sh, and `available()`
// waits for the bus to take the program.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QGuiApplication>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTest>

struct AccessEvent {
  QAccessible::Event type = QAccessible::InvalidEvent;
  QPointer<QObject> object;
  QStringList edited;  // what an edit inserted, removed or replaced
  QString name;
  QString value;       // the value, and the whole text of a text object
  // Everything of the object's contents the reader got, its name apart.
  QString contents() const { return edited.join(QLatin1Char('|')) + QLatin1Char('|') + value; }
};

class AccessEvents {
public:
  AccessEvents() {
    m_previous = QAccessible::installUpdateHandler(&AccessEvents::record);
    current() = this;
  }
  ~AccessEvents() {
    QAccessible::installUpdateHandler(m_previous);
    current() = nullptr;
  }
  AccessEvents(const AccessEvents&) = delete;
  AccessEvents& operator=(const AccessEvents&) = delete;

  // False when the program does not run on an accessibility bus; such a
  // test is skipped, and fails where the script said the bus is there.
  static bool available() {
    // The offscreen platform has no bridge to a reader's bus: nothing will
    // take the program there, so there is nothing to wait for.
    if (!expected() && QGuiApplication::platformName() == QLatin1String("offscreen")) return QAccessible::isActive();
    return QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000);
  }
  static bool expected() { return qEnvironmentVariableIsSet("HALVIX_ACCESS_BUS"); }

  const QList<AccessEvent>& all() const { return m_events; }
  // The events about `object` (or one of its parts).
  QList<AccessEvent> about(const QObject* object) const {
    QList<AccessEvent> out;
    for (const AccessEvent& e : m_events)
      if (e.object == object) out << e;
    return out;
  }
  void clear() { m_events.clear(); }

private:
  static AccessEvents*& current() {
    static AccessEvents* instance = nullptr;
    return instance;
  }
  static void record(QAccessibleEvent* event) {
    AccessEvents* self = current();
    if (!self) return;
    AccessEvent e;
    e.type = event->type();
    e.object = event->object();
    switch (event->type()) {
      case QAccessible::TextInserted:
        e.edited << static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
        break;
      case QAccessible::TextRemoved:
        e.edited << static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
        break;
      case QAccessible::TextUpdated: {
        auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
        e.edited << update->textRemoved() << update->textInserted();
        break;
      }
      default:
        break;
    }
    if (QAccessibleInterface* iface = event->accessibleInterface()) {
      e.name = iface->text(QAccessible::Name);
      e.value = iface->text(QAccessible::Value);
      if (QAccessibleTextInterface* text = iface->textInterface())
        e.value += QLatin1Char('|') + text->text(0, text->characterCount());
    }
    self->m_events << e;
  }

  QAccessible::UpdateHandler m_previous = nullptr;
  QList<AccessEvent> m_events;
};
