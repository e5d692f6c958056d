#pragma once

// Missed calls per peer that have not been looked at, for the badges of the
// call screens. They belong to the signed-in account: every change of
// account resets them.

#include "core/runtime/value_notifier.h"
#include "core/services/account_scope.h"

#include <QHash>
#include <QString>

class MissedCallService {
public:
  static MissedCallService& instance();
  ValueNotifier<QHash<QString, int>>& counts() { return m_counts; }
  int total() const;
  void recordMissed(const QString& peerId);
  void reset() { m_counts.setValue({}); }

private:
  MissedCallService();
  ValueNotifier<QHash<QString, int>> m_counts;
  AccountScope::Registration m_scope;
};
