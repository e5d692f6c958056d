// The face models fetched from the loopback backend: the pack flattened to
// its ONNX files and nothing else, a model already there not fetched again,
// every download that is not proven leaving nothing behind, and concurrent
// callers sharing one run.

#include "support/test_world.h"

#include "core/config/build_settings.h"
#include "core/services/vision/face_models_downloader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <vector>

namespace {

QString digest(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A pack made by Python's zipfile: models in folders, one in capitals, and
// entries that must never be written.
QByteArray makePack(const QString& folder) {
  const QString script = folder + "/make_pack.py";
  QFile py(script);
  EXPECT_TRUE(py.open(QIODevice::WriteOnly));
  // The last four entries all end in ".onnx", so a check of the extension alone would let them
  // through: one climbs out with a slash, one with a backslash, one is an absolute path, and one
  // is a symbolic link, whose file type sits in the upper 16 bits of external_attr.
  py.write(R"(import sys, zipfile, stat
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_STORED) as z:
    z.writestr("buffalo_l/w600k_r50.onnx", b"R" * 4096)
    z.writestr("buffalo_l/det/DET_10G.ONNX", b"D" * 4096)
    z.writestr("buffalo_l/readme.txt", "not a model")
    for bad in ["../x.onnx", "..\\y.onnx", "/abs.onnx"]:
        z.writestr(bad, b"E" * 2048)
    link = zipfile.ZipInfo("buffalo_l/link.onnx")
    link.external_attr = (stat.S_IFLNK | 0o777) << 16
    z.writestr(link, "/etc/passwd")
)");
  py.close();
  const QString zip = folder + "/pack.zip";
  EXPECT_EQ(QProcess::execute("/usr/bin/python3", {script, zip}), 0);
  QFile made(zip);
  EXPECT_TRUE(made.open(QIODevice::ReadOnly));
  return made.readAll();
}

// Folders, hidden entries and dangling links are listed too, so an empty folder or a stray
// temporary file shows up in a comparison. A folder that does not exist gives an empty list.
QStringList filesUnder(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
  out.sort();
  return out;
}

class FaceModelsTest : public TestWorld {
protected:
  void SetUp() override {
    // extraSettings takes the digest of the pack, so the pack has to be made before the base class
    // sets up.
    pack = makePack(dir.path());
    TestWorld::SetUp();
  }
  QJsonObject extraSettings() const override {
    return QJsonObject{{"faceModelsPackUrl", backend.url("/models/buffalo_l.zip").toString()},
                       {"faceModelsPackSha256", digest(pack)},
                       {"faceModelsYunetUrl", backend.url("/models/yunet.onnx").toString()},
                       {"faceModelsYunetSha256", digest(yunet)}};
  }
  int requestsFor(const QString& path) const {
    int n = 0;
    for (const RecordedRequest& r : backend.requests()) n += r.path == path;
    return n;
  }
  void serve() {
    backend.on("GET", "/models/buffalo_l.zip", FakeReply::raw(200, pack, "application/zip"));
    backend.on("GET", "/models/yunet.onnx", FakeReply::raw(200, yunet, "application/octet-stream"));
  }
  // A run that yields no result and a run that reports failure both come out as nullopt.
  std::optional<QString> ensure() { return runTask(FaceModelsDownloader::ensure(), Millis(20000)).value_or(std::nullopt); }

  QByteArray pack;
  QByteArray yunet = QByteArray(3000, 'Y');
};

TEST_F(FaceModelsTest, ThePackIsFlattenedToItsModels) {
  serve();
  const std::optional<QString> folder = ensure();
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, FaceModelsDownloader::cacheDir());
  // The pack's folders are gone but the capitals stay, and capitals sort before small letters. The
  // detector gets a fixed file name, although it is served as yunet.onnx.
  EXPECT_EQ(filesUnder(*folder), QStringList({"DET_10G.ONNX", "face_detection_yunet_2023mar.onnx", "w600k_r50.onnx"}));
  QFile model(QDir(*folder).filePath("w600k_r50.onnx"));
  ASSERT_TRUE(model.open(QIODevice::ReadOnly));
  EXPECT_EQ(model.readAll(), QByteArray(4096, 'R'));
  EXPECT_TRUE(FaceModelsDownloader::present(*folder));
  // A complete folder is not fetched again.
  EXPECT_EQ(ensure(), folder);
  // Still one request each after two calls of ensure.
  EXPECT_EQ(requestsFor("/models/buffalo_l.zip"), 1);
  EXPECT_EQ(requestsFor("/models/yunet.onnx"), 1);
}

TEST_F(FaceModelsTest, OnlyTheMissingDetectorIsFetched) {
  serve();
  QDir().mkpath(FaceModelsDownloader::cacheDir());
  QFile recogniser(QDir(FaceModelsDownloader::cacheDir()).filePath("w600k_r50.onnx"));
  ASSERT_TRUE(recogniser.open(QIODevice::WriteOnly));
  // These bytes do not come from the pack, yet the pack is not requested: a recogniser already in
  // the folder is not compared with the pack's.
  recogniser.write(QByteArray(2048, 'r'));
  recogniser.close();
  ASSERT_TRUE(ensure());
  EXPECT_EQ(requestsFor("/models/buffalo_l.zip"), 0);
  EXPECT_EQ(requestsFor("/models/yunet.onnx"), 1);
}

// Each case spoils one thing, in the backend's replies or in the settings, and expects no result
// and an empty folder.
TEST_F(FaceModelsTest, ADownloadThatIsNotProvenLeavesNothing) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"a wrong digest",
       [this] {
         serve();
         // Registered after serve, so that this reply replaces the good one. The one extra byte
         // changes the digest.
         backend.on("GET", "/models/buffalo_l.zip", FakeReply::raw(200, pack + "x", "application/zip"));
       }},
      {"a plain http address",
       [this] {
         serve();
         QJsonObject settings = BuildSettings::instance().overrides();
         // The bytes served and the pinned digest still match, so the digest is not what makes
         // this case fail.
         settings["faceModelsPackUrl"] = "http://127.0.0.1:" + QString::number(backend.port()) + "/models/buffalo_l.zip";
         BuildSettings::instance().setOverrides(settings);
       }},
      {"a body cut short",
       [this] {
         // Announces the full size but stops after 100 bytes. This case does not call serve, so
         // the detector's reply is the one registered by the cases before it.
         FakeGenerated cut;
         cut.size = pack.size();
         cut.cutAfter = 100;
         backend.on("GET", "/models/buffalo_l.zip", FakeReply::generatedBody(cut));
       }},
      {"no digest pinned",
       [this] {
         serve();
         QJsonObject settings = BuildSettings::instance().overrides();
         settings["faceModelsPackSha256"] = "";
         BuildSettings::instance().setOverrides(settings);
       }},
  };
  const QJsonObject settings = BuildSettings::instance().overrides();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts the original settings back, so that the address changed in one case does not carry over
    // to the next.
    BuildSettings::instance().setOverrides(settings);
    // A model left in the folder would count as already fetched and hide the failure.
    QDir(FaceModelsDownloader::cacheDir()).removeRecursively();
    c.arrange();
    EXPECT_EQ(ensure(), std::nullopt);
    EXPECT_EQ(filesUnder(FaceModelsDownloader::cacheDir()), QStringList());
  }
}

TEST_F(FaceModelsTest, ConcurrentCallsShareOneRun) {
  serve();
  // The outer optional tells whether the first call has finished, the inner one is what it
  // returned.
  auto first = std::make_shared<std::optional<std::optional<QString>>>();
  // The pointer is passed as a parameter because a coroutine keeps its parameters in its own
  // frame. A capture would live in the lambda, which is destroyed at the end of this statement.
  fireAndForget(
      [](std::shared_ptr<std::optional<std::optional<QString>>> out) -> QCoro::Task<> {
        *out = co_await FaceModelsDownloader::ensure();
      }(first),
      "test");
  const std::optional<QString> second = ensure();
  // The second call may return before the first has stored its result.
  ASSERT_TRUE(QTest::qWaitFor([&] { return first->has_value(); }, 20000));
  EXPECT_TRUE(second);
  EXPECT_EQ(**first, second);
  EXPECT_EQ(requestsFor("/models/buffalo_l.zip"), 1);
}

}  // namespace
