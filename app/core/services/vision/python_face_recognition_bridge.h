#pragma once

// The one vision helper process: a Python script of ours, started once and
// kept running, that answers one JSON command line with one JSON answer
// line. Every command carries an "id" that the helper echoes; an answer
// whose id is not the oldest waiting command's is logged and dropped, so a
// stray or late line never lands on the wrong picture. A command that times
// out kills the helper (a hung helper would make every later command time
// out too) and the next command starts a fresh one; so does the helper's
// exit. Static members only; everything runs on the UI thread.

#include "core/runtime/clock.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <stdexcept>

// A command that got no usable answer.
class VisionHelperError : public std::runtime_error {
public:
  explicit VisionHelperError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString& message() const { return m_message; }

private:
  QString m_message;
};

class PythonFaceRecognitionBridge {
public:
  static constexpr Millis kDefaultTimeout{std::chrono::seconds(60)};
  static constexpr Millis kModelTimeout{std::chrono::seconds(720)};
  static constexpr const char* kRecognizerFile = "w600k_r50.onnx";
  static constexpr const char* kDetectorFile = "face_detection_yunet_2023mar.onnx";

  // Starts the helper when it is not running, writes the command and waits
  // for its answer (without the echoed "id"). Throws VisionHelperError on a
  // start failure, a time-out, the helper's exit and an answer that is not
  // a JSON object.
  static QCoro::Task<QJsonObject> sendCommand(OrderedJson command, Millis timeout = kDefaultTimeout);
  // Ends the helper now; waiting commands fail with "Python process exited".
  static void resetProcess();
  // The running helper's process id, 0 when none runs.
  static qint64 processId();

  // The copy of the helper script the interpreter runs ({support}/python).
  static QString scriptCopyPath();
  // Where the helper keeps the face embeddings it computed.
  static QString embeddingsPath();
  // Both model files are in `folder`.
  static bool modelsPresent(const QString& folder);
  // The first complete models folder for an interpreter whose folder's
  // parent is `base`.
  static std::optional<QString> resolveModelsRoot(const QString& base);
  // Whether faces can be told apart here: by a recognition model on this
  // computer (beside the interpreter or in the models cache), by the model
  // pack when its address and digest are set (fetched now when missing),
  // and otherwise by the system's OpenCV, whose LBPH recogniser learns from
  // the labelled pictures themselves. Never throws.
  static QCoro::Task<bool> hasRecognizer();
  // A model pack's address and digest are set.
  static bool modelPackConfigured();
  // The script the copy is made from: the app's asset unless set (tests).
  static void setScriptSource(const QString& path);

private:
  static QCoro::Task<> ensureProcess();
  static QCoro::Task<> startProcess();
  static QString ensureScriptPath();
  static void handleLine(const QByteArray& line);
  static void readOutput();
  static void readErrors();
  static void timedOut(const QString& id);
  static void resetWith(const QString& reason);
};
