#pragma once

// The relay screen's state: the signed-in user, their connections and
// relay grants, names for people, which grants are in force and which
// kinds of relay they allow, saving and revoking grants, the connection
// search, and one relay request at a time. Replies in a conversation go
// through it too. Owned by the relay screen.

#include "core/services/connections/connections_api.h"
#include "features/agent_relay/domain/relay_models.h"
#include "features/agent_relay/domain/relay_send_machine.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AgentRelayController final : public QObject {
  Q_OBJECT
public:
  explicit AgentRelayController(QObject* parent = nullptr);
  ~AgentRelayController() override;

  QCoro::Task<> load();
  bool loading() const { return m_loading; }
  const std::optional<QString>& error() const { return m_error; }
  const QString& myUserId() const { return m_myUserId; }
  QList<ConnectionListItem> connections() const { return m_connections; }
  bool hasConnections() const { return !m_connections.isEmpty(); }
  const QList<RelayGrant>& grants() const { return m_grants; }
  bool saving() const { return m_saving; }
  const RelaySendMachine& machine() const { return m_machine; }

  // "someone" for no id, "you" for the user, else the connection's name or the id.
  QString displayName(const QString& userId) const;
  std::optional<ConnectionUser> userFor(const QString& userId) const;
  QList<RelayGrant> grantsFor(const QString& userId, RelayDirection direction) const;
  std::optional<RelayGrant> activeGrant(const QString& userId, RelayDirection direction) const;
  QList<RelayMessageType> allowedSendTypes(const QString& userId) const;

  // None on success, else the sentence to show.
  QCoro::Task<std::optional<QString>> saveGrant(RelayAutonomy autonomy, QList<RelayCapability> capabilities,
                                                RelayDirection direction, std::optional<QDateTime> expiry,
                                                QString targetUserId);
  QCoro::Task<std::optional<QString>> revokeGrant(QString grantId);
  QCoro::Task<QList<ConnectionListItem>> searchConnections(QString query);

  QCoro::Task<> send(RelayDraft draft);
  QCoro::Task<> confirmPending();
  void resetSend();
  QCoro::Task<RelaySendResult> replyInThread(QString replyToMessageId, QString text, QString threadId,
                                             QString toUserId);

  // ISO-8601 in UTC with milliseconds and "Z".
  static QString isoUtc(const QDateTime& time);

signals:
  void changed();

private:
  QCoro::Task<RelaySendResult> guarded(QCoro::Task<RelaySendResult> call);
  QHash<QString, QString> namesCopy() const;

  bool m_loading = true;
  std::optional<QString> m_error;
  QString m_myUserId;
  QList<ConnectionListItem> m_connections;
  QList<RelayGrant> m_grants;
  bool m_saving = false;
  RelaySendMachine m_machine;
};
