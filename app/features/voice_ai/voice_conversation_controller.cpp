/*
 * Runs a spoken conversation as a loop of coroutines: start leads through startFlow to listenTurn,
 * which gives the turn to the local recogniser (onHeard, m_ask, speak) or to backendTurn, and both
 * paths come back for another turn while m_running holds. An await can outlast the controller, so
 * coroutines that use members afterwards hold a weak_ptr to m_alive and test it first. Clearing
 * m_running ends the loop but permits another start, while m_disposed is final. Phase changes also
 * drive the presence, which shares the speech service with the replies.
 */
#include "features/voice_ai/voice_conversation_controller.h"

#include "core/observability/app_errors.h"
#include "features/voice_ai/presence/conversation_presence.h"
#include "features/voice_ai/speech/voice_stt_service.h"
#include "core/voice_assist/tts/voice_tts_service.h"

#include "features/voice_ai/voice_errors.h"

#include "core/config/app_env.h"
#include "core/design_system/halvix_texts.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/ai_platform_credits_api.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/services/ai_platform/ai_provider_models.h"
#include "core/services/voice/voice_recorder_service.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "l10n/keys/hold.h"
#include "l10n/keys/voice.h"
#include "platform/media_player.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QUrl>

#include <exception>
#include <vector>

namespace {

// A header value the backend percent-encodes as UTF-8.
QString decodedHeader(const HttpAnswer& answer, const QByteArray& name) {
  const auto value = answer.header(name);
  // A missing header reads as an empty string. The value "caf%C3%A9" becomes "café".
  return value ? QUrl::fromPercentEncoding(value->toUtf8()) : QString();
}

}  // namespace

VoiceConversationController::VoiceConversationController(AskFunction ask, std::optional<QString> localeId,
                                                         VoiceConversationParts parts)
    : m_ask(std::move(ask)), m_localeId(std::move(localeId)), m_presenceSeed(parts.presenceSeed) {
  m_stt = parts.stt ? parts.stt() : std::make_unique<VoiceSttService>();
  m_tts = parts.tts ? parts.tts() : std::make_unique<VoiceTtsService>();
  std::unique_ptr<AudioRecorder> recorder = parts.recorder ? parts.recorder() : createGstreamerRecorder();
  // The raw pointer is taken before the move on the next line empties `recorder`; backendTurn
  // needs it to ask for microphone permission.
  m_recorderPort = recorder.get();
  m_recorder = std::make_unique<VoiceRecorderService>(std::move(recorder));
  m_player = MediaPlayer::create();
}

// Nothing can be awaited here. Suspended coroutines test whether m_alive has expired, not the bool
// it holds, so they leave once the members are destroyed.
VoiceConversationController::~VoiceConversationController() {
  *m_alive = false;
  m_running = false;
  m_disposed = true;
  m_noticeTimer.cancel();
  if (m_player) m_player->pause();
}

// Starts a step without waiting for it, so the caller's own coroutine frame can end instead of
// staying open beneath the following turn.
void VoiceConversationController::next(QCoro::Task<> step) { fireAndForget(std::move(step), QStringLiteral("voice.conversation")); }

// The other emit functions follow the same rule: after disposal the notifiers keep their last
// values. The presence hears of a phase only after the notifier has been set.
void VoiceConversationController::emitPhase(VoicePhase phase) {
  if (!m_disposed) m_phase.setValue(phase);
  drivePresence(phase);
}
void VoiceConversationController::emitTranscript(const QString& text) {
  if (!m_disposed) m_transcript.setValue(text);
}
void VoiceConversationController::emitReply(const QString& text) {
  if (!m_disposed) m_reply.setValue(text);
}
void VoiceConversationController::emitError(std::optional<QString> text) {
  if (!m_disposed) m_error.setValue(std::move(text));
}
void VoiceConversationController::emitNotice(std::optional<QString> text) {
  if (!m_disposed) m_notice.setValue(std::move(text));
}

// Only the thinking phase creates a presence. Before the first question the other phases find none
// and do nothing.
void VoiceConversationController::drivePresence(VoicePhase phase) {
  if (m_disposed) return;
  switch (phase) {
    case VoicePhase::thinking: ensurePresence().userStoppedSpeaking(); break;
    case VoicePhase::answering:
      if (m_presence) m_presence->firstTokenReceived();
      break;
    case VoicePhase::speaking:
      if (m_presence) m_presence->answerAudioReady();
      break;
    case VoicePhase::idle:
    case VoicePhase::listening:
    case VoicePhase::error:
      if (m_presence) m_presence->turnEnded();
      break;
  }
}

// Built on first use. The sink speaks through *m_tts, and m_presence is declared after m_tts, so
// it is destroyed before the service it was built on.
ConversationPresence& VoiceConversationController::ensurePresence() {
  // Fillers and replies share one speech service, so a cancel silences both.
  if (!m_presence)
    m_presence = std::make_unique<ConversationPresence>(m_localeId, std::make_unique<TtsPresenceSink>(*m_tts), m_presenceSeed);
  return *m_presence;
}

void VoiceConversationController::reportAiTurn(AiTurnSignal signal) {
  if (m_disposed) return;
  ensurePresence().observe(signal);
}

// Gives the presence up to 3 seconds (presenceSilenceLimit) to fall quiet. The result is dropped,
// so a slow presence delays a reply but does not prevent it. Callers must check m_alive themselves
// afterwards.
QCoro::Task<> VoiceConversationController::awaitPresenceSilence() {
  if (!m_presence) co_return;
  std::vector<QCoro::Task<>> quiet;
  quiet.push_back(m_presence->quiesce());
  (void)co_await waitAllWithin(std::move(quiet), presenceSilenceLimit);
}

// The message is set before the phase, so a listener that reacts to the error phase can already
// read it. With m_running cleared, start can be called again.
void VoiceConversationController::fail(const QString& message) {
  emitError(message);
  emitPhase(VoicePhase::error);
  m_running = false;
}

void VoiceConversationController::postNotice(const QString& text) {
  if (m_disposed) return;
  emitNotice(text);
  m_noticeTimer = Clock::instance().startTimer(noticeLifetime, false, &m_timers, [this, text] {
    // The text is compared so that a timer clears only its own notice: with A posted at 0 s and B
    // at 3 s, a timer of A firing at 5 s would find B and leave it.
    if (!m_disposed && m_notice.value() == std::optional<QString>(text)) emitNotice(std::nullopt);
  });
}

void VoiceConversationController::start() {
  if (m_running || m_disposed) return;
  m_running = true;
  emitError(std::nullopt);
  next(startFlow());
}

// Only destruction is checked between the steps. A stop during either of them is caught by
// listenTurn, which returns when m_running is false.
QCoro::Task<> VoiceConversationController::startFlow() {
  const std::weak_ptr<bool> alive = m_alive;
  co_await ensureProfile();
  if (alive.expired()) co_return;
  co_await providerHeadsUp();
  if (alive.expired()) co_return;
  co_await listenTurn();
}

QCoro::Task<> VoiceConversationController::ensureProfile() {
  if (m_profileLoaded) co_return;
  // Set before the first await, so the profile is requested once per controller, even if another
  // start comes while it loads or the request fails.
  m_profileLoaded = true;
  const std::weak_ptr<bool> alive = m_alive;
  std::optional<VoiceProfile> profile;
  try {
    profile = co_await AiProviderApi::getVoiceProfile();
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("voice_conversation_controller.ensure_profile"));
  }
  if (alive.expired()) co_return;
  // Without a profile useBackendVoice is false, so a failed request leads to the local recogniser.
  m_voiceProfile = profile;
  bool cloud = false;
  try {
    cloud = co_await AiCloudAvailability::hasCloud();
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("voice_conversation_controller.ensure_profile"));
  }
  if (alive.expired()) co_return;
  m_cloudAvailable = cloud;
}

// Tests the configured AI when it is one of the three kinds below and posts a notice if it does
// not answer well. The conversation goes on whatever the outcome, but startFlow awaits the test,
// so listening begins after it.
QCoro::Task<> VoiceConversationController::providerHeadsUp() {
  const std::weak_ptr<bool> alive = m_alive;
  try {
    const AiProviderConfig config = co_await AiProviderApi::getConfig();
    if (alive.expired()) co_return;
    const QString provider = config.provider;
    if (provider != QLatin1String("local") && provider != QLatin1String("hub") && provider != QLatin1String("computer"))
      co_return;
    // An empty setting is passed on as none rather than as an empty string.
    const auto nonEmpty = [](const QString& v) { return v.isEmpty() ? std::nullopt : std::optional<QString>(v); };
    AiProviderTestRequest request;
    request.model = nonEmpty(config.model);
    request.provider = provider;
    request.baseUrl = nonEmpty(config.baseUrl);
    request.hostDeviceId = nonEmpty(config.hostDeviceId);
    request.backend = nonEmpty(config.backend);
    const AiTestResult result = co_await AiProviderApi::test(request);
    if (alive.expired() || result.ok) co_return;
    const QString name = config.providerName.isEmpty() ? provider : config.providerName;
    postNotice(HalvixTexts::current().text(tx::voiceProviderUnavailable, name));
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("voice_conversation_controller.provider_heads_up"));
  }
}

// Resetting m_voiceProfile is how backendTurn switches to local turns for good: m_profileLoaded
// stays true, so the profile is not fetched again.
bool VoiceConversationController::useBackendVoice() const {
  return m_voiceProfile && (m_voiceProfile->usesBridge() || m_cloudAvailable);
}

void VoiceConversationController::stopOutput() {
  // Counted before anything is silenced, so a speak that resumes because of this cut already sees
  // the changed number.
  ++m_outputCuts;
  try {
    fireAndForget(m_tts->stop(), QStringLiteral("voice_conversation.stopSpeaking"));
  } catch (...) {
    // Silencing output that is already silent or gone changes nothing.
  }
  try {
    // Pausing also ends a playWav in progress, because its state handler completes the wait when
    // the player is no longer playing.
    if (m_player) m_player->pause();
  } catch (...) {
    // Silencing output that is already silent or gone changes nothing.
  }
}

// Every turn of the local path starts here, and the first backend turn too. Output is silenced
// before the microphone is used, and the choice of path is made afresh on each call.
QCoro::Task<> VoiceConversationController::listenTurn() {
  if (!m_running || m_disposed) co_return;
  stopOutput();
  if (useBackendVoice()) {
    co_await backendTurn();
    co_return;
  }
  const std::weak_ptr<bool> alive = m_alive;
  const bool ready = co_await ensureSttReady();
  if (alive.expired() || !m_running) co_return;
  if (!ready) {
    fail(HalvixTexts::current().text(tx::voiceSttUnavailable));
    co_return;
  }
  emitPhase(VoicePhase::listening);
  emitTranscript(QString());
  std::exception_ptr failure;
  // Named first: g++ 12 mishandles temporaries inside a co_await expression.
  VoiceSttService::TextListener onFinal = [this, alive](const QString& text) {
    // onHeard runs as a step of its own, so the recogniser's callback returns without waiting for
    // the AI's answer. onHeard checks m_running itself.
    if (!alive.expired()) next(onHeard(text));
  };
  VoiceSttService::TextListener onPartial = [this, alive](const QString& text) {
    // Partial text that arrives after a stop must not overwrite the transcript, hence the
    // m_running test.
    if (!alive.expired() && m_running) emitTranscript(text);
  };
  const std::optional<QString> locale = m_localeId;
  try {
    co_await m_stt->listen(onFinal, onPartial, locale);
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive.expired()) co_return;
  if (failure) fail(HalvixTexts::current().text(tx::holdToTalkMicrophoneError, VoiceErrors::textOf(failure)));
}

// Tries the current engine, then whisper, then whisperCli, and keeps the first that is ready. An
// engine that throws is reported and the next one is tried.
QCoro::Task<bool> VoiceConversationController::ensureSttReady() {
  const std::weak_ptr<bool> alive = m_alive;
  const bool ready = co_await m_stt->ensureReady();
  if (alive.expired()) co_return false;
  if (ready) co_return true;
  if (m_sttFallbackTried) co_return false;
  // The fallback engines get one attempt per controller. Later calls ask only the engine that is
  // then selected.
  m_sttFallbackTried = true;
  for (SttEngineKind kind : {SttEngineKind::whisper, SttEngineKind::whisperCli}) {
    try {
      m_stt->setEngineKind(kind);
      const bool whisperReady = co_await m_stt->ensureReady();
      if (alive.expired()) co_return false;
      if (whisperReady) co_return true;
    } catch (const std::exception&) {
      AppErrors::reportCaught(QStringLiteral("voice_conversation_controller.ensure_stt_ready"));
    }
  }
  co_return false;
}

// The text is taken by value because this coroutine may suspend and outlive the string the
// recogniser's callback referred to.
QCoro::Task<> VoiceConversationController::onHeard(QString heard) {
  if (!m_running || m_disposed) co_return;
  const QString text = heard.trimmed();
  // Speech of nothing but spaces is not sent to the AI; the conversation simply listens again.
  if (text.isEmpty()) {
    co_await listenTurn();
    co_return;
  }
  // One utterance at a time: the recogniser rests while the AI answers.
  m_stt->stop();
  emitTranscript(text);
  emitPhase(VoicePhase::thinking);
  const std::weak_ptr<bool> alive = m_alive;
  // The answer function may still hold this listener when the controller is gone, so the signal is
  // forwarded only while m_alive lasts.
  const AiTurnListener progress = [this, alive](AiTurnSignal signal) {
    if (!alive.expired()) reportAiTurn(signal);
  };
  QString answer;
  std::exception_ptr failure;
  try {
    answer = co_await m_ask(text, progress);
  } catch (...) {
    // C++ forbids co_await inside a catch handler, so the failure is kept and handled below, where
    // listenTurn can be awaited.
    failure = std::current_exception();
  }
  // An answer that arrives after a stop is dropped: it is neither shown nor spoken.
  if (alive.expired() || !m_running) co_return;
  if (failure) {
    // A failed question is only a notice, not the error phase, so m_running stays true and the
    // user can try again.
    postNotice(QStringLiteral("AI error: ") + VoiceErrors::textOf(failure));
    co_await listenTurn();
    co_return;
  }
  emitReply(answer);
  emitPhase(VoicePhase::answering);
  co_await speak(answer);
  if (alive.expired() || !m_running) co_return;
  co_await listenTurn();
}

// Returns when the reply has been spoken, was cut off or failed. An empty reply returns at once,
// and onHeard goes on to listen.
QCoro::Task<> VoiceConversationController::speak(QString text) {
  if (text.trimmed().isEmpty()) co_return;
  const std::weak_ptr<bool> alive = m_alive;
  // A filler that is still sounding would overlap the reply, as both use m_tts.
  co_await awaitPresenceSilence();
  if (alive.expired() || !m_running) co_return;
  emitPhase(VoicePhase::speaking);
  bool spoken = false;
  // Compared after speaking. If the count is 4 here and the user barges in, userStartedSpeaking
  // makes it 5 and stopOutput 6, so no failure notice appears. An unspoken reply with the count
  // still at 4 does post one.
  const quint64 cuts = m_outputCuts;
  const std::optional<QString> locale = m_localeId;
  try {
    spoken = co_await m_tts->speakFor(text, locale);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("voice_conversation_controller.speak"));
  }
  if (alive.expired()) co_return;
  // A reply cut off by a stop or a barge-in is not a failure.
  if (!spoken && m_running && cuts == m_outputCuts) postNotice(HalvixTexts::current().text(tx::voiceSpeakFailed));
}

// Records one window, posts it and plays the reply. The flags carry the outcome out of the try
// block: continueBackend asks for another window, fallBack for local turns, and with neither the
// loop ends here.
QCoro::Task<> VoiceConversationController::backendTurn() {
  if (!m_running || m_disposed) co_return;
  const std::weak_ptr<bool> alive = m_alive;
  std::exception_ptr failure;
  bool continueBackend = false;
  bool fallBack = false;
  try {
    const bool allowed = co_await m_recorderPort->hasPermission();
    if (alive.expired() || !m_running) co_return;
    if (!allowed) {
      fail(HalvixTexts::current().text(tx::voiceMicrophoneNotGranted));
      co_return;
    }
    emitPhase(VoicePhase::listening);
    emitTranscript(QString());
    // The recorder writes a private file of its own and deletes it when done.
    const bool started = co_await m_recorder->startRecording();
    // A stop that arrives while the recording is starting may come too early for stop() to cancel
    // it, so it is cancelled here.
    if (alive.expired() || !m_running) {
      if (!alive.expired()) co_await m_recorder->cancelRecording();
      co_return;
    }
    // Caught below, which treats it like any other failure of the turn and moves to local
    // listening.
    if (!started) throw std::runtime_error("the recording could not start");
    // Waiting 6000 ms in 200 ms steps makes 30 steps, so a stop takes effect within about one step
    // instead of after the whole window.
    for (Millis waited{0}; waited < backendWindow && m_running; waited += windowStep) {
      co_await delay(windowStep);
      // Must come before the loop condition, which reads m_running from this object.
      if (alive.expired()) co_return;
    }
    if (!m_running) {
      co_await m_recorder->cancelRecording();
      co_return;
    }
    const std::optional<QString> clip = co_await m_recorder->stopRecordingAndEncode();
    if (alive.expired() || !m_running) co_return;
    // No clip becomes an empty array, which the size test below turns into a new window.
    const QByteArray wav = clip ? QByteArray::fromBase64(clip->toLatin1()) : QByteArray();
    // With the limit at 2048, a clip of 2047 bytes is skipped and one of 2048 is sent.
    if (wav.size() < minimumWindowBytes) {
      // Nothing worth sending: the next window starts at once.
      continueBackend = true;
    } else {
      emitPhase(VoicePhase::thinking);
      // Three results are told apart: none means the exchange failed, `empty` means nothing was
      // heard, and anything else is a reply.
      const std::optional<BackendVoiceTurn> turn = co_await postVoiceTurn(wav);
      if (alive.expired() || !m_running) co_return;
      if (!turn) {
        fallBack = true;
      } else if (turn->empty) {
        continueBackend = true;
      } else {
        emitTranscript(turn->transcript);
        emitReply(turn->reply);
        emitPhase(VoicePhase::answering);
        // The backend's own audio is preferred; a reply without audio is spoken by the local
        // speech service instead.
        if (turn->audio && !turn->audio->isEmpty())
          co_await playWav(*turn->audio);
        else if (!turn->reply.isEmpty())
          co_await speak(turn->reply);
        if (alive.expired()) co_return;
        // A stop during playback ends the loop, while a barge-in leaves m_running true and so
        // leads to the next window.
        continueBackend = m_running;
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive.expired()) co_return;
  if (failure) {
    // Dropped before listenTurn is scheduled; otherwise it would choose the backend again.
    m_voiceProfile.reset();
    if (m_running)
      next(listenTurn());
    else
      fail(HalvixTexts::current().text(tx::voiceError, VoiceErrors::textOf(failure)));
    co_return;
  }
  if (fallBack) {
    // A voice turn that failed once keeps this conversation on this computer.
    m_voiceProfile.reset();
    next(listenTurn());
    co_return;
  }
  // Goes straight to backendTurn, not through listenTurn. Since it is not awaited, the frames of
  // past windows do not pile up.
  if (continueBackend && m_running) next(backendTurn());
}

// Static and free of member access, so it needs no m_alive check. Exceptions are reported and
// become none, which the caller takes as a reason to fall back.
QCoro::Task<std::optional<BackendVoiceTurn>> VoiceConversationController::postVoiceTurn(QByteArray wav) {
  try {
    const AuthSession session = co_await AuthStorage::read();
    const QString token = session.token.value_or(QString());
    if (token.isEmpty()) co_return std::nullopt;
    QUrl url(AppEnv::apiBaseUrl());
    // Replaces whatever path the base address has; the query and fragment are cleared in the same
    // way.
    url.setPath(QStringLiteral("/Speech/voiceTurn"));
    url.setQuery(QString());
    url.setFragment(QString());
    HttpOutgoing outgoing;
    outgoing.url = url;
    outgoing.method = "POST";
    outgoing.headers = {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "audio/wav"}};
    outgoing.body = wav;
    outgoing.timeout = voiceTurnLimit;
    const std::unique_ptr<PinnedHttpClient> client = CertPinning::createPinnedClient();
    const HttpAnswer answer = co_await client->send(std::move(outgoing));
    // Status 204 is a valid answer for a silent window and keeps the backend in use, whereas any
    // status other than 200 and 204 gives none.
    if (answer.status == 204) co_return BackendVoiceTurn::nothingHeard();
    if (answer.status != 200) co_return std::nullopt;
    BackendVoiceTurn turn;
    turn.transcript = decodedHeader(answer, "x-transcript");
    turn.reply = decodedHeader(answer, "x-reply");
    // The body may be empty; backendTurn checks for that before playing it.
    turn.audio = answer.body;
    co_return turn;
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("voice_conversation_controller.post_voice_turn"));
  }
  co_return std::nullopt;
}

QCoro::Task<> VoiceConversationController::playWav(QByteArray wav) {
  const std::weak_ptr<bool> alive = m_alive;
  co_await awaitPresenceSilence();
  if (alive.expired() || !m_player) co_return;
  // The reply lives in the recorder's private folder only while it plays.
  QTemporaryFile file(QDir(VoiceRecorderService::clipFolder()).filePath(QStringLiteral("reply-XXXXXX.wav")));
  // The player opens the file by name, so the bytes must be flushed first. If the file cannot be
  // written the reply stays silent and the turn ends normally.
  if (!file.open() || file.write(wav) != wav.size() || !file.flush()) co_return;
  Completer<bool> ended;
  // Context object of the connections below: they are cut when it is destroyed with this frame, so
  // signals of a later reply do not reach these handlers.
  QObject watch;
  MediaPlayer* player = m_player.get();
  // The handlers are connected before play, so an end or failure reported at once is not missed.
  QObject::connect(player, &MediaPlayer::finished, &watch, [ended]() mutable { ended.complete(true); });
  QObject::connect(player, &MediaPlayer::failed, &watch, [ended]() mutable { ended.complete(false); });
  QObject::connect(player, &MediaPlayer::stateChanged, &watch, [ended, player]() mutable {
    // A stop or a barge-in pauses the player: the reply is over either way.
    if (player->state() != MediaPlayer::State::playing) ended.complete(true);
  });
  try {
    player->play(QUrl::fromLocalFile(file.fileName()));
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("voice_conversation_controller.play_wav"));
    co_return;
  }
  emitPhase(VoicePhase::speaking);
  // The completer is a parameter, not a capture, because parameters are kept in the coroutine's
  // own frame while captures would belong to the lambda object.
  auto waitEnd = [](Completer<bool> done) -> QCoro::Task<> { (void)co_await done.future(); };
  std::vector<QCoro::Task<>> waits;
  waits.push_back(waitEnd(ended));
  (void)co_await waitAllWithin(std::move(waits), replyPlaybackLimit);
  // `file` goes with this frame, and the reply with it.
}

// Ends the conversation but leaves it restartable. m_running is cleared first, so any step that
// resumes later sees the stop.
void VoiceConversationController::stop() {
  m_running = false;
  if (m_presence) m_presence->turnEnded();
  try {
    m_stt->stop();
  } catch (...) {
    // Silencing output that is already silent or gone changes nothing.
  }
  stopOutput();
  if (m_recorder && m_recorder->isRecording()) next(m_recorder->cancelRecording());
  // An error phase is kept, so stopping does not hide the failure behind idle.
  if (!m_disposed && m_phase.value() != VoicePhase::error) emitPhase(VoicePhase::idle);
}

// Final, unlike stop. A second call returns at once, and since the emit functions do nothing after
// m_disposed is set, no idle phase follows.
QCoro::Task<> VoiceConversationController::dispose() {
  if (m_disposed) co_return;
  m_running = false;
  m_disposed = true;
  const std::weak_ptr<bool> alive = m_alive;
  // Moved out of the member before the await, so nothing else can reach the presence while it
  // shuts down.
  if (auto presence = std::move(m_presence)) {
    try {
      co_await presence->dispose();
    } catch (...) {
      // Silencing output that is already silent or gone changes nothing.
    }
    if (alive.expired()) co_return;
  }
  m_noticeTimer.cancel();
  try {
    m_stt->dispose();
    fireAndForget(m_tts->dispose(), QStringLiteral("voice_conversation.disposeSpeech"));
  } catch (...) {
    // Silencing output that is already silent or gone changes nothing.
  }
  if (m_recorder) m_recorder->dispose();
  stopOutput();
}

// Only output is cut and m_running stays true, which is what lets the loop go on. The count rises
// before the presence cancels the shared voice, so a speakFor that returns at that moment is
// already known as cut off.
void VoiceConversationController::userStartedSpeaking() {
  if (m_disposed || !m_running) return;
  // The interrupted reply returns and the next turn starts. The presence's
  // cancel silences the shared voice before stopOutput runs.
  ++m_outputCuts;
  if (m_presence) m_presence->userStartedSpeaking();
  stopOutput();
}
