#pragma once

// The relayed messages of the signed-in account, both ways, as the
// direct-message hub delivers them: "AgentRelayReceived" for what other
// people's agents relay to this user, "AgentRelaySent" for this user's own
// relays coming back. Kept in memory only, newest insert first, at most
// 200. Each received message is announced with a snack bar that can open
// the relay screen on its thread.
//
// Belongs to the account session: sign-out or a switch of account ends it
// with its handlers, its list, its names and its open callback, and the
// module starts the next account's inbox once it signs in.

#include "core/app_root/account_session.h"
#include "features/agent_relay/domain/relay_models.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class DMSSignalRService;

class AgentRelayInbox final : public QObject {
  Q_OBJECT
public:
  static constexpr int capacity = 200;
  static constexpr const char* receivedEvent = "AgentRelayReceived";
  static constexpr const char* sentEvent = "AgentRelaySent";

  explicit AgentRelayInbox(AccountSession::Key key);
  ~AgentRelayInbox() override;
  static AgentRelayInbox& instance() { return AccountSession::current().get<AgentRelayInbox>(); }

  // Newest insert first. Every change is a whole new list.
  const QList<RelayInboxMessage>& messages() const { return m_messages; }

  // The name shown for a user id; the id itself until names are set.
  QString nameOf(const QString& userId) const;
  // Names known by user id (a copy, so nothing here points into a screen).
  void setNames(QHash<QString, QString> names);
  // Opens the relay screen on a message; set when the inbox starts.
  std::function<void(const RelayInboxMessage&)> onOpen;

  // Registers the two hub handlers once, brings the hub up and reads the
  // connections' names, so a relay is named before the relay page ever opened.
  void ensureListening();
  bool isListening() const { return m_listening; }
  // Removes the handlers (when listening) and empties the list.
  void stop();

  // Files one message: an earlier copy with the same non-empty id goes,
  // the new one goes in front.
  void insert(const RelayInboxMessage& message);

signals:
  void messagesChanged();

private:
  void ingest(const QJsonObject& payload, RelayInboxDirection direction, bool announce);
  void announce(const RelayInboxMessage& message);
  QCoro::Task<> loadConnectionNames();

  QList<RelayInboxMessage> m_messages;
  QHash<QString, QString> m_names;
  AccountSession* m_session;  // the owner, which outlives this
  QPointer<DMSSignalRService> m_hub;
  bool m_listening = false;
};
HALVIX_ACCOUNT_SERVICE(AgentRelayInbox)
