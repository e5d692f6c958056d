#pragma once

// Runs a trained detector on this computer, once, for chosen cameras and
// labels. It lays out a folder for the model under the model root, fetches
// the model file and this platform's runner scripts (each only when no copy
// of the same length is on disk) and the labels' pictures, and runs the
// runners one after another with Python, passing their output and its own
// progress to the screen that made it.
//
// Every download is HTTPS. A picture's address is the picture record's, so
// it is fetched through the peer check like any address someone else chose.
// A runner script runs only when its entry carries a SHA-256 that the file
// on disk matches, checked on every run, cached files included; a model
// file is checked against the model's digest when the backend gives one. Every name taken from the backend is
// made safe, and every path is checked to stay inside its folder before a
// byte is written. Camera sources go on the command line, where the
// backend's scripts read them; they are logged with any credentials masked.
//
// One instance per run; the screen that starts it owns it.

#include "core/services/cameras/ai_model_dto.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// One training picture of a label, as the pictures service gives it.
struct DetectorPicture {
  QString id;
  QString label;
  QString type;
  std::optional<QString> url;
  std::optional<QString> base64;
  QString shape;
  QString colorHex;
  double opacity = 1.0;
  std::optional<double> imageWidth;
  std::optional<double> imageHeight;
  QList<QPointF> points;
};

// Why a run failed, for the screen.
class DetectorRunError : public std::runtime_error {
public:
  explicit DetectorRunError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString& message() const { return m_message; }

private:
  QString m_message;
};

class LocalAiModelRunner {
public:
  using TextCallback = std::function<void(const QString&)>;
  // A label's pictures (user id, label, type); a failure gives none. Left
  // empty, the pictures service's are fetched.
  using PicturesSource = std::function<QCoro::Task<QList<DetectorPicture>>(QString userId, QString label, QString type)>;
  // A runner entry without "fileSizeBytes" must still be at least this long.
  static constexpr qint64 kMinRunnerBytes = 16;

  LocalAiModelRunner(QStringList cameraSources, AiModelDto model, TextCallback onOutput, TextCallback onStatus,
                     QStringList labels, PicturesSource pictures = {});
  ~LocalAiModelRunner();
  LocalAiModelRunner(const LocalAiModelRunner&) = delete;
  LocalAiModelRunner& operator=(const LocalAiModelRunner&) = delete;

  // The whole run; throws DetectorRunError with the reason.
  QCoro::Task<> runDetectorRunners();
  // Stops the run: the runner that runs now is ended, no further one starts.
  void cancel();

  // "halvix" in the user's home, else in the application's documents folder.
  static QString modelRoot();
  // A label's pictures as the pictures service gives them.
  static QCoro::Task<QList<DetectorPicture>> servicePictures(QString userId, QString label, QString type);
  // This model's folder under the root.
  QString modelFolder() const;

private:
  struct Execution {
    QString name;
    QString file;
    int order = 0;
    QString parametersSample;  // empty when the entry has none
  };
  struct State;

  QCoro::Task<std::optional<QString>> downloadModel(QString folder);
  QCoro::Task<QList<Execution>> downloadPlatformRunners(QString folder);
  QCoro::Task<> downloadPictures(QString folder);
  QCoro::Task<> runPythonRunners(QList<Execution> executions, QString modelFile, QString picturesDir);
  QCoro::Task<bool> downloadWithProgress(QString label, QString url, QString file, std::optional<qint64> expected,
                                         std::optional<QString> sha256, qint64 minBytes);

  QStringList m_cameraSources;
  AiModelDto m_model;
  TextCallback m_onOutput;
  TextCallback m_onStatus;
  QStringList m_labels;
  PicturesSource m_pictures;
  std::shared_ptr<State> m_state;
};
