#pragma once

// The turn-based voice conversation with the assistant: listen, get a reply
// from the owner's answer function, speak it, listen again, until stopped.
// A turn goes either through this computer's recogniser and voice, or as a
// recorded window to the backend's voice turn, which answers with the
// transcript, the reply and its audio. Owned by the screen that shows it
// (the voice chat overlay); screens only read its notifiers.

#include "core/local_ai/ai_turn_signal.h"

#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"
#include "core/services/ai_platform/ai_host_models.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AudioRecorder;
class ConversationPresence;
class MediaPlayer;
class VoiceRecorderService;
class VoiceSttService;
class VoiceTtsService;

enum class VoicePhase { idle, listening, thinking, answering, speaking, error };

// What the backend made of one recorded window.
struct BackendVoiceTurn {
  QString transcript;
  QString reply;
  std::optional<QByteArray> audio;  // the spoken reply (WAV)
  bool empty = false;               // nothing was heard

  static BackendVoiceTurn nothingHeard() { return {{}, {}, std::nullopt, true}; }
};

// The parts a conversation is built from; each left empty is the platform's own.
struct VoiceConversationParts {
  std::function<std::unique_ptr<VoiceSttService>()> stt;
  std::function<std::unique_ptr<VoiceTtsService>()> tts;
  std::function<std::unique_ptr<AudioRecorder>()> recorder;
  std::optional<unsigned> presenceSeed;
};

class VoiceConversationController {
public:
  // The reply to an utterance; reports tool calls to the listener. Throws on failure.
  using AskFunction = std::function<QCoro::Task<QString>(QString utterance, AiTurnListener progress)>;

  static constexpr Millis backendWindow{6000};
  static constexpr Millis windowStep{200};
  static constexpr qint64 minimumWindowBytes = 2048;
  static constexpr Millis voiceTurnLimit{60000};
  static constexpr Millis replyPlaybackLimit{60000};
  static constexpr Millis noticeLifetime{5000};
  static constexpr Millis presenceSilenceLimit{3000};

  VoiceConversationController(AskFunction ask, std::optional<QString> localeId, VoiceConversationParts parts = {});
  ~VoiceConversationController();
  VoiceConversationController(const VoiceConversationController&) = delete;
  VoiceConversationController& operator=(const VoiceConversationController&) = delete;

  ValueNotifier<VoicePhase>& phase() { return m_phase; }
  ValueNotifier<QString>& transcript() { return m_transcript; }
  ValueNotifier<QString>& reply() { return m_reply; }
  ValueNotifier<std::optional<QString>>& error() { return m_error; }
  ValueNotifier<std::optional<QString>>& notice() { return m_notice; }
  bool isRunning() const { return m_running; }
  std::optional<QString> localeId() const { return m_localeId; }

  void start();
  void stop();
  QCoro::Task<> dispose();
  // Barge-in: the user talks over the assistant.
  void userStartedSpeaking();
  void postNotice(const QString& text);

  // Posts one recorded window to the backend; none when there is no session
  // or the exchange failed.
  static QCoro::Task<std::optional<BackendVoiceTurn>> postVoiceTurn(QByteArray wav);

private:
  QCoro::Task<> startFlow();
  QCoro::Task<> listenTurn();
  QCoro::Task<> onHeard(QString text);
  QCoro::Task<> speak(QString text);
  QCoro::Task<> backendTurn();
  QCoro::Task<> playWav(QByteArray wav);
  QCoro::Task<bool> ensureSttReady();
  QCoro::Task<> ensureProfile();
  QCoro::Task<> providerHeadsUp();
  bool useBackendVoice() const;
  ConversationPresence& ensurePresence();
  void drivePresence(VoicePhase phase);
  QCoro::Task<> awaitPresenceSilence();
  void reportAiTurn(AiTurnSignal signal);
  void fail(const QString& message);
  void next(QCoro::Task<> step);
  void stopOutput();

  void emitPhase(VoicePhase phase);
  void emitTranscript(const QString& text);
  void emitReply(const QString& text);
  void emitError(std::optional<QString> text);
  void emitNotice(std::optional<QString> text);

  AskFunction m_ask;
  std::optional<QString> m_localeId;
  std::optional<unsigned> m_presenceSeed;
  std::unique_ptr<VoiceSttService> m_stt;
  std::unique_ptr<VoiceTtsService> m_tts;
  AudioRecorder* m_recorderPort = nullptr;  // owned by m_recorder
  std::unique_ptr<VoiceRecorderService> m_recorder;
  std::unique_ptr<MediaPlayer> m_player;
  std::unique_ptr<ConversationPresence> m_presence;

  ValueNotifier<VoicePhase> m_phase{VoicePhase::idle};
  ValueNotifier<QString> m_transcript;
  ValueNotifier<QString> m_reply;
  ValueNotifier<std::optional<QString>> m_error;
  ValueNotifier<std::optional<QString>> m_notice;

  bool m_running = false;
  bool m_disposed = false;
  bool m_sttFallbackTried = false;
  bool m_profileLoaded = false;
  std::optional<VoiceProfile> m_voiceProfile;
  bool m_cloudAvailable = false;
  // Counts every silencing of the output, so a reply cut off is not taken for a failure.
  quint64 m_outputCuts = 0;
  QObject m_timers;
  ClockTimer m_noticeTimer;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
