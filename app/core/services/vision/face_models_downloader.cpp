#include "core/services/vision/face_models_downloader.h"

#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/local_ai/download_integrity.h"
#include "core/local_ai/safe_extractor.h"
#include "core/local_ai/verified_download.h"
#include "core/runtime/async.h"
#include "core/services/vision/python_face_recognition_bridge.h"
#include "core/services/vision/vision_process_state.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

struct FaceModelsDownloadState {
  std::optional<Completer<std::optional<QString>>> running;
};

namespace {

FaceModelsDownloadState& state() { return VisionProcessState::instance().modelsDownload.get(); }

void log(const QString& line) { qDebug().noquote() << QStringLiteral("[FaceModelsDownloader] ") + line; }

QString setting(const char* key) { return BuildSettings::instance().string(QString::fromLatin1(key)).trimmed(); }

QString messageOf(const std::exception& e) {
  if (const auto* d = dynamic_cast<const VerifiedDownloadError*>(&e)) return d->message();
  if (const auto* i = dynamic_cast<const DownloadIntegrityException*>(&e)) return i->message();
  if (const auto* x = dynamic_cast<const SafeExtractError*>(&e)) return x->message();
  return QString::fromUtf8(e.what());
}

class FetchRefused : public std::runtime_error {
public:
  explicit FetchRefused(const std::string& m) : std::runtime_error(m) {}
};

QCoro::Task<> fetch(QString url, QString sha256, QString target, qint64 minBytes) {
  if (url.isEmpty()) throw FetchRefused("no address is configured for " + QFileInfo(target).fileName().toStdString());
  if (sha256.isEmpty()) throw FetchRefused("no SHA-256 is pinned for " + url.toStdString());
  VerifiedDownloadRequest request;
  request.url = url;
  request.targetPath = target;
  request.minBytes = minBytes;
  request.sha256 = sha256;
  request.httpFailure = [](int status, QString from) {
    return QStringLiteral("HTTP ") + QString::number(status) + QStringLiteral(" from ") + from;
  };
  (void)co_await VerifiedDownload::fetch(std::move(request));
}

}  // namespace

QString FaceModelsDownloader::cacheDir() {
  return QDir(AppPaths::supportDir()).filePath(QStringLiteral("face_models/buffalo_l"));
}

bool FaceModelsDownloader::present(const QString& folder) { return PythonFaceRecognitionBridge::modelsPresent(folder); }

QCoro::Task<std::optional<QString>> FaceModelsDownloader::ensure() {
  if (state().running) {
    const Completer<std::optional<QString>> running = *state().running;
    co_return co_await running.future();
  }
  Completer<std::optional<QString>> done;
  state().running = done;
  const std::optional<QString> result = co_await run();
  state().running.reset();
  done.complete(result);
  co_return result;
}

QCoro::Task<std::optional<QString>> FaceModelsDownloader::run() {
  const QString folder = cacheDir();
  if (present(folder)) co_return folder;
  const QDir dir(folder);
  try {
    if (!QDir().mkpath(folder)) throw FetchRefused("cannot create " + folder.toStdString());
    if (!QFileInfo(dir.filePath(QString::fromLatin1(PythonFaceRecognitionBridge::kRecognizerFile))).isFile()) {
      log(QStringLiteral("downloading buffalo_l (~275MB)…"));
      const QString archive = dir.filePath(QStringLiteral("buffalo_l.zip"));
      const QString staging = dir.filePath(QStringLiteral(".staging"));
      QFile::remove(archive);
      co_await fetch(setting("faceModelsPackUrl"), setting("faceModelsPackSha256"), archive, kMinPackBytes);
      SafeExtractOptions options;
      options.layout = SafeExtractOptions::Layout::flatten;
      SafeExtractResult unpacked;
      try {
        unpacked = SafeExtractor::extract(archive, staging, options);
      } catch (...) {
        QFile::remove(archive);
        throw;
      }
      QFile::remove(archive);
      for (const QString& refused : unpacked.refused) log(QStringLiteral("left out of the pack: ") + refused);
      for (const QString& file : unpacked.files) {
        if (!file.endsWith(QStringLiteral(".onnx"), Qt::CaseInsensitive)) continue;
        const QString target = dir.filePath(QFileInfo(file).fileName());
        QFile::remove(target);
        if (!QFile::rename(QDir(staging).filePath(file), target)) log(QStringLiteral("cannot keep ") + file);
      }
      QDir(staging).removeRecursively();
    }
    const QString yunet = dir.filePath(QString::fromLatin1(PythonFaceRecognitionBridge::kDetectorFile));
    if (!QFileInfo(yunet).isFile()) {
      log(QStringLiteral("downloading yunet…"));
      co_await fetch(setting("faceModelsYunetUrl"), setting("faceModelsYunetSha256"), yunet, kMinModelBytes);
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("download failed: ") + messageOf(e));
    co_return std::nullopt;
  }
  if (present(folder)) {
    log(QStringLiteral("models ready at ") + folder);
    co_return folder;
  }
  log(QStringLiteral("download finished but required files missing"));
  co_return std::nullopt;
}
