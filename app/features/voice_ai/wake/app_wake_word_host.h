#pragma once

// Connects the always-on wake-word listener to the spoken conversation: a
// wake opens the conversation screen, one at a time, and the listener
// listens again when it closes. It also lets the agent speaker open
// conversations for announcements. Start-up starts it once, without
// waiting; its state lives with the app root.

#include "features/voice_ai/realtime/opening_brief.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class AppWakeWordListener;
class WakeSpeech;

class AppWakeWordHost {
public:
  // Shows the conversation screen with a brief; completes when it closed.
  using ScreenOpener = std::function<QCoro::Task<>(OpeningBrief brief)>;

  // Starts once: the agent speaker's opener and the listener. Each account's
  // announcer starts with its inbox, after the relay screen's handler (the
  // splash), so that handler is kept.
  static QCoro::Task<> start();
  static bool isStarted();
  static AppWakeWordListener* listener();
  // The conversation screen; by default the realtime one, and without
  // realtime voice the voice chat for a wake, while an announcement is left
  // to the agent speaker's own voice.
  static void setScreenOpener(ScreenOpener opener);
  // What the listener hears through; by default its own speech service.
  using SpeechFactory = std::function<std::unique_ptr<WakeSpeech>()>;
  static void setSpeechFactory(SpeechFactory factory);
  // Whether a wake-opened conversation is being opened or shown.
  static bool isWakeConversationOpen();

private:
  static QCoro::Task<> onWake();
  static QCoro::Task<> openConversation(OpeningBrief brief);
};
