#include "features/voice_ai/hold_to_talk/app_hold_to_talk_controller.h"

#include "features/voice_ai/speech/voice_stt_service.h"
#include "features/voice_ai/speech/voice_tts_service.h"

#include "features/voice_ai/voice_errors.h"

#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "core/services/ai_chat/chat_service.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/voice_assist/app_action_executors.h"
#include "core/voice_assist/app_action_registry.h"

#include <exception>

namespace {

using DevicePort = std::function<QCoro::Task<QString>(DeviceCommand)>;
DevicePort& defaultDevicePort() { return AppRoot::current().value<struct HoldToTalkDeviceTag, DevicePort>(); }


}  // namespace

void AppHoldToTalkController::setDefaultDeviceCommand(DevicePort port) { defaultDevicePort() = std::move(port); }

AppHoldToTalkController::AppHoldToTalkController(HoldToTalkParts parts) : m_parts(std::move(parts)) {
  if (!m_parts.deviceCommand) m_parts.deviceCommand = defaultDevicePort();
  m_stt = m_parts.stt ? m_parts.stt() : std::make_unique<VoiceSttService>();
  m_tts = m_parts.tts ? m_parts.tts() : std::make_unique<VoiceTtsService>();
}

AppHoldToTalkController::~AppHoldToTalkController() { *m_alive = false; }

void AppHoldToTalkController::tell(const QString& text) {
  if (m_parts.tell)
    m_parts.tell(text);
  else
    MessageService::show(text);
}

QCoro::Task<> AppHoldToTalkController::startListening() {
  if (m_busy || m_disposed) co_return;
  m_busy = true;
  // The assistant never talks over the user.
  m_tts->stop();
  const std::weak_ptr<bool> alive = m_alive;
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
  if (alive.expired() || !failure) co_return;
  m_listening.setValue(false);
  m_busy = false;
  tell(QStringLiteral("Microphone error: ") + VoiceErrors::textOf(failure));
}

QCoro::Task<> AppHoldToTalkController::stopListening() {
  if (!m_listening.value()) co_return;
  // The recogniser still delivers what it heard up to the release.
  m_stt->finish();
  m_listening.setValue(false);
}

QCoro::Task<> AppHoldToTalkController::handle(QString transcript) {
  const QString text = transcript.trimmed();
  if (text.isEmpty() || m_disposed) {
    m_busy = false;
    co_return;
  }
  const std::weak_ptr<bool> alive = m_alive;
  // A device switched by name comes first, so "turn on the kitchen light"
  // reaches the light and never the app's own switches.
  if (m_parts.deviceCommand) {
    if (const std::optional<DeviceCommand> device = matchDeviceCommand(text)) {
      QString said;
      try {
        const DeviceCommand command = *device;
        said = co_await m_parts.deviceCommand(command);
      } catch (...) {
        // A device that cannot be switched answers nothing to say; the user hears silence, not a crash.
      }
      if (alive.expired()) co_return;
      co_await speak(said);
      if (alive.expired()) co_return;
      m_busy = false;
      co_return;
    }
  }
  // Only an imperative drives the app; anything else is a question.
  if (const std::optional<VoiceCommand> command = matchVoiceCommand(text, true, true)) {
    const QString intent = command->intent;
    const QJsonObject args = command->args;
    (void)co_await appActionRegistry().perform(intent, args);
    if (alive.expired()) co_return;
    m_busy = false;
    co_return;
  }
  try {
    const std::optional<QString> userId = co_await AuthStorage::getUserId();
    if (alive.expired()) co_return;
    if (!userId || userId->isEmpty()) {
      tell(QStringLiteral("Sign in to talk to the AI."));
      m_busy = false;
      co_return;
    }
    const QString user = *userId;
    const ChatSendResult sent = co_await ChatService::sendMessageMeta(text, user);
    if (alive.expired()) co_return;
    QString last;
    for (const ChatMessage& message : sent.chatRoom.messages)
      if (message.role == QLatin1String("assistant") && !message.text.trimmed().isEmpty()) last = message.text;
    co_await speak(last);
  } catch (...) {
    if (!alive.expired()) tell(QStringLiteral("AI error: ") + VoiceErrors::textOf(std::current_exception()));
  }
  if (alive.expired()) co_return;
  m_busy = false;
}

QCoro::Task<> AppHoldToTalkController::speak(QString text) {
  if (text.trimmed().isEmpty() || m_disposed) co_return;
  try {
    const std::optional<QString> language = m_stt->preferredLocale();
    (void)co_await m_tts->speakFor(text, language);
  } catch (...) {
    // A reply that cannot be spoken leaves nothing else to do; the next press works as usual.
  }
}

void AppHoldToTalkController::dispose() {
  if (m_disposed) return;
  m_disposed = true;
  m_stt->dispose();
  m_tts->stop();
  m_listening.setValue(false);
}
