#pragma once

// Realtime usage reports that could not be delivered wait here, in the
// preferences, and go out before the next report. At most the newest 50 are
// kept; a report replaces a queued one of the same conversation. The queue is
// read again right before every write, so a report queued while a flush is
// under way is never written over. Static members on the profile's
// preferences.

#include "core/shared/utils/ordered_json.h"

#include <QList>

#include <qcoro/qcorotask.h>

class PendingVoiceUsageStore {
public:
  static constexpr const char* preferenceKey = "realtime_pending_usage_v1";
  static constexpr int maxQueued = 50;

  // Posts the report; queues it when that fails. True when delivered.
  static QCoro::Task<bool> reportOrQueue(OrderedJson report);
  static void add(const OrderedJson& report);
  // Posts every queued report in order; those that fail stay.
  static QCoro::Task<> flush();

  // The queued reports, oldest first (entries that are not JSON objects are
  // skipped).
  static QList<OrderedJson> queued();
};
