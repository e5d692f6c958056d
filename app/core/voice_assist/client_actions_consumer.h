#pragma once

// The client actions a support assistant's reply carries: only looks and
// moving around the app run from a reply, each without asking, page changes
// only while the user lets an AI open pages.

#include "core/voice_assist/app_action_registry.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class ClientActionsConsumer {
public:
  explicit ClientActionsConsumer(AppActionRegistry& registry) : m_registry(registry) {}

  static bool isAllowedFromReply(const QString& action);
  // The reply's "client_actions" (else "clientActions") that are objects.
  static QList<QJsonObject> extract(const std::optional<QJsonObject>& reply);
  // One outcome per element, in order, each finished before the next.
  QCoro::Task<QList<ClientActionOutcome>> consume(QList<QJsonObject> actions);

private:
  QCoro::Task<ClientActionOutcome> dispatchOne(QJsonObject element);

  AppActionRegistry& m_registry;
};
