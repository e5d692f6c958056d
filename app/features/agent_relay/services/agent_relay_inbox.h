#pragma once

// Messages relayed between assistants arrive here over the direct-message
// hub. The hub listener comes with the agent-relay subsystem; the splash
// installs the handler that opens the relay screen.

#include <QString>

#include <functional>

struct RelayInboxMessage {
  QString threadId;
  QString with;  // the counterpart's user id
};

class AgentRelayInbox {
public:
  static AgentRelayInbox& instance() {
    static AgentRelayInbox inbox;
    return inbox;
  }

  std::function<void(const RelayInboxMessage&)> onMessage;

  // Once per run.
  void ensureListening() { m_listening = true; }
  bool isListening() const { return m_listening; }
  // What the hub listener calls for each relayed message.
  void deliver(const RelayInboxMessage& message) {
    if (onMessage) onMessage(message);
  }
  void resetForTests() {
    onMessage = {};
    m_listening = false;
  }

private:
  bool m_listening = false;
};
