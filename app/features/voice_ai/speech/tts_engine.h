#pragma once

// One text-to-speech voice. The speech services put engines in a chain and
// stop them all together.

#include "core/runtime/clock.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class TtsEngine {
public:
  virtual ~TtsEngine() = default;
  // Says `text` in `language` ("fa-IR", or "" for the engine's default) and
  // completes when it was said or cut off; false when nothing could be said.
  virtual QCoro::Task<bool> speak(QString text, QString language) = 0;
  // Cuts off what is being said.
  virtual void stop() = 0;
  // The language used when a call names none.
  virtual void setDefaultLanguage(QString language) = 0;
  // The system voice the user picked (an espeak-ng voice name), empty for the language's.
  virtual void setVoice(QString voice) = 0;
};

// What the system voice's output hears while it speaks: the loudest
// channel's level in dBFS and where in the speech that level was measured.
using TtsLevelListener = std::function<void(double dbfs, Millis at)>;

// The system voice: espeak-ng, played through GStreamer to `sinkDescription`
// (a launch line of the output; the default audio output when empty).
// `levels` hears the output's level while speaking, when set.
std::unique_ptr<TtsEngine> createSystemTtsEngine(QString sinkDescription = {}, TtsLevelListener levels = {});
// The espeak-ng voice of a language ("fa-IR" gives "fa", "zh-CN" gives "cmn").
QString systemVoiceFor(const QString& language);
