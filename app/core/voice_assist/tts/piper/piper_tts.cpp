/*
 * Fetches, unpacks and looks up the Piper program and its voices below one support folder.
 * installVoice drives the work: _ensureBinary puts the program in place, _download fetches the
 * model and then its description, and isVoiceInstalled gives the final answer. The files on disk
 * are the only record of what is installed; the object itself caches just the base folder's path.
 * Install, lookup and delete all take their file names from _voiceFiles, so one address leads each
 * of them to the same files. A digest mismatch is thrown on to the caller, while other errors
 * caught during a download are logged and answered with false.
 */
#include "core/voice_assist/tts/piper/piper_tts.h"

#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/local_ai/download_integrity.h"
#include "core/local_ai/safe_extractor.h"
#include "core/local_ai/verified_download.h"
#include "core/runtime/service_owner.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// The result is the suffix of the settings keys, so "windows-x64" leads to
// "piperArchiveUrl.windows-x64". Changing a string here means renaming those settings too.
QString piperPlatformKey() {
#if defined(Q_OS_WIN)
  return QStringLiteral("windows-x64");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("macos-arm64");
#else
  return QStringLiteral("linux-x64");
#endif
}

QString piperProgramName() {
#if defined(Q_OS_WIN)
  return QStringLiteral("piper.exe");
#else
  return QStringLiteral("piper");
#endif
}

// The download, integrity and extraction errors carry their text as a QString in message(), so
// they are tried first; any other exception gives its what().
QString piperFailure(const std::exception& e) {
  if (const auto* d = dynamic_cast<const VerifiedDownloadError*>(&e)) return d->message();
  if (const auto* i = dynamic_cast<const DownloadIntegrityException*>(&e)) return i->message();
  if (const auto* x = dynamic_cast<const SafeExtractError*>(&e)) return x->message();
  return QString::fromUtf8(e.what());
}

// `path` lies inside `folder` once both are cleaned.
bool insideFolder(const QString& path, const QString& folder) {
  // The added slash keeps a sibling out: "/p/voices2/a" starts with "/p/voices" but not with
  // "/p/voices/". The folder itself does not count as inside.
  return QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + u'/');
}

}  // namespace

// Process-wide: the program and its voices are this computer's, one set for every account.
PiperTts& PiperTts::instance() { return AppRoot::current().get<PiperTts>(); }

QString PiperTts::archiveUrl() {
  return BuildSettings::instance().string(QStringLiteral("piperArchiveUrl.") + piperPlatformKey()).trimmed();
}
QString PiperTts::archiveSha256() {
  return BuildSettings::instance().string(QStringLiteral("piperArchiveSha256.") + piperPlatformKey()).trimmed();
}

QString PiperTts::_baseDir() {
  // The path is worked out once, but the folder is made on each call, so it comes back if it was
  // deleted while the process runs.
  if (!m_baseDir) m_baseDir = AppPaths::supportDir() + QStringLiteral("/piper");
  QDir().mkpath(*m_baseDir);
  return *m_baseDir;
}

QString PiperTts::_voiceDir() { return _baseDir() + QStringLiteral("/voices"); }

QString PiperTts::_piperBinPath() { return _baseDir() + QStringLiteral("/bin/piper/") + piperProgramName(); }

std::optional<std::pair<QString, QString>> PiperTts::_voiceFiles(const QString& modelUrl) {
  // Decoding comes before the split, so an encoded slash also separates: "/v/a%2Fb c.onnx" becomes
  // "/v/a/b c.onnx", then "b c.onnx", then "b_c.onnx", with "b_c.onnx.json" as the description.
  // Without any slash both searches give -1 and the whole path is the name.
  const QString path = QUrl(modelUrl).path(QUrl::FullyDecoded);
  QString name = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
  for (QChar& c : name) {
    const bool safe = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
                      c == u'_' || c == u'-';
    if (!safe) c = u'_';
  }
  // An address ending in a slash leaves an empty name, and the two dot names would point at
  // folders, so none of them yields files.
  if (name.isEmpty() || name == "." || name == "..") return std::nullopt;
  return std::make_pair(name + QStringLiteral(".json"), name);
}

QString PiperTts::voiceOnnxPath(const QString& modelUrl) {
  const auto files = _voiceFiles(modelUrl);
  if (!files) return {};
  const QString path = _voiceDir() + u'/' + files->second;
  return insideFolder(path, _voiceDir()) ? path : QString();
}

QCoro::Task<bool> PiperTts::isVoiceInstalled(QString modelUrl) {
  const QString path = voiceOnnxPath(modelUrl);
  // The size must exceed kMinVoiceBytes: a model of exactly 1048576 bytes still counts as not
  // installed. The empty path of an unusable address answers false.
  co_return !path.isEmpty() && QFileInfo(path).isFile() && QFileInfo(path).size() > kMinVoiceBytes;
}

QCoro::Task<bool> PiperTts::isBinaryReady() { co_return QFileInfo(_piperBinPath()).isFile(); }

QCoro::Task<> PiperTts::_download(QString url, QString target, ProgressCallback onProgress,
                                  std::optional<QString> sha256, std::shared_ptr<HttpAbortHandle> abortHandle) {
  // Checked before a request is built, for archive and voice addresses alike. Both callers catch
  // this exception and turn it into false.
  if (!DownloadIntegrity::isHttps(url)) {
    throw DownloadIntegrityException(QStringLiteral("refusing a non-HTTPS Piper download source"));
  }
  VerifiedDownloadRequest request;
  request.url = url;
  request.targetPath = target;
  request.minBytes = kMinDownloadBytes;
  // The target's suffix decides where the digest comes from: an archive takes the one in the
  // settings and ignores the argument, any other file takes the argument. A blank digest leaves
  // the request's field unset.
  if (target.endsWith(QLatin1String(".zip")) || target.endsWith(QLatin1String(".tgz"))) {
    const QString pinned = archiveSha256();
    if (!pinned.isEmpty()) request.sha256 = pinned;
  } else if (sha256 && !sha256->trimmed().isEmpty()) {
    request.sha256 = sha256->trimmed();
  }
  // Turns a fraction into a whole per cent, 0.456 into 46, and keeps values outside 0 to 1 at the
  // ends. The callback is captured by value, so the request holds its own copy.
  request.onProgress = [onProgress](double fraction) {
    if (onProgress) onProgress(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 100)));
  };
  request.httpFailure = [](int status, QString address) {
    return QStringLiteral("HTTP %1 for %2").arg(status).arg(address);
  };
  request.abortHandle = std::move(abortHandle);
  co_await VerifiedDownload::fetch(std::move(request));
}

QCoro::Task<bool> PiperTts::_ensureBinary(ProgressCallback onProgress, std::shared_ptr<HttpAbortHandle> abortHandle) {
  const auto report = [&onProgress](int percent) {
    if (onProgress) onProgress(percent);
  };
  if (QFileInfo(_piperBinPath()).isFile()) co_return true;
  const QString bin = _baseDir() + QStringLiteral("/bin");
  if (!QDir().mkpath(bin)) throw std::runtime_error("the Piper program folder could not be made");
  const QString url = archiveUrl();
  // A program from the network is fetched only as the build its pinned digest names.
  if (archiveSha256().isEmpty()) {
    qDebug().noquote() << "[PiperTts] binary setup failed: no SHA-256 is pinned for the program archive";
    co_return false;
  }
  // The local name must end in .zip or .tgz, since _download picks the pinned digest by that
  // suffix.
  const QString archive = bin + (url.endsWith(QLatin1String(".zip")) ? QStringLiteral("/piper.zip") : QStringLiteral("/piper.tgz"));
  try {
    // The download fills 0 to 60 of the overall progress (50 becomes 30); the step to 70 is
    // reported once unpacking is done.
    const ProgressCallback scaled = [report](int p) { report(int(std::lround(p * 0.6))); };
    const std::optional<QString> noDigest;
    co_await _download(url, archive, scaled, noDigest, abortHandle);
    SafeExtractOptions options;
    options.layout = SafeExtractOptions::Layout::dropTopFolder;
    // The archive's top folder is dropped so that the program lands directly in bin/piper, where
    // _piperBinPath looks for it.
    const SafeExtractResult unpacked = SafeExtractor::extract(archive, bin + QStringLiteral("/piper"), options);
    qDebug().noquote() << "[PiperTts] unpacked" << unpacked.files.size() << "files," << unpacked.refused.size()
                       << "entries left out";
    report(70);
  } catch (const DownloadDigestError& e) {
    qDebug().noquote() << "[PiperTts] binary setup failed:" << e.message();
    // Both handlers remove the archive, but only this one rethrows, so that the caller can tell a
    // digest mismatch from an ordinary failure.
    QFile::remove(archive);
    throw;
  } catch (const std::exception& e) {
    qDebug().noquote() << "[PiperTts] binary setup failed:" << piperFailure(e);
    QFile::remove(archive);
    co_return false;
  }
  if (!QFile::remove(archive)) qDebug().noquote() << "[PiperTts] could not delete" << archive;
  QFile program(_piperBinPath());
  // An archive can unpack without error and still lack the program under this platform's name, so
  // the file is looked for before success is answered.
  if (!program.exists()) {
    qDebug().noquote() << "[PiperTts] binary setup failed: the archive holds no" << piperProgramName();
    co_return false;
  }
  // Made runnable for later; nothing here runs it.
  if (!program.setPermissions(program.permissions() | QFileDevice::ExeOwner)) {
    qDebug().noquote() << "[PiperTts] could not make the program executable:" << program.errorString();
  }
  co_return true;
}

QCoro::Task<bool> PiperTts::installVoice(QString modelUrl, ProgressCallback onProgress, std::optional<QString> sha256,
                                         std::shared_ptr<HttpAbortHandle> abortHandle) {
  const auto report = [&onProgress](int percent) {
    if (onProgress) onProgress(percent);
  };
  // The program comes first, and no voice is fetched without it. This call stands outside the try
  // block, so what it throws goes straight to the caller.
  const bool ready = co_await _ensureBinary(onProgress, abortHandle);
  if (!ready) co_return false;
  try {
    const QString voices = _voiceDir();
    QDir().mkpath(voices);
    const auto files = _voiceFiles(modelUrl);
    const QString model = voiceOnnxPath(modelUrl);
    if (!files || model.isEmpty()) throw std::runtime_error("the address names no voice file");
    const QString description = voices + u'/' + files->first;
    // Maps the model's 0 to 100 onto 70 to 98: 50 gives 14 + 70 = 84.
    const ProgressCallback scaled = [report](int p) { report(int(std::lround(p * 0.28)) + 70); };
    co_await _download(modelUrl, model, scaled, sha256, abortHandle);
    const ProgressCallback none;
    const std::optional<QString> noDigest;
    // The description lies beside the model under the same address plus ".json". It reports no
    // progress, so the value stays at 98 until the 100 below.
    co_await _download(modelUrl + QStringLiteral(".json"), description, none, noDigest, abortHandle);
    report(100);
  } catch (const DownloadDigestError& e) {
    qDebug().noquote() << "[PiperTts] installVoice failed:" << e.message();
    throw;
  } catch (const std::exception& e) {
    qDebug().noquote() << "[PiperTts] installVoice failed:" << piperFailure(e);
    co_return false;
  }
  // The download's own floor is just 256 bytes, so the stored model is measured again against the
  // larger voice minimum.
  const bool installed = co_await isVoiceInstalled(modelUrl);
  co_return installed;
}

QCoro::Task<> PiperTts::deleteVoice(QString modelUrl) {
  const auto files = _voiceFiles(modelUrl);
  if (!files) co_return;
  // The model goes first because isVoiceInstalled looks at it alone: once it is gone the voice
  // counts as removed. If it cannot be deleted, the description is kept with it. Missing files are
  // skipped, so deleting twice does no harm.
  for (const QString& name : {files->second, files->first}) {
    const QString path = _voiceDir() + u'/' + name;
    if (!insideFolder(path, _voiceDir()) || !QFileInfo::exists(path)) continue;
    if (!QFile::remove(path)) {
      qDebug().noquote() << "[PiperTts] deleteVoice failed: could not delete" << path;
      co_return;
    }
  }
}

QCoro::Task<> PiperTts::stop() { co_return; }

// Process-wide: answers for a voice family this client cannot install.
OnnxTts& OnnxTts::instance() { return AppRoot::current().get<OnnxTts>(); }
QCoro::Task<bool> OnnxTts::isInstalled(QString) { co_return false; }
QCoro::Task<> OnnxTts::stop() { co_return; }
