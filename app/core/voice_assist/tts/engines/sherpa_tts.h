#pragma once

// The on-device neural voices: each lives in its own folder under
// "sherpa_tts" in the support folder, installed from a verified download
// and unpacked by the safe extractor. Texts are synthesised with sherpa-onnx
// on one worker thread that owns the loaded synthesisers, one text at a
// time, and played by the one player of all neural speech. The process
// keeps one store.

#include "core/voice_assist/tts/engines/neural_voice_store.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class HttpAbortHandle;

class AudioClipPlayer;

// What a synthesiser gives for one text.
struct SynthesizedAudio {
  std::vector<float> samples;
  int sampleRate = 0;
};

// One loaded voice; used only on the synthesis thread.
class NeuralSynthesizer {
public:
  virtual ~NeuralSynthesizer() = default;
  // None when generation failed.
  virtual std::optional<SynthesizedAudio> generate(const QString& text) = 0;
};

// The files a voice is loaded from.
struct NeuralVoiceFiles {
  QString model;
  QString tokens;
  QString dataDir;  // empty when the voice has no "espeak-ng-data"
};

class SherpaTts final : public QObject, public NeuralVoiceStore {
public:
  using ProgressCallback = std::function<void(int percent)>;
  // Runs on the synthesis thread; null when the voice cannot be loaded.
  using SynthesizerLoader = std::function<std::unique_ptr<NeuralSynthesizer>(const NeuralVoiceFiles&)>;

  static constexpr qint64 kMinArchiveBytes = 1048576;
  static constexpr qint64 kMinModelBytes = 1048576;

  SherpaTts();
  ~SherpaTts() override;

  static SherpaTts& instance();

  // Ids are [A-Za-z0-9._-]+ and never "." or "..".
  static bool isValidVoiceId(const QString& voiceId);

  // From an https address only; `sha256` pins the archive when given. An
  // archive that does not match it throws DownloadDigestError (nothing is
  // kept); every other failure answers false, an abort through
  // `abortHandle` too (the archive is then neither kept nor unpacked).
  QCoro::Task<bool> install(QString voiceId, QString url, ProgressCallback onProgress,
                            std::optional<QString> sha256 = std::nullopt,
                            std::shared_ptr<HttpAbortHandle> abortHandle = nullptr);
  QCoro::Task<bool> isInstalled(QString voiceId) override;
  // Unloads the voice and deletes its folder.
  QCoro::Task<> deleteVoice(QString voiceId);
  QCoro::Task<QStringList> listInstalledIds() override;
  QCoro::Task<bool> speak(QString voiceId, QString text) override;
  // A WAV in the private speech folder, or none.
  QCoro::Task<std::optional<QString>> synthesizeToFile(QString voiceId, QString text);
  QCoro::Task<> stop() override;

  // "sherpa_tts" in the support folder, made when missing.
  static QString rootDir();
  // The voice's folder (made when missing); empty for an invalid id.
  static QString _voiceDir(const QString& voiceId);
  static std::optional<QString> _modelFile(const QString& voiceId);
  static std::optional<QString> _find(const QString& voiceId);
  // Mono 16-bit PCM at `sampleRate`.
  static QByteArray _floatPcmToWav(const std::vector<float>& samples, int sampleRate);

  // Tests: synthesisers of their own (null restores sherpa-onnx).
  void setSynthesizerLoader(SynthesizerLoader loader);
  // Whether the sherpa-onnx library could be loaded; why not, when it could not.
  static bool bindingsAvailable(QString* why = nullptr);

private:
  class Worker;
  QCoro::Task<std::optional<SynthesizedAudio>> generate(QString voiceId, NeuralVoiceFiles files, QString text);
  void unload(const QString& voiceId);
  AudioClipPlayer& player();
  // The synthesis thread's worker; the thread is started by the first call.
  Worker* worker();

  QThread m_thread;
  Worker* m_worker = nullptr;
  std::unique_ptr<AudioClipPlayer> m_player;
};

// The sherpa-onnx synthesiser of a VITS voice; null when the library or the
// voice cannot be loaded (the reason is logged).
std::unique_ptr<NeuralSynthesizer> loadSherpaSynthesizer(const NeuralVoiceFiles& files);
