#pragma once

// The detector pages' world: the cameras world's backend with products and
// their models, hubs, connected people, picture labels and a camera model
// assignment store that keeps what is created and updated, and a scripted
// runner in place of the Python one.

#include "cameras_world.h"

#include "features/cameras/presentation/controller/ai_model_detail_state.h"
#include "core/services/cameras/local_ai_model_runner.h"
#include "features/cameras/presentation/controller/detector_runner.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <qcoro/qcorotimer.h>

// Plays what a test tells it: output chunks, then success, a failure or a
// wait for cancel.
struct ScriptedRun {
  QStringList chunks;
  std::optional<QString> failure;
  bool waitForCancel = false;
};

struct ScriptedRunLog {
  QList<DetectorRunRequest> requests;
  int cancels = 0;
  bool finished = false;
};

class ScriptedDetectorRunner final : public DetectorRunner {
public:
  ScriptedDetectorRunner(DetectorRunRequest request, ScriptedRun script, std::shared_ptr<ScriptedRunLog> log)
      : m_request(std::move(request)), m_script(std::move(script)), m_log(std::move(log)) {}
  QCoro::Task<> run() override {
    m_request.onStatus(QStringLiteral("running"));
    for (const QString& chunk : m_script.chunks) {
      co_await QCoro::sleepFor(std::chrono::milliseconds(1));
      m_request.onOutput(chunk);
    }
    while (m_script.waitForCancel && !m_cancelled) co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    m_log->finished = true;
    if (m_script.failure) throw DetectorRunError(*m_script.failure);
  }
  void cancel() override {
    m_cancelled = true;
    ++m_log->cancels;
  }

private:
  DetectorRunRequest m_request;
  ScriptedRun m_script;
  std::shared_ptr<ScriptedRunLog> m_log;
  bool m_cancelled = false;
};

class DetectorWorld : public CamerasWorld {
protected:
  void SetUp() override {
    CamerasWorld::SetUp();
    backend.on("GET", "/Hub/getByUserId", okList({}));
    backend.on("GET", "/connections/list", okList({}));
    backend.on("GET", "/pictures/labelsAndTypes", okReply({{"items", QJsonArray{}}}));
    backend.on("GET", "/api/cameras/*", [this](const RecordedRequest& r) { return assignmentsGet(r); });
    backend.on("POST", "/api/cameras/*", [this](const RecordedRequest& r) { return assignmentsPost(r); });
    backend.on("PUT", "/api/cameras/*", [this](const RecordedRequest& r) { return assignmentsPut(r); });
  }
  void TearDown() override {
    detail.reset();
    CamerasWorld::TearDown();
  }

  static FakeReply okList(const QJsonArray& list) { return okReply({{"value", list}}); }
  static QJsonObject modelJson(const QString& id, const QString& name, const QString& type = "face",
                               const QString& version = "1.0") {
    QJsonObject o{{"id", id}, {"modelName", name}};
    if (!type.isEmpty()) o.insert("modelType", type);
    if (!version.isEmpty()) o.insert("version", version);
    return o;
  }
  static AiModelDto model(const QString& id = "m1", const QString& name = "Faces", const QString& version = "1.0") {
    return AiModelDto::fromMap(modelJson(id, name, "face", version));
  }
  static QJsonObject assignmentJson(const QString& id, const QString& modelId, const QString& mode = "local") {
    return QJsonObject{{"id", id}, {"modelId", modelId}, {"executionMode", mode}};
  }
  static QString cameraOfPath(const QString& path) { return QUrl::fromPercentEncoding(path.section(u'/', 3, 3).toUtf8()); }

  FakeReply assignmentsGet(const RecordedRequest& r) {
    const QString camera = cameraOfPath(r.path);
    if (failingCameras.contains(camera)) return FakeReply::json(QJsonObject{{"success", false}, {"message", "down"}}, 500);
    if (r.path.endsWith("/details")) {
      if (failingDetails) return FakeReply::json(QJsonObject{{"success", false}, {"message", "details down"}}, 500);
      return okList(details.value(camera));
    }
    return okList(store.value(camera));
  }
  FakeReply assignmentsPost(const RecordedRequest& r) {
    const QString camera = cameraOfPath(r.path);
    QJsonObject body = r.json();
    body.insert("id", QStringLiteral("a%1").arg(++created));
    QJsonArray list = store.value(camera);
    list.append(body);
    store.insert(camera, list);
    return okReply({{"id", body.value("id")}});
  }
  FakeReply assignmentsPut(const RecordedRequest& r) {
    if (failUpdates) return FakeReply::json(QJsonObject{{"success", false}, {"message", "rejected"}}, 400);
    const QString camera = cameraOfPath(r.path);
    const QString id = QUrl::fromPercentEncoding(r.path.section(u'/', 5, 5).toUtf8());
    QJsonArray list = store.value(camera);
    for (qsizetype i = 0; i < list.size(); ++i) {
      if (list[i].toObject().value("id").toString() != id) continue;
      QJsonObject body = r.json();
      body.insert("id", id);
      list[i] = body;
    }
    store.insert(camera, list);
    return okReply({});
  }

  AiModelDetailPorts detailPorts(QList<TestWebcam> cams = {}) {
    CamerasScreenPorts p = webcams(std::move(cams));
    AiModelDetailPorts ports;
    ports.listWebcams = p.listWebcams;
    ports.makeRunner = [this](DetectorRunRequest request) -> std::unique_ptr<DetectorRunner> {
      return std::make_unique<ScriptedDetectorRunner>(std::move(request), script, runLog);
    };
    return ports;
  }
  // A detail state started and loaded (cameras, assignments, people, labels).
  void openDetail(AiModelDto m = model(), QList<TestWebcam> cams = {}) {
    detail = std::make_unique<AiModelDetailState>(std::move(m), unavailable, detailPorts(std::move(cams)));
    detail->start();
    settle();
  }
  void settle() {
    ASSERT_TRUE(driveUntil(clock, [&] { return detail && !detail->loadingCameras() && !detail->loadingConnections(); },
                           15000));
    for (int i = 0; i < 20; ++i) QTest::qWait(5);
  }

  QHash<QString, QJsonArray> store;
  QHash<QString, QJsonArray> details;
  QSet<QString> failingCameras;
  bool failingDetails = false;
  bool failUpdates = false;
  int created = 0;
  QSet<QString> unavailable;
  ScriptedRun script;
  std::shared_ptr<ScriptedRunLog> runLog = std::make_shared<ScriptedRunLog>();
  std::unique_ptr<AiModelDetailState> detail;
};
