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
#include <memory>
#include <optional>
#include <string>

namespace localai {

class OnDeviceAiUnavailableException : public std::exception {
public:
  static QString messageText() { return QStringLiteral("On-device AI now runs on your Halvix Hub / cloud."); }
  QString toString() const { return QStringLiteral("OnDeviceAiUnavailableException: ") + messageText(); }
  const char* what() const noexcept override { return "OnDeviceAiUnavailableException"; }
};

// The absent engine: nothing installed, nothing loaded.
namespace TavoliGemma {
bool isModelInstalled(const QString& fileName);
// Always throws OnDeviceAiUnavailableException.
QCoro::Task<> installFile(QString url, std::optional<QString> token, std::function<void(int)> onProgress);
QCoro::Task<> registerFile(QString path);
QCoro::Task<> deleteModel(QString fileName);
}  // namespace TavoliGemma

// One install's percentages, 0 first and 100 on success; one error at most;
// always closed at the end. Nothing is added after the close.
class InstallStream : public QObject {
  Q_OBJECT
public:
  void add(int percent);
  void addError(QString message);
  void close();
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
  Completer<std::optional<QString>> m_done;
};

enum class EntryKind { whisperCli, piperVoice, onnxVoice, neuralVoice, platform, modelFile };

class ModelManager {
public:
  static EntryKind kindOf(const ModelEntry& entry);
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

private:
  static QCoro::Task<> runModelFileInstall(ModelEntry entry, std::shared_ptr<InstallStream> stream);
};

}  // namespace localai
