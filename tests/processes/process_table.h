#pragma once

// The machine's processes as /proc shows them, for tests that check what a
// program left behind. A zombie counts as gone: it runs nothing and holds no
// port, and only its new parent (init, here) can reap it.

#include "core/runtime/clock.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace ProcessTable {

struct Entry {
  qint64 pid = 0;
  qint64 parent = 0;
  qint64 group = 0;
  char state = '?';
  QString name;  // the kernel's short name ("mosquitto")
};

// Every living (not zombie) process.
QList<Entry> living();
QList<Entry> livingChildren(qint64 parent);
QList<Entry> livingInGroup(qint64 group);
bool isAlive(qint64 pid);
// The process when it is alive.
std::optional<Entry> find(qint64 pid);

// Polls `done` (every 20 ms, turning the event loop) until it holds or
// `timeout` of real time passed; its last answer.
bool waitFor(const std::function<bool()>& done, Millis timeout);

// "pid name, pid name", for failure messages.
QString describe(const QList<Entry>& entries);

}  // namespace ProcessTable
