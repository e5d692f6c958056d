#pragma once

// Display names of callers by user id: the names kept from the last run
// ("halvix:callerNameCache:v1:" and the account's scope) and those of the
// connected people, warmed after sign-in. The names belong to the signed-in
// account and go with it.

#include "core/app_root/account_session.h"

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

class CallerNameCache {
public:
  static inline const QString keyPrefix = QStringLiteral("halvix:callerNameCache:v1:");

  explicit CallerNameCache(AccountSession::Key);
  static CallerNameCache& instance();
  // The stored names, then every connected person's, then all of them back
  // into the store. A listing that fails keeps what was loaded; never fails.
  QCoro::Task<> warmUp();
  // Adds the stored entries whose id and name are both texts that are not
  // empty; failures are swallowed.
  QCoro::Task<> loadPersisted();
  // Writes the whole map; failures are swallowed.
  QCoro::Task<> persist();
  // Empties the map here; the stored one stays.
  void clear() {
    m_names.clear();
    m_warm = false;
  }

  // True once names were actually loaded (stored or listed).
  bool isWarm() const { return m_warm; }
  void put(const QString& userId, const QString& name) { m_names.insert(userId, name); }
  QString nameFor(const QString& userId) const { return m_names.value(userId); }
  int size() const { return int(m_names.size()); }

private:
  QHash<QString, QString> m_names;
  bool m_warm = false;
};
HALVIX_ACCOUNT_SERVICE(CallerNameCache)
