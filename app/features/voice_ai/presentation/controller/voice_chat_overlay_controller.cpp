/*
 * Runs one spoken conversation at a time for the overlay and collects what was said across all of
 * them. init() creates the first conversation in the saved language, and changeLanguage() stops
 * and disposes of it before making the next. The answerer, the transcript lines and the turn count
 * belong to the controller, so they survive the change. Callbacks compare their conversation with
 * the current one, so a replaced conversation can no longer add lines or notices.
 */
#include "features/voice_ai/presentation/controller/voice_chat_overlay_controller.h"

#include "features/voice_ai/speech/speech_language.h"
#include "features/voice_ai/speech/voice_stt_service.h"

#include "core/runtime/async.h"

#include <QPair>

#include <exception>

namespace {

// The listening languages the overlay offers, in this order.
const QList<QPair<QString, QString>>& offeredLocales() {
  // The first value of a pair is compared with sttLanguageCodeOf(), and the second is the locale
  // handed to changeLanguage() when the row is picked.
  static const QList<QPair<QString, QString>> locales = {
      {"en", "en-US"}, {"fa", "fa-IR"}, {"es", "es-ES"}, {"fr", "fr-FR"}, {"de", "de-DE"}, {"it", "it-IT"},
      {"pt", "pt-BR"}, {"nl", "nl-NL"}, {"ru", "ru-RU"}, {"zh", "zh-CN"}, {"ja", "ja-JP"}, {"ko", "ko-KR"},
      {"ar", "ar-SA"}, {"tr", "tr-TR"}, {"hi", "hi-IN"}, {"pl", "pl-PL"}, {"uk", "uk-UA"}, {"sv", "sv-SE"},
  };
  return locales;
}

}  // namespace

VoiceChatOverlayController::VoiceChatOverlayController(std::optional<QString> chatRoomId, VoiceConversationParts parts,
                                                       QObject* parent)
    : QObject(parent), m_parts(std::move(parts)), m_answerer(std::move(chatRoomId)) {
  // Only for the language settings; each conversation hears with its own.
  m_stt = m_parts.stt ? m_parts.stt() : std::make_unique<VoiceSttService>();
}

VoiceChatOverlayController::~VoiceChatOverlayController() {
  *m_alive = false;
  // Moving the pointer out first makes m_conversation null, so a phase change raised by stop()
  // fails the identity check and adds no lines.
  if (auto conversation = std::move(m_conversation)) conversation->stop();
}

// Builds and wires a conversation but neither stores nor starts it. The callbacks take effect once
// the caller has put it in m_conversation.
std::unique_ptr<VoiceConversationController> VoiceChatOverlayController::makeConversation(const QString& locale) {
  VoiceChatAnswerer* answerer = &m_answerer;
  auto conversation = std::make_unique<VoiceConversationController>(
      [answerer](QString text, AiTurnListener progress) { return answerer->ask(std::move(text), std::move(progress)); },
      locale.isEmpty() ? std::nullopt : std::optional<QString>(locale), m_parts);
  VoiceConversationController* raw = conversation.get();
  const std::weak_ptr<bool> alive = m_alive;
  // A late notice of a conversation that was replaced goes nowhere.
  m_answerer.setNoticeSink([this, alive, raw](const QString& text) {
    // The life check has to come first: with the controller gone, even reading m_conversation
    // would be invalid.
    if (!alive.expired() && m_conversation.get() == raw) raw->postNotice(text);
  });
  // Each answered turn is kept for the room the page was opened from.
  QObject::connect(&raw->phase(), &ChangeNotifier::changed, this, [this, raw] {
    if (m_conversation.get() != raw || raw->phase().value() != VoicePhase::answering) return;
    // Counts the turn even when both texts are empty, since outcome() compares this number with
    // the turns filed.
    ++m_answeredTurns;
    const QString heard = raw->transcript().value().trimmed();
    const QString reply = raw->reply().value().trimmed();
    if (!heard.isEmpty()) m_lines.append(RealtimeTranscript{heard, true});
    if (!reply.isEmpty()) m_lines.append(RealtimeTranscript{reply, false});
  });
  return conversation;
}

QCoro::Task<> VoiceChatOverlayController::init() {
  m_answerer.startCloudCheck();
  const QString locale = m_stt->effectiveLocaleId();
  m_conversation = makeConversation(locale);
  m_currentLocale = locale;
  // Sent after the conversation is stored, so listeners can fetch it, and before start(), so they
  // are attached for its first changes.
  Q_EMIT conversationChanged();
  m_conversation->start();
  co_return;
}

QString VoiceChatOverlayController::currentLanguageName() const {
  return m_currentLocale.isEmpty() ? QString() : sttLanguageDisplayName(m_currentLocale);
}

QList<VoiceLanguageChoice> VoiceChatOverlayController::languageChoices() const {
  const QString currentCode = sttLanguageCodeOf(m_currentLocale);
  QList<VoiceLanguageChoice> choices;
  bool currentListed = false;
  for (const auto& [code, locale] : offeredLocales()) {
    // Matches by language code, not by full locale, so a current locale with another region still
    // marks the offered row.
    const bool current = !m_currentLocale.isEmpty() && code == currentCode;
    currentListed = currentListed || current;
    choices << VoiceLanguageChoice{locale, sttLanguageDisplayName(locale), current};
  }
  if (!m_currentLocale.isEmpty() && !currentListed)
    choices.prepend(VoiceLanguageChoice{m_currentLocale, sttLanguageDisplayName(m_currentLocale), true});
  return choices;
}

// The locale is taken by value because the coroutine uses it again after waiting. From the move
// until the new conversation is stored, conversation() returns null.
QCoro::Task<> VoiceChatOverlayController::changeLanguage(QString locale) {
  if (locale == m_currentLocale) co_return;
  const std::weak_ptr<bool> alive = m_alive;
  m_stt->setPreferredLocale(locale);
  if (auto old = std::move(m_conversation)) {
    old->stop();
    try {
      co_await old->dispose();
    } catch (...) {
      // The old conversation is going either way.
    }
    // The controller may have been destroyed during the wait, so no member may be touched before
    // this check.
    if (alive.expired()) co_return;
  }
  m_conversation = makeConversation(locale);
  m_currentLocale = locale;
  Q_EMIT conversationChanged();
  m_conversation->start();
}

VoiceChatOutcome VoiceChatOverlayController::outcome() const {
  VoiceChatOutcome out;
  out.roomId = m_answerer.chatRoomId();
  out.lines = m_lines;
  // Filed needs a room, at least one answered turn and no turn left behind: three answered with
  // two filed gives false.
  out.filed = out.roomId.has_value() && m_answeredTurns > 0 && m_answerer.filedTurns() >= m_answeredTurns;
  return out;
}

QCoro::Task<> VoiceChatOverlayController::close() {
  if (m_conversation) m_conversation->stop();
  co_return;
}
