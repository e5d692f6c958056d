#pragma once

// Display names of callers, for incoming calls that carry only an id. The
// cache itself comes with the calls engine.

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

class CallerNameCache {
public:
  static CallerNameCache& instance();
  // Loads the stored names and the connected contacts' names; never fails.
  QCoro::Task<> warmUp();
  void clear() { m_names.clear(); }

  bool isWarm() const { return m_warm; }
  void put(const QString& userId, const QString& name) { m_names.insert(userId, name); }
  QString nameFor(const QString& userId) const { return m_names.value(userId); }
  int size() const { return int(m_names.size()); }

private:
  QHash<QString, QString> m_names;
  bool m_warm = false;
};
