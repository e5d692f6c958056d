#pragma once

// One speech-to-text engine. The recognition service keeps the engines in
// the user's order and asks the first that can get ready.

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// The engine families, in the order the voice settings describe them. The
// modern Windows recogniser is only described: the engine built for it is
// the system one.
enum class SttEngineKind { system, whisper, whisperCli, windowsUwp, backendCloud };

inline constexpr SttEngineKind kAllSttEngineKinds[] = {SttEngineKind::system, SttEngineKind::whisper,
                                                       SttEngineKind::whisperCli, SttEngineKind::windowsUwp,
                                                       SttEngineKind::backendCloud};

// The names kept in preferences: "system", "whisper", "whisperCli",
// "windowsUwp", "backendCloud".
QString sttEngineKindName(SttEngineKind kind);
// "SttEngineKind." and the name.
QString sttEngineKindText(SttEngineKind kind);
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
  // From the next `listen` on, listens only for these phrases inside any
  // speech and gives each one heard as a final result; empty for the
  // engine's usual hearing. Engines that transcribe whole recordings keep
  // transcribing them.
  virtual void spotKeyphrases(QStringList phrases) { (void)phrases; }

  // Hears the messages the engine has once it was ready: a recording that
  // could not start, a transcription that failed.
  void setErrorListener(std::function<void(const QString& message)> listener) { m_errorListener = std::move(listener); }

protected:
  void reportError(const QString& message) const {
    if (m_errorListener) m_errorListener(message);
  }

private:
  std::function<void(const QString& message)> m_errorListener;
};

// The system recogniser: pocketsphinx with the packaged US English model,
// hearing `sourceDescription` (a GStreamer launch line of the input; the
// default microphone when empty).
std::unique_ptr<SttEngine> createSystemSttEngine(QString sourceDescription = {});
// An engine of a kind this build does not have: never ready.
std::unique_ptr<SttEngine> createUnavailableSttEngine(SttEngineKind kind);
// Where the system recogniser's model is looked for.
QString systemSttModelFolder();
