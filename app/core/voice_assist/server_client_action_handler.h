#pragma once

// Runs the actions that the server-side assistant asks the app to perform
// ("ReceiveClientAction" on the AI chat hub) and builds the answer for
// "ClientActionResult": {callId, ok, value, error (only when ok is false)}.
//
// Each call id is claimed, among the last 256, before its action runs, so a
// request delivered again while the first still waits for the user is
// dropped. Outward-facing actions, hanging up and settings changes are put
// to the user over the navigator, one dialog at a time; a flood beyond a
// few waiting requests is refused with one notice.

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class ServerClientActionHandler {
public:
  static constexpr int rememberedCallIds = 256;
  // Requests that may wait for the user at once (one shown, the rest
  // queued); more are refused with "too_many_requests".
  static constexpr int maxWaitingAsks = 3;

  // The answer, or nullopt for a request without a call id or with one
  // already claimed. Never throws.
  static QCoro::Task<std::optional<QJsonObject>> handle(QJsonObject request);
};
