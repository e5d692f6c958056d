/*
 * Routes speech results that arrive as method calls to one listener out of those claimed. Each
 * Claim owns its listener, while the process-wide list holds weak pointers in the order of
 * claiming. When A claims and then B, results go to B; once B's claim is dropped, A hears again.
 */
#include "features/voice_ai/speech/windows_speech_channel.h"

#include "core/runtime/service_owner.h"
#include "features/voice_ai/voice_ai_process_state.h"
#include "platform/method_channel.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <vector>

// The listening engines' claims, latest last.
struct WindowsSpeechClaims {
  // Weak, so that the list does not keep a listener alive after its Claim is dropped.
  std::vector<std::weak_ptr<SttResultListener>> claims;
};

namespace {

std::vector<std::weak_ptr<SttResultListener>>& speechClaims() {
  return VoiceAiProcessState::instance().windowsSpeechClaims.get().claims;
}

}  // namespace

WindowsSpeechChannel::Claim::~Claim() {
  // A claim may outlive the app root, and the list goes with the root, so there is then nothing to
  // remove.
  if (AppRoot::currentOrNull()) {
    std::erase_if(speechClaims(), [this](const std::weak_ptr<SttResultListener>& held) {
      // m_listener is still held while the destructor's body runs, so this claim's own entry can
      // be locked and compared. Entries that have expired are removed along the way.
      const auto live = held.lock();
      return !live || live == m_listener;
    });
  }
}

std::unique_ptr<WindowsSpeechChannel::Claim> WindowsSpeechChannel::claim(SttResultListener listener) {
  std::unique_ptr<Claim> claim(new Claim());
  claim->m_listener = std::make_shared<SttResultListener>(std::move(listener));
  speechClaims().push_back(claim->m_listener);
  return claim;
}

void WindowsSpeechChannel::install() {
  MethodChannelRegistry& registry = MethodChannelRegistry::instance();
  if (!registry.hasHandler(QString::fromLatin1(kChannel))) registry.setHandler(QString::fromLatin1(kChannel), &handle);
}

std::optional<WindowsSpeechChannel::Recognition> WindowsSpeechChannel::parse(const QVariant& argument) {
  if (argument.typeId() != QMetaType::QString) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(argument.toString().toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject call = doc.object();
  // Words that are missing or not a string become empty here and are turned away like blank ones.
  const QString words = call.value(QStringLiteral("recognizedWords")).toString().trimmed();
  if (words.isEmpty()) return std::nullopt;
  // Only the JSON true ends the utterance; "true" as a text is partial.
  const QJsonValue final = call.value(QStringLiteral("finalResult"));
  return Recognition{words, final.isBool() && final.toBool()};
}

void WindowsSpeechChannel::handle(const MethodCall& call, std::unique_ptr<MethodResult> result) {
  if (call.method != QLatin1String("textRecognition")) {
    if (result) result->notImplemented();
    return;
  }
  // The call is answered before its argument is parsed, so the caller gets success even when
  // nothing is delivered.
  if (result) result->success();
  const std::optional<Recognition> heard = parse(call.arguments);
  if (!heard) return;
  auto& claims = speechClaims();
  std::erase_if(claims, [](const std::weak_ptr<SttResultListener>& held) { return held.expired(); });
  if (claims.empty()) return;
  // The strong pointer keeps the function alive during the call even if the listener drops its own
  // claim. The list is not used after the call, so the listener may change it.
  const std::shared_ptr<SttResultListener> latest = claims.back().lock();
  if (latest && *latest) (*latest)(heard->words, heard->final);
}
