// Network camera tiles on real GStreamer: an HLS stream that hlssink2
// wrote, served by the TLS fake backend and trusted through the test
// authority, plays in the tile; a stream whose certificate nobody trusts
// fails and the tile shows the camera's frames instead; so does a tile
// whose program finds no camera media module beside it.

#include "cameras_world.h"

#include "core/services/cameras/camera_frame_service.h"
#include "features/cameras/presentation/widgets/camera_tiles.h"
#include "l10n/keys/cameras.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// A playlist of a plain colour, written once per process.
QString solidPlaylistFolder() {
  // Declared before made, whose initializer writes into it. Both are static: the stream is encoded
  // once, a failure is remembered too, and the folder is removed when the process ends.
  static QTemporaryDir folder;
  static const bool made = [] {
    if (QStandardPaths::findExecutable("gst-launch-1.0").isEmpty()) return false;
    // 100 frames at 25 a second make 4 seconds, with a key frame every 25 frames, so segments can
    // be cut at 1 second. The zero for playlist-length keeps all segments listed, and the zero for
    // max-files deletes none.
    const QStringList args = {"-q", "videotestsrc", "num-buffers=100", "pattern=solid-color",
                              "foreground-color=0xff2040e0", "!", "video/x-raw,width=320,height=240,framerate=25/1",
                              "!", "x264enc", "speed-preset=ultrafast", "key-int-max=25", "!", "h264parse", "!", "hlssink2",
                              "target-duration=1", "playlist-length=0", "max-files=0",
                              "playlist-location=" + folder.filePath("s.m3u8"), "location=" + folder.filePath("s%05d.ts")};
    // hlssink2 closes the playlist at the stream's end, but the pipeline does
    // not stop on its own: the closed playlist is the end.
    const auto closed = [] {
      // Until the playlist exists it cannot be opened, which simply counts as not closed.
      QFile playlist(folder.filePath("s.m3u8"));
      return playlist.open(QIODevice::ReadOnly) && playlist.readAll().contains("#EXT-X-ENDLIST");
    };
    QProcess launch;
    launch.start(QStringLiteral("gst-launch-1.0"), args);
    // The wait ends when the playlist is closed, when the program exits, or after 60 seconds.
    // waitForFinished(50) serves as the pause between looks.
    QElapsedTimer spent;
    spent.start();
    while (!closed() && launch.state() != QProcess::NotRunning && spent.elapsed() < 60000) launch.waitForFinished(50);
    launch.kill();
    launch.waitForFinished(5000);
    // The file decides and not the exit code, which says nothing about a process that was killed.
    return closed();
  }();
  return made ? folder.path() : QString();
}

// Takes every fourth pixel both ways: 80 by 60, or 4800 samples, for an image of 320 by 240. An
// empty image gives an invalid colour instead of a division by zero.
QColor meanColour(const QImage& image) {
  qint64 r = 0, g = 0, b = 0, n = 0;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) {
      const QRgb p = image.pixel(x, y);
      r += qRed(p);
      g += qGreen(p);
      b += qBlue(p);
      ++n;
    }
  return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

}  // namespace

// Runs a single tile per test in real time and writes down what the tile reports as unavailable.
class CameraPlayer : public CamerasWorld {
protected:
  void serveHls() {
    const QString folder = solidPlaylistFolder();
    // Only the file name of the path is used, so /hls/s00001.ts is read from the folder as
    // s00001.ts and an unknown name gets a 404. The folder is captured by value because the
    // handler outlives this call.
    backend.on("GET", "/hls/*", [folder](const RecordedRequest& r) {
      QFile f(QDir(folder).filePath(QFileInfo(r.path).fileName()));
      if (!f.open(QIODevice::ReadOnly)) return FakeReply::raw(404);
      return FakeReply::raw(200, f.readAll(),
                            r.path.endsWith(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t");
    });
  }
  InlineCameraViewer* tile(const QString& id) {
    // The fixture keeps the tile and the caller borrows it. The notifier is the one for this id,
    // so a frame stored in the service under the same id reaches the tile.
    viewer = std::make_unique<InlineCameraViewer>(
        id, [this](const QString& cam, bool hard) { unavailable << cam + (hard ? ":hard" : ":soft"); },
        CameraFrameService::instance().notifierFor(id));
    viewer->resize(320, 240);
    viewer->show();
    return viewer.get();
  }
  std::unique_ptr<InlineCameraViewer> viewer;
  // One entry per report, such as cam-bad:soft; empty means that the tile never gave up.
  QStringList unavailable;
};

TEST_F(CameraPlayer, AnHlsStreamOverTrustedTlsPlaysInTheTile) {
  if (solidPlaylistFolder().isEmpty()) GTEST_SKIP() << "no GStreamer command line tool";
  serveHls();
  backend.on("GET", "/cameras/cam-hls/stream-url",
             okReply(QJsonObject{{"url", backend.url("/hls/s.m3u8").toString()}}));
  InlineCameraViewer* t = tile("cam-hls");
  // Waits in real time, because GStreamer plays on threads of its own. The address arrives first
  // and the first image later, hence two waits.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !t->isLoading(); }, 10000));
  ASSERT_NE(t->player(), nullptr) << unavailable.join(",").toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !t->shownImage().isNull(); }, 20000));
  // The tile itself is grabbed, so its painting is tested as well. Colour conversion and x264
  // shift the values a little: green 0x40 is 64 and passes from 34 to 94.
  const QColor mean = meanColour(t->grab().toImage());
  EXPECT_NEAR(mean.red(), 0x20, 30);
  EXPECT_NEAR(mean.green(), 0x40, 30);
  EXPECT_NEAR(mean.blue(), 0xe0, 30);
  EXPECT_TRUE(unavailable.isEmpty());
}

TEST_F(CameraPlayer, AnUntrustedStreamFailsAndTheTileShowsTheFrames) {
  // A server whose certificate is its own: the stream's handshake fails.
  QProcess openssl;
  QTemporaryDir dir;
  // The certificate names the address it is served from, so the handshake fails over trust and not
  // over a wrong name.
  openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                            "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir.filePath("k.pem"), "-out",
                            dir.filePath("c.pem")});
  ASSERT_TRUE(openssl.waitForFinished(60000));
  QSslServer server;
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  // value(0) gives a null certificate when the file holds none, where an index would run past the
  // end.
  tls.setLocalCertificate(QSslCertificate::fromPath(dir.filePath("c.pem")).value(0));
  QFile key(dir.filePath("k.pem"));
  ASSERT_TRUE(key.open(QIODevice::ReadOnly));
  tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
  server.setSslConfiguration(tls);
  // Port 0 lets the system choose a free one, so the address below can be built only after
  // listening. The server lives in this thread and moves on while qWaitFor handles events.
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  backend.on("GET", "/cameras/cam-bad/stream-url",
             okReply(QJsonObject{{"url", QString("https://127.0.0.1:%1/s.m3u8").arg(server.serverPort())}}));
  InlineCameraViewer* t = tile("cam-bad");
  ASSERT_TRUE(QTest::qWaitFor([&] { return t->usesFrames(); }, 20000));
  // Exactly one report, and a soft one.
  EXPECT_EQ(unavailable, QStringList{"cam-bad:soft"});
  EXPECT_EQ(t->shownText(), texts().text(tx::camerasWaitingLiveStream));
  // 32 by 24 has the 4:3 shape of the 320 by 240 tile, so no bars thin out the mean green.
  QImage frame(32, 24, QImage::Format_RGB32);
  frame.fill(Qt::green);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  frame.save(&buffer, "JPG");
  CameraFrameService::instance().notifierFor("cam-bad")->setValue(bytes);
  EXPECT_GT(qGreen(meanColour(t->grab().toImage()).rgb()), 200);
}

namespace {

// A message handler is a plain function and cannot capture, so the list is reached through this
// pointer. It is null except while the test below listens.
QStringList* capturedLog = nullptr;

void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (capturedLog) *capturedLog << message;
}

}  // namespace

// Run by the entry test_cameras/without_media_module from a folder of its
// own (a link to this program), where the loader finds no module.
TEST_F(CameraPlayer, WithoutTheMediaModuleTheTileReportsAPlayerFailureAndShowsTheFrames) {
  const bool moduleBeside =
      QFileInfo::exists(QDir(QCoreApplication::applicationDirPath()).filePath("halvix_camera_media.so"));
  // With the variable set, a module beside the program is a failure; otherwise it is a skip. The
  // dedicated run therefore cannot pass by skipping.
  if (qEnvironmentVariableIsSet("HALVIX_TEST_WITHOUT_MEDIA_MODULE"))
    ASSERT_FALSE(moduleBeside) << "the camera media module is beside this program";
  else if (moduleBeside)
    GTEST_SKIP() << "the camera media module is beside this program";
  QStringList log;
  capturedLog = &log;
  const QtMessageHandler previous = qInstallMessageHandler(captureLog);
  backend.on("GET", "/cameras/cam-lost/stream-url", okReply(QJsonObject{{"url", "rtsp://127.0.0.1:9/cam"}}));
  InlineCameraViewer* t = tile("cam-lost");
  // The result is kept and not asserted yet. A failing ASSERT would return at once and leave the
  // handler installed with capturedLog pointing to a list that is gone.
  const bool fellBack = QTest::qWaitFor([&] { return t->usesFrames(); }, 10000);
  qInstallMessageHandler(previous);
  capturedLog = nullptr;
  ASSERT_TRUE(fellBack);
  EXPECT_EQ(t->player(), nullptr);
  EXPECT_EQ(unavailable, QStringList{"cam-lost:soft"});
  EXPECT_EQ(t->shownText(), texts().text(tx::camerasWaitingLiveStream));
  // The missing module is logged once, not again on the way to the frames.
  EXPECT_EQ(log.filter("halvix_camera_media is not available").size(), 1) << log.join("\n").toStdString();
}
