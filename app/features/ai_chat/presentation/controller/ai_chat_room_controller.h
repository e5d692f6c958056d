#pragma once

// The state and logic of the AI chat room, without widgets: one server room
// on screen with its transcript, the order in which a turn is offered (an
// attachment turn to the streamed platform chat, a device or app command at
// once, this computer's engines, a peer device, the cloud over the hub or
// REST), the room list of the sidebar with its local titles and pins, the
// model picker's choice, the credits pill and spoken replies.
//
// Made by the room screen, one per screen; it owns its hub client, which
// stops with it. Every step that goes on after a wait checks that the
// controller is still there and not disposed.

#include "core/local_ai/iot_command_service.h"
#include "core/services/ai_chat/chat_room.h"
#include "core/services/ai_chat/chat_service.h"
#include "core/services/ai_chat/composer_attachment.h"
#include "core/services/ai_platform/ai_platform_models.h"
#include "core/services/routing/ai_route_resolver.h"
#include "core/shared/services/signalr/chat_signalr_service.h"
#include "core/voice_assist/app_action_catalogue.h"
#include "core/voice_assist/app_action_registry.h"
#include "core/voice_assist/voice_command_matcher.h"
#include "features/voice_ai/realtime/realtime_conversation_screen.h"
#include "features/voice_ai/voice_chat_outcome.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AiChatStream;
class AppLocalizations;
class MediaPlayer;
class QTemporaryFile;

// A model on this computer that the picker offers.
struct AiChatLocalModel {
  QString engine;  // "edge", "ollama", "lmstudio", "vllm", "claude-cli", "codex-cli", "other"
  QString name;
  QString label;
  bool loaded = false;

  // The engine id and the model name joined by two colons.
  QString key() const { return engine + QStringLiteral("::") + name; }
};

enum class AiChatRole { user, assistant };

QString toString(AiChatRole role);

// A message as the room sidebar shows it.
struct AiChatMessage {
  QString id;
  AiChatRole role = AiChatRole::assistant;
  QString text;
  int creditsCharged = 0;
  QDateTime createdAt;

  QJsonObject toJson() const;
};

// One room of the sidebar; its messages hold at most the one its row previews.
struct AiConversation {
  static constexpr int titleLength = 40;
  static constexpr int previewLength = 60;

  QString id;
  QString title;
  bool pinned = false;
  QDateTime createdAt;
  QDateTime updatedAt;
  QList<AiChatMessage> messages;

  bool isEmpty() const { return messages.isEmpty(); }
  QString derivedTitle() const { return title; }
  // The last message's words (its Markdown read) on one line, cut at 60
  // characters with "…"; empty when there is none (the sidebar then says
  // there are no messages yet).
  QString preview() const;
  QJsonObject toJson() const;
  // `text` when it has at most `limit` UTF-16 units, else its first `limit`
  // and "…"; a cut that would split a surrogate pair keeps one unit less.
  static QString clipped(const QString& text, int limit);
};

enum class AiCreditsPillState { loading, unknown, unlimited, low, normal };

// The spoken conversations the room opens: the realtime one, and the
// turn-based voice chat it falls back to. The realtime one answers
// `RealtimeOutcome::unavailable` until it is built.
class AiChatVoicePort {
public:
  virtual ~AiChatVoicePort() = default;
  virtual QCoro::Task<RealtimeOutcome> openRealtime(RealtimeConversationRequest request) = 0;
  // The voice chat for the room (none for a new chat): what was said in it.
  virtual QCoro::Task<VoiceChatOutcome> openVoiceChat(std::optional<QString> chatRoomId) = 0;
};

// Everything the room asks of the user and of the world around it. The
// screen fills the dialogs; tests script them.
struct AiChatRoomPorts {
  std::function<QCoro::Task<IotCommandResult>(DeviceCommand command)> controlDevice;
  std::function<QCoro::Task<ClientActionResult>(QString intent, QJsonObject args, AppActionRegistry::Confirm confirm)>
      performAction;
  // Answers whether the user approved.
  std::function<QCoro::Task<bool>(QString title, QString detail)> confirmSensitive;
  // The picker's answer: a row's key, "__locked__|reason", or none.
  std::function<QCoro::Task<std::optional<QString>>(QList<AiModelChoice> fixedRows, QList<AiProviderGroup> groups)>
      showModelPicker;
  // The new title, or none for Cancel.
  std::function<QCoro::Task<std::optional<QString>>(QString title)> askRename;
  std::function<QCoro::Task<bool>(QString title)> askDelete;
  std::function<QCoro::Task<QList<ComposerAttachment>>()> pickAttachments;
  std::function<QCoro::Task<QList<AiChatLocalModel>>()> loadLocalModels;
  std::function<void()> openProviderPage;
  std::function<void()> openUsage;
  std::function<void(QString route, QVariantMap arguments)> openRoute;
  std::function<void()> goHome;
  std::function<void()> closeDrawer;
  std::function<void()> focusComposer;
  std::shared_ptr<AiChatVoicePort> voice;

  // The app's own services and navigator; no dialogs, no local models.
  static AiChatRoomPorts defaults();
};

class AiChatRoomController final : public QObject {
  Q_OBJECT
public:
  explicit AiChatRoomController(QVariantMap routeArguments = {}, QString initialText = {},
                                AiChatRoomPorts ports = AiChatRoomPorts::defaults(), QObject* parent = nullptr);
  ~AiChatRoomController() override;

  // Start-up: selection, picker data and credits in the background, then the
  // first room and the hub connection.
  QCoro::Task<> start();
  // The screen is closing: nothing more is shown or stored.
  void dispose();

  // --- the transcript and the composer
  const std::optional<ChatRoom>& room() const { return m_room; }
  std::optional<QString> roomId() const;
  bool isLoading() const { return m_loading; }
  bool isBusy() const { return m_busy; }
  bool hubConnected() const { return m_hubConnected; }
  const std::optional<QString>& failedRoomId() const { return m_failedRoomId; }
  bool isRetrying() const { return m_retrying; }
  const QString& userId() const { return m_userId; }
  const QString& composerText() const { return m_composerText; }
  void setComposerText(const QString& text);
  const QList<ComposerAttachment>& pendingAttachments() const { return m_pending; }
  void addAttachments(const QList<ComposerAttachment>& attachments);
  void removeAttachment(int index);
  bool canSend() const { return !m_composerText.trimmed().isEmpty() || !m_pending.isEmpty(); }
  // Off while a room failed to load or the credit is used up.
  bool composerEnabled() const;
  bool stickToBottom() const { return m_stickToBottom; }
  void setStickToBottom(bool value) { m_stickToBottom = value; }
  ChatSignalRService& hub() { return *m_hub; }

  QCoro::Task<> sendText();
  QCoro::Task<> sendPreset(QString text);
  QCoro::Task<> pickAttachment();
  void editUser(int index);
  // Asks the last question again; after a reply that stopped early, with
  // the attachments its turn carried.
  QCoro::Task<> regenerate();
  // The last reply stopped before it was whole.
  bool lastReplyIncomplete() const;
  void copyMessage(const QString& text);

  // --- rooms
  QCoro::Task<> retryResume();
  void newChatAfterFailedResume();
  QCoro::Task<> openRoom(QString id);
  QCoro::Task<> loadRooms();
  QList<AiConversation> sidebarConversations() const;
  const QString& query() const { return m_query; }
  void setQuery(const QString& query);
  const QStringList& pinnedIds() const { return m_pinned; }
  void togglePinRoom(const QString& id);
  QCoro::Task<> renameRoom(AiConversation item);
  QCoro::Task<> deleteRoom(AiConversation item);
  void newChatFromSidebar();
  void openSettings();
  void goHome() {
    if (m_ports.goHome) m_ports.goHome();
  }
  bool showsBackButton() const;

  // --- engine choice, picker and credits
  const std::optional<QString>& engineChoice() const { return m_engineChoice; }
  QString engineLabelText() const;
  const std::optional<AiPlatformSelection>& platformSelection() const { return m_selection; }
  const QList<AiChatLocalModel>& localModels() const { return m_localModels; }
  QList<AiModelChoice> fixedPickerRows() const;
  QList<AiProviderGroup> pickerGroups() const;
  QCoro::Task<> pickModel();
  // What the picker answered.
  QCoro::Task<> applyPickerAnswer(QString answer);
  QCoro::Task<> loadCredits();
  QCoro::Task<> loadPlatformSelection();
  QCoro::Task<> loadInChatControls();
  AiCreditsPillState creditsPillState() const;
  QString creditsPillText() const;
  QString creditsPillTooltip() const;
  bool creditsLoading() const { return m_creditsLoading; }
  void openUsage();

  // --- voice
  bool voiceAvailable() const { return m_ports.voice != nullptr; }
  // The composer's live conversation: realtime voice for the room, else the voice chat.
  QCoro::Task<> openConversation();
  // The call the route asked for at start.
  QCoro::Task<> openAgentCall(bool endAfterFirstReply, QString brief);
  // Brings what was said into the room: the server's room, else the lines themselves.
  QCoro::Task<> showConversationInRoom(RealtimeOutcome outcome);
  const QString& playingId() const { return m_playingId; }
  QCoro::Task<> playAudio(QString audioBase64, QString playingId);
  QCoro::Task<> stopAudio();
  // The player, for tests and the screen's stop buttons.
  MediaPlayer* player() const { return m_player.get(); }
  // The private copy of the recording last handed to the player; empty before any.
  QString playedFile() const;

  // --- the hub's events, as the hub client hands them over
  void handleReceiveMessage(const ChatHubMessage& message);
  QCoro::Task<> handleReceiveVoice(QString chatRoomId);

  // --- texts
  static QString aiChatErrorMessage(const AppLocalizations& t, const QString& error);
  static QString attachmentRejectionMessage(const AppLocalizations& t, const AttachmentRejection& rejection);
  static QString actionConfirmation(const AppLocalizations& t, const VoiceCommand& command);
  // `text` as outside words: a note that says so, then every line quoted.
  static QString quotedOutsideText(const AppLocalizations& t, const QString& text);
  static QString engineLabel(const AppLocalizations& t, const QString& engine);
  // "via … · model · 1.2k tokens"; empty for the user's rows and without parts.
  static QString providerCaption(const AppLocalizations& t, const ChatMessage& message);
  // The provider name of an attachment answer that names none.
  static inline const QString platformProviderName = QStringLiteral("Halvix AI");

Q_SIGNALS:
  // Anything of the state changed.
  void changed();
  // Only the last row's text changed (a streamed reply).
  void lastRowChanged();
  void scrollRequested(bool force);
  void composerTextChanged(const QString& text);

private:
  enum class LocalAction { none, acted, cancelled };
  struct LocalActionOutcome {
    LocalAction action = LocalAction::none;
    QString reply;
  };
  struct RecoveryInput {
    int countBefore = 0;
    QString sharedProviderId;
    QString roomId;
    QString text;
    bool newChat = false;
  };

  bool mounted() const { return !m_disposed; }
  void update() { Q_EMIT changed(); }
  void scrollToBottom(bool force);
  void rebuildRoom(QList<ChatMessage> messages);
  void adoptRoom(std::optional<ChatRoom> room);
  void rememberActiveRoom(bool allowForget = true);
  void appendUser(const QString& text, const QJsonArray& attachments);
  void appendAssistant(const QString& userText, const QString& text, const QString& providerName,
                       const QString& model = {}, int tokens = 0);
  void replaceLastAssistant(const QString& text, std::optional<QString> model = std::nullopt,
                            std::optional<QString> providerName = std::nullopt);
  QList<MeshChatMessage> meshChatMessages(const QString& text) const;
  void promptBuyCredits();
  void showText(const QString& text, std::optional<int> durationMs = std::nullopt);
  void persistPins();

  QCoro::Task<> init();
  QCoro::Task<> openInitialRoom(std::optional<QString> roomId, bool newChat);
  QCoro::Task<> loadRoomOrOfferRetry(QString id);
  QCoro::Task<> connectRealtime();
  QCoro::Task<> cloudTurn(QString text, bool newChat);
  QCoro::Task<LocalActionOutcome> tryLocalAction(QString text);
  QCoro::Task<> applySendResult(ChatSendResult result, QString userText, bool newChat);
  QCoro::Task<> recoverDroppedSend(RecoveryInput input);
  QCoro::Task<> persistLocalTurn(QString userText, QString reply, QString server, QString model, int tokens);
  QCoro::Task<> sendWithAttachments(QString text, QString displayText, QList<ComposerAttachment> attachments);
  QCoro::Task<> storeAttachmentTurn(QString displayText);
  void markLastAssistantIncomplete();
  void applyAttachmentResult(const std::optional<AiPlatformChatResult>& result, const QString& streamed);
  void offerVisionModelSwitch();
  void nudgeLocked(const QString& reason);
  QCoro::Task<> saveSelectionSafe(AiPlatformSelection selection);
  QCoro::Task<> adoptRoomAndPlayLatestReply(ChatRoom room);
  QCoro::Task<> converse(RealtimeConversationRequest request, bool agentCall);
  void appendSpokenTurns(const QList<RealtimeTranscript>& lines);
  QCoro::Task<> refreshRoomAfterVoice();
  void playbackFailed(const QString& error, std::optional<qint64> decodedBytes, qint64 base64Length,
                      const QString& playingId);

  QVariantMap m_args;
  AiChatRoomPorts m_ports;
  bool m_disposed = false;

  std::optional<ChatRoom> m_room;
  bool m_loading = true;
  bool m_busy = false;
  bool m_hubConnected = false;
  QString m_composerText;
  // A text handed in with the room (a relayed message to talk over). The
  // turn that sends it carries someone else's words: it goes to the AI
  // quoted, and no command is matched and run on this computer from it.
  bool m_outsidePending = false;
  QList<ComposerAttachment> m_pending;
  // What the turn of a reply that stopped early carried, for its retry.
  QList<ComposerAttachment> m_retryAttachments;
  bool m_stickToBottom = true;
  QString m_userId;
  std::optional<QString> m_failedRoomId;
  bool m_retrying = false;

  std::optional<QString> m_engineChoice;
  std::optional<QString> m_engineLabel;
  QList<AiChatLocalModel> m_localModels;
  std::optional<AiPlatformSelection> m_selection;
  AiSelectionAvailability m_availability;
  std::optional<AiPlatformCredits> m_credits;
  bool m_creditsLoading = false;
  quint64 m_creditsLoad = 0;
  bool m_creditsFailed = false;

  QList<ChatRoom> m_rooms;
  QHash<QString, QString> m_titles;
  QStringList m_pinned;
  QString m_query;
  std::optional<QString> m_rememberedRoomId;

  QPointer<ChatSignalRService> m_hub;
  std::unique_ptr<MediaPlayer> m_player;
  std::unique_ptr<QTemporaryFile> m_playingFile;
  bool m_playerSubscribed = false;
  // Ends the attachment stream being read, as if it had closed.
  std::function<void()> m_endStream;
  QString m_playingId;
  qint64 m_playingLength = 0;
};
