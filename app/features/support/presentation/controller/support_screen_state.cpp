/*
 * Runs the chat's turns one at a time and turns their outcome into lines. send() and
 * stopAndSendVoice() raise m_busy before their first wait, add the reply or a warning line
 * afterwards, and end in finishTurn(), which lowers the flag and starts the reply's client
 * actions. toggleVoice() moves between recording and sending by m_recording. After a wait, members
 * are touched only once the QPointer shows that the state still exists. Speech and client actions
 * are started without being awaited, so they do not hold up the next turn.
 */
#include "features/support/presentation/controller/support_screen_state.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/message_service.h"
#include "core/voice_assist/app_action_executors.h"
#include "core/voice_assist/client_actions_consumer.h"
#include "core/voice_assist/tts/voice_tts_service.h"
#include "features/support/data/support_voice_service.h"
#include "l10n/keys/support.h"

#include <QDebug>
#include <QPointer>

namespace {

// The pointer is taken by value, so the coroutine keeps the speech service alive until the reading
// ends, even if the state is deleted first. The two helpers below rely on the same.
QCoro::Task<> supportSpeak(std::shared_ptr<VoiceTtsService> tts, QString text) { (void)co_await tts->speakFor(text); }

QCoro::Task<> supportStopSpeaking(std::shared_ptr<VoiceTtsService> tts) { co_await tts->stop(); }

QCoro::Task<> supportSilence(std::shared_ptr<VoiceTtsService> tts) {
  co_await tts->stop();
  co_await tts->dispose();
}

}  // namespace

// m_parts is declared first in the class, so it is already filled when the members after it call
// its factories. A part left unset falls back to the app's own service or registry.
SupportScreenState::SupportScreenState(Parts parts, QObject* parent)
    : QObject(parent),
      m_parts(std::move(parts)),
      m_voice(m_parts.voice ? m_parts.voice() : std::make_unique<SupportVoiceService>()),
      m_tts(m_parts.tts ? m_parts.tts() : std::make_unique<VoiceTtsService>()),
      m_consumer(std::make_shared<ClientActionsConsumer>(m_parts.registry ? *m_parts.registry : appActionRegistry())) {}

// supportSilence() holds its own share of the speech service, so stop and dispose can finish after
// this destructor has returned.
SupportScreenState::~SupportScreenState() {
  if (m_voice) m_voice->dispose();
  if (m_tts) fireAndForget(supportSilence(m_tts), QStringLiteral("support.speak_release"));
}

// Emits only when the microphone and the send button swap: going from empty to "h" does, from "h"
// to "hi" does not, and spaces alone count as empty.
void SupportScreenState::setComposerText(const QString& text) {
  if (m_composer == text) return;
  const bool micBefore = showsMicrophone();
  m_composer = text;
  if (micBefore != showsMicrophone()) emit changed();
}

QString SupportScreenState::warningLine(const QString& failure) {
  QString text = failure;
  const int at = text.indexOf(QLatin1String("Exception: "));
  // 11 is the length of "Exception: ", so "Exception: no network" leaves "no network" after the
  // warning sign.
  if (at >= 0) text.remove(at, 11);
  return QStringLiteral("\u26A0\uFE0F ") + text;
}

void SupportScreenState::append(SupportLine line) {
  m_lines.append(std::move(line));
  emit changed();
}

void SupportScreenState::setBusy(bool busy) {
  if (m_busy == busy) return;
  m_busy = busy;
  emit changed();
}

void SupportScreenState::finishTurn(QList<QJsonObject> actions) {
  setBusy(false);
  emit scrollToEndRequested();
  if (actions.isEmpty()) return;
  QPointer<SupportScreenState> self(this);
  // The lambda captures nothing and takes its data as parameters, because parameters live in the
  // coroutine's frame while captures would die with the temporary lambda.
  fireAndForget(
      [](QPointer<SupportScreenState> state, QList<QJsonObject> list) -> QCoro::Task<> {
        if (state) (void)co_await state->applyClientActions(std::move(list));
      }(self, std::move(actions)),
      QStringLiteral("support.client_actions"));
}

QCoro::Task<> SupportScreenState::send() {
  const QString text = m_composer.trimmed();
  if (text.isEmpty() || m_busy) co_return;
  // Added directly instead of through append(), so one changed() covers the new line, the busy
  // flag and the emptied composer.
  m_lines.append(SupportLine{text, true, false, std::nullopt});
  m_busy = true;
  m_composer.clear();
  emit composerCleared();
  emit changed();
  emit scrollToEndRequested();

  const QPointer<SupportScreenState> self(this);
  const AliveToken::Watch alive = m_alive.watch();
  const std::optional<QString> conversation = m_conversationId;
  std::optional<SupportReply> reply;
  QString failure;
  try {
    reply = co_await m_ai.ask(conversation, text, alive);
  } catch (const SupportAiException& e) {
    failure = e.message();
  } catch (const std::exception& e) {
    // What went wrong is the log's; the member reads a sentence of ours.
    qWarning().noquote() << "[SupportScreen]" << e.what();
    failure = SupportSentences::text(SupportFailure::failed);
  }
  if (!self || !alive) co_return;
  QList<QJsonObject> actions;
  if (reply) {
    // A reply without an id keeps the conversation going under the earlier one.
    if (!reply->conversationId.isEmpty()) m_conversationId = reply->conversationId;
    actions = reply->clientActions;
    append(SupportLine{reply->text, false, false, std::nullopt});
    if (m_speakReplies && !reply->text.trimmed().isEmpty())
      fireAndForget(supportSpeak(m_tts, reply->text), QStringLiteral("support.speak"));
  } else {
    append(SupportLine{warningLine(failure), false, false, std::nullopt});
  }
  finishTurn(std::move(actions));
}

QCoro::Task<int> SupportScreenState::applyClientActions(QList<QJsonObject> actions) {
  if (actions.isEmpty()) co_return 0;
  const QPointer<SupportScreenState> self(this);
  // The consumer stays while its actions run, even when the screen goes.
  const std::shared_ptr<ClientActionsConsumer> consumer = m_consumer;
  const QList<ClientActionOutcome> outcomes = co_await consumer->consume(std::move(actions));
  int applied = 0;
  for (const ClientActionOutcome& outcome : outcomes) applied += outcome.result.ok ? 1 : 0;
  // The count is returned either way; only the message needs the state to exist. Outcomes of ok,
  // failed, ok make it 2.
  if (applied > 0 && self) MessageService::show(AppLocalizations::of(nullptr).text(tx::supportAppliedChanges, applied));
  co_return applied;
}

void SupportScreenState::toggleSpeakReplies() {
  m_speakReplies = !m_speakReplies;
  emit changed();
  // Turning the setting off also cuts short a reply being read now, not just later ones.
  if (!m_speakReplies) fireAndForget(supportStopSpeaking(m_tts), QStringLiteral("support.speak_stop"));
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  MessageService::show(m_speakReplies ? t.text(tx::supportSpeakRepliesOn) : t.text(tx::supportSpeakRepliesOff));
}

QCoro::Task<> SupportScreenState::toggleVoice() {
  if (m_busy) co_return;
  if (m_recording)
    co_await stopAndSendVoice();
  else
    co_await startVoice();
}

QCoro::Task<> SupportScreenState::startVoice() {
  if (m_busy || m_recording) co_return;
  const QPointer<SupportScreenState> self(this);
  const bool allowed = co_await m_voice->hasPermission();
  if (!self) co_return;
  if (!allowed) {
    MessageService::show(AppLocalizations::of(nullptr).text(tx::supportMicPermissionNeeded));
    co_return;
  }
  bool started = false;
  try {
    co_await m_voice->startRecording();
    started = true;
  } catch (...) {
    // A recorder that cannot start is reported but adds no line to the chat, and m_recording stays
    // false.
    AppErrors::reportCaught(QStringLiteral("support.voice_start"));
  }
  if (!self || !started || m_busy) co_return;
  m_recording = true;
  emit changed();
}

QCoro::Task<> SupportScreenState::stopAndSendVoice() {
  if (!m_recording) co_return;
  // Both flags change before the wait: a second tap meanwhile meets m_busy in toggleVoice() and
  // cannot send the recording twice.
  m_recording = false;
  m_busy = true;
  emit changed();

  const QPointer<SupportScreenState> self(this);
  std::optional<SupportVoiceReply> reply;
  std::optional<QString> failure;
  try {
    reply = co_await m_voice->stopAndSend();
  } catch (const SupportVoiceException& e) {
    failure = e.message();
  } catch (const std::exception& e) {
    // What went wrong is the log's; the member reads a sentence of ours.
    qWarning().noquote() << "[SupportScreen]" << e.what();
    failure = SupportSentences::text(SupportFailure::failed);
  }
  if (!self) co_return;
  QList<QJsonObject> actions;
  // No reply and no failure means nothing was recorded: neither branch adds a line, and
  // finishTurn() still lowers the busy flag.
  if (reply) {
    if (const std::optional<QString> id = m_voice->conversationId()) m_conversationId = *id;
    actions = reply->clientActions;
    m_lines.append(SupportLine{reply->transcript, true, true, reply->recordingPath});
    m_lines.append(SupportLine{reply->replyText, false, true, reply->replyAudioPath});
    emit changed();
    // The spoken answer plays whether or not replies are read aloud.
    if (reply->replyAudioPath) m_voice->play(*reply->replyAudioPath);
  } else if (failure) {
    append(SupportLine{warningLine(*failure), false, false, std::nullopt});
  }
  finishTurn(std::move(actions));
}

void SupportScreenState::play(int line) {
  if (line < 0 || line >= m_lines.size()) return;
  if (const std::optional<QString>& path = m_lines.at(line).audioPath) m_voice->play(*path);
}
