#pragma once

// The assistant inside Messages ("AI Studio"), without widgets: one AI chat
// room at a time with its transcript, typed turns (this computer's engines
// first, then the AI chat hub whenever it is up, else REST), spoken turns
// recorded while the microphone button is held, the replies the hub pushes
// for the room on screen, spoken replies played from a private file, and
// the rooms of the chat-histories dialog (the local database first, then
// the server).
//
// Made with the messages screen, one per screen, in every view mode; it owns
// its hub client, recorder and player, which stop with it. Every step that
// goes on after a wait checks that the controller is still there and not
// disposed. Every call names the signed-in user's own id.

#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/ai_chat/chat_room.h"
#include "core/services/voice/voice_recorder_service.h"
#include "core/shared/services/signalr/chat_signalr_service.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppLocalizations;
class AudioClipPlayer;
class MediaPlayer;
class QTemporaryFile;

class AiStudioController final : public QObject {
  Q_OBJECT
public:
  static constexpr Millis refreshDelay{800};
  static constexpr Millis scrollDelay{300};
  static constexpr Millis minimumRecording{700};
  static constexpr qreal cancelDistance = 60;
  // The text of an assistant row that is a spoken reply.
  static inline const QString voiceReplyText = QStringLiteral("[Voice response]");

  // The platform's microphone unless a recorder is given.
  explicit AiStudioController(std::unique_ptr<AudioRecorder> recorder = {}, QObject* parent = nullptr);
  ~AiStudioController() override;

  // Connects the hub; a failure leaves it down and turns go over REST.
  QCoro::Task<> start();
  // The screen is going: nothing more is shown, stored or played.
  void dispose();

  // --- the room and its transcript
  const std::optional<ChatRoom>& room() const { return m_room; }
  const QList<ChatMessage>& messages() const { return m_messages; }
  bool startNewRoom() const { return m_startNewRoom; }
  bool hubConnected() const { return m_hubConnected; }
  bool isSending() const { return m_sending; }
  bool isBusy() const { return m_busy; }
  bool refreshRunning() const { return m_refreshRunning; }
  ChatSignalRService& hub() const { return *m_hub; }

  // --- the composer
  const QString& inputText() const { return m_input; }
  bool hasText() const { return m_hasText; }
  void setInputText(const QString& text);
  // Sends the composer's text as one turn.
  QCoro::Task<> sendMessage();

  // --- the hub's events, as the hub client hands them over
  void handleMessage(const ChatHubMessage& event);
  QCoro::Task<> handleVoice(ChatHubVoice event);
  // Reloads the room from the server after 800 ms; one at a time.
  QCoro::Task<> refreshRoomTranscript(QString roomId);

  // --- the microphone button
  bool isRecording() const { return m_recording; }
  bool isRecordingStarting() const { return m_recordingStarting; }
  bool isCancelArmed() const { return m_cancelArmed; }
  // Whether a global point lies on the microphone button (edges count); the view sets it.
  std::function<bool(const QPointF& global)> insideMicButton;
  void pressStart(const QPointF& global);
  void dragUpdate(const QPointF& global);
  void pressEnd();
  void pressCancel();
  QCoro::Task<> startRecording();
  QCoro::Task<> stopRecording(bool send);
  // The recorder, for tests.
  VoiceRecorderService& recorder() const { return *m_recorder; }

  // --- spoken replies
  QCoro::Task<> playVoice(QString payload);
  MediaPlayer* player() const { return m_player.get(); }
  // The private file of the reply playing now; empty when none.
  QString playingFile() const;

  // --- the chat-histories dialog
  const QList<ChatRoom>& historyRooms() const { return m_historyRooms; }
  bool historyLoading() const { return m_historyLoading; }
  QCoro::Task<> loadChatRooms(bool fromServer, bool fromCache, bool showLoading = true);
  // The cached list, for the dialog to show at once; the dialog asks for the
  // server's once it has drawn it.
  QCoro::Task<> prepareHistoryDialog();
  // A card was chosen: its room shows at once, then its fresh copy.
  QCoro::Task<> openHistoryRoom(ChatRoom room);
  // Removes the room with this id, wherever it stands in the list by then.
  QCoro::Task<> deleteHistoryRoom(QString roomId);

  // --- texts and records
  static QString displayTextForBubble(const QString& text);
  // What a failed typed turn shows after "❌ Error: ".
  static QString errorText(const AppLocalizations& t, const QString& error);
  static QString voiceErrorMessage(const AppLocalizations& t, const QString& error);
  // "wav", "mp3" or "bin".
  static QString detectAudioExtension(const QByteArray& bytes);
  // A bubble's time, in local time.
  static QString bubbleTime(const ChatMessage& message);
  // The dialog's card: the first message, cut after 50 characters with "...".
  static QString historyTitle(const AppLocalizations& t, const ChatRoom& room);
  // The room's creation, in local time.
  static QString historySubtitle(const ChatRoom& room);
  // The row and room records of the local database.
  static QVariantMap messageMap(const ChatMessage& message);
  static QVariantMap roomMap(const ChatRoom& room, const QString& userId, bool withTotals = false);

Q_SIGNALS:
  void changed();
  void historyChanged();
  // The transcript should show its end (300 ms after a change).
  void scrollRequested();

private:
  bool mounted() const { return !m_disposed; }
  void update() {
    if (!m_disposed) Q_EMIT changed();
  }
  void scrollToBottom();
  void resetRoomIfEmpty();
  void adoptRoom(const ChatRoom& room);
  void appendAssistant(const QString& text, std::optional<QString> voice = std::nullopt);
  void show(const QString& text) const;
  // Whether an event for this room belongs on screen; a room-less turn takes
  // the first reply's room.
  bool acceptsRoom(const QString& roomId);
  QCoro::Task<> connectHub();
  static QCoro::Task<> saveServerRoom(QVariantMap room);
  QCoro::Task<> sendInitialVoice(QString recording);
  QCoro::Task<QString> sendVoiceOverRest(QString recording, QString roomId);
  QCoro::Task<> recoverDroppedVoice(QString recording, int before, QString roomId, bool resendIfMissing);
  QCoro::Task<> retryDroppedVoice(QString recording, int before, QString roomId);
  QCoro::Task<> adoptRoomAndPlayLatestReply(ChatRoom room);
  void releasePlayback();

  bool m_disposed = false;
  std::optional<ChatRoom> m_room;
  QList<ChatMessage> m_messages;
  bool m_startNewRoom = false;
  bool m_hubConnected = false;
  bool m_sending = false;
  bool m_busy = false;
  bool m_hasText = false;
  bool m_refreshRunning = false;
  // A turn went to the hub without a room: its reply names the room.
  bool m_awaitingRoomlessReply = false;
  QString m_input;

  bool m_recording = false;
  bool m_recordingStarting = false;
  // The recorder's answer to the start, awaited again by a stop that comes first.
  std::optional<Completer<bool>> m_startRequest;
  std::optional<qint64> m_recordingStartedAt;  // monotonic ms
  std::optional<qint64> m_pressedAt;
  std::optional<QPointF> m_pressOrigin;
  bool m_cancelArmed = false;

  QList<ChatRoom> m_historyRooms;
  // Rooms of the list read from the cache with only the turn they are named
  // by; their other turns are read when one is opened.
  QSet<QString> m_historyTurnsUnread;
  bool m_historyLoading = false;

  QPointer<ChatSignalRService> m_hub;
  std::unique_ptr<VoiceRecorderService> m_recorder;
  std::unique_ptr<MediaPlayer> m_player;
  std::unique_ptr<QTemporaryFile> m_playingFile;
  std::unique_ptr<AudioClipPlayer> m_memoryPlayer;
  ClockTimer m_scrollTimer;
};
