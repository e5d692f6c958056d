#include "core/services/calls/missed_call_service.h"

MissedCallService& MissedCallService::instance() { return AccountSession::current().get<MissedCallService>(); }

MissedCallService::MissedCallService(AccountSession::Key) {}

int MissedCallService::total() const {
  int sum = 0;
  for (int n : m_counts.value()) sum += n;
  return sum;
}

void MissedCallService::recordMissed(const QString& peerId) {
  auto counts = m_counts.value();
  counts[peerId] += 1;
  m_counts.setValue(counts);
}
