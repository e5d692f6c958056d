#pragma once

// The state of the voice chat overlay: the conversation in the listening
// language, who answers each utterance, and the language choices. A new
// language replaces the conversation, which starts again from its first
// turn. The overlay page owns it.

#include "features/voice_ai/realtime/realtime_conversation_screen.h"
#include "features/voice_ai/voice_chat_answerer.h"
#include "features/voice_ai/voice_chat_outcome.h"
#include "features/voice_ai/voice_conversation_controller.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class VoiceSttService;

struct VoiceLanguageChoice {
  QString localeId;  // "de-DE"
  QString label;     // "German"
  bool current = false;
};

class VoiceChatOverlayController : public QObject {
  Q_OBJECT
public:
  VoiceChatOverlayController(std::optional<QString> chatRoomId, VoiceConversationParts parts = {},
                             QObject* parent = nullptr);
  ~VoiceChatOverlayController() override;

  // Reads the listening language and starts the conversation in it.
  QCoro::Task<> init();
  VoiceConversationController* conversation() const { return m_conversation.get(); }
  QString currentLocale() const { return m_currentLocale; }
  // "German" for "de-DE"; empty when no language is set.
  QString currentLanguageName() const;
  std::optional<QString> chatRoomId() const { return m_answerer.chatRoomId(); }
  VoiceChatAnswerer& answerer() { return m_answerer; }

  // The 18 languages, with the current locale first when its language is not among them.
  QList<VoiceLanguageChoice> languageChoices() const;
  // Saves `locale` and restarts the conversation in it; nothing for the current one.
  QCoro::Task<> changeLanguage(QString locale);
  // Stops the conversation before the page goes.
  QCoro::Task<> close();
  // The room and the lines of every answered turn so far.
  VoiceChatOutcome outcome() const;

Q_SIGNALS:
  // A new conversation took the place of the old one (or the first one came).
  void conversationChanged();

private:
  std::unique_ptr<VoiceConversationController> makeConversation(const QString& locale);

  VoiceConversationParts m_parts;
  VoiceChatAnswerer m_answerer;
  std::unique_ptr<VoiceSttService> m_stt;
  std::unique_ptr<VoiceConversationController> m_conversation;
  QString m_currentLocale;
  QList<RealtimeTranscript> m_lines;
  int m_answeredTurns = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
