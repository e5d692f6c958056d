#pragma once

// The always-on wake-word listener. This build has no wake-word engine, so
// it loads the mute switch, says whether it would listen, and never wakes.

#include <QObject>

#include <qcoro/qcorotask.h>

class AppWakeWordListener : public QObject {
  Q_OBJECT
public:
  static constexpr const char* mutePreference = "voiceAssist.wakeWordMuted";

  AppWakeWordListener() = default;

  // Starts once: loads the mute switch.
  QCoro::Task<> start();
  // Listens again after a conversation, unless muted.
  QCoro::Task<> resume();
  bool isStarted() const { return m_started; }
  bool isMuted() const { return m_muted; }
  // No engine hears the wake word here.
  bool isListening() const { return false; }

  // Whether the user muted the wake word (the stored switch).
  static bool mutedByUser();

Q_SIGNALS:
  // The wake word was heard; the listener has stopped listening.
  void wakes();

private:
  bool m_started = false;
  bool m_muted = false;
};
