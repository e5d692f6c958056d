// The single-camera viewer on real streams: the cloud address of an RTSP
// test server painted into the page's body, an address that never plays
// ending in the frame view, and the product camera's MJPEG stream over
// HTTPS at a private address inside a network namespace, whose certificate
// pin is checked on the stream's own connection.

#include "cameras_world.h"

#include "support/lan_namespace.h"
#include "support/test_ca.h"

#include "core/services/cameras/camera_frame_service.h"
#include "core/shared/services/auth/user_scope.h"
#include "core/services/lan/lan_auth.h"
#include "features/cameras/presentation/screens/camera_viewer_screen.h"
#include "features/cameras/presentation/widgets/camera_view/stream_face_overlay.h"
#include "platform/gstreamer_init.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QMutex>
#include <QProcess>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <stdexcept>

#include "support/rtsp_test_server.h"

namespace {

// The tests seed this id and key into the viewer's store, and the camera recomputes the signature
// with the same pair. Both sides must use these constants, or every stream request is answered
// with 401.
const QString kViewerLanKeyId = QStringLiteral("kid-1");
const QString kViewerLanKey = QStringLiteral("yMnKy8zNzs/Q0dLT1NXW19jZ2tvc3d7f4OHi4+Tl5uc=");

// JPEG is lossy, so the tests compare colours with a tolerance instead of exact values.
QByteArray viewerJpeg(const QColor& colour) {
  QImage frame(64, 48, QImage::Format_RGB32);
  frame.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  frame.save(&buffer, "JPG", 95);
  return bytes;
}

// Samples every fourth pixel in both directions. A 64x48 frame shrunk by 4 on each side gives x
// from 4 to 56 and y from 4 to 40, so 14 x 10 = 140 samples. The area must lie inside the image;
// an empty area yields an invalid colour instead of a division by zero.
QColor viewerMean(const QImage& image, const QRect& area) {
  qint64 r = 0, g = 0, b = 0, n = 0;
  for (int y = area.top(); y < area.bottom(); y += 4)
    for (int x = area.left(); x < area.right(); x += 4) {
      const QRgb p = image.pixel(x, y);
      r += qRed(p);
      g += qGreen(p);
      b += qBlue(p);
      ++n;
    }
  return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// A certificate of its own (not of the test authority), for a camera that
// swaps its certificate.
struct ViewerOtherCert {
  QSslCertificate cert;
  QSslKey key;
};
// Generated on first use and then kept, so each later connection of a swapping camera presents the
// same second certificate.
const ViewerOtherCert& viewerOtherCert() {
  static const ViewerOtherCert made = [] {
    static QTemporaryDir dir;
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=camera",
                              "-keyout", dir.filePath("k.pem"), "-out", dir.filePath("c.pem")});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) throw std::runtime_error("openssl failed");
    QFile key(dir.filePath("k.pem"));
    if (!key.open(QIODevice::ReadOnly)) throw std::runtime_error("no key");
    return ViewerOtherCert{QSslCertificate::fromPath(dir.filePath("c.pem")).value(0), QSslKey(key.readAll(), QSsl::Rsa)};
  }();
  return made;
}

// The product camera on its private address: HTTPS on 443, "/" for the
// probe and a signed "/stream" of multipart JPEG frames. Lives in the
// namespace's thread; what it saw is read under its lock.
class ViewerTlsCamera : public QTcpServer {
public:
  // One parsed request. The flag stays false when the signature header is absent, unreadable, made
  // with another key id or wrong.
  struct Seen {
    QByteArray path;
    bool signatureOk = false;
  };
  explicit ViewerTlsCamera(bool swapAfterFirst) : m_swap(swapAfterFirst) {}
  // Returns a copy taken under the lock, so the test thread can walk it while the camera's thread
  // keeps appending.
  QList<Seen> seen() const {
    QMutexLocker lock(&m_mutex);
    return m_seen;
  }
  // Counts accepted sockets before any TLS takes place, so a test can tell a refused handshake
  // (counted here, absent from seen()) from no connection at all.
  int connections() const { return m_connections.load(); }

protected:
  // Overridden to choose the certificate per connection. It must be set before
  // startServerEncryption(), because the handshake presents it.
  void incomingConnection(qintptr handle) override {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
      delete socket;
      return;
    }
    // fetch_add returns the previous value, so the first connection gets 0 and keeps the
    // authority's certificate; with swapping on, every later one gets the other certificate.
    const int n = m_connections.fetch_add(1);
    if (m_swap && n > 0) {
      socket->setLocalCertificate(viewerOtherCert().cert);
      socket->setPrivateKey(viewerOtherCert().key);
    } else {
      socket->setLocalCertificate(TestCa::instance().serverCertificate());
      socket->setPrivateKey(TestCa::instance().serverKey());
    }
    connect(socket, &QSslSocket::readyRead, socket, [this, socket] { onData(socket); });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
  }

private:
  // Runs whenever decrypted bytes arrive. A request may come in pieces, so they are collected per
  // socket until the blank line that ends the headers.
  void onData(QSslSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    buffer.clear();
    // "GET /stream HTTP/1.1" splits into three parts and the second is the path. value() returns
    // an empty array for a malformed line, which then ends in the 401 answer.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    Seen request{first.value(1), false};
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    // Header names are compared in lower case because HTTP ignores their case.
    for (const QByteArray& line : lines.mid(1)) {
      const int colon = line.indexOf(':');
      if (colon < 0 || line.left(colon).trimmed().toLower() != "x-halvix-auth") continue;
      const auto signature = LanAuth::parse(QString::fromUtf8(line.mid(colon + 1).trimmed()));
      if (!signature || signature->keyId != kViewerLanKeyId) break;
      // The signature covers the method, nonce, path and timestamp. The nonce and timestamp come
      // from the header itself, while the path is the one actually requested, so a signature made
      // for another path does not match.
      const QString expected = LanAuth::mac(QString(), QStringLiteral("GET"), signature->nonce,
                                            QString::fromUtf8(request.path), kViewerLanKey, signature->ts);
      request.signatureOk = !expected.isEmpty() && LanAuth::constantTimeEquals(expected.toUtf8(), signature->mac.toUtf8());
    }
    {
      QMutexLocker lock(&m_mutex);
      m_seen << request;
    }
    // Three outcomes: "/" gets a 200 whether signed or not, as the probe needs; a "/stream" with a
    // good signature goes on to the frames below; everything else gets 401.
    if (request.path != "/stream" || !request.signatureOk) {
      const QByteArray status = request.path == "/" ? "200 OK" : "401 Unauthorized";
      socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
      socket->disconnectFromHost();
      return;
    }
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n"
                  "Connection: close\r\n\r\n");
    // The socket is the timer's parent and the slot's context, so the frames stop when a
    // disconnected socket is deleted.
    auto* timer = new QTimer(socket);
    const QByteArray jpeg = viewerJpeg(QColor(0x30, 0xb0, 0xe0));
    connect(timer, &QTimer::timeout, socket, [socket, jpeg] {
      socket->write("--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(jpeg.size()) +
                    "\r\n\r\n" + jpeg + "\r\n");
    });
    // One frame each 50 ms, about 20 a second, until the client closes.
    timer->start(50);
  }

  // The swap flag is fixed at construction and the buffers are used in the camera's thread alone.
  // The counter is atomic and the request list locked because the test thread reads them.
  bool m_swap;
  std::atomic<int> m_connections{0};
  QHash<QSslSocket*, QByteArray> m_buffers;
  mutable QMutex m_mutex;
  QList<Seen> m_seen;
};

}  // namespace

class CameraViewerStream : public CamerasWorld {
protected:
  // The page and the viewer go first, since they still use the world that the base class then
  // takes down.
  void TearDown() override {
    page.reset();
    viewer.reset();
    CamerasWorld::TearDown();
  }
  // The state with the product's player; WebRTC left out (its renderer fails).
  CameraViewerPorts ports(ConnMode mode) {
    CameraViewerPorts p;
    p.makeRenderer = [] {
      struct NoRenderer final : CameraViewerRenderer {
        QCoro::Task<> initialize() override {
          // Together with the co_return below, this makes the function a coroutine: the exception
          // is stored in the task and surfaces where it is awaited. Without a co_return it would
          // be thrown directly from the call.
          throw std::runtime_error("none");
          co_return;
        }
        VideoRenderer* source() const override { return nullptr; }
        void setSource(VideoRenderer*) override {}
        QImage frame() const override { return {}; }
        void dispose() override {}
      };
      return std::unique_ptr<CameraViewerRenderer>(new NoRenderer);
    };
    p.mode = [mode] { return mode; };
    p.ensureConnected = [] {};
    return p;
  }
  // load() is a coroutine, so it is started here and then driven by moving the fake clock until
  // the loading flag falls. Callers check the outcome themselves, because a failed load settles as
  // well.
  void loadUntilSettled(CameraViewerState& s) {
    fireAndForget(s.load(), "test.viewer.load");
    ASSERT_TRUE(driveUntil(clock, [&] { return !s.loading(); }, 30000));
  }

  std::unique_ptr<CameraViewerPage> page;
  std::unique_ptr<CameraViewerState> viewer;
};

TEST_F(CameraViewerStream, TheCloudRtspStreamFillsTheBodyWithItsColour) {
  ASSERT_TRUE(GstreamerInit::ready());
  // The colour is written as alpha, red, green, blue: 0xffd02060 is opaque with red 0xd0, green
  // 0x20 and blue 0x60, the values checked at the end.
  RtspTestServer server(
      "( videotestsrc is-live=true pattern=solid-color foreground-color=0xffd02060 ! "
      "video/x-raw,format=I420,width=320,height=240,framerate=15/1 ! jpegenc ! rtpjpegpay name=pay0 pt=26 )");
  ASSERT_GT(server.port(), 0);
  backend.on("GET", "/cameras/cam-rtsp/stream-url",
             okReply(QJsonObject{{"url", QString("rtsp://127.0.0.1:%1/cam").arg(server.port())}}));
  page = std::make_unique<CameraViewerPage>(QVariantMap{{"cameraId", "cam-rtsp"}, {"name", "Drive"}},
                                            ports(ConnMode::online));
  page->resize(960, 640);
  page->show();
  CameraViewerBody* body = page->body();
  // Waits in real time for a decoded frame, not merely for a player: a player may exist before it
  // has anything to paint.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->state().player() && !page->state().player()->frame().isNull(); }, 20000));
  EXPECT_EQ(body->shown(), CameraViewerShown::player);
  const QImage shot = body->grab().toImage();
  // The middle third in each direction keeps the sample away from the edges of the body, where
  // something other than video may be painted.
  const QColor mean = viewerMean(shot, QRect(shot.width() / 3, shot.height() / 3, shot.width() / 3, shot.height() / 3));
  EXPECT_NEAR(mean.red(), 0xd0, 30);
  EXPECT_NEAR(mean.green(), 0x20, 30);
  EXPECT_NEAR(mean.blue(), 0x60, 30);
}

TEST_F(CameraViewerStream, AnAddressThatNeverPlaysEndsInTheFrameViewWithTheLatestFrame) {
  ASSERT_TRUE(GstreamerInit::ready());
  // Nothing listens on the discard port.
  backend.on("GET", "/cameras/cam-dead/stream-url", okReply(QJsonObject{{"url", "rtsp://127.0.0.1:9/cam"}}));
  page = std::make_unique<CameraViewerPage>(QVariantMap{{"cameraId", "cam-dead"}}, ports(ConnMode::online));
  page->resize(640, 480);
  page->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->state().useFrames(); }, 30000));
  EXPECT_EQ(page->body()->shown(), CameraViewerShown::frames);
  // Puts a frame straight into the camera's notifier, so the frame view has a picture without any
  // frame connection.
  CameraFrameService::instance().notifierFor("cam-dead")->setValue(viewerJpeg(Qt::green));
  QCoreApplication::processEvents();
  ASSERT_NE(page->body()->frameView(), nullptr);
  const QImage shot = page->body()->frameView()->grab().toImage();
  // Only the painted picture is measured, drawn in by 8 pixels so that blended edges do not lower
  // the mean.
  const QRect picture = page->body()->frameView()->pictureRect();
  EXPECT_GT(qGreen(viewerMean(shot, picture.adjusted(8, 8, -8, -8)).rgb()), 200);
}

class CameraViewerLan : public CameraViewerStream {
protected:
  // The server is created inside the thread started in the namespace, so its socket belongs to
  // that network and its events run there. The checks after the call rely on the function having
  // finished by the time startThread returns.
  void startCamera(bool swap) {
    ASSERT_TRUE(ns.ok()) << ns.error().toStdString();
    QString failure;
    const QHostAddress address = ns.deviceAddress();
    thread = ns.startThread(
        [this, address, swap] {
          camera = new ViewerTlsCamera(swap);
          // The camera record carries an address without a port, so the server has to sit on the
          // standard HTTPS port.
          listening = camera->listen(address, 443);
        },
        &failure);
    ASSERT_TRUE(thread) << failure.toStdString();
    ASSERT_TRUE(listening);
  }
  void TearDown() override {
    CameraViewerStream::TearDown();
    if (thread) {
      // The server and its sockets must be destroyed in their own thread. The blocking call waits
      // for that and needs the thread's event loop, so it comes before quit(). A QThread must also
      // have finished before its object is destroyed, hence the wait().
      if (camera) QMetaObject::invokeMethod(camera, [c = camera] { delete c; }, Qt::BlockingQueuedConnection);
      thread->quit();
      thread->wait();
    }
  }
  CameraItem record(const QString& pin) const {
    CameraItem c;
    c.id = "cam-lan";
    c.name = "Hall";
    c.type = "iot";
    c.localIP = ns.deviceAddress().toString();
    // An empty pin leaves the field unset, which gives the unpinned record.
    if (!pin.isEmpty()) c.certSha256 = pin;
    return c;
  }
  // The digest of the DER form in plain lower-case hex, computed without the product's own
  // fingerprint function so that an error there cannot cancel itself out.
  static QString rightPin() {
    return QString::fromLatin1(
        QCryptographicHash::hash(TestCa::instance().serverCertificate().toDer(), QCryptographicHash::Sha256).toHex());
  }
  int streamRequests() const {
    int n = 0;
    for (const auto& s : camera->seen()) n += s.path == "/stream";
    return n;
  }

  LanNamespace ns;
  std::unique_ptr<QThread> thread;
  ViewerTlsCamera* camera = nullptr;
  bool listening = false;
};

TEST_F(CameraViewerLan, TheRightPinPlaysOverTheLanWithASignedRequest) {
  ASSERT_TRUE(GstreamerInit::ready());
  // The key id and key have to be in the store before the load, which signs the stream request
  // with them.
  store->seed(lanPskIdKey("u1"), kViewerLanKeyId);
  store->seed(lanPskKey("u1"), kViewerLanKey);
  startCamera(false);
  viewer = std::make_unique<CameraViewerState>(ports(ConnMode::localOnly));
  viewer->setArguments(QVariant::fromValue(record(rightPin())));
  viewer->start();
  loadUntilSettled(*viewer);
  ASSERT_TRUE(viewer->usedLan());
  ASSERT_NE(viewer->player(), nullptr);
  ASSERT_TRUE(driveUntil(clock, [&] { return !viewer->player()->frame().isNull(); }, 20000));
  const QImage frame = viewer->player()->frame();
  const QColor mean = viewerMean(frame, frame.rect().adjusted(4, 4, -4, -4));
  // The camera's frames are 0x30, 0xb0, 0xe0, so a high blue and a low red also show that the
  // channels are not exchanged.
  EXPECT_NEAR(mean.blue(), 0xe0, 30);
  EXPECT_NEAR(mean.red(), 0x30, 30);
  const QList<ViewerTlsCamera::Seen> seen = camera->seen();
  // seen() also holds the probe's request for "/", so the stream requests are counted separately.
  ASSERT_EQ(streamRequests(), 1);
  for (const auto& s : seen) {
    if (s.path == "/stream") {
      EXPECT_TRUE(s.signatureOk);
    }
  }
  EXPECT_TRUE(backend.requestsTo("/cameras/cam-lan/stream-url").isEmpty());
}

TEST_F(CameraViewerLan, AnUntrustedOrUnpinnedCameraNeverGetsTheStreamRequest) {
  ASSERT_TRUE(GstreamerInit::ready());
  store->seed(lanPskIdKey("u1"), kViewerLanKeyId);
  store->seed(lanPskKey("u1"), kViewerLanKey);
  // The cloud address is a dead one: the load falls back to it and settles without a stream, while
  // the request count shows that the fallback was taken.
  backend.on("GET", "/cameras/cam-lan/stream-url", okReply(QJsonObject{{"url", "rtsp://127.0.0.1:9/cam"}}));
  struct Case {
    const char* name;
    bool swap;
    QString pin;
    ConnMode mode;
    // Whether the camera may be contacted at all: a pinned record is probed in local mode, while a
    // missing pin or online mode must not open even one connection.
    bool anyConnection;
  };
  // 64 hex digits, so it counts as a well-formed pin and is refused for its value, not its form.
  const QString wrong = QString(64, u'a');
  const Case cases[] = {
      {"wrong pin", false, wrong, ConnMode::localOnly, true},
      {"swaps its certificate after the probe", true, rightPin(), ConnMode::localOnly, true},
      {"no pin", false, QString(), ConnMode::localOnly, false},
      {"online mode", false, rightPin(), ConnMode::online, false},
  };
  bool started = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A camera is started for the first case and for the swapping one, whose connection count must
    // begin at zero so that its probe still meets the right certificate. The case after it starts
    // afresh too, as the flag is reset below.
    if (!started || c.swap) {
      if (thread) {
        QMetaObject::invokeMethod(camera, [cam = camera] { delete cam; }, Qt::BlockingQueuedConnection);
        thread->quit();
        thread->wait();
        thread.reset();
      }
      startCamera(c.swap);
      started = true;
    }
    // The camera and the backend outlive a single case, so each case is judged by the difference
    // from these counts.
    const int connectionsBefore = camera->connections();
    const int streamsBefore = streamRequests();
    const int cloudBefore = backend.requestsTo("/cameras/cam-lan/stream-url").size();
    viewer = std::make_unique<CameraViewerState>(ports(c.mode));
    viewer->setArguments(QVariant::fromValue(record(c.pin)));
    viewer->start();
    loadUntilSettled(*viewer);
    EXPECT_FALSE(viewer->usedLan());
    // In the swapping case the probe uses connection 0 and matches the pin, then the stream's own
    // connection gets the other certificate. It must break off in the handshake, so no request for
    // "/stream" is ever parsed.
    EXPECT_EQ(streamRequests(), streamsBefore);
    EXPECT_EQ(camera->connections() > connectionsBefore, c.anyConnection);
    EXPECT_EQ(backend.requestsTo("/cameras/cam-lan/stream-url").size(), cloudBefore + 1);
    viewer.reset();
    // A swapping camera serves the next case afresh.
    if (c.swap) started = false;
  }
}
