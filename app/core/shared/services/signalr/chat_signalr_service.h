#pragma once

// A client of the AI chat hub ("/ChatHub"): the user's turns to a server-side
// AI chat room, the room on screen, and the assistant's replies, spoken
// replies and client actions (answered over the connection that asked).
//
// Each screen that talks to the AI owns one instance, usually as its child.
// The connection and the callbacks die with the instance; a second connect()
// stops the earlier connection first, so no leftover connection delivers a
// reply twice.

#include "core/runtime/async.h"
#include "core/shared/services/signalr/hub_connection.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// A whole reply of the assistant ("ReceiveMessage").
struct ChatHubMessage {
  QString chatRoomId;
  QString message;
  std::optional<QJsonObject> chatRoom;  // the room record, when the server sent one
};

// A spoken reply ("ReceiveVoice").
struct ChatHubVoice {
  QString chatRoomId;
  QString audioBase64;
};

class ChatSignalRService : public QObject {
  Q_OBJECT
public:
  using StateCallback = std::function<void(bool connected)>;
  using MessageCallback = std::function<void(const ChatHubMessage&)>;
  using VoiceCallback = std::function<void(const ChatHubVoice&)>;

  static constexpr const char* hubPath = "/ChatHub";

  explicit ChatSignalRService(QObject* parent = nullptr);
  // Stops the connection without calling back.
  ~ChatSignalRService() override;

  // Builds and starts a connection for the signed-in user, after stopping an
  // earlier one. Completes when it is up or the attempt failed (then the
  // state callback hears false). Signed out: does nothing. Throws
  // InsecureHubUrlError for an API endpoint that is not HTTPS.
  QCoro::Task<> connect(StateCallback onState, MessageCallback onMessage, VoiceCallback onVoice);
  // Stops and forgets the connection; the state callback hears false.
  QCoro::Task<> disconnect();
  bool connected() const;

  // Throw HubException without a connection, on one that is down and for
  // server errors, so the caller can fall back to REST.
  QCoro::Task<> sendMessage(QString chatRoomId, QString message);
  QCoro::Task<> sendVoice(QString audioBase64, QString chatRoomId);
  // Ignore every error.
  QCoro::Task<> setActiveChatRoom(QString chatRoomId);
  QCoro::Task<> clearActiveChatRoom(QString chatRoomId);

  static std::optional<ChatHubMessage> readMessage(const QJsonObject& payload);
  static std::optional<ChatHubVoice> readVoice(const QJsonObject& payload);

  HubConnection* hubConnection() const { return m_hub.get(); }

private:
  void bindEvents(HubConnection& hub);
  void notifyState(bool up);
  QCoro::Task<> quietCall(QString method, QJsonArray arguments);
  static QCoro::Task<> answerClientAction(QPointer<HubConnection> origin, QJsonObject request);

  StateCallback m_onState;
  MessageCallback m_onMessage;
  VoiceCallback m_onVoice;
  std::unique_ptr<HubConnection> m_hub;
  quint64 m_generation = 0;
};
