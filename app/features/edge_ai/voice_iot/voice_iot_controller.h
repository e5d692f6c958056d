#pragma once

// The state and steps of the voice control page: one button starts and
// stops listening, the final words go to the device-command interpreter
// (no model), and its answer is shown and spoken. Recognition and the voice
// are the page's own and are given as factories, so tests script them.

#include "core/local_ai/iot_command_service.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class SystemSpeechHandle;
class VoiceSttService;

struct VoiceIotParts {
  std::function<std::unique_ptr<VoiceSttService>()> stt;
  std::function<std::unique_ptr<SystemSpeechHandle>()> voice;
  static VoiceIotParts defaults();
};

class VoiceIotController final : public QObject {
  Q_OBJECT
public:
  // "🔇 ": the answer was shown but could not be spoken.
  static constexpr const char* mutedPrefix = "\xF0\x9F\x94\x87 ";

  explicit VoiceIotController(VoiceIotParts parts = VoiceIotParts::defaults(), QObject* parent = nullptr);
  ~VoiceIotController() override;

  bool listening() const { return m_listening; }
  bool working() const { return m_working; }
  QString heard() const { return m_heard; }
  // Empty until the first answer: the page shows its hint then.
  QString answer() const { return m_answer; }

  // Preloads the devices and prepares the voice, neither awaited by the page.
  void open();
  // The button: stops listening, or starts it; nothing while working.
  QCoro::Task<> toggleListen();
  // One recognised sentence; a blank one is ignored.
  QCoro::Task<> handle(QString sentence);
  // Shows `text` as the answer at once and speaks it.
  QCoro::Task<> say(QString text);
  // The page goes: recognition released, speech stopped, nothing set later.
  void close();
  bool closed() const { return m_closed; }

signals:
  void changed();

private:
  QCoro::Task<> speak(QString text);
  QCoro::Task<> stopSpeaking();
  QCoro::Task<> prepareVoice();
  void onFinal(const QString& text);

  VoiceIotParts m_parts;
  std::unique_ptr<VoiceSttService> m_stt;
  std::shared_ptr<SystemSpeechHandle> m_voice;
  bool m_listening = false;
  bool m_working = false;
  bool m_closed = false;
  QString m_heard;
  QString m_answer;
};
