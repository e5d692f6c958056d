#include "core/services/vision/face_recognition_service.h"

#include "core/runtime/async.h"
#include "core/services/vision/python_face_recognition_bridge.h"
#include "core/services/vision/vision_process_state.h"
#include "core/utils/python_executor.h"
#include "platform/platform_name.h"
#include "core/runtime/background_pool.h"

#include <QBuffer>
#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <exception>
#include <functional>

namespace {

constexpr int kMaxWidth = 720;

}  // namespace

struct FaceRecognitionState {
  AsyncMutex queue;
  bool probed = false;
  bool available = false;
  bool missingLogged = false;
  bool modelMissingLogged = false;
};

namespace {

FaceRecognitionState& state() { return VisionProcessState::instance().recognition.get(); }

}  // namespace

struct FaceModelSelection {
  QHash<int, std::optional<ModelEntry>> cache;
  QHash<int, std::optional<QString>> cacheId;
};

namespace {

FaceModelSelection& selection() { return VisionProcessState::instance().modelSelection.get(); }

void log(const QString& line) { qDebug().noquote() << line; }

QString errorText(const std::exception& e) {
  if (const auto* v = dynamic_cast<const VisionHelperError*>(&e)) return v->message();
  if (const auto* p = dynamic_cast<const PythonError*>(&e)) return p->message();
  return QString::fromUtf8(e.what());
}

QString valueText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

QByteArray scaleInWorker(const QByteArray& bytes) {
  try {
    QBuffer probe;
    probe.setData(bytes);
    QImageReader sizeReader(&probe);
    sizeReader.setAutoTransform(false);
    const QSize stored = sizeReader.size();
    if (!stored.isValid() || stored.width() <= kMaxWidth) return bytes;
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull() || image.width() <= 0) return bytes;
    const int height = static_cast<int>(std::lround(double(kMaxWidth) * image.height() / image.width()));
    const QImage scaled = image.scaled(kMaxWidth, std::max(1, height), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, "jpeg");
    writer.setQuality(80);
    if (!writer.write(scaled)) return bytes;
    return out;
  } catch (const std::exception&) {
    return bytes;  // any failure sends the picture as it came
  }
}

template <typename T>
QCoro::Task<T> queuePython(std::function<QCoro::Task<T>()> job) {
  AsyncMutex::Guard guard = co_await state().queue.lock();
  co_return co_await job();
}

QString imageText(const QByteArray& picture) { return QString::fromLatin1(picture.toBase64()); }

bool isHuggingFaceHttps(const QString& url) {
  const QUrl parsed(url);
  if (parsed.scheme().toLower() != u"https") return false;
  const QString host = parsed.host().toLower();
  for (const QString& known : {QStringLiteral("huggingface.co"), QStringLiteral("hf.co")})
    if (host == known || host.endsWith(u'.' + known)) return true;
  return false;
}

QCoro::Task<QList<FaceDetectionResult>> detectWithPython(QByteArray picture, std::optional<QStringList> labels) {
  try {
    OrderedJson command = OrderedJson::object();
    command["command"] = "detect_and_recognize";
    command["image"] = imageText(picture).toStdString();
    if (labels) {
      OrderedJson list = OrderedJson::array();
      for (const QString& l : *labels) list.push_back(l.toStdString());
      command["labels"] = list;
    }
    const QJsonObject answer = co_await PythonFaceRecognitionBridge::sendCommand(std::move(command));
    if (answer.contains(u"error")) {
      log(QStringLiteral("[FaceRecognition] Error: ") + valueText(answer.value(u"error")));
      co_return QList<FaceDetectionResult>();
    }
    QList<FaceDetectionResult> faces;
    const QJsonValue listed = answer.value(u"faces");
    if (!listed.isUndefined() && !listed.isArray()) throw VisionHelperError(QStringLiteral("\"faces\" is not a list"));
    for (const QJsonValue& v : listed.toArray()) {
      if (!v.isObject()) throw VisionHelperError(QStringLiteral("a face is not an object"));
      faces.append(FaceDetectionResult::fromJson(v.toObject()));
    }
    co_return faces;
  } catch (const std::exception& e) {
    log(QStringLiteral("[FaceRecognition] Python exception: ") + errorText(e));
  }
  co_return QList<FaceDetectionResult>();
}

QCoro::Task<bool> reloadWithPython() {
  try {
    OrderedJson command = OrderedJson::object();
    command["command"] = "reload_faces";
    const QJsonObject answer = co_await PythonFaceRecognitionBridge::sendCommand(std::move(command));
    if (answer.contains(u"error")) {
      log(QStringLiteral("[FaceRecognition] Reload error: ") + valueText(answer.value(u"error")));
      co_return false;
    }
    log(QStringLiteral("[FaceRecognition] Reloaded ") + valueText(answer.value(u"count")) + QStringLiteral(" faces"));
    const QJsonValue success = answer.value(u"success");
    if (!success.isUndefined() && !success.isNull() && !success.isBool())
      throw VisionHelperError(QStringLiteral("\"success\" is not true or false"));
    co_return success.toBool(false);
  } catch (const std::exception& e) {
    log(QStringLiteral("[FaceRecognition] Reload exception: ") + errorText(e));
  }
  co_return false;
}

QCoro::Task<QList<ObjectDetectionResult>> detectObjectsWithPython(QByteArray picture, std::optional<ModelEntry> model) {
  const std::optional<QString> token = co_await FaceRecognitionService::tokenFor(model);
  OrderedJson command = OrderedJson::object();
  command["command"] = "detect_objects";
  command["image"] = imageText(picture).toStdString();
  if (model) {
    command["model_id"] = model->id.toStdString();
    command["model_url"] = model->url.toStdString();
  }
  if (token) command["hf_token"] = token->toStdString();
  const Millis timeout = model ? PythonFaceRecognitionBridge::kModelTimeout : PythonFaceRecognitionBridge::kDefaultTimeout;
  const QJsonObject answer = co_await PythonFaceRecognitionBridge::sendCommand(std::move(command), timeout);
  if (answer.contains(u"error")) {
    log(QStringLiteral("[ObjectDetection] ") + valueText(answer.value(u"error")));
    co_return QList<ObjectDetectionResult>();
  }
  const QJsonValue listed = answer.value(u"objects");
  if (!listed.isUndefined() && !listed.isArray()) throw VisionHelperError(QStringLiteral("\"objects\" is not a list"));
  QList<ObjectDetectionResult> objects;
  for (const QJsonValue& v : listed.toArray()) {
    if (!v.isObject()) throw VisionHelperError(QStringLiteral("an object is not an object"));
    objects.append(ObjectDetectionResult::fromJson(v.toObject()));
  }
  co_return objects;
}

QCoro::Task<std::optional<SegmentationResult>> segmentWithPython(QByteArray picture, ModelEntry model,
                                                                 std::optional<std::array<double, 2>> point) {
  const std::optional<QString> token = co_await FaceRecognitionService::tokenFor(model);
  OrderedJson command = OrderedJson::object();
  command["command"] = "segment";
  command["image"] = imageText(picture).toStdString();
  command["model_id"] = model.id.toStdString();
  command["model_url"] = model.url.toStdString();
  if (point) command["point"] = OrderedJson::array({(*point)[0], (*point)[1]});
  if (token) command["hf_token"] = token->toStdString();
  const QJsonObject answer =
      co_await PythonFaceRecognitionBridge::sendCommand(std::move(command), PythonFaceRecognitionBridge::kModelTimeout);
  if (answer.contains(u"error")) {
    log(QStringLiteral("[Segmentation] ") + valueText(answer.value(u"error")));
    co_return std::nullopt;
  }
  co_return SegmentationResult::fromJson(answer);
}

QCoro::Task<std::optional<Mesh3DResult>> imageTo3dWithPython(QByteArray picture, ModelEntry model) {
  const std::optional<QString> token = co_await FaceRecognitionService::tokenFor(model);
  OrderedJson command = OrderedJson::object();
  command["command"] = "image_to_3d";
  command["image"] = imageText(picture).toStdString();
  command["model_id"] = model.id.toStdString();
  command["model_url"] = model.url.toStdString();
  if (token) command["hf_token"] = token->toStdString();
  const QJsonObject answer =
      co_await PythonFaceRecognitionBridge::sendCommand(std::move(command), PythonFaceRecognitionBridge::kModelTimeout);
  if (answer.contains(u"error")) {
    log(QStringLiteral("[ImageTo3D] ") + valueText(answer.value(u"error")));
    co_return std::nullopt;
  }
  const Mesh3DResult mesh = Mesh3DResult::fromJson(answer);
  if (mesh.meshPath.isEmpty() || !QFileInfo(mesh.meshPath).isFile()) {
    log(QStringLiteral("[ImageTo3D] mesh path missing on disk: ") + mesh.meshPath);
    co_return std::nullopt;
  }
  co_return mesh;
}

}  // namespace

QCoro::Task<QByteArray> FaceRecognitionService::scaleDown(QByteArray picture) {
  co_return co_await QtConcurrent::run(&backgroundPool(), scaleInWorker, picture);
}

QCoro::Task<bool> FaceRecognitionService::isAvailable() {
  if (!state().probed) {
    state().probed = true;
    const bool available = co_await PythonExecutor::isPythonAvailable();
    state().available = available;
    if (!available && !state().missingLogged) {
      state().missingLogged = true;
      log(QStringLiteral("[FaceRecognition] Python runtime not found on ") + QString::fromLatin1(PlatformName::display) +
          u'.');
    }
  }
  if (!state().available) co_return false;
  // Faces are only recognised with a recognition model; without one the
  // service says so instead of answering that nobody matched.
  const bool recognizer = co_await PythonFaceRecognitionBridge::hasRecognizer();
  if (!recognizer && !state().modelMissingLogged) {
    state().modelMissingLogged = true;
    log(QStringLiteral("[FaceRecognition] no face recognition model on this computer"));
  }
  co_return recognizer;
}

QCoro::Task<QList<FaceDetectionResult>> FaceRecognitionService::detectAndRecognize(QByteArray picture,
                                                                                   std::optional<QStringList> labels) {
  try {
    const QByteArray scaled = co_await scaleDown(picture);
    if (!co_await isAvailable()) co_return QList<FaceDetectionResult>();
    std::function<QCoro::Task<QList<FaceDetectionResult>>()> job = [scaled, labels] {
      return detectWithPython(scaled, labels);
    };
    co_return co_await queuePython(std::move(job));
  } catch (const std::exception& e) {
    log(QStringLiteral("[FaceRecognition] Exception: ") + errorText(e));
  }
  co_return QList<FaceDetectionResult>();
}

QCoro::Task<bool> FaceRecognitionService::helperAnswers() {
  try {
    if (!co_await isAvailable()) co_return false;
    std::function<QCoro::Task<bool>()> job = []() -> QCoro::Task<bool> {
      OrderedJson command = OrderedJson::object();
      command["command"] = "ping";
      const QJsonObject answer = co_await PythonFaceRecognitionBridge::sendCommand(std::move(command));
      // It names what tells faces apart; nothing when its OpenCV has no face module.
      const bool recognizes = !answer.value(QStringLiteral("recognizer")).toString().isEmpty();
      if (!recognizes) log(QStringLiteral("[FaceRecognition] the helper can find faces but not tell whose they are"));
      co_return recognizes;
    };
    co_return co_await queuePython(std::move(job));
  } catch (const std::exception& e) {
    log(QStringLiteral("[FaceRecognition] the helper does not answer: ") + errorText(e));
  }
  co_return false;
}

QCoro::Task<bool> FaceRecognitionService::reloadFaces() {
  try {
    if (!co_await isAvailable()) co_return false;
    std::function<QCoro::Task<bool>()> job = [] { return reloadWithPython(); };
    co_return co_await queuePython(std::move(job));
  } catch (const std::exception& e) {
    log(QStringLiteral("[FaceRecognition] Reload exception: ") + errorText(e));
  }
  co_return false;
}

QCoro::Task<QList<ObjectDetectionResult>> FaceRecognitionService::detectObjects(QByteArray picture) {
  try {
    const QByteArray scaled = co_await scaleDown(picture);
    const std::optional<ModelEntry> model = VisionModelSelection::forTask(ModelTask::objectDetection);
    std::function<QCoro::Task<QList<ObjectDetectionResult>>()> job = [scaled, model] {
      return detectObjectsWithPython(scaled, model);
    };
    co_return co_await queuePython(std::move(job));
  } catch (const std::exception& e) {
    log(QStringLiteral("[ObjectDetection] error: ") + errorText(e));
  }
  co_return QList<ObjectDetectionResult>();
}

QCoro::Task<std::optional<SegmentationResult>> FaceRecognitionService::segment(QByteArray picture,
                                                                               std::optional<std::array<double, 2>> point) {
  try {
    const QByteArray scaled = co_await scaleDown(picture);
    const std::optional<ModelEntry> model = VisionModelSelection::forTask(ModelTask::segmentation);
    if (!model) co_return std::nullopt;
    const ModelEntry chosen = *model;
    std::function<QCoro::Task<std::optional<SegmentationResult>>()> job = [scaled, chosen, point] {
      return segmentWithPython(scaled, chosen, point);
    };
    co_return co_await queuePython(std::move(job));
  } catch (const std::exception& e) {
    log(QStringLiteral("[Segmentation] error: ") + errorText(e));
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<Mesh3DResult>> FaceRecognitionService::imageTo3d(QByteArray picture) {
  try {
    const QByteArray scaled = co_await scaleDown(picture);
    const std::optional<ModelEntry> model = VisionModelSelection::forTask(ModelTask::imageTo3d);
    if (!model) co_return std::nullopt;
    const ModelEntry chosen = *model;
    std::function<QCoro::Task<std::optional<Mesh3DResult>>()> job = [scaled, chosen] {
      return imageTo3dWithPython(scaled, chosen);
    };
    co_return co_await queuePython(std::move(job));
  } catch (const std::exception& e) {
    log(QStringLiteral("[ImageTo3D] error: ") + errorText(e));
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> FaceRecognitionService::tokenFor(std::optional<ModelEntry> model) {
  // The token goes only to Hugging Face itself, over https, for a model that needs it.
  if (!model || !model->gated || !isHuggingFaceHttps(model->url)) co_return std::nullopt;
  try {
    const std::optional<QString> token = co_await HfTokenStorage::read();
    if (token && !token->isEmpty()) co_return token;
  } catch (const std::exception& e) {
    log(QStringLiteral("[FaceRecognition] no access token: ") + errorText(e));
  }
  co_return std::nullopt;
}

std::optional<ModelEntry> VisionModelSelection::forTask(ModelTask task) {
  FaceModelSelection& s = selection();
  const int key = static_cast<int>(task);
  const std::optional<QString> chosen = LocalAiPrefs::getActiveModel(ModelTaskKey::of(task));
  if (!chosen || chosen->isEmpty()) {
    s.cache.insert(key, std::nullopt);
    s.cacheId.insert(key, std::nullopt);
    return std::nullopt;
  }
  if (s.cacheId.value(key) == chosen && s.cache.contains(key)) return s.cache.value(key);
  std::optional<ModelEntry> found;
  try {
    const ModelCatalogRepo repo(LocalAiPrefs::getUserModels());
    for (const ModelEntry& entry : repo.load()) {
      if (entry.id != *chosen) continue;
      if (entry.supports(task) && entry.modalities.contains(ModelModality::image)) found = entry;
      break;
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("[VisionModelSelection] resolve ") + *chosen + QStringLiteral(" failed: ") + errorText(e));
  }
  s.cache.insert(key, found);
  s.cacheId.insert(key, chosen);
  return found;
}
