#pragma once

// The backend's agent relay under "/AgentRelay": the user's grants, and
// relaying a message, a reply in a thread, or a relay held for the user's
// OK. Every call is one REST request with the client's default switches.
// The grant calls pass the client's failures on; the three relay calls
// answer refusals and failures as their result instead.

#include "features/agent_relay/domain/relay_models.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct ApiResponse;
class ApiException;

class A2ARelayApi {
public:
  static QCoro::Task<QList<RelayGrant>> listGrants();
  // `expiresUtc`: ISO-8601 UTC; none or empty sends no expiry at all.
  static QCoro::Task<RelayGrant> createGrant(RelayAutonomy autonomy, QList<RelayCapability> capabilities,
                                             RelayDirection direction, std::optional<QString> expiresUtc,
                                             QString targetUserId);
  // The revoked grant's id.
  static QCoro::Task<QString> revokeGrant(QString grantId);

  static QCoro::Task<RelaySendResult> send(QString text, QString toUserId, RelayMessageType type);
  static QCoro::Task<RelaySendResult> reply(QString replyToMessageId, QString text, QString threadId, QString toUserId);
  static QCoro::Task<RelaySendResult> confirm(QString intentToken, QString text, QString toUserId,
                                              RelayMessageType type);

  // The grants of an answer: under "grants", "Grants", "value" or "data".
  static QList<RelayGrant> grantsOf(const ApiResponse& response);
  // What a REST failure of a relay call means for the user.
  static RelaySendResult resultFor(const ApiException& failure);
};
