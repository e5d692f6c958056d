#pragma once

// Installs, checks, opens and deletes the models and voices that catalogue
// entries describe, each through the installer of its kind. The on-device
// language-model engine is absent from this build: its stand-in installs
// nothing, so a model file install ends in OnDeviceAiUnavailableException
// and `open` never gives a model. Stateless; any number may exist.

#include "core/runtime/async.h"
#include "features/local_ai/domain/model_entry.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class HttpAbortHandle;

namespace localai {

class OnDeviceAiUnavailableException : public std::exception {
public:
  static QString messageText() { return QStringLiteral("On-device AI now runs on your Halvix Hub / cloud."); }
  // For the log; the user reads `userText`.
  QString logText() const { return QStringLiteral("OnDeviceAiUnavailableException: ") + messageText(); }
  // What the user is told, in their language: not here, and where to go.
  static QString userText();
  const char* what() const noexcept override { return "OnDeviceAiUnavailableException"; }
};

// What the engine's file installer is asked to fetch: one model file, by
// the manager's safe name, into the models folder.
struct ModelFileRequest {
  QString url;
  QString fileName;
  // Only ever set for an https address on the configured Hub.
  std::optional<QString> token;
  // The file's SHA-256 when the catalogue or the Hub gives one.
  std::optional<QString> sha256;
  std::function<void(int percent)> onProgress;
  // Aborted when the install is cancelled: the fetch stops and keeps nothing.
  std::shared_ptr<HttpAbortHandle> abortHandle;
};

// The on-device language-model engine as the manager reaches it: its file
// installer, its record of installed files and its deletion.
class OnDeviceEngine {
public:
  virtual ~OnDeviceEngine() = default;
  // Whether it can run a model at all; the absent engine cannot.
  virtual bool isAvailable() const { return true; }
  virtual bool isModelInstalled(const QString& fileName) = 0;
  virtual QCoro::Task<> installFile(ModelFileRequest request) = 0;
  virtual QCoro::Task<> registerFile(QString path) = 0;
  virtual QCoro::Task<> deleteModel(QString fileName) = 0;
};

// The absent engine: nothing installed, nothing loaded; installing or
// registering a file throws OnDeviceAiUnavailableException (before anything
// is fetched), deleting does nothing.
class TavoliGemma final : public OnDeviceEngine {
public:
  bool isAvailable() const override { return false; }
  bool isModelInstalled(const QString& fileName) override;
  QCoro::Task<> installFile(ModelFileRequest request) override;
  QCoro::Task<> registerFile(QString path) override;
  QCoro::Task<> deleteModel(QString fileName) override;
};

namespace LocalAiEngine {
// The engine of this process: TavoliGemma unless another was put in place.
OnDeviceEngine& current();
// Puts `engine` in place (tests); null puts the absent engine back.
void setEngine(std::unique_ptr<OnDeviceEngine> engine);
}  // namespace LocalAiEngine

// Fetches a model file the way an engine's installer hands it on: to
// "<name>.part" in the models folder with the SHA-256 worked out as the
// bytes are written, kept under its name only when whole and, when a digest
// is given, matching it (DownloadDigestError otherwise, the file gone). The
// token goes as a bearer header to the address's own origin only. Progress
// stops at 99 per cent: the manager adds 100 once the file is kept.
namespace ModelFileDownload {
QCoro::Task<QString> fetch(ModelFileRequest request);
}  // namespace ModelFileDownload

// One install's percentages, 0 first and 100 on success; one error at most;
// always closed at the end. Nothing is added after the close.
class InstallStream : public QObject {
  Q_OBJECT
public:
  InstallStream();
  ~InstallStream() override;

  void add(int percent);
  void addError(QString message);
  void close();
  // Stops the install behind this stream: its downloads are aborted (their
  // partial files deleted, nothing kept afterwards) and the stream ends with
  // `message` as its error.
  void cancel(const QString& message);
  bool isCancelled() const;
  // What the install's downloads are stopped through.
  const std::shared_ptr<HttpAbortHandle>& abortHandle() const { return m_abort; }
  bool isClosed() const { return m_closed; }
  const QList<int>& values() const { return m_values; }
  const std::optional<QString>& error() const { return m_error; }
  // The error, if any, once the stream is closed.
  QCoro::Task<std::optional<QString>> finished();

signals:
  void progress(int percent);
  void failed(const QString& message);
  void closed();

private:
  QList<int> m_values;
  std::optional<QString> m_error;
  bool m_closed = false;
  std::shared_ptr<HttpAbortHandle> m_abort;
  Completer<std::optional<QString>> m_done;
};

enum class EntryKind { whisperCli, piperVoice, onnxVoice, neuralVoice, platform, modelFile };

class ModelManager {
public:
  static EntryKind kindOf(const ModelEntry& entry);
  // False for the on-device language models while no engine runs them (this
  // build has none): they are then neither offered for download nor opened.
  static bool runsOnThisComputer(const ModelEntry& entry);
  // The decoded last segment of the url's path when it is a safe file name,
  // otherwise the id made safe; never a path.
  static QString filenameFor(const ModelEntry& entry);
  // The gated-download error naming the Hub's host.
  static QString gatedTokenMessage();

  std::shared_ptr<InstallStream> install(const ModelEntry& entry) const;
  QCoro::Task<bool> isInstalled(ModelEntry entry) const;
  QCoro::Task<> remove(ModelEntry entry) const;
  // Throws; this build has no engine to open a model with.
  QCoro::Task<> open(ModelEntry entry) const;

  // Folders searched for a file left by an earlier install, in order.
  static QStringList searchFolders();
  static std::optional<QString> findExistingModelFile(const QString& fileName);
  // Moves a file stranded in the user's Documents folder into the models
  // folder; a copy goes through "<target>.part" and is checked first.
  static void relocateIfStranded(const ModelEntry& entry);
  // The copy when a rename cannot move the file (another disk): through
  // "<target>.part", its size checked against the source, renamed into
  // place, then the source deleted. On any failure the .part is removed and
  // the source kept, so nothing half-copied is ever adopted.
  static bool copyIntoPlace(const QString& source, const QString& target);

private:
  static QCoro::Task<> runModelFileInstall(ModelEntry entry, std::shared_ptr<InstallStream> stream);
};

}  // namespace localai
