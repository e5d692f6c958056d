#pragma once

// Reads out every new message that another user's agent relays to this
// user, one after another, through the agent speaker, and tells the screen
// reader the same line. Belongs to the account session, with the inbox it
// listens to.

#include "core/app_root/account_session.h"
#include "features/agent_relay/services/agent_relay_inbox.h"

#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <optional>

struct OpeningBrief;

class AppAgentAnnouncer {
public:
  // How many handled message ids are remembered.
  static constexpr int seenLimit = 512;

  explicit AppAgentAnnouncer(AccountSession::Key) {}
  static AppAgentAnnouncer& instance() { return AccountSession::current().get<AppAgentAnnouncer>(); }

  // Starts once: listens to the inbox after what it already delivered.
  void start(AgentRelayInbox& inbox);
  bool isStarted() const { return m_started; }
  // Names senders by user id; the id itself until the contacts are known.
  void setDisplayNameResolver(std::function<QString(const QString& userId)> resolver) { m_resolver = std::move(resolver); }
  // This user's id: their own relayed messages are never read out.
  void setOwnUserId(QString userId) { m_ownUserId = std::move(userId); }

  // What is said for `message`; none when there is nothing to read.
  std::optional<OpeningBrief> briefFor(const RelayInboxMessage& message) const;
  // The announcements still to be said, then those being said.
  QCoro::Task<> idle();

private:
  void onMessage(const RelayInboxMessage& message);
  bool remember(const QString& id);
  QCoro::Task<> speakQueued();

  bool m_started = false;
  QPointer<AgentRelayInbox> m_inbox;
  bool m_speaking = false;
  std::function<QString(const QString&)> m_resolver;
  QString m_ownUserId;
  QSet<QString> m_seen;
  std::deque<QString> m_seenOrder;
  std::deque<RelayInboxMessage> m_queue;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
  ~AppAgentAnnouncer() { *m_alive = false; }
};
HALVIX_ACCOUNT_SERVICE(AppAgentAnnouncer)
