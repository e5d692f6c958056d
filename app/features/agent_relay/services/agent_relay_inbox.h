#pragma once

// Messages relayed between assistants arrive here over the direct-message
// hub. The hub listener comes with the agent-relay subsystem; the splash
// installs the handler that opens the relay screen.

#include "core/app_root/account_session.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

// What a relayed message is, by its wire text ("relay-text", "relay-voice",
// "notify", "post-thread").
enum class RelayMessageType { relayText, relayVoice, notify, postThread };

struct RelayInboxMessage {
  QString messageId;
  QString threadId;
  QString with;  // the counterpart's user id
  RelayMessageType type = RelayMessageType::relayText;
  QString agentOwnerUserId;
  std::optional<QString> agentUserId, text, transcript, audioRef, attribution;
  bool viaAgent = true;
  QDateTime at;

  // Keys camel or Pascal; a type matching no wire text is relayText, a
  // missing time is now. Never throws.
  static RelayInboxMessage fromJson(const QJsonObject& json);
  static RelayMessageType typeFromWire(const QString& wire);
};

class AgentRelayInbox {
public:
  explicit AgentRelayInbox(AccountSession::Key) {}
  static AgentRelayInbox& instance() { return AccountSession::current().get<AgentRelayInbox>(); }

  std::function<void(const RelayInboxMessage&)> onMessage;

  // Asked once per account. The hub listener comes with its subsystem, so
  // the wish is only noted and nothing reads as listening.
  void ensureListening() { m_listenAsked = true; }
  bool isListening() const { return false; }
  bool wasListenAsked() const { return m_listenAsked; }
  // What the hub listener calls for each relayed message.
  void deliver(const RelayInboxMessage& message) {
    if (onMessage) onMessage(message);
  }
private:
  bool m_listenAsked = false;
};
