/*
 * Runs the Python helper as a child process and exchanges JSON lines with it over its standard
 * streams. A command first makes sure the helper runs, then queues a waiter with an id and a
 * timer, and writes its line; output is cut into lines and each answer is matched against the
 * oldest waiter. The process, its buffers and the queue sit in one shared state. A time-out, a
 * failed write, the helper's exit and an outside reset all end in the same teardown, which empties
 * that state before it fails the waiters, so the next command can start afresh.
 */
#include "core/services/vision/python_face_recognition_bridge.h"

#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/runtime/async.h"
#include "core/runtime/child_process.h"
#include "core/services/vision/face_models_downloader.h"
#include "core/services/vision/face_pictures_sync_service.h"
#include "core/services/vision/vision_process_state.h"
#include "core/utils/python_executor.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QObject>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>

#include <deque>
#include <exception>
#include <memory>

namespace {

const QString kAssetScript = QStringLiteral(":/halvix/assets/python/face_recognition_service.py");

// One sent command: it is resolved exactly when it leaves the queue, by its answer, an unreadable
// line, its time-out or a reset. Whoever takes it out also settles `done`, otherwise its caller
// would stay suspended.
struct Waiter {
  QString id;
  Completer<QJsonObject> done;
  ClockTimer timer;
};

}  // namespace

struct FaceHelperBridgeState {
  std::unique_ptr<ChildProcess> process;
  // Holds the running helper's connections; gone with them at reset.
  std::unique_ptr<QObject> context;
  // Set only while a start is under way, so that commands arriving meanwhile wait for that start
  // instead of launching a second helper.
  std::optional<Completer<bool>> starting;
  // Bytes after the last newline stay here until the rest of their line arrives.
  QByteArray output;
  QByteArray errors;
  // In the order the commands were sent, oldest at the front; answers are accepted for the front
  // one only.
  std::deque<std::shared_ptr<Waiter>> waiters;
  // Not cleared by a reset, so ids go on counting across helper restarts and an old id is not
  // given out again.
  quint64 lastId = 0;
  QString scriptSource;
};

namespace {

FaceHelperBridgeState& state() { return VisionProcessState::instance().helperBridge.get(); }

void log(const QString& line) { qDebug().noquote() << QStringLiteral("[FaceRecognition] ") + line; }

// A helper that is no longer ours, ended after the signal that told us so has
// returned: asked to end, and killed if it is still there half a second
// later. The application holds it until then, so one still ending when the
// program ends goes with the program instead of being left waiting for a
// turn of the event loop that never comes.
class RetiredHelper final : public QObject {
public:
  explicit RetiredHelper(std::unique_ptr<ChildProcess> process)
      : QObject(QCoreApplication::instance()), m_process(std::move(process)) {
    // A helper that ends by itself frees this object early; the timers below have it as their
    // context and then no longer fire.
    connect(&m_process->process(), &QProcess::finished, this, &QObject::deleteLater);
    // The zero delay lets the signal handler that led here return before the process is touched.
    QTimer::singleShot(0, this, [this] {
      if (!m_process->isRunning()) {
        deleteLater();
        return;
      }
      m_process->terminate();
      QTimer::singleShot(int(kGrace.count()), this, [this] {
        // Gone at once when it is already killed: no second wait for the end asked.
        m_process->setStopTimeout(Millis(0));
        deleteLater();
      });
    });
  }

private:
  static constexpr Millis kGrace{500};
  std::unique_ptr<ChildProcess> m_process;
};

// The bare `new` is owned: the object is a child of the application and deletes itself once the
// helper has ended or the grace time is over.
void retire(std::unique_ptr<ChildProcess> process) { new RetiredHelper(std::move(process)); }

QByteArray readSource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw VisionHelperError(QStringLiteral("helper script missing: ") + path);
  return file.readAll();
}

}  // namespace

QString PythonFaceRecognitionBridge::scriptCopyPath() {
  return QDir(AppPaths::supportDir()).filePath(QStringLiteral("python/face_recognition_service.py"));
}

QString PythonFaceRecognitionBridge::embeddingsPath() {
  return QDir(AppPaths::supportDir()).filePath(QStringLiteral("face_embeddings.json"));
}

void PythonFaceRecognitionBridge::setScriptSource(const QString& path) { state().scriptSource = path; }

qint64 PythonFaceRecognitionBridge::processId() {
  const FaceHelperBridgeState& s = state();
  return s.process && s.process->isRunning() ? s.process->pid() : 0;
}

// The empty name is refused first because QDir takes it as the current directory, where files of
// these names could lie by chance.
bool PythonFaceRecognitionBridge::modelsPresent(const QString& folder) {
  const QDir dir(folder);
  return !folder.isEmpty() && QFileInfo(dir.filePath(QString::fromLatin1(kRecognizerFile))).isFile() &&
         QFileInfo(dir.filePath(QString::fromLatin1(kDetectorFile))).isFile();
}

std::optional<QString> PythonFaceRecognitionBridge::resolveModelsRoot(const QString& base) {
  const QString candidate = QDir(base).filePath(QStringLiteral("models/buffalo_l"));
  if (modelsPresent(candidate)) return candidate;
  return std::nullopt;
}

// Looks on disk before fetching anything, and asks for the recogniser file alone, where
// `modelsPresent` wants the detector too. A folder holding just the recogniser is therefore enough
// here although `resolveModelsRoot` passes it over.
QCoro::Task<bool> PythonFaceRecognitionBridge::hasRecognizer() {
  const auto recognizerIn = [](const QString& folder) {
    return !folder.isEmpty() && QFileInfo(QDir(folder).filePath(QString::fromLatin1(kRecognizerFile))).isFile();
  };
  // Two steps up from the interpreter: /opt/py/bin/python3 gives /opt/py/bin, then /opt/py, so the
  // models are looked for in /opt/py/models/buffalo_l.
  QDir baseDir(QFileInfo(PythonExecutor::getPythonPath()).absolutePath());
  baseDir.cdUp();
  if (recognizerIn(QDir(baseDir.absolutePath()).filePath(QStringLiteral("models/buffalo_l")))) co_return true;
  if (recognizerIn(FaceModelsDownloader::cacheDir())) co_return true;
  // Without a pack chosen, the system's OpenCV tells faces apart itself
  // (whether it can, the helper says when it answers).
  if (!modelPackConfigured()) co_return true;
  // The recogniser is kept even when the detector could not be fetched.
  (void)co_await FaceModelsDownloader::ensure();
  co_return recognizerIn(FaceModelsDownloader::cacheDir());
}

// Both settings are needed, and one holding only blanks counts as unset.
bool PythonFaceRecognitionBridge::modelPackConfigured() {
  const auto setting = [](const char* key) { return BuildSettings::instance().string(QString::fromLatin1(key)).trimmed(); };
  return !setting("faceModelsPackUrl").isEmpty() && !setting("faceModelsPackSha256").isEmpty();
}

// Brings the script copy up to date before each start and returns its path. The interpreter needs
// a real file, while the default source is a Qt resource that exists only inside the program.
QString PythonFaceRecognitionBridge::ensureScriptPath() {
  const QString target = scriptCopyPath();
  if (!QDir().mkpath(QFileInfo(target).absolutePath()))
    throw VisionHelperError(QStringLiteral("cannot create ") + QFileInfo(target).absolutePath());
  const QString source = state().scriptSource.isEmpty() ? kAssetScript : state().scriptSource;
  const QByteArray script = readSource(source);
  // Compared by content: an update that keeps the length must still reach the copy.
  QFile current(target);
  if (current.open(QIODevice::ReadOnly) && current.readAll() == script) return target;
  // Closed before the replacement, since Windows can refuse to replace a file that is still open.
  current.close();
  // QSaveFile writes beside the target and swaps it in at commit, so a failed or interrupted write
  // leaves the previous copy whole.
  QSaveFile copy(target);
  if (!copy.open(QIODevice::WriteOnly) || copy.write(script) != script.size() || !copy.commit())
    throw VisionHelperError(QStringLiteral("cannot write ") + target + QStringLiteral(": ") + copy.errorString());
  return target;
}

// Settles the script and the models folder, launches the interpreter and only then fills the
// shared state. Anything thrown on the way leaves that state as it was; `ensureProcess` turns it
// into the error callers see.
QCoro::Task<> PythonFaceRecognitionBridge::startProcess() {
  const QString script = ensureScriptPath();
  const QString pictures = FacePicturesSyncService::getPicturesDirectoryPath();
  const QString interpreter = PythonExecutor::getPythonPath();
  QDir baseDir(QFileInfo(interpreter).absolutePath());
  baseDir.cdUp();
  const QString cache = FaceModelsDownloader::cacheDir();
  // Complete folders are tried in order: beside the interpreter, then the cache, and only then a
  // download, so a computer that already has both files does not fetch.
  QString root = resolveModelsRoot(baseDir.absolutePath()).value_or(QString());
  if (root.isEmpty() && modelsPresent(cache)) root = cache;
  if (root.isEmpty()) {
    const std::optional<QString> fetched = co_await FaceModelsDownloader::ensure();
    if (fetched) root = *fetched;
  }
  if (root.isEmpty()) {
    // The recogniser alone still works: the helper finds faces without the detector model.
    const QString fallback = QDir(baseDir.absolutePath()).filePath(QStringLiteral("models/buffalo_l"));
    root = QFileInfo(QDir(fallback).filePath(QString::fromLatin1(kRecognizerFile))).isFile() ? fallback : cache;
    log(QStringLiteral("WARNING: Face models not found/downloaded at ") + root);
  }
  QMap<QString, QString> environment;
  environment.insert(QStringLiteral("HALVIX_PICTURES_ROOT"), pictures);
  environment.insert(QStringLiteral("HALVIX_MODELS_ROOT"), root);
  environment.insert(QStringLiteral("HALVIX_FACE_DEBUG"), QStringLiteral("0"));
  // Python otherwise buffers output written to a pipe, and an answer could sit in that buffer
  // until the command timed out.
  environment.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
  environment.insert(QStringLiteral("HALVIX_FACE_EMBEDDINGS"), embeddingsPath());
  const QStringList noArgs;
  std::unique_ptr<ChildProcess> process = co_await PythonExecutor::startProcess(script, noArgs, environment);
  // Nothing suspends from here to the end, so no other command sees a half-filled state.
  FaceHelperBridgeState& s = state();
  s.context = std::make_unique<QObject>();
  const auto& p = process->process();
  QObject::connect(&p, &QProcess::readyReadStandardOutput, s.context.get(), [] { readOutput(); });
  QObject::connect(&p, &QProcess::readyReadStandardError, s.context.get(), [] { readErrors(); });
  // The last output is read before the reset, so an answer written just before the exit still
  // reaches its command; the reset would discard it.
  QObject::connect(&p, &QProcess::finished, s.context.get(), [] {
    readOutput();
    readErrors();
    resetWith(QStringLiteral("Python process exited"));
  });
  // A fragment left by an earlier helper would otherwise be glued to the front of the first answer
  // and spoil it.
  s.output.clear();
  s.errors.clear();
  s.process = std::move(process);
}

// Returns at once when the helper runs, joins a start already under way, or starts it itself.
// Commands that joined a failing start get the same error as the one that began it.
QCoro::Task<> PythonFaceRecognitionBridge::ensureProcess() {
  if (state().process && state().process->isRunning()) co_return;
  if (state().starting) {
    // Copied because the starter clears the optional before it settles the start; the copy shares
    // its outcome.
    const Completer<bool> running = *state().starting;
    (void)co_await running.future();
    // Checked again, as the helper may have ended between the start's completion and this point.
    if (state().process && state().process->isRunning()) co_return;
  }
  Completer<bool> start;
  state().starting = start;
  std::exception_ptr failure;
  try {
    co_await startProcess();
  } catch (const PythonError& e) {
    failure = std::make_exception_ptr(VisionHelperError(e.message()));
  } catch (...) {
    failure = std::current_exception();
  }
  // Cleared before the waiting commands are told, so that one resuming now does not find a
  // finished start and wait on it.
  state().starting.reset();
  if (failure) {
    start.fail(failure);
    std::rethrow_exception(failure);
  }
  start.complete(true);
}

QCoro::Task<QJsonObject> PythonFaceRecognitionBridge::sendCommand(OrderedJson command, Millis timeout) {
  co_await ensureProcess();
  FaceHelperBridgeState& s = state();
  if (!s.process) throw VisionHelperError(QStringLiteral("stdio is not connected"));
  auto waiter = std::make_shared<Waiter>();
  waiter->id = QString::number(++s.lastId);
  // Replaces any "id" the caller put in, since answers are matched by this one alone.
  command["id"] = waiter->id.toStdString();
  // Queued before the write, so that a failed write finds this command among the waiters it has to
  // fail.
  s.waiters.push_back(waiter);
  const QString id = waiter->id;
  // Tied to the helper's context, the timer cannot outlive the helper it was started for. It
  // captures the id rather than the waiter, which may be gone by then.
  waiter->timer = Clock::instance().startTimer(timeout, false, s.context.get(), [id] { timedOut(id); });
  const QByteArray line = OrderedJsonIo::toBytes(command) + '\n';
  // The reset fails this command as well, so the error reaches the caller through the await below
  // and needs no throw here.
  if (s.process->write(line) != line.size()) resetWith(QStringLiteral("stdio is not connected"));
  const Completer<QJsonObject> done = waiter->done;
  co_return co_await done.future();
}

void PythonFaceRecognitionBridge::readOutput() {
  FaceHelperBridgeState& s = state();
  if (!s.process) return;
  s.output += s.process->readAllStandardOutput();
  qsizetype end;
  // Each line is cut out before it is handled, because handling it may resume a command that
  // resets the buffer. With `{"id":"1"}`, a newline and `{"id"` in the buffer, the first part is
  // handled and the second stays.
  while ((end = state().output.indexOf('\n')) >= 0) {
    QByteArray line = state().output.left(end);
    state().output.remove(0, end + 1);
    if (line.endsWith('\r')) line.chop(1);
    handleLine(line);
  }
}

void PythonFaceRecognitionBridge::readErrors() {
  FaceHelperBridgeState& s = state();
  if (!s.process) return;
  s.errors += s.process->readAllStandardError();
  qsizetype end;
  while ((end = s.errors.indexOf('\n')) >= 0) {
    const QByteArray line = s.errors.left(end);
    s.errors.remove(0, end + 1);
    qDebug().noquote() << QStringLiteral("[FaceRecognition][py] ") + QString::fromUtf8(line);
  }
}

void PythonFaceRecognitionBridge::handleLine(const QByteArray& line) {
  FaceHelperBridgeState& s = state();
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
  // Without an object there is no id to go by, so the line is charged to the oldest command. A
  // proper answer to it that comes later is dropped, as its waiter has left the queue.
  if (!doc.isObject()) {
    if (s.waiters.empty()) {
      log(QStringLiteral("dropped a line no command waits for"));
      return;
    }
    const std::shared_ptr<Waiter> oldest = s.waiters.front();
    s.waiters.pop_front();
    oldest->timer.cancel();
    // Valid JSON of another kind, such as `[1]`, has no parse error to quote.
    const QString why = error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object");
    oldest->done.fail(std::make_exception_ptr(VisionHelperError(QStringLiteral("bad answer: ") + why)));
    return;
  }
  QJsonObject answer = doc.object();
  // Going through a variant lets the helper echo the id as text or as a number: "7" and 7 both
  // match.
  const QString id = answer.value(u"id").toVariant().toString();
  // Answers must come in the order of the commands. With 3 and 4 waiting, an answer for 4 is
  // dropped and 3 stays at the front.
  if (s.waiters.empty() || s.waiters.front()->id != id) {
    log(QStringLiteral("dropped an answer for id=") + id + QStringLiteral(", which no command waits for"));
    return;
  }
  const std::shared_ptr<Waiter> oldest = s.waiters.front();
  s.waiters.pop_front();
  oldest->timer.cancel();
  answer.remove(u"id");
  oldest->done.complete(answer);
}

// Fails the late command with its own message, then resets, which fails the others still queued
// with the exit message. An id no longer queued does nothing.
void PythonFaceRecognitionBridge::timedOut(const QString& id) {
  FaceHelperBridgeState& s = state();
  for (auto it = s.waiters.begin(); it != s.waiters.end(); ++it) {
    if ((*it)->id != id) continue;
    const std::shared_ptr<Waiter> late = *it;
    s.waiters.erase(it);
    log(QStringLiteral("command ") + id + QStringLiteral(" timed out; the helper is restarted at the next command"));
    late->done.fail(std::make_exception_ptr(VisionHelperError(QStringLiteral("Python command timed out"))));
    resetWith(QStringLiteral("Python process exited"));
    return;
  }
}

void PythonFaceRecognitionBridge::resetProcess() { resetWith(QStringLiteral("Python process exited")); }

// Everything is moved into locals first, so a nested call finds nothing left to tear down and
// cannot fail a waiter twice.
void PythonFaceRecognitionBridge::resetWith(const QString& reason) {
  FaceHelperBridgeState& s = state();
  std::unique_ptr<QObject> context = std::move(s.context);
  std::unique_ptr<ChildProcess> process = std::move(s.process);
  std::deque<std::shared_ptr<Waiter>> waiters = std::exchange(s.waiters, {});
  s.output.clear();
  s.errors.clear();
  if (process) retire(std::move(process));
  // Waiters resume here and may send their next command at once: the state is clean by now.
  for (const std::shared_ptr<Waiter>& w : waiters) {
    w->timer.cancel();
    w->done.fail(std::make_exception_ptr(VisionHelperError(reason)));
  }
  // Deleted later because this may be running inside a slot or timer that has this very object as
  // its context.
  if (context) context.release()->deleteLater();
}
