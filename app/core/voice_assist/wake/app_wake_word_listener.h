#pragma once

// The always-on wake-word listener. While the wake word is not muted it
// hears the microphone in windows of up to 30 s through its own speech port
// and looks for the wake word in each window's final transcript. A window
// that times out is stopped, and the final result that stop delivers is the
// window's transcript (recording engines give theirs only then). A wake
// disarms it until `resume`; the next window opens no earlier than 3 s after
// the wake. All times are on the app clock.

#include "core/voice_assist/wake/wake_word_matcher.h"

#include "core/runtime/async.h"
#include "core/runtime/clock.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// What the listener hears through. Only engines that hear on this computer
// stand behind it: always-on audio never goes to the cloud.
class WakeSpeech {
public:
  using FinalListener = std::function<void(const QString& text)>;
  virtual ~WakeSpeech() = default;
  virtual QCoro::Task<bool> ensureReady() = 0;
  // Completes once listening started; throws when it cannot.
  virtual QCoro::Task<> listen(FinalListener onFinal) = 0;
  // Ends listening; a final result of what was heard may arrive before it
  // completes. Never throws.
  virtual QCoro::Task<> stop() = 0;
};

class AppWakeWordListener : public QObject {
  Q_OBJECT
public:
  static constexpr Millis kWindow{std::chrono::seconds(30)};
  static constexpr Millis kPauseAfterEmpty{400};
  static constexpr Millis kCooldown{std::chrono::seconds(3)};

  explicit AppWakeWordListener(std::unique_ptr<WakeSpeech> speech);
  ~AppWakeWordListener() override;

  // Once: loads the mute switch, follows it, and listens unless muted.
  QCoro::Task<> start();
  // After a conversation: listens again unless muted.
  QCoro::Task<> resume();
  bool isStarted() const { return m_started; }
  bool isArmed() const { return m_armed; }
  // Windows opened so far.
  int windowsOpened() const { return m_windows; }

Q_SIGNALS:
  // The wake word was heard; the listener has already disarmed.
  void wakes(const WakeWordMatch& match);

private:
  QCoro::Task<> applyMute();
  QCoro::Task<> arm();
  QCoro::Task<> disarm();
  QCoro::Task<> listenLoop();

  struct Window;
  std::unique_ptr<WakeSpeech> m_speech;
  std::shared_ptr<Window> m_window;
  WakeWordMatcher m_matcher;
  bool m_started = false;
  bool m_armed = false;
  bool m_arming = false;
  std::optional<qint64> m_lastWakeMs;
  int m_windows = 0;
  AliveToken m_alive;
};
