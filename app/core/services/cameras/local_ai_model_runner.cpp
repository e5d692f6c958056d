#include "core/services/cameras/local_ai_model_runner.h"

#include "core/config/app_paths.h"
#include "core/design_system/halvix_texts.h"
#include "core/local_ai/download_integrity.h"
#include "core/local_ai/verified_download.h"
#include "core/runtime/async.h"
#include "core/runtime/child_process.h"
#include "core/services/cameras/detector_runner_args.h"
#include "core/services/cameras/runner_python.h"
#include "core/services/vision/pictures_service.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/shared/services/peer_fetch.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/utils/ordered_json.h"
#include "l10n/keys/detector.h"
#include "l10n/keys/local.h"
#include "platform/platform_name.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <chrono>

namespace {

constexpr Millis kRunnerExitWaitStep{std::chrono::hours(1)};
constexpr Millis kHeadTimeout{std::chrono::seconds(12)};
constexpr Millis kPictureLimit{std::chrono::seconds(30)};
constexpr qint64 kPictureMaxBytes = 32LL * 1024 * 1024;

QString detectorPath(const QString& folder, const QString& name) { return QDir(folder).filePath(name); }

// Whether `path` names something inside `folder` (never the folder itself).
bool isInsideFolder(const QString& folder, const QString& path) {
  const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  return target.startsWith(root + QLatin1Char('/'));
}

void requireInside(const QString& folder, const QString& path) {
  if (!isInsideFolder(folder, path)) throw DetectorRunError(HalvixTexts::current().text(tx::detectorRunnerOutsideFolder, path));
}

void makeDetectorFolder(const QString& path) {
  if (!QDir().mkpath(path)) throw DetectorRunError(HalvixTexts::current().text(tx::detectorRunnerCannotWrite, path));
}

std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  return text->trimmed();
}

bool runnerDigestMatches(const QString& path, const std::optional<QString>& sha256) {
  return !sha256 || VerifiedDownload::sha256Of(path).compare(*sha256, Qt::CaseInsensitive) == 0;
}

// The length the server states for `url` on a HEAD request; none on any
// other answer or failure. The address is the model record's: it goes
// through the peer check like any other address someone else chose.
QCoro::Task<std::optional<qint64>> remoteContentLength(QString url) {
  PeerFetchOptions options;
  options.headOnly = true;
  options.headLimit = kHeadTimeout;
  options.idleLimit = kHeadTimeout;
  try {
    const PeerAnswer answer = co_await PeerFetch::get(QUrl(url), std::move(options));
    if (answer.status < 200 || answer.status > 299) co_return std::nullopt;
    const auto stated = answer.header("content-length");
    if (!stated) co_return std::nullopt;
    bool ok = false;
    const qint64 length = stated->trimmed().toLongLong(&ok);
    co_return ok ? std::optional<qint64>(length) : std::nullopt;
  } catch (const HttpTransportError& e) {
    qDebug().noquote() << "[LocalAiModelRunner] HEAD failed:" << e.text();
    co_return std::nullopt;
  }
}

// A file on disk that needs no fetch: its length is the expected one, or
// the one the server states.
QCoro::Task<bool> isLocalFileMatching(QString path, QString url, std::optional<qint64> expected) {
  const QFileInfo info(path);
  if (!info.exists()) co_return false;
  if (expected && *expected == info.size()) co_return true;
  if (url.trimmed().isEmpty() || !DownloadIntegrity::isHttps(url)) co_return false;
  const std::optional<qint64> remote = co_await remoteContentLength(url);
  co_return remote && *remote == QFileInfo(path).size();
}

QCoro::Task<> endProcess(std::shared_ptr<ChildProcess> process) { co_await process->stopAsync(); }

OrderedJson pictureItem(const DetectorPicture& p, const QString& file) {
  OrderedJson points = OrderedJson::array();
  for (const QPointF& point : p.points) {
    OrderedJson xy = OrderedJson::object();
    xy["x"] = point.x();
    xy["y"] = point.y();
    points.push_back(xy);
  }
  OrderedJson item = OrderedJson::object();
  item["id"] = p.id.toStdString();
  item["label"] = p.label.toStdString();
  item["type"] = p.type.toStdString();
  item["file"] = file.toStdString();
  item["shape"] = p.shape.toStdString();
  item["colorHex"] = p.colorHex.toStdString();
  item["opacity"] = p.opacity;
  item["imageWidth"] = p.imageWidth ? OrderedJson(*p.imageWidth) : OrderedJson(nullptr);
  item["imageHeight"] = p.imageHeight ? OrderedJson(*p.imageHeight) : OrderedJson(nullptr);
  item["points"] = points;
  return item;
}

bool writeDetectorFile(const QString& path, const QByteArray& bytes) {
  QSaveFile out(path);
  return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

}  // namespace

struct LocalAiModelRunner::State {
  bool cancelled = false;
  std::shared_ptr<ChildProcess> process;
  QHash<QString, RunnerArgumentProfile> profiles;
};

LocalAiModelRunner::LocalAiModelRunner(QStringList cameraSources, AiModelDto model, TextCallback onOutput,
                                       TextCallback onStatus, QStringList labels, PicturesSource pictures)
    : m_cameraSources(std::move(cameraSources)),
      m_model(std::move(model)),
      m_onOutput(std::move(onOutput)),
      m_onStatus(std::move(onStatus)),
      m_labels(std::move(labels)),
      m_pictures(pictures ? std::move(pictures) : PicturesSource(&LocalAiModelRunner::servicePictures)),
      m_state(std::make_shared<State>()) {}

QCoro::Task<QList<DetectorPicture>> LocalAiModelRunner::servicePictures(QString userId, QString label, QString type) {
  const QList<PictureItem> items = co_await PicturesService::getByLabelAndType(userId, label, type);
  QList<DetectorPicture> out;
  out.reserve(items.size());
  for (const PictureItem& item : items) {
    DetectorPicture picture;
    picture.id = item.id;
    picture.label = item.label;
    picture.type = item.type;
    if (!item.imageUrl.trimmed().isEmpty()) picture.url = item.imageUrl;
    if (!item.imageBase64.isEmpty()) picture.base64 = item.imageBase64;
    picture.shape = item.shape;
    picture.colorHex = item.colorHex;
    picture.opacity = item.opacity;
    picture.imageWidth = item.imageWidth;
    picture.imageHeight = item.imageHeight;
    for (const Point& point : item.points) picture.points.append(QPointF(point.x, point.y));
    out.append(std::move(picture));
  }
  co_return out;
}

LocalAiModelRunner::~LocalAiModelRunner() {
  m_state->cancelled = true;
  if (m_state->process) m_state->process->stop();
}

void LocalAiModelRunner::cancel() {
  m_state->cancelled = true;
  if (const std::shared_ptr<ChildProcess> process = m_state->process)
    fireAndForget(endProcess(process), QStringLiteral("detector_runner.cancel"));
}

QString LocalAiModelRunner::modelRoot() {
  QString home;
#if defined(Q_OS_MACOS)
  const QString user = qEnvironmentVariable("USER").trimmed();
  if (!user.isEmpty()) {
    home = QStringLiteral("/Users/") + user;
  } else {
    home = qEnvironmentVariable("HOME");
    const qsizetype cut = home.indexOf(QLatin1String("/Library/Containers"));
    if (cut > 0) home = home.left(cut);
  }
#elif defined(Q_OS_WIN)
  home = qEnvironmentVariable("USERPROFILE").trimmed();
#else
  home = qEnvironmentVariable("HOME");
#endif
  if (!home.isEmpty()) {
    const QString root = QDir(home).filePath(QStringLiteral("halvix"));
    if (QDir().mkpath(root)) return root;
    qDebug().noquote() << "[LocalAiModelRunner] cannot make" << root << "- using the documents folder";
  }
  const QString root = QDir(AppPaths::documentsDir()).filePath(QStringLiteral("halvix"));
  makeDetectorFolder(root);
  return root;
}

QString LocalAiModelRunner::modelFolder() const {
  const QString version = trimmedOrNone(m_model.version).value_or(QStringLiteral("latest"));
  return detectorPath(modelRoot(), DetectorRunnerArgs::safeName(m_model.modelName + QLatin1Char('_') + version +
                                                          QLatin1Char('_') + m_model.id));
}

QCoro::Task<> LocalAiModelRunner::runDetectorRunners() {
  const auto& texts = HalvixTexts::current();
  if (m_onStatus) m_onStatus(texts.text(tx::detectorRunnerPreparing));
  m_state->cancelled = false;
  const QString folder = modelFolder();
  const QString modelDir = detectorPath(folder, QStringLiteral("model"));
  const QString runnersDir = detectorPath(folder, QStringLiteral("runners"));
  const QString picturesDir = detectorPath(folder, QStringLiteral("pictures"));
  for (const QString& dir : {folder, modelDir, runnersDir, picturesDir}) makeDetectorFolder(dir);

  const std::weak_ptr<State> alive = m_state;
  const std::optional<QString> modelFile = co_await downloadModel(modelDir);
  if (!alive.lock()) co_return;
  const QList<Execution> executions = co_await downloadPlatformRunners(runnersDir);
  if (!alive.lock()) co_return;
  co_await downloadPictures(picturesDir);
  if (!alive.lock()) co_return;
  if (!modelFile || executions.isEmpty()) throw DetectorRunError(HalvixTexts::current().text(tx::detectorRunnerMissingFiles));
  co_await runPythonRunners(executions, *modelFile, picturesDir);
}

QCoro::Task<bool> LocalAiModelRunner::downloadWithProgress(QString label, QString url, QString file,
                                                           std::optional<qint64> expected,
                                                           std::optional<QString> sha256, qint64 minBytes) {
  url = url.trimmed();
  const std::weak_ptr<State> alive = m_state;
  if (!DownloadIntegrity::isHttps(url)) {
    if (m_onStatus)
      m_onStatus(HalvixTexts::current().text(tx::detectorRunnerDownloadException, 
          label, QStringLiteral("refusing a non-HTTPS download source: ") + url));
    co_return false;
  }
  const bool matching = co_await isLocalFileMatching(file, url, expected);
  if (!alive.lock()) co_return false;
  if (matching && runnerDigestMatches(file, sha256)) co_return true;

  auto httpStatus = std::make_shared<int>(0);
  VerifiedDownloadRequest request;
  request.url = url;
  request.targetPath = file;
  request.minBytes = minBytes;
  request.sha256 = sha256;
  // The model and runner addresses come with the model's record.
  request.peerChosen = true;
  request.httpFailure = [httpStatus](int status, QString) {
    *httpStatus = status;
    return QString::number(status);
  };
  QString failure;
  try {
    (void)co_await VerifiedDownload::fetch(std::move(request));
  } catch (const VerifiedDownloadError& e) {
    failure = e.message();
  } catch (const DownloadIntegrityException& e) {
    failure = e.message();
  }
  if (!alive.lock()) co_return false;
  if (failure.isEmpty()) co_return true;
  qDebug().noquote() << "[LocalAiModelRunner] download failed:" << label << failure;
  if (m_onStatus)
    m_onStatus(*httpStatus != 0 ? HalvixTexts::current().text(tx::detectorRunnerDownloadFailed, label)
                                : HalvixTexts::current().text(tx::detectorRunnerDownloadException, label, failure));
  co_return false;
}

QCoro::Task<std::optional<QString>> LocalAiModelRunner::downloadModel(QString folder) {
  const QString base = m_model.modelBaseUrl.value_or(QString()).trimmed();
  const QString trained = m_model.modelUrl.value_or(QString()).trimmed();
  if (base.isEmpty() && trained.isEmpty()) {
    if (m_onStatus) m_onStatus(HalvixTexts::current().text(tx::detectorRunnerModelUrlMissing));
    co_return std::nullopt;
  }
  const std::weak_ptr<State> alive = m_state;
  const std::optional<QString> digest = trimmedOrNone(m_model.sha256);
  std::optional<QString> candidate;
  struct Source {
    QString url;
    QString fallback;
    QString label;
  };
  const QList<Source> sources{
      {base, QStringLiteral("base_model.bin"), HalvixTexts::current().text(tx::detectorRunnerLabelBaseModel)},
      {trained, QStringLiteral("model.bin"), HalvixTexts::current().text(tx::detectorRunnerLabelUploadedModel)}};
  for (const Source& source : sources) {
    if (source.url.isEmpty()) continue;
    const QString name = DetectorRunnerArgs::safeFileName(DetectorRunnerArgs::fileNameFromUrl(source.url, source.fallback))
                             .value_or(source.fallback);
    const QString path = detectorPath(folder, name);
    requireInside(folder, path);
    const bool fetched = co_await downloadWithProgress(source.label, source.url, path, m_model.fileSizeBytes, digest, 1);
    if (!alive.lock()) co_return std::nullopt;
    const QFileInfo info(path);
    if (!fetched || !info.exists()) continue;
    if (info.size() > 0) co_return path;
    candidate = path;
  }
  co_return candidate;
}

QCoro::Task<QList<LocalAiModelRunner::Execution>> LocalAiModelRunner::downloadPlatformRunners(QString folder) {
  QList<Execution> executions;
  const std::weak_ptr<State> alive = m_state;
  const QString platform = QString::fromLatin1(PlatformName::word);
  for (const ModelRunnerOperatingSystemDto& entry : m_model.detectorRunners) {
    if (!DetectorRunnerArgs::osMatches(entry.os, platform)) continue;
    for (const ModelRunnerItemDto& runner : entry.runners) {
      const QString url = runner.runnerFileUrl.value_or(QString()).trimmed();
      if (url.isEmpty()) continue;
      const std::optional<QString> digest = trimmedOrNone(runner.sha256);
      if (!digest) throw DetectorRunError(HalvixTexts::current().text(tx::detectorRunnerNoDigest, runner.runnerName));
      const QString fallback = DetectorRunnerArgs::safeFileName(runner.runnerName).value_or(QStringLiteral("runner"));
      QString given = runner.fileName.value_or(QString()).trimmed();
      if (given.isEmpty()) given = DetectorRunnerArgs::fileNameFromUrl(url, fallback);
      const QString path = detectorPath(folder, DetectorRunnerArgs::safeFileName(given).value_or(fallback));
      requireInside(folder, path);
      const QString label = HalvixTexts::current().text(tx::detectorRunnerLabelRunner, runner.runnerName);
      const qint64 minBytes = runner.fileSizeBytes.value_or(kMinRunnerBytes);
      (void)co_await downloadWithProgress(label, url, path, runner.fileSizeBytes, digest, minBytes);
      if (!alive.lock()) co_return executions;
      if (!QFileInfo::exists(path)) continue;
      // Before it can ever start, on every run: also a copy kept from an earlier one.
      QString refused;
      try {
        co_await DownloadIntegrity::verify(path, minBytes, url);
      } catch (const DownloadIntegrityException& e) {
        refused = e.message();
      }
      if (!refused.isEmpty()) throw DetectorRunError(refused);
      if (!runnerDigestMatches(path, digest))
        throw DetectorRunError(HalvixTexts::current().text(tx::detectorRunnerDigestMismatch, runner.runnerName));
      if (path.endsWith(QLatin1String(".py")))
        executions.append(Execution{runner.runnerName, path, runner.order, runner.runnerParametersSample.value_or(QString())});
    }
  }
  std::stable_sort(executions.begin(), executions.end(),
                   [](const Execution& a, const Execution& b) { return a.order < b.order; });
  co_return executions;
}

QCoro::Task<> LocalAiModelRunner::downloadPictures(QString folder) {
  if (m_labels.isEmpty()) co_return;
  const std::weak_ptr<State> alive = m_state;
  const AuthSession session = co_await AuthStorage::read();
  if (!alive.lock()) co_return;
  const QString userId = session.userId.value_or(QString()).trimmed();
  if (userId.isEmpty()) co_return;
  for (const QString& key : m_labels) {
    const auto [type, label] = DetectorRunnerArgs::labelInfoFromKey(key);
    if (label.isEmpty() || type.isEmpty()) continue;
    const QString labelDir = detectorPath(folder, DetectorRunnerArgs::safeName(type + QLatin1Char('_') + label));
    requireInside(folder, labelDir);
    makeDetectorFolder(labelDir);
    QList<DetectorPicture> pictures;
    if (m_pictures) {
      try {
        pictures = co_await m_pictures(userId, label, type);
      } catch (const std::exception& e) {
        qDebug().noquote() << "[LocalAiModelRunner] pictures of" << label << "not fetched:" << e.what();
        pictures.clear();
      }
      if (!alive.lock()) co_return;
    }
    OrderedJson items = OrderedJson::array();
    int count = 0;
    for (const DetectorPicture& picture : pictures) {
      ++count;
      const QString fallback = DetectorRunnerArgs::safeName(label + QLatin1Char('_') + QString::number(count));
      const QString base =
          DetectorRunnerArgs::safeFileName(picture.id.isEmpty() ? label + QLatin1Char('_') + QString::number(count)
                                                                : picture.id)
              .value_or(fallback);
      const std::optional<QString> url = trimmedOrNone(picture.url);
      QString extension;
      if (url) {
        const QString name = DetectorRunnerArgs::fileNameFromUrl(*url, QString());
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        extension = dot >= 0 ? name.mid(dot + 1) : QStringLiteral("jpg");
      } else {
        extension = picture.base64 && !picture.base64->isEmpty() ? QStringLiteral("png") : QStringLiteral("jpg");
      }
      extension = extension.isEmpty() ? QStringLiteral("jpg") : DetectorRunnerArgs::safeName(extension);
      const QString file = detectorPath(labelDir, base + QLatin1Char('.') + extension);
      requireInside(labelDir, file);
      if (url) {
        if (!DownloadIntegrity::isHttps(*url)) {
          qDebug().noquote() << "[LocalAiModelRunner] picture not fetched, not HTTPS:" << *url;
        } else {
          // The record's address may be anyone's choice, not the backend's:
          // fetched through the peer check, every time; a copy already here
          // stays when nothing comes.
          const std::optional<QByteArray> bytes =
              co_await PicturesService::download(QUrl(*url), kPictureLimit, kPictureMaxBytes);
          if (!alive.lock()) co_return;
          if (!bytes || bytes->isEmpty()) {
            qDebug().noquote() << "[LocalAiModelRunner] picture not fetched:" << *url;
          } else if (!writeDetectorFile(file, *bytes)) {
            qDebug().noquote() << "[LocalAiModelRunner] picture not written:" << file;
          }
        }
        if (!alive.lock()) co_return;
      } else if (picture.base64 && !picture.base64->isEmpty()) {
        const auto bytes =
            QByteArray::fromBase64Encoding(picture.base64->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes || !writeDetectorFile(file, *bytes))
          qDebug().noquote() << "[LocalAiModelRunner] picture not written:" << file;
      }
      items.push_back(pictureItem(picture, file));
    }
    if (items.empty()) continue;
    OrderedJson metadata = OrderedJson::object();
    metadata["label"] = label.toStdString();
    metadata["type"] = type.toStdString();
    metadata["items"] = items;
    const QString metadataPath = detectorPath(labelDir, QStringLiteral("metadata.json"));
    if (!writeDetectorFile(metadataPath, OrderedJsonIo::toBytes(metadata)))
      throw DetectorRunError(HalvixTexts::current().text(tx::detectorRunnerCannotWrite, metadataPath));
  }
}

QCoro::Task<> LocalAiModelRunner::runPythonRunners(QList<Execution> executions, QString modelFile, QString picturesDir) {
  QString python;
  try {
    python = RunnerPython::pythonPath();
  } catch (const std::runtime_error& e) {
    throw DetectorRunError(QString::fromUtf8(e.what()));
  }
  const std::weak_ptr<State> alive = m_state;
  if (m_onStatus) m_onStatus(HalvixTexts::current().text(tx::detectorRunnerUsingPython, python));
  for (const Execution& execution : executions) {
    if (m_state->cancelled) {
      if (m_onStatus) m_onStatus(HalvixTexts::current().text(tx::detectorRunnerCancelled));
      co_return;
    }
    if (m_onStatus) m_onStatus(HalvixTexts::current().text(tx::detectorRunnerRunning, execution.name));
    if (!m_state->profiles.contains(execution.file)) {
      QFile script(execution.file);
      RunnerArgumentProfile profile;
      if (script.open(QIODevice::ReadOnly))
        profile = DetectorRunnerArgs::profileOf(DetectorRunnerArgs::declaredOptions(QString::fromUtf8(script.readAll())));
      else
        qDebug().noquote() << "[LocalAiModelRunner] script unreadable, no options taken:" << execution.file;
      m_state->profiles.insert(execution.file, profile);
    }
    const QStringList args = DetectorRunnerArgs::buildArgs(std::optional<QString>(execution.parametersSample), m_state->profiles.value(execution.file),
                                                           modelFile, picturesDir, m_cameraSources);
    qDebug().noquote() << "[LocalAiModelRunner] starting" << execution.name << DetectorRunnerArgs::shownArgs(args);

    auto child = std::make_shared<ChildProcess>();
    child->setEnvironment(RunnerPython::environment(python));
    auto outDecoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
    auto errDecoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
    const TextCallback output = m_onOutput;
    const std::weak_ptr<ChildProcess> weakChild = child;
    const auto forward = [output, weakChild, alive](bool standardOutput, QStringDecoder* decoder) {
      const auto live = weakChild.lock();
      if (!live || !alive.lock()) return;
      const QString piece =
          decoder->decode(standardOutput ? live->readAllStandardOutput() : live->readAllStandardError());
      if (!piece.isEmpty() && output) output(piece);
    };
    QObject::connect(&child->process(), &QProcess::readyReadStandardOutput, &child->process(),
                     [forward, outDecoder] { forward(true, outDecoder.get()); });
    QObject::connect(&child->process(), &QProcess::readyReadStandardError, &child->process(),
                     [forward, errDecoder] { forward(false, errDecoder.get()); });
    m_state->process = child;
    QStringList argv{python, execution.file};
    argv += args;
    const bool started = co_await child->startAsync(argv);
    if (!alive.lock()) co_return;
    if (!started) {
      m_state->process.reset();
      throw DetectorRunError(HalvixTexts::current().text(tx::localAiRunnerCannotStart, child->errorString()));
    }
    child->closeWriteChannel();
    while (!co_await child->waitForFinishedAsync(kRunnerExitWaitStep))
      if (!alive.lock()) co_return;
    if (!alive.lock()) co_return;
    forward(true, outDecoder.get());
    forward(false, errDecoder.get());
    m_state->process.reset();
    if (m_state->cancelled) {
      if (m_onStatus) m_onStatus(HalvixTexts::current().text(tx::detectorRunnerCancelled));
      co_return;
    }
    const bool crashed = child->process().exitStatus() == QProcess::CrashExit;
    const int exitCode = child->process().exitCode();
    const int code = crashed && exitCode == 0 ? -1 : exitCode;
    if (code != 0) throw DetectorRunError(HalvixTexts::current().text(tx::detectorRunnerExited, execution.name, code));
  }
}
