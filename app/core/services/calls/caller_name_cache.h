#pragma once

// Display names of callers, for incoming calls that carry only an id. The
// names belong to the signed-in account and go with it.

#include "core/app_root/account_session.h"

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

class CallerNameCache {
public:
  explicit CallerNameCache(AccountSession::Key);
  static CallerNameCache& instance();
  // Would load the stored names and the connected contacts' names. Neither
  // source is part of this build, so nothing is loaded and the cache stays
  // cold; never fails.
  QCoro::Task<> warmUp();
  void clear() { m_names.clear(); }

  // True only after names were actually loaded.
  bool isWarm() const { return m_warm; }
  void put(const QString& userId, const QString& name) { m_names.insert(userId, name); }
  QString nameFor(const QString& userId) const { return m_names.value(userId); }
  int size() const { return int(m_names.size()); }

private:
  QHash<QString, QString> m_names;
  bool m_warm = false;
};
