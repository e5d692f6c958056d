/*
 * Fetches a speech-to-text program and its model, or accepts a program already on the computer,
 * and keeps their paths in preferences. runFullSetup drives the work: it looks up the stored
 * program path, downloads and unpacks the program if there is none, then makes sure of the model.
 * Failures inside the steps become SetupError, whose text reaches the caller's error callback. The
 * program's path and digest are two preferences that must change together, since
 * programStillVerified judges whatever path it is given by the one recorded digest.
 */
#include "core/voice_assist/stt/whisper_cli_setup.h"

#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/design_system/halvix_texts.h"
#include "core/local_ai/download_integrity.h"
#include "core/local_ai/safe_extractor.h"
#include "core/local_ai/verified_download.h"
#include "core/runtime/async.h"
#include "core/runtime/child_process.h"
#include "core/shared/services/storage/preferences.h"
#include "core/voice_assist/voice_assist_process_state.h"
#include "l10n/keys/whisper.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <qcoro/qcoroprocess.h>

#include <chrono>
#include <exception>

// Holds the set-up now under way, if there is one. A second runFullSetup finds it here and waits
// for its answer, so two runs never write the same archive and model files at once.
struct WhisperSetupState {
  std::optional<Completer<bool>> running;
};

namespace {

WhisperSetupState& state() { return VoiceAssistProcessState::instance().whisperSetup.get(); }

// Chosen at compile time and used as the ending of the program's setting names, for example
// "whisperCliProgramUrl.linux-x64". Every system other than Windows and macOS gets the Linux key.
QString platformKey() {
#if defined(Q_OS_WIN)
  return QStringLiteral("windows-x64");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("macos-arm64");
#else
  return QStringLiteral("linux-x64");
#endif
}

// Trimmed, so that a setting holding only blanks counts as empty in the isEmpty checks on
// addresses and digests.
QString setting(const QString& key) { return BuildSettings::instance().string(key).trimmed(); }

// The three listed error types carry their text as a QString, which is preferred; any other
// exception gives its what() read as UTF-8.
QString messageOf(const std::exception& e) {
  if (const auto* d = dynamic_cast<const VerifiedDownloadError*>(&e)) return d->message();
  if (const auto* i = dynamic_cast<const DownloadIntegrityException*>(&e)) return i->message();
  if (const auto* x = dynamic_cast<const SafeExtractError*>(&e)) return x->message();
  return QString::fromUtf8(e.what());
}

// Carries text that is ready for the user, so runFullSetup can put it into the failure message
// without asking messageOf.
class SetupError : public std::runtime_error {
public:
  explicit SetupError(const QString& m) : std::runtime_error(m.toStdString()), message(m) {}
  QString message;
};

// whisper-cli's help lists the options the engine runs it with (its first
// line names the program as the user named it, so that line says nothing).
bool answersAsWhisperCli(const QByteArray& help) {
  // All four options must appear; a help text with three of them is refused.
  for (const char* option : {"--model", "--file", "--output-txt", "--no-timestamps"})
    if (!help.contains(option)) return false;
  return true;
}

// Gives a path only while a file is there. A path whose file has gone is also removed from the
// preferences, so the next runFullSetup sees no program and downloads it again.
std::optional<QString> storedPath(const char* key) {
  Preferences& prefs = Preferences::instance();
  const QString name = QString::fromLatin1(key);
  const std::optional<QString> path = prefs.getString(name);
  if (!path || path->isEmpty()) return std::nullopt;
  if (QFileInfo(*path).isFile()) return path;
  prefs.remove(name);
  return std::nullopt;
}

}  // namespace

QString WhisperCliSetup::baseFolder() {
  const QString folder = AppPaths::supportDir() + QStringLiteral("/whisper_cli");
  QDir().mkpath(folder);
  return folder;
}

WhisperCliSource WhisperCliSetup::programSource() {
  const QString key = platformKey();
  WhisperCliSource source;
  source.url = setting(QStringLiteral("whisperCliProgramUrl.") + key);
  source.sha256 = setting(QStringLiteral("whisperCliProgramSha256.") + key);
  source.programName = key.startsWith(QLatin1String("windows")) ? QStringLiteral("whisper-cli.exe") : QStringLiteral("whisper-cli");
  return source;
}

WhisperCliSource WhisperCliSetup::modelSource() {
  WhisperCliSource source;
  source.url = setting(QStringLiteral("whisperCliModelUrl"));
  source.sha256 = setting(QStringLiteral("whisperCliModelSha256"));
  return source;
}

// Compares with the text the catalogue gives now, so it recognises exactly what runFullSetup
// reports before the model step.
bool WhisperCliSetup::isModelStatus(const QString& status) {
  return status == HalvixTexts::current().text(tx::whisperSetupDownloadingModel);
}

QCoro::Task<bool> WhisperCliSetup::runFullSetup(ErrorCallback onError, ProgressCallback onProgress, StatusCallback onStatus) {
  if (state().running) {
    // A copy is taken because the first run resets state().running before it completes, while this
    // call is still waiting. The callbacks of this second call are not used; it only shares the
    // result.
    const Completer<bool> running = *state().running;
    co_return co_await running.future();
  }
  Completer<bool> done;
  // Set before the first co_await, so a call arriving during any later wait already finds this
  // run.
  state().running = done;
  bool ok = false;
  try {
    const std::optional<QString> binary = co_await getBinaryPath();
    if (!binary) {
      if (onStatus) onStatus(HalvixTexts::current().text(tx::whisperSetupDownloadingProgram));
      // Progress restarts at 0 for each step, as the program and the model are separate downloads
      // reporting to one callback.
      if (onProgress) onProgress(0);
      (void)co_await downloadBinary(onProgress);
    }
    if (onStatus) onStatus(HalvixTexts::current().text(tx::whisperSetupDownloadingModel));
    if (onProgress) onProgress(0);
    (void)co_await downloadModel(onProgress);
    ok = true;
  } catch (const SetupError& e) {
    // This handler has to stand before the std::exception one, which would otherwise catch
    // SetupError too.
    if (onError) onError(HalvixTexts::current().text(tx::whisperSetupFailed, e.message));
  } catch (const std::exception& e) {
    if (onError) onError(HalvixTexts::current().text(tx::whisperSetupFailed, messageOf(e)));
  }
  // Cleared before completing, so a waiter that starts another set-up as soon as it resumes does
  // not find this finished run.
  state().running.reset();
  done.complete(ok);
  co_return ok;
}

// Checks the settings, fetches the archive, unpacks it, finds the program in it and only then
// records digest and path. A failure on the way leaves the stored path as it was.
QCoro::Task<QString> WhisperCliSetup::downloadBinary(ProgressCallback onProgress) {
  const WhisperCliSource source = programSource();
  if (source.url.isEmpty()) throw SetupError(HalvixTexts::current().text(tx::whisperSetupNoProgramSource));
  // Code from the network runs only when it is the build its digest names.
  if (source.sha256.isEmpty()) throw SetupError(HalvixTexts::current().text(tx::whisperSetupProgramNotPinned));
  const QString base = baseFolder();
  const QString archive = base + QStringLiteral("/whisper-bin.zip");
  QFile::remove(archive);
  VerifiedDownloadRequest request;
  request.url = source.url;
  request.targetPath = archive;
  request.minBytes = kMinArchiveBytes;
  request.sha256 = source.sha256;
  request.onProgress = onProgress;
  VerifiedDownloadResult fetched;
  try {
    fetched = co_await VerifiedDownload::fetch(std::move(request));
  } catch (const std::exception& e) {
    throw SetupError(messageOf(e));
  }
  const QString extracted = base + QStringLiteral("/extracted");
  SafeExtractOptions options;
  // Flattened, so the program is found by its bare file name whatever folder the archive keeps it
  // in.
  options.layout = SafeExtractOptions::Layout::flatten;
  SafeExtractResult unpacked;
  try {
    unpacked = SafeExtractor::extract(archive, extracted, options);
  } catch (const SafeExtractError& e) {
    QFile::remove(archive);
    throw SetupError(e.message());
  }
  QFile::remove(archive);
  QString program;
  for (const QString& file : unpacked.files)
    if (file.compare(source.programName, Qt::CaseInsensitive) == 0) program = extracted + u'/' + file;
  if (program.isEmpty()) throw SetupError(HalvixTexts::current().text(tx::whisperSetupProgramNotInArchive, source.programName));
  // Unix starts a file only with its execute bit set, so the owner gets it here whatever the
  // unpacked file had.
  QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // This is the digest of the unpacked program, not of the archive that source.sha256 describes.
  // programStillVerified later hashes the same file and compares.
  Preferences::instance().setString(QString::fromLatin1(binDigestPreference), VerifiedDownload::sha256Of(program));
  co_await setBinaryPath(program);
  co_return program;
}

QCoro::Task<QString> WhisperCliSetup::downloadModel(ProgressCallback onProgress) {
  const QString model = baseFolder() + QStringLiteral("/ggml-base.en.bin");
  const QFileInfo present(model);
  // The size must be above the minimum: a file of exactly 104857600 bytes is fetched again, one of
  // 104857601 is kept and only its path is recorded.
  if (!(present.isFile() && present.size() > kMinModelBytes)) {
    const WhisperCliSource source = modelSource();
    VerifiedDownloadRequest request;
    request.url = source.url;
    request.targetPath = model;
    request.minBytes = kMinModelBytes;
    if (!source.sha256.isEmpty()) request.sha256 = source.sha256;
    request.onProgress = onProgress;
    request.httpFailure = [](int status, QString url) {
      return HalvixTexts::current().text(tx::whisperSetupModelFailedHttp, status, url);
    };
    try {
      (void)co_await VerifiedDownload::fetch(std::move(request));
    } catch (const std::exception& e) {
      throw SetupError(messageOf(e));
    }
  }
  co_await setModelPath(model);
  co_return model;
}

QCoro::Task<bool> WhisperCliSetup::chooseLocalProgram(QString path) {
  if (!QFileInfo(path).isExecutable()) co_return false;
  ChildProcess child;
  // The path is its own list element, so blanks in it do not split it into several arguments.
  const QStringList argv{path, QStringLiteral("--help")};
  if (!co_await child.startAsync(argv)) co_return false;
  const bool ended = co_await child.waitForFinishedAsync(std::chrono::seconds(5));
  if (!ended) {
    qDebug().noquote() << "[WhisperCliSetup] no answer to --help within 5 s:" << path;
    co_await child.stopAsync();
    co_return false;
  }
  // Both streams are joined because a program may print its help on either one.
  const QByteArray help = child.readAllStandardOutput() + child.readAllStandardError();
  if (!answersAsWhisperCli(help)) {
    qDebug().noquote() << "[WhisperCliSetup] --help does not list whisper-cli's options:" << path;
    co_return false;
  }
  // The digest of an earlier download must go, or programStillVerified would compare the user's
  // own program with it and refuse it.
  Preferences::instance().remove(QString::fromLatin1(binDigestPreference));
  co_await setBinaryPath(path);
  co_return true;
}

QCoro::Task<std::optional<QString>> WhisperCliSetup::getBinaryPath() { co_return storedPath(binPathPreference); }
QCoro::Task<std::optional<QString>> WhisperCliSetup::getModelPath() { co_return storedPath(modelPathPreference); }

// Leaves the recorded digest alone; downloadBinary and chooseLocalProgram settle it before calling
// this.
QCoro::Task<> WhisperCliSetup::setBinaryPath(QString path) {
  Preferences::instance().setString(QString::fromLatin1(binPathPreference), path);
  co_return;
}

QCoro::Task<> WhisperCliSetup::setModelPath(QString path) {
  Preferences::instance().setString(QString::fromLatin1(modelPathPreference), path);
  co_return;
}

// Not a pure read: storedPath drops a path whose file is gone, so the status holds only paths that
// had a file at this moment.
QCoro::Task<WhisperCliStatus> WhisperCliSetup::readStatus() {
  WhisperCliStatus status;
  status.binaryPath = co_await getBinaryPath();
  status.modelPath = co_await getModelPath();
  co_return status;
}

bool WhisperCliSetup::programStillVerified(const QString& path) {
  const std::optional<QString> recorded = Preferences::instance().getString(QString::fromLatin1(binDigestPreference));
  if (!recorded || recorded->isEmpty()) return true;  // chosen by the user, not downloaded
  // The whole file is hashed on each call, so a changed or replaced download gives false.
  return VerifiedDownload::sha256Of(path) == *recorded;
}

QCoro::Task<> WhisperCliSetup::clear() {
  // Built by hand because baseFolder() would create the folder that is about to be emptied.
  const QString base = AppPaths::supportDir() + QStringLiteral("/whisper_cli");
  QDir folder(base);
  if (folder.exists()) {
    for (const QFileInfo& entry : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
      // A link to a folder is removed as a link; removeRecursively is kept for real folders, so
      // what a link points to stays.
      const bool gone = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                             : QFile::remove(entry.filePath());
      if (!gone) qDebug().noquote() << "[WhisperCliSetup] could not delete" << entry.filePath();
    }
  }
  Preferences& prefs = Preferences::instance();
  // The preferences go even when a file could not be deleted. A program the user chose from
  // elsewhere is only forgotten, not deleted.
  prefs.remove(QString::fromLatin1(binPathPreference));
  prefs.remove(QString::fromLatin1(modelPathPreference));
  prefs.remove(QString::fromLatin1(binDigestPreference));
  co_return;
}
