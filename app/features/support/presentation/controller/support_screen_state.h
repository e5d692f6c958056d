#pragma once

// What the support chat shows and does, without widgets: the conversation
// (only ever appended to, forgotten when the screen goes), the one turn in
// flight, text or voice, the recording, and whether replies are read
// aloud. A text reply's conversation id never reaches the voice service;
// a voice answer's id does reach the text conversation.
//
// The state belongs to its screen. A turn that ends after the state has
// gone leaves no line, snack, speech or action, and sends no further poll.

#include "core/runtime/async.h"
#include "features/support/data/support_ai_service.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppActionRegistry;
class ClientActionsConsumer;
class SupportVoiceService;
class VoiceTtsService;

struct SupportLine {
  QString text;
  bool fromMember = false;
  bool voice = false;
  std::optional<QString> audioPath;
};

// What the state is made with; tests hand in their own devices.
struct SupportScreenParts {
  std::function<std::unique_ptr<SupportVoiceService>()> voice;
  std::function<std::unique_ptr<VoiceTtsService>()> tts;
  AppActionRegistry* registry = nullptr;  // the app's registry when unset
};

class SupportScreenState final : public QObject {
  Q_OBJECT
public:
  using Parts = SupportScreenParts;

  explicit SupportScreenState(Parts parts = {}, QObject* parent = nullptr);
  ~SupportScreenState() override;

  // The composer's text, as the widget has it.
  QString composerText() const { return m_composer; }
  void setComposerText(const QString& text);

  const QList<SupportLine>& lines() const { return m_lines; }
  std::optional<QString> conversationId() const { return m_conversationId; }
  bool isBusy() const { return m_busy; }
  bool isRecording() const { return m_recording; }
  bool speaksReplies() const { return m_speakReplies; }
  // The microphone shows while the trimmed text is empty; send (or the
  // spinner while busy) otherwise.
  bool showsMicrophone() const { return m_composer.trimmed().isEmpty(); }

  SupportAiService& ai() { return m_ai; }
  SupportVoiceService& voice() { return *m_voice; }
  VoiceTtsService& tts() { return *m_tts; }

  // One text turn with the composer's text.
  QCoro::Task<> send();
  // Runs a reply's actions in order; the number that succeeded.
  QCoro::Task<int> applyClientActions(QList<QJsonObject> actions);
  void toggleSpeakReplies();
  QCoro::Task<> toggleVoice();
  QCoro::Task<> startVoice();
  QCoro::Task<> stopAndSendVoice();
  // Plays the line's recording or spoken answer, when it has one.
  void play(int line);

  // "⚠️ " and the failure's text without its first "Exception: ".
  static QString warningLine(const QString& failure);

signals:
  // Anything shown changed.
  void changed();
  // Lines were added or the turn ended: the list goes to its end.
  void scrollToEndRequested();
  // The composer was cleared by a send.
  void composerCleared();

private:
  void append(SupportLine line);
  void setBusy(bool busy);
  void finishTurn(QList<QJsonObject> actions);

  Parts m_parts;
  QString m_composer;
  std::unique_ptr<SupportVoiceService> m_voice;
  // Shared with a reading in progress, which stops when the state goes.
  std::shared_ptr<VoiceTtsService> m_tts;
  std::shared_ptr<ClientActionsConsumer> m_consumer;
  QList<SupportLine> m_lines;
  std::optional<QString> m_conversationId;
  bool m_busy = false;
  bool m_recording = false;
  bool m_speakReplies = false;
  SupportAiService m_ai;
  AliveToken m_alive;
};
