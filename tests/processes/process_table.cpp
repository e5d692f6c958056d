/*
 * Turns /proc/PID/stat into entries and filters them by parent or group. The lookups all go
 * through find, which is where dead processes are dropped, and each call reads /proc afresh, so a
 * result is a snapshot that may be out of date when it is used. waitFor repeats such a check while
 * events are handled.
 */
#include "processes/process_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <optional>

namespace ProcessTable {

namespace {

// /proc/PID/stat: "pid (name) state ppid pgrp ..."; the name may hold spaces
// and parentheses, so it ends at the last ')'.
std::optional<Entry> read(qint64 pid) {
  QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
  // A process can end between the listing of /proc and this open; it then counts as absent.
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray stat = file.readAll();
  const qsizetype open = stat.indexOf('(');
  const qsizetype close = stat.lastIndexOf(')');
  if (open < 0 || close < open) return std::nullopt;
  // Skips ") ", so rest starts at the state: "12 (a) b) S 1 12" gives the name "a) b" and the
  // fields S, 1 and 12.
  const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
  if (rest.size() < 3 || rest[0].isEmpty()) return std::nullopt;
  Entry e;
  e.pid = pid;
  e.name = QString::fromUtf8(stat.mid(open + 1, close - open - 1));
  e.state = rest[0].at(0);
  e.parent = rest[1].toLongLong();
  e.group = rest[2].toLongLong();
  return e;
}

}  // namespace

QList<Entry> living() {
  QList<Entry> all;
  const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    bool number = false;
    const qint64 pid = name.toLongLong(&number);
    if (!number) continue;
    if (const auto e = find(pid)) all << *e;
  }
  return all;
}

QList<Entry> livingChildren(qint64 parent) {
  QList<Entry> found;
  for (const Entry& e : living())
    if (e.parent == parent) found << e;
  return found;
}

QList<Entry> livingInGroup(qint64 group) {
  QList<Entry> found;
  for (const Entry& e : living())
    if (e.group == group) found << e;
  return found;
}

std::optional<Entry> find(qint64 pid) {
  auto e = read(pid);
  if (e && (e->state == 'Z' || e->state == 'X')) e.reset();
  return e;
}

bool isAlive(qint64 pid) { return find(pid).has_value(); }

bool waitFor(const std::function<bool()>& done, Millis timeout) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    // Asks once more at the deadline, since the condition may have come true during the last
    // sleep.
    if (waited.elapsed() >= timeout.count()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(20);
  }
  return true;
}

QString describe(const QList<Entry>& entries) {
  QStringList parts;
  for (const Entry& e : entries) parts << QStringLiteral("%1 %2").arg(e.pid).arg(e.name);
  return parts.join(QStringLiteral(", "));
}

}  // namespace ProcessTable
