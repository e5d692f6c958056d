#pragma once

// The one client of the direct-message hub ("/ConnectionsChatHub"): direct
// and group messages, receipts, edits, reactions, pins, typing, presence and
// the agent-relay events, plus history pages and presence snapshots.
//
// Listeners belong to an owner QObject and go away with it. An owner has at
// most one listener per kind (and per group event name): registering again
// replaces the earlier one, so screens that register on every visit are
// still called once per event. Listeners outlive disconnect().
//
// Payloads reach listeners as JSON objects; anything that is not an object
// (also after decoding JSON text) arrives as an empty object.

#include "core/app_root/account_session.h"
#include "core/runtime/async.h"
#include "core/shared/services/signalr/api_hub_options.h"
#include "core/shared/services/signalr/hub_connection.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class DMSSignalRService : public QObject {
  Q_OBJECT
public:
  using Listener = std::function<void(const QJsonObject&)>;
  using StateListener = std::function<void(bool connected)>;

  enum class Kind {
    directMessage,
    directMessageSent,
    directVoice,
    directVoiceSent,
    directAttachment,
    directAttachmentSent,
    directRead,
    directMessageEdited,
    directMessageDeleted,
    directConversationDeleted,
    directDelivered,
    directReactionChanged,
    directMessagePinned,
    directTyping,
    presenceChanged,
    directError,
  };
  static constexpr int kindCount = 16;
  // The hub event that feeds `kind`.
  static QString eventName(Kind kind);
  // The group and agent-relay events handed to addGroupHandler's handlers.
  static const QStringList& groupEvents();

  struct Listeners {
    QObject* owner = nullptr;  // required when any listener is given
    Listener onDirectMessage, onDirectMessageSent, onDirectVoice, onDirectVoiceSent, onDirectAttachment,
        onDirectAttachmentSent, onDirectRead, onDirectMessageEdited, onDirectMessageDeleted,
        onDirectConversationDeleted, onDirectDelivered, onDirectReactionChanged, onDirectMessagePinned,
        onDirectTyping, onPresenceChanged, onDirectError;
    StateListener onConnectionState;
  };

  static constexpr const char* hubPath = "/ConnectionsChatHub";

  explicit DMSSignalRService(AccountSession::Key);
  ~DMSSignalRService() override;
  static DMSSignalRService& instance();

  // Registers the listeners and brings the connection up unless it is.
  // Completes when it is up or the attempt failed. Throws
  // InsecureHubUrlError for an API endpoint that is not HTTPS.
  QCoro::Task<> connect(Listeners listeners);
  QCoro::Task<> connect();
  bool connected() const;
  // The account the live connection was started for; empty without one.
  // Senders of queued rows check it against the row's owner.
  QString connectedUserId() const;

  void addDirectMessageHandler(QObject* owner, Listener listener);
  // One listener of any direct event, registered without connecting.
  void addDirectHandler(Kind kind, QObject* owner, Listener listener);
  void addConnectionStateHandler(QObject* owner, StateListener listener);
  void addGroupHandler(const QString& event, QObject* owner, Listener handler);
  void removeGroupHandler(const QString& event, QObject* owner);

  // Stops and forgets the connection; listeners stay.
  QCoro::Task<> disconnect();
  QCoro::Task<> dispose() { return disconnect(); }

  // Invocations. Without a connection, or on one that is down, they throw
  // HubException (notConnected); server errors and drops reach the caller too.
  QCoro::Task<> sendText(QString peerUserId, QString text, std::optional<QString> replyToId = std::nullopt);
  QCoro::Task<> sendVoice(QString peerUserId, QString audioBase64, std::optional<QString> replyToId = std::nullopt);
  QCoro::Task<> sendAttachment(QString peerUserId, QString attachmentJson, QString caption);
  QCoro::Task<> sendGroupMessage(QString groupId, QString text, std::optional<QString> replyToId = std::nullopt);
  QCoro::Task<> sendGroupAttachment(QString groupId, QString attachmentJson, QString caption);
  QCoro::Task<> editMessage(QString messageId, QString text);
  QCoro::Task<> deleteMessage(QString messageId, bool forEveryone);
  QCoro::Task<> addReaction(QString messageId, QString emoji);
  QCoro::Task<> removeReaction(QString messageId, QString emoji);
  QCoro::Task<> pinMessage(QString messageId, bool pinned);
  QCoro::Task<> markRead(QString otherUserId);
  QCoro::Task<> ackReceived(QString messageId);
  QCoro::Task<> sendTyping(QString peerUserId, bool typing);

  // Fetches: empty without a connection or for an answer that is not a list.
  // A message page holding a non-object throws; presence skips those.
  QCoro::Task<QList<QJsonObject>> getMessages(QString otherUserId);
  QCoro::Task<QList<QJsonObject>> getMessagesSince(QString otherUserId, QString sinceIso);
  QCoro::Task<QList<QJsonObject>> getMessagesBefore(QString otherUserId, QString beforeIso);
  QCoro::Task<QList<QJsonObject>> getPresence(QStringList userIds);

  // Reconnect delays of the hub: 0, 2, 10, 30 s, then it closes.
  static std::optional<Millis> defaultRetryDelay(int previousAttempts);
  // The payload as listeners get it.
  static QJsonObject normalisePayload(const QJsonArray& arguments);

  HubConnection* hubConnection() const { return m_hub.get(); }
  int listenerCount(Kind kind) const;
  int stateListenerCount() const;
  // The live handlers of one group event.
  int groupHandlerCount(const QString& event) const;

private:
  template <typename F>
  struct Entry {
    QPointer<QObject> owner;
    F fn;
  };
  template <typename F>
  static void addEntry(QList<Entry<F>>& list, QObject* owner, F fn);
  template <typename F>
  static QList<Entry<F>> liveEntries(QList<Entry<F>>& list);

  void notifyState(bool up);
  void bindEvents(HubConnection& hub);
  void dispatchDirect(Kind kind, const QJsonArray& args);
  void dispatchGroup(const QString& event, const QJsonArray& args);
  QCoro::Task<> startConnection();
  QCoro::Task<> call(QString method, QJsonArray arguments);
  QCoro::Task<QJsonValue> invokeHub(QString method, QJsonArray arguments);
  QCoro::Task<QList<QJsonObject>> fetchPage(QString method, QJsonArray arguments);

  std::array<QList<Entry<Listener>>, kindCount> m_direct;
  QList<Entry<StateListener>> m_state;
  QList<std::pair<QString, QList<Entry<Listener>>>> m_group;
  std::unique_ptr<HubConnection> m_hub;
  QString m_hubUserId;  // whom m_hub was started for
  // An attempt in progress: later connect() calls wait for it instead of starting another.
  std::optional<Completer<bool>> m_starting;
  quint64 m_generation = 0;
};
