#pragma once

// The stickers of a live call: those this side sends to its peer or to
// every person of a group call, and the last one a peer sent.

#include "core/runtime/value_notifier.h"
#include "features/calls/services/call_values.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class CallDelegate;
class CallManager;

class CallReactions {
public:
  CallReactions(CallManager& manager, CallDelegate& owner) : m_manager(manager), m_owner(owner) {}
  CallReactions(const CallReactions&) = delete;
  CallReactions& operator=(const CallReactions&) = delete;

  // Sends a sticker to the call's peer (or, in a group, to every person in
  // it); an empty sticker sends nothing. Failures are skipped.
  QCoro::Task<> send(QString sticker, std::optional<QString> toUserId = std::nullopt);
  // "SendReaction" with the peer and the reaction (remote control's sender).
  QCoro::Task<> send(QString peerUserId, QJsonObject reaction);
  // The last sticker a call's peer sent.
  ValueNotifier<std::optional<CallReaction>>& last() { return m_last; }
  void received(const QString& sticker) { m_last.setValue(CallReaction{sticker, ++m_serial}); }

private:
  CallManager& m_manager;
  CallDelegate& m_owner;
  ValueNotifier<std::optional<CallReaction>> m_last;
  quint64 m_serial = 0;
};
