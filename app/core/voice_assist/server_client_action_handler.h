#pragma once

// Runs the actions that the server-side assistant asks the app to perform
// ("ReceiveClientAction" on the AI chat hub) and builds the answer for
// "ClientActionResult": {callId, ok, value, error (only when ok is false)}.
//
// No app action can run in this build yet, so every request with a call id
// is answered with ok false and a text naming the problem. Each call id is
// answered at most once among the last 256.

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class ServerClientActionHandler {
public:
  static constexpr int rememberedCallIds = 256;

  // The answer, or nullopt for a request without a call id or with one
  // already answered. Never throws.
  static QCoro::Task<std::optional<QJsonObject>> handle(QJsonObject request);
};
