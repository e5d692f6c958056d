#pragma once

// The provider's token usage of one realtime conversation, added up per
// response. The conversation screen reports the total once when it ends.

#include "core/shared/utils/ordered_json.h"

#include <QJsonValue>
#include <QString>

struct RealtimeUsage {
  qint64 promptTokens = 0;
  qint64 completionTokens = 0;
  qint64 audioInTokens = 0;
  qint64 audioOutTokens = 0;
  qint64 cachedInputTokens = 0;

  // A "response.done" usage value; anything but an object is ignored, and
  // numbers are read leniently (text, fractions truncated, else 0).
  void add(const QJsonValue& usage);
  void absorb(const RealtimeUsage& other);
  // The cached input count alone is not worth a report.
  bool isEmpty() const;
  // The report's five counters in their order.
  OrderedJson toJson() const;

  bool operator==(const RealtimeUsage&) const = default;
};
