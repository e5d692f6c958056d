#pragma once

// Puts whisper.cpp's command-line program and its English base model on this
// computer and remembers where they are. Where to fetch them from, and the
// SHA-256 each must have, are settings: a program is downloaded only when its
// digest is set, and runs only while it still has the digest recorded at
// set-up; without one, a program the user already has is chosen instead.
// A model with no digest set is checked by its size (and that is logged).
// Process-wide; the state lives in files and preferences.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct WhisperCliStatus {
  std::optional<QString> binaryPath;
  std::optional<QString> modelPath;
  bool complete() const { return binaryPath && modelPath; }
};

// Where one file comes from.
struct WhisperCliSource {
  QString url;
  QString sha256;       // empty: not pinned
  QString programName;  // inside the archive (program sources only)
};

class WhisperCliSetup {
public:
  static constexpr const char* binPathPreference = "voiceAssist.whisperCli.binPath";
  static constexpr const char* modelPathPreference = "voiceAssist.whisperCli.modelPath";
  // The digest of the program as it was verified at set-up; none for a
  // program the user chose.
  static constexpr const char* binDigestPreference = "voiceAssist.whisperCli.binSha256";
  static constexpr qint64 kMinArchiveBytes = 1048576;
  static constexpr qint64 kMinModelBytes = 104857600;

  using ErrorCallback = std::function<void(const QString& message)>;
  using ProgressCallback = std::function<void(double fraction)>;
  using StatusCallback = std::function<void(const QString& status)>;

  // The base folder (support folder + "/whisper_cli"), made when missing.
  static QString baseFolder();
  // The program source of this platform ("windows-x64", "linux-x64",
  // "macos-arm64"), from the settings; no address when none is configured.
  static WhisperCliSource programSource();
  static WhisperCliSource modelSource();

  // Program then model; one run at a time (a second call waits for the
  // first's answer). Status texts come from the catalogue; isModelStatus
  // tells the model step's.
  static QCoro::Task<bool> runFullSetup(ErrorCallback onError, ProgressCallback onProgress, StatusCallback onStatus);
  static bool isModelStatus(const QString& status);
  // Both throw with a message for the user.
  static QCoro::Task<QString> downloadBinary(ProgressCallback onProgress);
  static QCoro::Task<QString> downloadModel(ProgressCallback onProgress);
  // A program already on this computer: recorded once its --help, within 5 s
  // (real time), lists the options whisper-cli is run with; false otherwise.
  static QCoro::Task<bool> chooseLocalProgram(QString path);

  static QCoro::Task<std::optional<QString>> getBinaryPath();
  static QCoro::Task<std::optional<QString>> getModelPath();
  static QCoro::Task<> setBinaryPath(QString path);
  static QCoro::Task<> setModelPath(QString path);
  static QCoro::Task<WhisperCliStatus> readStatus();
  // Whether the program at `path` may run: a downloaded one only while its
  // digest is still the recorded one.
  static bool programStillVerified(const QString& path);
  static QCoro::Task<> clear();
};
