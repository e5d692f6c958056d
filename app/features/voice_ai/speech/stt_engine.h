#pragma once

// One speech-to-text engine. The recognition service keeps the engines in
// the user's order and asks the first that can get ready.

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

enum class SttEngineKind { system, whisper, whisperCli };

// "system", "whisper", "whisperCli".
QString sttEngineKindName(SttEngineKind kind);
std::optional<SttEngineKind> sttEngineKindFromName(const QString& name);

struct SttReadiness {
  bool ready = false;
  QString error;  // why not, in words for the user
};

// A recognised text; `final` when the utterance ended.
using SttResultListener = std::function<void(const QString& text, bool final)>;

class SttEngine {
public:
  virtual ~SttEngine() = default;
  virtual SttEngineKind kind() const = 0;
  // Whether the engine can listen in `localeId` (normalised, may be empty).
  virtual QCoro::Task<SttReadiness> prepare(QString localeId) = 0;
  // Completes once listening has started; throws when it cannot start.
  // Results arrive on the UI thread until `stop` or the end of the input.
  virtual QCoro::Task<> listen(QString localeId, QStringList phrases, SttResultListener listener) = 0;
  virtual void stop() = 0;
  // Ends the input but still delivers what was heard up to now.
  virtual void finish() { stop(); }
};

// The system recogniser: pocketsphinx with the packaged US English model,
// hearing `sourceDescription` (a GStreamer launch line of the input; the
// default microphone when empty).
std::unique_ptr<SttEngine> createSystemSttEngine(QString sourceDescription = {});
// An engine of a kind this build does not have: never ready.
std::unique_ptr<SttEngine> createUnavailableSttEngine(SttEngineKind kind);
// Where the system recogniser's model is looked for.
QString systemSttModelFolder();
