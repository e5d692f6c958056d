// A detector page running the model with the real Python runner, on runner
// files the fake backend serves with their digests: the panel shows what the
// script printed and its exit; a script whose digest does not match never
// starts, and no source reaches the page's own log.

#include "detector_world.h"
#include "l10n/keys/cameras.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

namespace {

QString detectorLocalSha(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Prints its camera arguments in two chunks, leaves a mark, exits 3.
QByteArray detectorLocalScript(const QString& marker) {
  return "import sys, time\n"
         "open('" + marker.toUtf8() + "', 'a').write('started\\n')\n"
         "cams = [sys.argv[i + 1] for i, a in enumerate(sys.argv[:-1]) if a == '--camera']\n"
         "sys.stdout.write('seen ' + str(len(cams)) + ' camera(s)')\n"
         "sys.stdout.flush()\n"
         "time.sleep(0.2)\n"
         "sys.stdout.write(' and done\\n')\n"
         "sys.stdout.flush()\n"
         "sys.exit(3)\n";
}

class DetectorLocalRunTest : public DetectorWorld {
protected:
  void SetUp() override {
    DetectorWorld::SetUp();
    ASSERT_TRUE(home.isValid());
    oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    backend.on("GET", "/cameras", listReply({camera("c1", "Porch")}));
    backend.on("GET", "/pictures/labelsAndTypes",
               okReply({{"items", QJsonArray{QJsonObject{{"label", "Anna"}, {"type", "face"}}}}}));
    backend.on("GET", "/pictures/byLabelAndType", okReply({{"pictures", QJsonArray{}}}));
    details.insert("c1", {QJsonObject{{"id", "d1"},
                                      {"camera", QJsonObject{{"id", "c1"}, {"streamUrl", "rtsp://user:secret@cam/live"}, {"userId", "u1"}}},
                                      {"model", QJsonObject{{"id", "m-local"}}},
                                      {"labels", QJsonArray{}}}});
  }
  void TearDown() override {
    DetectorWorld::TearDown();
    qputenv("HOME", oldHome);
  }
  AiModelDto localModel(const QByteArray& script, const QString& digest) {
    backend.on("GET", "/m/weights.onnx", FakeReply::raw(200, modelBytes, "application/octet-stream"));
    backend.on("GET", "/r/detect.py", FakeReply::raw(200, script, "text/x-python"));
    QJsonObject runner{{"order", 1},        {"runnerName", "Porch faces"}, {"runnerFileUrl", backend.url("/r/detect.py").toString()},
                       {"sha256", digest}, {"fileSizeBytes", script.size()}};
    return AiModelDto::fromMap(QJsonObject{
        {"id", "m-local"},
        {"modelName", "Local faces"},
        {"modelBaseUrl", backend.url("/m/weights.onnx").toString()},
        {"fileSizeBytes", modelBytes.size()},
        {"detectorRunners", QJsonArray{QJsonObject{{"os", "linux"}, {"runners", QJsonArray{runner}}}}}});
  }
  void runWith(const AiModelDto& m) {
    AiModelDetailPorts ports;
    ports.makeRunner = localDetectorRunnerFactory();
    detail = std::make_unique<AiModelDetailState>(m, unavailable, ports);
    detail->start();
    settle();
    detail->setCameraTicked("c1", true);
    detail->toggleLabel({"Anna", "face"});
    ASSERT_TRUE(runTask(detail->runDetectorNow(), Millis(60000)));
  }
  QString marker() const { return QDir(home.path()).filePath("started.txt"); }

  const QByteArray modelBytes = QByteArray("ONNX") + QByteArray(60, 'w');
  QTemporaryDir home;
  QByteArray oldHome;
};

}  // namespace

TEST_F(DetectorLocalRunTest, ThePanelShowsThePythonRunnersOutputAndItsExit) {
  const QByteArray script = detectorLocalScript(marker());
  runWith(localModel(script, detectorLocalSha(script)));
  EXPECT_TRUE(QFile::exists(marker()));
  EXPECT_EQ(detail->detectorOutput(),
            "seen 1 camera(s) and done\n\n" + texts().text(tx::camerasErrorDetail, "Runner \"Porch faces\" exited with code 3"));
  EXPECT_EQ(detail->detectorError(), "Runner \"Porch faces\" exited with code 3");
  EXPECT_FALSE(detail->detectorOutput().contains("secret"));
}

TEST_F(DetectorLocalRunTest, AScriptWhoseDigestDoesNotMatchNeverStarts) {
  const QByteArray script = detectorLocalScript(marker());
  runWith(localModel(script, detectorLocalSha("something else")));
  EXPECT_FALSE(QFile::exists(marker())) << "the script started";
  ASSERT_TRUE(detail->detectorError());
  EXPECT_FALSE(detail->detectorRunning());
}
