#pragma once

// Missed calls per peer that have not been looked at, for the badges of the
// call screens. They belong to the signed-in account: every change of
// account resets them.

#include "core/app_root/account_session.h"
#include "core/runtime/value_notifier.h"

#include <QHash>
#include <QString>

class MissedCallService {
public:
  explicit MissedCallService(AccountSession::Key);
  static MissedCallService& instance();
  ValueNotifier<QHash<QString, int>>& counts() { return m_counts; }
  int total() const;
  void recordMissed(const QString& peerId);
  void reset() { m_counts.setValue({}); }

private:
  ValueNotifier<QHash<QString, int>> m_counts;
};
