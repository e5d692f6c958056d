/*
 * Turns a catalogue entry into work for the installer that fits it: the id or the model type picks
 * a kind, and install, isInstalled, remove and open branch on that kind. An install runs detached
 * and reports through a shared InstallStream, which the caller can watch, await or cancel; its
 * abort handle is passed into the voice and model file downloads. Model files go through the
 * engine slot of the process state, and these four methods await ensureLocalAiInitialized before
 * they use it. The helpers at the end find model files already on disk and move them into the
 * models folder.
 */
#include "features/local_ai/services/model_manager.h"

#include "core/config/app_paths.h"
#include "core/design_system/halvix_texts.h"
#include "core/local_ai/verified_download.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/voice_assist/stt/whisper_cli_setup.h"
#include "core/voice_assist/tts/engines/sherpa_tts.h"
#include "core/voice_assist/tts/piper/piper_tts.h"
#include "features/local_ai/data/hf_hub.h"
#include "features/local_ai/data/hf_token_storage.h"
#include "features/local_ai/services/local_ai_process_state.h"
#include "features/local_ai/services/local_ai_bootstrap.h"
#include "l10n/keys/download.h"
#include "l10n/keys/local.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace localai {

// Answering false makes `open` search the disk and then try an install.
bool TavoliGemma::isModelInstalled(const QString&) { return false; }
// The co_return after the throw is never reached, but it makes this function a coroutine: the
// exception is kept in the task and comes out at the caller's co_await, not from the call itself.
QCoro::Task<> TavoliGemma::installFile(ModelFileRequest) {
  throw OnDeviceAiUnavailableException();
  co_return;
}
QCoro::Task<> TavoliGemma::registerFile(QString) {
  throw OnDeviceAiUnavailableException();
  co_return;
}
// Ends without an error, so removing a model file entry succeeds quietly while this engine is in
// place.
QCoro::Task<> TavoliGemma::deleteModel(QString) { co_return; }

namespace {
// Hands out a reference to the slot itself, so what setEngine stores is what later calls of
// current() see.
std::unique_ptr<OnDeviceEngine>& engineSlot() {
  return LocalAiProcessState::instance().onDeviceEngine.get();
}
}  // namespace

// Fills an empty slot on first use, so there is always an engine to return. The reference dies
// with that engine: it must not be kept across a call of setEngine.
OnDeviceEngine& LocalAiEngine::current() {
  std::unique_ptr<OnDeviceEngine>& slot = engineSlot();
  if (!slot) slot = std::make_unique<TavoliGemma>();
  return *slot;
}

// The assignment destroys the previous engine at once, so none of its tasks may still be running.
// A null engine leaves the slot empty until current() fills it again.
void LocalAiEngine::setEngine(std::unique_ptr<OnDeviceEngine> engine) { engineSlot() = std::move(engine); }

// Settles the folder and the target path before any request is made, then leaves the transfer and
// its checks to VerifiedDownload and returns the path it reports.
QCoro::Task<QString> ModelFileDownload::fetch(ModelFileRequest request) {
  const QString folder = LocalAiPaths::modelsDir();
  // mkpath also answers true for a folder that already exists, so this throws only when the folder
  // cannot be made.
  if (!QDir().mkpath(folder)) throw VerifiedDownloadError(HalvixTexts::current().text(tx::downloadCannotWrite, folder));
  const QString target = QDir(folder).filePath(request.fileName);
  // filePath returns an absolute name unchanged and does not resolve "..", so the joined path
  // proves nothing by itself. Its parent has to equal the models folder: "a.bin" passes, while
  // "sub/a.bin" and "../a.bin" have another parent and throw.
  if (request.fileName.isEmpty() || QFileInfo(target).absolutePath() != QDir(folder).absolutePath())
    throw VerifiedDownloadError(HalvixTexts::current().text(tx::downloadCannotWrite, request.fileName));
  VerifiedDownloadRequest download;
  download.url = request.url;
  download.targetPath = target;
  download.minBytes = 1;
  download.sha256 = request.sha256;
  download.abortHandle = request.abortHandle;
  // Without a token, or with an empty one, the request carries no Authorization header.
  if (request.token && !request.token->isEmpty())
    download.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + request.token->toUtf8()});
  const std::function<void(int)> onProgress = request.onProgress;
  // 100 is the manager's word for a kept file: the bytes being in is not yet that.
  download.onProgress = [onProgress](double fraction) {
    // A fraction of 0.504 gives 50; 0.996 and 1.0 both round to 100 and are cut to 99. The clamp
    // keeps a fraction outside 0 to 1 from giving a negative or too large percentage.
    if (onProgress) onProgress(std::min(99, static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 100.0))));
  };
  const VerifiedDownloadResult result = co_await VerifiedDownload::fetch(std::move(download));
  co_return result.path;
}

// The abort handle exists from the start, so a cancel also counts when it comes before any
// download has received the handle.
InstallStream::InstallStream() : m_abort(std::make_shared<HttpAbortHandle>()) {}

InstallStream::~InstallStream() = default;

// The close does not wait for the install coroutine, which may still be running; what it adds
// later is dropped by the checks on m_closed. On a stream already closed the message is lost, but
// the handle is still aborted.
void InstallStream::cancel(const QString& message) {
  // The error goes first: an abort may end the install at once, with words of its own.
  addError(message);
  m_abort->abort();
  close();
}

bool InstallStream::isCancelled() const { return m_abort->isAborted(); }

// Each value is stored as well as emitted, so a listener that connects late can read the earlier
// ones from values(). Range and order are left to the caller.
void InstallStream::add(int percent) {
  if (m_closed) return;
  m_values.append(percent);
  emit progress(percent);
}

// The first error wins and `failed` is emitted once at most. The stream stays open afterwards: a
// wait in finished() ends only with the close.
void InstallStream::addError(QString message) {
  if (m_closed || m_error) return;
  m_error = message;
  emit failed(message);
}

// The flag is set before the completer and the signal run, so a handler that calls close again
// returns at once and m_done is completed a single time. The completer receives m_error as it is
// now, so an error has to be added before the close.
void InstallStream::close() {
  if (m_closed) return;
  m_closed = true;
  m_done.complete(m_error);
  emit closed();
}

// The completer is copied into the coroutine first, so nothing after that line reads a member of
// the stream.
QCoro::Task<std::optional<QString>> InstallStream::finished() {
  Completer<std::optional<QString>> done = m_done;
  co_return co_await done.future();
}

namespace {

const char* const kVoiceFailed = "Voice download failed — check your connection.";

// Accepts only a name that can stand as one path component. Both slashes are refused on every
// platform, so "a\b" fails even where a backslash is an ordinary character.
bool managerSafeName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.startsWith(QLatin1Char('-')))
    return false;
  for (const QChar c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control) return false;
  return true;
}

// The joined path, when it stays directly inside `folder`.
std::optional<QString> managerJoinInside(const QString& folder, const QString& name) {
  // The empty folder is refused first because QDir reads an empty path as the current directory,
  // and the file would be looked for there.
  if (folder.isEmpty() || !managerSafeName(name)) return std::nullopt;
  const QString joined = QDir(folder).filePath(name);
  // Compares the resolved parents too, so a name that passes the character check but still leads
  // elsewhere gives nothing.
  if (QFileInfo(joined).absolutePath() != QDir(folder).absolutePath()) return std::nullopt;
  return joined;
}

int clampPercent(int percent) { return std::clamp(percent, 0, 100); }

}  // namespace

QString OnDeviceAiUnavailableException::userText() { return HalvixTexts::current().text(tx::localAiOnDeviceUnavailable); }

// Only the modelFile kind asks the engine; the other kinds do not depend on it.
bool ModelManager::runsOnThisComputer(const ModelEntry& entry) {
  return kindOf(entry) != EntryKind::modelFile || LocalAiEngine::current().isAvailable();
}

// The id is tested before the model type, so "piper-x" is a voice even if its type is platform.
// The tests are case-sensitive, and an entry that matches none of them is taken for a model file.
EntryKind ModelManager::kindOf(const ModelEntry& entry) {
  if (entry.id == QLatin1String("whisper-cli")) return EntryKind::whisperCli;
  if (entry.id.startsWith(QLatin1String("piper-"))) return EntryKind::piperVoice;
  if (entry.id.startsWith(QLatin1String("onnxtts-"))) return EntryKind::onnxVoice;
  if (entry.id.startsWith(QLatin1String("sherpa-"))) return EntryKind::neuralVoice;
  if (entry.modelType == CatalogModelType::platform) return EntryKind::platform;
  return EntryKind::modelFile;
}

// Install, check, open, delete and relocation all derive the name here, and it is what ties an
// entry to its file: a change of the rule would make files already stored look missing. The query
// is no part of the path, so "…/m.bin?download=true" gives "m.bin".
QString ModelManager::filenameFor(const ModelEntry& entry) {
  // The last segment as sent, decoded in full afterwards: an encoded "/" or
  // ".." inside it never turns into a path.
  const QStringList segments =
      QUrl(entry.url).path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (!segments.isEmpty()) {
    QString name = segments.last();
    // Up to three passes undo nested encoding: "a%2520b" becomes "a%20b" and then "a b". A
    // "..%2Fx" decodes to a name with a slash, which the check below refuses, so the id is used
    // instead.
    for (int layer = 0; layer < 3 && name.contains(QLatin1Char('%')); ++layer)
      name = QUrl::fromPercentEncoding(name.toUtf8());
    if (managerSafeName(name)) return name;
  }
  static const QRegularExpression kUnsafe(QStringLiteral("[^A-Za-z0-9._-]"));
  static const QRegularExpression kLeading(QStringLiteral("^[._-]+"));
  // An id of "../my model" becomes ".._my_model" and, with the leading dots and underscore cut
  // off, "my_model". An id with nothing left is stored as "model".
  QString safe = QString(entry.id).replace(kUnsafe, QStringLiteral("_")).remove(kLeading);
  return safe.isEmpty() ? QStringLiteral("model") : safe;
}

QString ModelManager::gatedTokenMessage() {
  return QStringLiteral(
             "This model is gated and needs a Hugging Face token to download. No token is available (your own token "
             "is not set and the Halvix default could not be reached). Check your connection and try again, or add "
             "your own token under AI provider settings → On-device models, then accept the model licence on ") +
         HfHub::hostOf(HfHub::baseUrl()) + QLatin1Char('.');
}

// Returns at once; the outcome, including exceptions from the installers, arrives through the
// stream. The coroutine holds its own share of the stream, so the install goes on when the caller
// lets go of it.
std::shared_ptr<InstallStream> ModelManager::install(const ModelEntry& entry) const {
  auto stream = std::make_shared<InstallStream>();
  const EntryKind kind = kindOf(entry);
  // Nothing has to be fetched, so this stream is filled and closed before it is returned. Its
  // signals have fired before the caller can connect; values() and isClosed() still tell the
  // result.
  if (kind == EntryKind::platform) {
    stream->add(0);
    stream->add(100);
    stream->close();
    return stream;
  }
  // The lambda takes its data as parameters because those are copied into the coroutine's frame.
  // Captures would live in the temporary lambda object, which is gone after this statement while
  // the coroutine is still suspended.
  fireAndForget([](ModelEntry entry, EntryKind kind, std::shared_ptr<InstallStream> stream) -> QCoro::Task<> {
    // The caller gets the stream before anything is added to it.
    co_await delay(Millis(1));
    try {
      switch (kind) {
        case EntryKind::whisperCli: {
          stream->add(0);
          auto modelPhase = std::make_shared<bool>(false);
          auto errored = std::make_shared<bool>(false);
          WhisperCliSetup::ErrorCallback onError = [stream, errored](const QString& message) {
            *errored = true;
            stream->addError(message);
          };
          WhisperCliSetup::ProgressCallback onFraction = [stream, modelPhase](double fraction) {
            // Each of the two setup steps fills half the scale: a fraction of 0.5 gives 25 before
            // the model step and 75 during it.
            const int part = static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 50.0));
            stream->add(part + (*modelPhase ? 50 : 0));
          };
          // The setup's own words tell its model step in every language; the
          // English word is the fallback for texts of other origins.
          WhisperCliSetup::StatusCallback onStatus = [modelPhase](const QString& status) {
            *modelPhase = WhisperCliSetup::isModelStatus(status) || status.toLower().contains(QLatin1String("model"));
          };
          const bool ok = co_await WhisperCliSetup::runFullSetup(onError, onFraction, onStatus);
          // A reported error holds back the 100 even when the setup itself answers true.
          if (ok && !*errored) stream->add(100);
          break;
        }
        case EntryKind::piperVoice:
        case EntryKind::onnxVoice:
        case EntryKind::neuralVoice: {
          stream->add(0);
          auto onProgress = [stream](int percent) { stream->add(clampPercent(percent)); };
          bool ok = false;
          const std::shared_ptr<HttpAbortHandle> abort = stream->abortHandle();
          if (kind == EntryKind::piperVoice)
            ok = co_await PiperTts::instance().installVoice(entry.url, onProgress, entry.sha256, abort);
          else if (kind == EntryKind::neuralVoice)
            ok = co_await SherpaTts::instance().install(entry.id, entry.url, onProgress, entry.sha256, abort);
          // The ONNX voice engine is not part of this build: its install answers false.
          if (ok)
            stream->add(100);
          else
            stream->addError(QString::fromUtf8(kVoiceFailed));
          break;
        }
        case EntryKind::modelFile:
          co_await runModelFileInstall(entry, stream);
          break;
        case EntryKind::platform:
          break;
      }
    } catch (const OnDeviceAiUnavailableException& e) {
      // This handler has to stand before the one for std::exception, its base class; otherwise the
      // user would read what(), which is just the class name, and not the translated text.
      qDebug().noquote() << "[ModelManager] install " + entry.id + ": " + e.logText();
      stream->addError(OnDeviceAiUnavailableException::userText());
    } catch (const std::exception& e) {
      qDebug().noquote() << "[ModelManager] install " + entry.id + " failed: " + QString::fromUtf8(e.what());
      stream->addError(QString::fromUtf8(e.what()));
    }
    // Reached after success, after an early return of runModelFileInstall and after a caught
    // exception, so a wait in finished() ends. After a cancel the stream is closed already and
    // this does nothing.
    stream->close();
  }(entry, kind, stream), QStringLiteral("ModelManager.install"));
  return stream;
}

// Finds a token if the entry is gated, then hands the engine one request. Errors of the engine are
// not caught here: the handlers in install turn them into the stream's error. Entry and stream
// come by value because they are used after suspensions.
QCoro::Task<> ModelManager::runModelFileInstall(ModelEntry entry, std::shared_ptr<InstallStream> stream) {
  std::optional<QString> token;
  if (entry.gated) {
    // The token only ever goes to the configured Hub over HTTPS.
    const QUrl url(entry.url);
    const QUrl hub(HfHub::baseUrl());
    // Scheme, host and port all have to match. port() is -1 when a URL names none, so two URLs
    // without a port agree, while ":443" written on one side only counts as a different address.
    const bool toHub = url.scheme() == QLatin1String("https") && url.host() == hub.host() && url.port() == hub.port();
    if (toHub) {
      token = co_await HfTokenStorage().read();
      if (!token || token->trimmed().isEmpty()) {
        // A stored token of nothing but spaces counts as missing. Without the reset it would pass
        // the check below as if a token had been found.
        token.reset();
        try {
          const QString fallback = co_await AiProviderApi::getDefaultHfToken();
          if (!fallback.trimmed().isEmpty()) {
            HfTokenStorage::setRemoteDefault(fallback.trimmed());
            token = fallback.trimmed();
          }
        } catch (const std::exception& e) {
          // Not final: the token stays empty, and the user gets the gated message below and not
          // the text of this network error.
          qDebug().noquote() << "[ModelManager] default token unavailable:" << e.what();
        }
      }
    }
    // Also reached by a gated entry whose address is not on the Hub. The stream then ends with the
    // error alone, without any percentage.
    if (!token) {
      stream->addError(gatedTokenMessage());
      co_return;
    }
  }
  stream->add(0);
  co_await ensureLocalAiInitialized();
  // The callback holds the stream weakly because the request is handed to the engine; a strong
  // reference would keep the stream alive for as long as the engine keeps the callback.
  std::weak_ptr<InstallStream> weak = stream;
  ModelFileRequest request;
  request.url = entry.url;
  request.fileName = filenameFor(entry);
  request.token = token;
  request.sha256 = entry.sha256;
  request.abortHandle = stream->abortHandle();
  request.onProgress = [weak](int percent) {
    if (auto s = weak.lock()) s->add(percent);
  };
  // Cancelled while the token was read: nothing is fetched.
  if (stream->isCancelled()) co_return;
  co_await LocalAiEngine::current().installFile(std::move(request));
  // Reached only when installFile ended without an exception. If the install was cancelled
  // meanwhile, the stream is closed and drops this value.
  stream->add(100);
}

// Piper voices are looked up by url, the neural ones by id. The results are awaited inside the
// try, so an exception is logged and answered as false: the caller cannot tell a failed check from
// a missing model.
QCoro::Task<bool> ModelManager::isInstalled(ModelEntry entry) const {
  try {
    switch (kindOf(entry)) {
      case EntryKind::whisperCli: {
        const WhisperCliStatus status = co_await WhisperCliSetup::readStatus();
        co_return status.complete();
      }
      case EntryKind::piperVoice:
        co_return co_await PiperTts::instance().isVoiceInstalled(entry.url);
      case EntryKind::onnxVoice:
        co_return false;
      case EntryKind::neuralVoice:
        co_return co_await SherpaTts::instance().isInstalled(entry.id);
      case EntryKind::platform:
        co_return true;
      case EntryKind::modelFile:
        co_await ensureLocalAiInitialized();
        co_return LocalAiEngine::current().isModelInstalled(filenameFor(entry));
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << "[ModelManager] LocalAI.isInstalled(" + entry.id + "): " + QString::fromUtf8(e.what());
  }
  co_return false;
}

// Errors differ by kind: those of the two voice engines reach the caller, as their calls stand
// before the try, while those of the whisper setup and the engine are only logged. Platform and
// ONNX entries match no branch, so nothing happens.
QCoro::Task<> ModelManager::remove(ModelEntry entry) const {
  const EntryKind kind = kindOf(entry);
  if (kind == EntryKind::piperVoice) co_return co_await PiperTts::instance().deleteVoice(entry.url);
  if (kind == EntryKind::neuralVoice) co_return co_await SherpaTts::instance().deleteVoice(entry.id);
  try {
    if (kind == EntryKind::whisperCli) co_await WhisperCliSetup::clear();
    if (kind == EntryKind::modelFile) {
      co_await ensureLocalAiInitialized();
      co_await LocalAiEngine::current().deleteModel(filenameFor(entry));
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << "[ModelManager] LocalAI.delete(" + entry.id + "): " + QString::fromUtf8(e.what());
  }
}

// Tries a file already on disk, then runs an install and waits for it. Each way through ends in an
// exception, so callers need a handler and not a result.
QCoro::Task<> ModelManager::open(ModelEntry entry) const {
  if (kindOf(entry) == EntryKind::platform)
    throw std::runtime_error(("Platform-built-in engines (" + entry.id +
                              ") are activated by their own use-case page (STT / TTS), not through ModelManager.open.")
                                 .toStdString());
  co_await ensureLocalAiInitialized();
  // A failed registration is only logged; the install below is tried either way.
  if (!LocalAiEngine::current().isModelInstalled(filenameFor(entry)))
    if (const std::optional<QString> found = findExistingModelFile(filenameFor(entry))) {
      qDebug().noquote() << "ModelManager: registering on-disk " + entry.id + " from " + *found + " (no re-download)";
      try {
        co_await LocalAiEngine::current().registerFile(*found);
      } catch (const OnDeviceAiUnavailableException& e) {
        qDebug().noquote() << "[ModelManager] register-from-disk " + entry.id + " failed: " + e.logText();
      } catch (const std::exception& e) {
        qDebug().noquote() << "[ModelManager] register-from-disk " + entry.id + " failed: " + QString::fromUtf8(e.what());
      }
    }
  const std::shared_ptr<InstallStream> stream = install(entry);
  const std::optional<QString> error = co_await stream->finished();
  if (error) throw std::runtime_error(error->toStdString());
  relocateIfStranded(entry);
  throw OnDeviceAiUnavailableException();
}

// The order decides which file is used: findExistingModelFile takes the first hit, so a file in
// the documents folder wins over one of the same name in the models folder.
QStringList ModelManager::searchFolders() {
  QStringList out;
  for (const QString& base : {AppPaths::documentsDir(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)}) {
    if (base.isEmpty()) continue;
    out.append(base);
    out.append(QDir(base).filePath(QStringLiteral("tavoli_gemma")));
  }
  out.append(LocalAiPaths::modelsDir());
  return out;
}

std::optional<QString> ModelManager::findExistingModelFile(const QString& fileName) {
  for (const QString& folder : searchFolders()) {
    const std::optional<QString> candidate = managerJoinInside(folder, fileName);
    if (!candidate) continue;
    const QFileInfo info(*candidate);
    // The size has to exceed 1 MiB: a file of exactly 1048576 bytes is passed over, so a small
    // leftover under the right name is not registered as a model.
    if (info.isFile() && info.size() > 1048576) return *candidate;
  }
  return std::nullopt;
}

// Reports nothing to the caller: a move that fails is only logged, and the file stays in
// Documents.
void ModelManager::relocateIfStranded(const ModelEntry& entry) {
  const QString name = filenameFor(entry);
  const std::optional<QString> target = managerJoinInside(LocalAiPaths::modelsDir(), name);
  const std::optional<QString> documents = LocalAiPaths::userDocumentsDir();
  // A file already in the models folder is never replaced; the one in Documents then stays where
  // it is.
  if (!target || !documents || QFileInfo::exists(*target)) return;
  const std::optional<QString> source = managerJoinInside(*documents, name);
  if (!source || !QFileInfo(*source).isFile()) return;
  QDir().mkpath(LocalAiPaths::modelsDir());
  if (QFile::rename(*source, *target)) {
    qDebug().noquote() << "LocalAI: relocated " + entry.id + " " + *source + " -> " + *target;
    return;
  }
  if (!copyIntoPlace(*source, *target)) {
    qDebug().noquote() << "LocalAI: relocate " + entry.id + " failed: the copy did not complete";
    return;
  }
  qDebug().noquote() << "LocalAI: copied " + entry.id + " " + *source + " -> " + *target + " (cross-volume)";
}

bool ModelManager::copyIntoPlace(const QString& source, const QString& target) {
  const QString part = target + QStringLiteral(".part");
  // QFile::copy does not overwrite, so a .part left by an earlier attempt would make every later
  // copy fail.
  QFile::remove(part);
  const qint64 size = QFileInfo(source).size();
  // The order counts: the size is compared only after a finished copy, and the rename runs only
  // when the sizes agree. QFile::rename does not overwrite either, so a target that has appeared
  // meanwhile ends in the cleanup.
  if (!QFile::copy(source, part) || QFileInfo(part).size() != size || !QFile::rename(part, target)) {
    QFile::remove(part);
    return false;
  }
  // The target is complete by now, so a source that cannot be deleted is no failure; the file then
  // exists twice.
  if (!QFile::remove(source)) qDebug().noquote() << "[ModelManager] copied, but could not delete" << source;
  return true;
}

}  // namespace localai
