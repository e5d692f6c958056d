#pragma once

// What every voice engine offers: speaking a text, stopping, and the voices
// it can speak with. Engines never throw to their callers: a failure is
// false, an empty list or nothing, and a log line.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

enum class TtsEngineKind { system, neural, backend };

namespace TtsEngineKinds {
// "system", "neural", "backend": also the names the voice chains are stored under.
QString name(TtsEngineKind kind);
std::optional<TtsEngineKind> fromName(const QString& name);
// "TtsEngineKind.system".
QString toString(TtsEngineKind kind);
}  // namespace TtsEngineKinds

struct TtsVoice {
  QString id;      // what is passed back as the voice id
  QString name;    // shown to the user
  QString locale;  // a language tag, a bare language or empty
  std::optional<QString> gender;  // "Male", "Female" or none
  bool natural = false;           // listed first; the others sit behind a switch

  bool operator==(const TtsVoice&) const = default;
};

class TtsEngine {
public:
  virtual ~TtsEngine() = default;
  virtual TtsEngineKind kind() const = 0;
  virtual bool isAvailable() const = 0;
  // True when the text was spoken (for engines that play audio: when playback started).
  virtual QCoro::Task<bool> speak(QString text, std::optional<QString> locale, std::optional<QString> voiceId) = 0;
  virtual QCoro::Task<> stop() = 0;
  virtual QCoro::Task<QList<TtsVoice>> listVoices() = 0;
  virtual QCoro::Task<> dispose() = 0;
};
