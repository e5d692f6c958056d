#pragma once

// The call history that the call screens show. It belongs to the signed-in
// account: every change of account empties it. The calls engine fills it
// when it comes; until then it only holds what was put in.

#include "core/app_root/account_session.h"
#include "core/runtime/value_notifier.h"

#include <QList>
#include <QVariantMap>

class CallHistoryStore {
public:
  explicit CallHistoryStore(AccountSession::Key);
  static CallHistoryStore& instance();
  ValueNotifier<QList<QVariantMap>>& entries() { return m_entries; }
  void add(QVariantMap entry);
  void reset() { m_entries.setValue({}); }

private:
  ValueNotifier<QList<QVariantMap>> m_entries;
};
