#include "features/calls/services/call_reactions.h"

#include "features/calls/services/call.h"
#include "features/calls/services/call_current.h"
#include "features/calls/services/call_hub_link.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_owner.h"
#include "features/calls/services/group_call.h"

#include <QPointer>

QCoro::Task<> CallReactions::send(QString sticker, std::optional<QString> toUserId) {
  if (sticker.isEmpty()) co_return;
  const QPointer<CallManager> manager(&m_manager);
  const QString from = co_await m_owner.self().userId();
  if (!manager) co_return;
  QJsonObject payload{{QStringLiteral("sticker"), sticker}, {QStringLiteral("fromUserId"), from}};
  if (toUserId && !toUserId->isEmpty()) payload.insert(QStringLiteral("toUserId"), *toUserId);
  if (const std::optional<QString> outgoing = CurrentCall::outgoingCallId(manager))
    payload.insert(QStringLiteral("callId"), *outgoing);
  if (QPointer<GroupCall> group = manager->groupCall(); group && group->transport())
    co_await group->broadcast(payload);
  else if (QPointer<Call> call = manager->call())
    co_await call->broadcast(payload);
}

QCoro::Task<> CallReactions::send(QString peerUserId, QJsonObject reaction) {
  co_await m_manager.hub().sendReaction(std::move(peerUserId), std::move(reaction));
}
