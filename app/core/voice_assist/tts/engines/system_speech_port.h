#pragma once

// A handle of the platform's speech output: one voice with its language,
// volume and pitch, that speaks one text at a time. Every operation may
// throw SystemSpeechError.

#include "core/runtime/clock.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class SystemSpeechError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// What the playback of one spoken text reports.
enum class SystemSpeechEvent { started, completed, cancelled, error };
// Heard on the UI thread; `message` says what went wrong for an error.
using SystemSpeechListener = std::function<void(SystemSpeechEvent event, const QString& message)>;

class SystemSpeechHandle {
public:
  virtual ~SystemSpeechHandle() = default;
  virtual QCoro::Task<> setLanguage(QString languageTag) = 0;
  // A map with "name" and "locale".
  virtual QCoro::Task<> setVoice(QVariantMap voice) = 0;
  // 1 is normal for both.
  virtual QCoro::Task<> setVolume(double volume) = 0;
  virtual QCoro::Task<> setPitch(double pitch) = 0;
  // Speaks; when speaking waits for completion, answers once the last sound
  // has played (1: spoken, none: nothing to report, anything else: not spoken).
  virtual QCoro::Task<std::optional<int>> speak(QString text) = 0;
  // Cuts off what is being said at once.
  virtual QCoro::Task<> stop() = 0;
  // The platform's voices as maps ("name", "locale", "gender", "quality", …).
  virtual QCoro::Task<QVariant> getVoices() = 0;
  virtual QCoro::Task<> awaitSpeakCompletion(bool wait) = 0;
  // 0.5 is the voice's normal speed, 0.1 the slowest and 1 the fastest.
  // Handles without a speed of their own keep the normal one.
  virtual QCoro::Task<> setSpeechRate(double rate) {
    (void)rate;
    co_return;
  }
  // Handles that report nothing never call it.
  virtual void setListener(SystemSpeechListener listener) { (void)listener; }
};

// What the output of the platform's voice hears while it speaks: the
// loudest channel's level in dBFS and where in the utterance it was measured.
using TtsLevelListener = std::function<void(double dbfs, Millis at)>;

// The platform's voice: espeak-ng played through GStreamer. `sink` is a
// launch line of the output (the default audio output when empty); `levels`
// hears the output's level while it speaks, when set.
std::unique_ptr<SystemSpeechHandle> createSystemSpeechHandle(QString sink = {}, TtsLevelListener levels = {});
// The espeak-ng voice of a language ("fa-IR" gives "fa", "zh-CN" gives "cmn"); empty for the default.
QString systemVoiceFor(const QString& language);
// espeak-ng's voice list ("espeak-ng --voices") as voice records: "name",
// "locale", "gender" ("male", "female" or absent) and "quality" "low".
QVariantList parseEspeakVoiceList(const QByteArray& listing);
