#pragma once

// The client of the call hub ("/CallHub") of the signed-in account: offers,
// answers, ICE candidates, hang-ups, declines and in-call messages between
// two users, and the call rooms of group calls. The call manager owns it
// and passes a handler for every event; the hub keeps the connection up
// across drops (reconnects after 0, 2, 10 and 30 s, then it closes).
//
// Payloads reach handlers as objects: JSON text is decoded, anything that is
// not an object becomes an empty one. Events without a sender are dropped.

#include "core/shared/services/signalr/hub_connection.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class CallHubError : public std::runtime_error {
public:
  explicit CallHubError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct CallHubHandlers {
  using Signal = std::function<void(const QString& from, const QJsonObject& payload)>;
  using Roster = std::function<void(const QString& roomId, const QString& userId)>;
  // Always subscribed (an absent handler ignores the event).
  Signal onAnswer, onHangUp, onDecline, onHandledElsewhere;
  // Subscribed only when given.
  Signal onOffer, onIceCandidate, onReaction, onIncomingGroupCall, onRemovedFromCallRoom;
  Roster onParticipantJoined, onParticipantLeft;
  std::function<void(bool connected)> onConnectionState;
};

// Whose hub it is: the user (empty: nobody signed in), the API endpoint the
// hub hangs on, the bearer each negotiation carries, and the refresh tried
// once before a failed start is tried again. `app()` is the signed-in
// account's.
struct CallHubAccess {
  std::function<QCoro::Task<QString>()> userId;
  std::function<QString()> apiBaseUrl;
  std::function<QCoro::Task<QString>()> accessToken;
  std::function<QCoro::Task<bool>()> hasRefreshToken;
  std::function<QCoro::Task<>()> refreshToken;

  static CallHubAccess app();
};

class CallSignalRService : public QObject {
  Q_OBJECT
public:
  static constexpr const char* hubPath = "/CallHub";
  static constexpr Millis connectedWait{10000};
  static constexpr Millis connectedPoll{200};

  // The signed-in account's hub.
  explicit CallSignalRService(QObject* parent = nullptr);
  explicit CallSignalRService(CallHubAccess access, QObject* parent = nullptr);
  ~CallSignalRService() override;

  // Connects for the stored session's user; without one nothing happens.
  // Throws CallHubError for an API endpoint that is not HTTPS, and the start
  // failure when a second start (after a token refresh was tried) failed too.
  QCoro::Task<> connect(CallHubHandlers handlers);
  // Stops and forgets the connection; errors are ignored.
  QCoro::Task<> dispose();
  bool isConnected() const { return m_hub && m_hub->isConnected(); }
  // Hands the connection over (to send a last word before it stops); the
  // service is left without one.
  std::unique_ptr<HubConnection> releaseHub();
  HubConnection* hubConnection() const { return m_hub.get(); }

  QCoro::Task<> sendOffer(QString targetUserId, QJsonObject payload);
  QCoro::Task<> sendAnswer(QString targetUserId, QJsonObject payload);
  QCoro::Task<> sendIceCandidate(QString targetUserId, QJsonObject payload);
  QCoro::Task<> sendHangUp(QString targetUserId, QJsonObject payload);
  QCoro::Task<> sendDecline(QString targetUserId, QJsonObject payload);
  QCoro::Task<> sendReaction(QString targetUserId, QJsonObject payload);
  // The room's roster.
  QCoro::Task<QStringList> joinCallRoom(QString roomId);
  QCoro::Task<> leaveCallRoom(QString roomId);
  QCoro::Task<> inviteToCallRoom(QString roomId, QString userId, QJsonObject roomInfo);
  QCoro::Task<> declineGroupInvite(QString roomId, QString inviterId);
  QCoro::Task<> removeParticipant(QString roomId, QString userId);
  // Any method with any arguments, as the ones above send them.
  QCoro::Task<> invoke(QString method, QJsonArray arguments);

  // Stops `hub`, ignoring its errors, and deletes it once control is back in
  // the event loop: a failed start resumes inside its socket's signal.
  static QCoro::Task<> stopQuietly(std::unique_ptr<HubConnection> hub);

  // The second event argument as a payload object.
  static QJsonObject payloadOf(const QJsonArray& arguments);
  // A roster as the hub may give it: a list, JSON text of one, or one id.
  static QStringList rosterOf(const QJsonValue& result);

private:
  void bind(HubConnection& hub, const CallHubHandlers& handlers);
  void report(bool connected);
  QCoro::Task<> waitConnected();

  CallHubAccess m_access;
  std::unique_ptr<HubConnection> m_hub;
  std::function<void(bool)> m_onState;
  quint64 m_generation = 0;
};
