/*
 * Looks up the client's time limit for a path in a small fixed table and compares it with the
 * limit the server announces.
 */
#include "core/shared/services/api/api_route_budget.h"

const QList<ApiRouteBudget>& ApiRouteBudgets::table() {
  static const QList<ApiRouteBudget> rows{
      {QStringLiteral("/api/agent/"), Millis(25000), QStringLiteral("ClientTimeoutBudget.AgentGatewayServerBudget"),
       QStringLiteral("agent control-plane call into the runtime; panels show progress for the whole wait")},
      {QStringLiteral("/AiProvider/test"), Millis(25000),
       QStringLiteral("ClientTimeoutBudget.AiProviderTestServerBudget"),
       QStringLiteral("bridged round-trip to the user's own computer; the Test button shows a spinner for the whole "
                      "wait")},
  };
  return rows;
}

Millis apiTimeoutForPath(const QString& path) {
  const QString lower = path.toLower();
  // The first row found anywhere in the path wins, ignoring case, so /API/Agent/run gets 25000 ms.
  for (const ApiRouteBudget& row : ApiRouteBudgets::table())
    if (lower.contains(row.pathFragment.toLower())) return row.timeout;
  return ApiRouteBudgets::defaultTimeout;
}

std::optional<bool> advertisedBudgetFits(const QString& path, const std::optional<QString>& headerValue) {
  if (!headerValue) return std::nullopt;
  bool ok = false;
  const qint64 seconds = headerValue->trimmed().toLongLong(&ok);
  if (!ok || seconds <= 0) return std::nullopt;
  const qint64 clientMs = apiTimeoutForPath(path).count();
  // At 25000 ms, 20 advertised seconds just fit (25 x 1000) and 21 do not; at the default 12000 ms
  // the most that fits is 7.
  return clientMs >= (seconds + 5) * 1000;
}
