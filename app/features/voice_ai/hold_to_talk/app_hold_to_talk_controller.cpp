/*
 * Carries one press of the talk button from the microphone to a spoken reply. startListening
 * readies the recogniser and hands it a listener; the final text goes to handle, which acts on it
 * through perform, the device port or the chat service and passes the answer to speak. m_busy
 * spans the whole turn, and m_alive tells code that resumes after a wait whether the controller
 * still exists.
 */
#include "features/voice_ai/hold_to_talk/app_hold_to_talk_controller.h"

#include "features/voice_ai/speech/voice_stt_service.h"
#include "core/shared/services/tts_voice_standard.h"
#include "core/voice_assist/tts/engines/system_speech_port.h"

#include "features/voice_ai/voice_ai_process_state.h"
#include "features/voice_ai/voice_errors.h"

#include "core/design_system/halvix_texts.h"
#include "core/runtime/async.h"
#include "core/services/ai_chat/chat_service.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/voice_assist/action_texts.h"
#include "core/voice_assist/app_action_executors.h"
#include "core/voice_assist/app_action_registry.h"
#include "core/voice_assist/sensitive_action_dialog.h"
#include "core/voice_assist/sensitive_actions.h"
#include "l10n/keys/hold.h"
#include "l10n/keys/msg.h"

#include <exception>

using DevicePort = std::function<QCoro::Task<QString>(DeviceCommand)>;

// The microphone port of this machine, which tests replace.
struct HoldToTalkDevicePort {
  DevicePort port;
};

namespace {

DevicePort& defaultDevicePort() { return VoiceAiProcessState::instance().holdToTalkDevice.get().port; }


}  // namespace

void AppHoldToTalkController::setDefaultDeviceCommand(DevicePort port) { defaultDevicePort() = std::move(port); }

AppHoldToTalkController::AppHoldToTalkController(HoldToTalkParts parts) : m_parts(std::move(parts)) {
  // The default port is read once, here; a later setDefaultDeviceCommand reaches only controllers
  // built after it.
  if (!m_parts.deviceCommand) m_parts.deviceCommand = defaultDevicePort();
  m_stt = m_parts.stt ? m_parts.stt() : std::make_unique<VoiceSttService>();
  // Shared, so a speak or stop still waiting on the handle keeps it alive after the controller is
  // gone.
  m_voice = std::shared_ptr<SystemSpeechHandle>(m_parts.voice ? m_parts.voice() : createSystemSpeechHandle());
}

// Pending coroutines and callbacks hold weak pointers to m_alive. Its only strong reference goes
// with this object, and from then on their alive.expired() is true and they leave the members
// alone.
AppHoldToTalkController::~AppHoldToTalkController() { *m_alive = false; }

void AppHoldToTalkController::tell(const QString& text) {
  if (m_parts.tell)
    m_parts.tell(text);
  else
    MessageService::show(text);
}

QCoro::Task<> AppHoldToTalkController::startListening() {
  if (m_busy || m_disposed) co_return;
  // Stays true until the reply has ended, so a press in between does nothing. Once listening has
  // begun, handle clears it; the failure paths below clear it themselves.
  m_busy = true;
  // The assistant never talks over the user.
  fireAndForget(stopSpeaking(), QStringLiteral("hold_to_talk.stopSpeaking"));
  const std::weak_ptr<bool> alive = m_alive;
  // On the heap because the recogniser may keep the listener longer than this coroutine's frame
  // lives.
  auto notReady = std::make_shared<QString>();
  const VoiceSttService::ErrorListener onError = [notReady](const QString& error) { *notReady = error; };
  const bool ready = co_await m_stt->ensureReady(onError);
  if (alive.expired() || m_disposed) co_return;
  if (!ready) {
    if (!notReady->isEmpty()) tell(*notReady);
    m_busy = false;
    co_return;
  }
  m_listening.setValue(true);
  VoiceSttService::TextListener onFinal = [this, alive](const QString& text) {
    if (alive.expired() || m_disposed) return;
    m_listening.setValue(false);
    fireAndForget(handle(text), QStringLiteral("voice.holdToTalk"));
  };
  const VoiceSttService::TextListener onPartial;
  std::exception_ptr failure;
  try {
    co_await m_stt->listen(onFinal, onPartial);
  } catch (...) {
    failure = std::current_exception();
  }
  // The words arrive through onFinal, not as the result of listen, so a listen that returns
  // without failure leaves m_busy for handle to clear.
  if (alive.expired() || !failure) co_return;
  m_listening.setValue(false);
  m_busy = false;
  tell(HalvixTexts::current().text(tx::holdToTalkMicrophoneError, VoiceErrors::textOf(failure)));
}

QCoro::Task<> AppHoldToTalkController::stopListening() {
  if (!m_listening.value()) co_return;
  // The recogniser still delivers what it heard up to the release.
  m_stt->finish();
  m_listening.setValue(false);
}

// Tries the meanings in a fixed order and stops at the first match: setting, device, app command,
// then cloud AI. After each wait alive is checked before a member is touched, and each way out
// with the controller alive clears m_busy, without which the next press would be ignored.
QCoro::Task<> AppHoldToTalkController::handle(QString transcript) {
  const QString text = transcript.trimmed();
  if (text.isEmpty() || m_disposed) {
    m_busy = false;
    co_return;
  }
  const std::weak_ptr<bool> alive = m_alive;
  // A setting the words name comes first, so "turn off notifications" is the
  // switch and not a device called "notifications"; then a device by name,
  // so "turn on the kitchen light" reaches the light.
  std::optional<VoiceCommand> command = matchActionIntent(text);
  if (!command && m_parts.deviceCommand) {
    if (const std::optional<DeviceCommand> device = matchDeviceCommand(text)) {
      QString said;
      try {
        const DeviceCommand asked = *device;
        said = co_await m_parts.deviceCommand(asked);
      } catch (...) {
        // A device that cannot be switched answers nothing to say; the user hears silence, not a crash.
      }
      if (alive.expired()) co_return;
      // After a failed switch said is empty and speak returns at once. The turn still ends here;
      // the words are not passed on to the AI.
      co_await speak(said);
      if (alive.expired()) co_return;
      m_busy = false;
      co_return;
    }
  }
  // Only an imperative drives the app; anything else is a question.
  if (!command) command = matchVoiceCommand(text, true, true);
  if (command) {
    const VoiceCommand asked = *command;
    const QString said = co_await perform(asked);
    if (alive.expired()) co_return;
    if (!said.isEmpty()) {
      tell(said);
      co_await speak(said);
      if (alive.expired()) co_return;
    }
    m_busy = false;
    co_return;
  }
  try {
    const std::optional<QString> userId = co_await AuthStorage::getUserId();
    if (alive.expired()) co_return;
    if (!userId || userId->isEmpty()) {
      tell(HalvixTexts::current().text(tx::holdToTalkSignIn));
      m_busy = false;
      co_return;
    }
    const QString user = *userId;
    const ChatSendResult sent = co_await ChatService::sendMessageMeta(text, user);
    if (alive.expired()) co_return;
    QString last;
    // The last assistant message with text wins: for "Hello", "Done" and a blank one, last is
    // "Done". With none it stays empty and nothing is spoken.
    for (const ChatMessage& message : sent.chatRoom.messages)
      if (message.role == QLatin1String("assistant") && !message.text.trimmed().isEmpty()) last = message.text;
    co_await speak(last);
  } catch (...) {
    if (!alive.expired()) tell(HalvixTexts::current().text(tx::holdToTalkAiError, VoiceErrors::textOf(std::current_exception())));
  }
  if (alive.expired()) co_return;
  m_busy = false;
}

// Uses no member once the registry call is under way, so it can run to its end after the
// controller is gone; handle then drops the sentence.
QCoro::Task<QString> AppHoldToTalkController::perform(VoiceCommand command) {
  const std::weak_ptr<bool> alive = m_alive;
  // Tells a refusal by the user from a command that failed, which result.ok alone does not. Shared
  // between this coroutine and the callback.
  auto declined = std::make_shared<bool>(false);
  const auto ask = m_parts.confirm;
  const QJsonObject commandArgs = command.args;
  AppActionRegistry::Confirm confirm = [alive, declined, ask, commandArgs](const HvAction& action, const QJsonObject&,
                                                                           ActionContext&) -> QCoro::Task<bool> {
    if (alive.expired()) co_return false;
    const ConfirmSummary summary = sensitiveClientActionSummary(action, commandArgs);
    bool approved = false;
    if (ask) {
      approved = co_await ask(summary.title, summary.detail);
    } else {
      approved = co_await confirmSensitiveViaNavigator(summary.detail, summary.title);
    }
    if (!approved) *declined = true;
    co_return approved;
  };
  ActionContext context;
  context.surface = HvActionSurface::background;
  context.road = ActionRoad::spokenCommand;
  const ClientActionResult result = co_await appActionRegistry().perform(command.intent, command.args, confirm, context);
  // Tested before result.ok, so a refusal is not answered with the sign-in or could-not-do
  // sentence.
  if (*declined) co_return HalvixTexts::current().text(tx::msgAiWontDoThat);
  if (!result.ok) {
    // Signed out is the one reason the user can mend from here.
    const std::optional<QString> userId = co_await AuthStorage::getUserId();
    const bool signedOut = !userId || userId->isEmpty();
    if (signedOut) co_return HalvixTexts::current().text(tx::holdToTalkSignIn);
    co_return HalvixTexts::current().text(tx::holdToTalkCouldNotDo);
  }
  const AppLocalizations& t = HalvixTexts::current();
  // A switched setting is said back; a page that scrolled or opened shows itself.
  if (command.intent == u"toggle_setting") co_return ActionTexts::done(t, command);
  co_return QString();
}

// Swallows its failures, so handle can await it outside a try block and still go on to clear
// m_busy.
QCoro::Task<> AppHoldToTalkController::speak(QString text) {
  if (text.trimmed().isEmpty() || m_disposed) co_return;
  try {
    const std::shared_ptr<SystemSpeechHandle> voice = m_voice;
    const std::weak_ptr<bool> alive = m_alive;
    const std::optional<QString> language = m_stt->preferredLocale();
    if (!m_voicePrepared) {
      // Set before the waits, so the setup is tried once per controller and a failed one is not
      // repeated before the next reply.
      m_voicePrepared = true;
      try {
        // Speaking answers once the reply has been heard to its end.
        co_await voice->awaitSpeakCompletion(true);
      } catch (...) {
        // The reply is still spoken, only not waited for.
      }
      if (alive.expired() || m_disposed) co_return;
      try {
        co_await TtsVoiceStandard::initTts(*voice);
      } catch (...) {
        // The handle keeps the platform's own voice.
      }
      if (alive.expired() || m_disposed) co_return;
    }
    const QString spoken = co_await TtsVoiceStandard::conversational(text, language);
    if (alive.expired() || m_disposed) co_return;
    (void)co_await voice->speak(spoken);
  } catch (...) {
    // A reply that cannot be spoken leaves nothing else to do; the next press works as usual.
  }
}

QCoro::Task<> AppHoldToTalkController::stopSpeaking() {
  const std::shared_ptr<SystemSpeechHandle> voice = m_voice;
  if (voice) co_await voice->stop();
}

void AppHoldToTalkController::dispose() {
  if (m_disposed) return;
  // Set first, so a final text that arrives while the recogniser shuts down is dropped by onFinal,
  // and later presses return at once.
  m_disposed = true;
  m_stt->dispose();
  fireAndForget(stopSpeaking(), QStringLiteral("hold_to_talk.stopSpeaking"));
  m_listening.setValue(false);
}
