#pragma once

// Voices of the Piper speech program: the program itself is installed once
// from its release archive for this platform (address and SHA-256 are
// settings), unpacked by the safe extractor and made executable, never run
// here; each voice is its model file and the model's JSON description in the
// "voices" folder. A voice is known by its model's download address. The
// process keeps one.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class HttpAbortHandle;

class PiperTts {
public:
  using ProgressCallback = std::function<void(int percent)>;

  static constexpr qint64 kMinVoiceBytes = 1048576;
  static constexpr qint64 kMinDownloadBytes = 256;

  static PiperTts& instance();

  // The program (0 to 70 per cent), then the model (70 to 98), then its
  // description. `sha256` pins the voice model when given. A download that
  // does not match its digest throws DownloadDigestError (the file is
  // gone); every other failure answers false. An abort through `abortHandle`
  // stops the download under way and answers false; nothing more is kept.
  QCoro::Task<bool> installVoice(QString modelUrl, ProgressCallback onProgress,
                                 std::optional<QString> sha256 = std::nullopt,
                                 std::shared_ptr<HttpAbortHandle> abortHandle = nullptr);
  QCoro::Task<bool> isVoiceInstalled(QString modelUrl);
  // Empty when the address names no safe file.
  QString voiceOnnxPath(const QString& modelUrl);
  QCoro::Task<> deleteVoice(QString modelUrl);
  QCoro::Task<bool> isBinaryReady();
  // Nothing of Piper plays in this client; there is nothing to stop.
  QCoro::Task<> stop();

  QCoro::Task<bool> _ensureBinary(ProgressCallback onProgress, std::shared_ptr<HttpAbortHandle> abortHandle = nullptr);
  // Throws DownloadIntegrityException or VerifiedDownloadError.
  static QCoro::Task<> _download(QString url, QString target, ProgressCallback onProgress,
                                 std::optional<QString> sha256 = std::nullopt,
                                 std::shared_ptr<HttpAbortHandle> abortHandle = nullptr);
  // (description's file name, model's file name): the address's last path
  // segment, decoded, kept to letters, digits, ".", "_" and "-"; none when
  // nothing safe is left.
  static std::optional<std::pair<QString, QString>> _voiceFiles(const QString& modelUrl);
  QString _voiceDir();
  QString _baseDir();
  QString _piperBinPath();

  // This platform's release archive and its pinned SHA-256 (empty: not pinned).
  static QString archiveUrl();
  static QString archiveSha256();

private:
  std::optional<QString> m_baseDir;
};

// Voices of a further on-device family that this client cannot install.
class OnnxTts {
public:
  static OnnxTts& instance();
  QCoro::Task<bool> isInstalled(QString voiceId);
  QCoro::Task<> stop();
};
