// Screen sharing on Wayland: the capture asks the desktop portal's
// ScreenCast interface, here a fake one on a D-Bus daemon of the test's
// own, and reads the PipeWire stream the user picked. Skips where
// dbus-daemon is missing.

#include "platform/screen_capture/desktop_capture_sources.h"
#include "platform/screen_capture/screencast_portal.h"
#include "platform/webrtc/capture_device_provider.h"
#include "support/private_bus.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QTimer>
#include <QtTest/QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Mirrors one entry of the portal's stream list, the D-Bus struct (ua{sv}): a PipeWire node id,
// then a map of properties.
struct PortalStream {
  quint32 node = 0;
  QVariantMap properties;
};

}  // namespace

// Specialises a Qt template, so it has to stand at global scope, which is why the unnamed
// namespace closes and reopens around it. QVariant::fromValue and the D-Bus registration rely on
// it.
Q_DECLARE_METATYPE(PortalStream)

namespace {

// The order of the fields is the wire format: node first, then properties, exactly as the reading
// operator takes them. qDBusRegisterMetaType needs both operators.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalStream& stream) {
  argument.beginStructure();
  argument << stream.node << stream.properties;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalStream& stream) {
  argument.beginStructure();
  argument >> stream.node >> stream.properties;
  argument.endStructure();
  return argument;
}

// org.freedesktop.portal.Session of the fake: counts the closes.
class FakeSession : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")
public:
  int closes = 0;
public slots:
  void Close() { ++closes; }
};

// The ScreenCast interface: each request is answered after its reply, with
// stream 42 for the chosen source unless `startAnswer` says otherwise.
class FakeScreenCast : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.ScreenCast")
public:
  // The handle is a copy that shares the caller's connection, so it has to be gone before that
  // connection can really close.
  explicit FakeScreenCast(QDBusConnection bus) : m_bus(std::move(bus)) {}
  ~FakeScreenCast() override {
    if (writeEnd >= 0) ::close(writeEnd);
  }

  QStringList calls;
  QVariantMap selection;
  // The response code sent for Start: 0 grants the request, 1 is the portal's answer for a user
  // who cancelled.
  uint startAnswer = 0;
  FakeSession session;
  int writeEnd = -1;  // of the pipe whose other end is the PipeWire remote

public slots:
  // QtDBus fills a trailing QDBusMessage parameter with the call itself and leaves it out of the
  // exported signature. The slots use it to learn the caller's bus name.
  QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& message) {
    calls << "CreateSession";
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                             .arg(senderPart(message), options.value("session_handle_token").toString());
    // The same session object is registered whatever the path, so its count of closes covers all
    // sessions of a test.
    m_bus.registerObject(path, &session, QDBusConnection::ExportAllSlots);
    return answer(message, options, 0, {{"session_handle", path}});
  }
  QDBusObjectPath SelectSources(const QDBusObjectPath&, const QVariantMap& options, const QDBusMessage& message) {
    calls << "SelectSources";
    selection = options;
    return answer(message, options, 0, {});
  }
  QDBusObjectPath Start(const QDBusObjectPath&, const QString&, const QVariantMap& options, const QDBusMessage& message) {
    calls << "Start";
    const QList<PortalStream> streams{{42, {{"source_type", 2u}}}};
    // The streams go out even with a refusing code, so a client has to heed the code and not
    // merely look for streams.
    return answer(message, options, startAnswer, {{"streams", QVariant::fromValue(streams)}});
  }
  QDBusUnixFileDescriptor OpenPipeWireRemote(const QDBusObjectPath&, const QVariantMap&) {
    calls << "OpenPipeWireRemote";
    int ends[2] = {-1, -1};
    if (::pipe(ends) != 0) return {};
    writeEnd = ends[1];
    // The duplicate travels in the reply. The original read end is closed next, because while it
    // stayed open the pipe would keep a reader and remoteOpen() could not notice the track letting
    // go.
    QDBusUnixFileDescriptor remote(ends[0]);  // a copy of its own
    ::close(ends[0]);
    return remote;
  }

private:
  // Turns a unique bus name into a path element: ":1.7" loses its colon and becomes "1_7".
  static QString senderPart(const QDBusMessage& message) { return message.service().mid(1).replace('.', '_'); }
  QDBusObjectPath answer(const QDBusMessage& message, const QVariantMap& options, uint code, QVariantMap results) {
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                             .arg(senderPart(message), options.value("handle_token").toString());
    // Runs once control is back in the event loop, after the slot has returned the request path.
    // Values are captured by copy since the arguments are gone by then, and `this` as context
    // drops the answer if the fake is destroyed first.
    QTimer::singleShot(0, this, [this, path, code, results] {
      QDBusMessage response = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
      response << code << results;
      m_bus.send(response);
    });
    return QDBusObjectPath(path);
  }
  QDBusConnection m_bus;
};

class ScreenCastPortalTest : public ::testing::Test {
protected:
  // The track a capture gives; null when it gives none or does not finish.
  static std::unique_ptr<WebRtcCaptureTrack> captured(QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>> task) {
    std::unique_ptr<WebRtcCaptureTrack> out;
    // The lambda captures nothing: task and target are parameters, which the coroutine frame keeps
    // itself, so suspending does not depend on the lambda object.
    const auto into = [](QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>> t,
                         std::unique_ptr<WebRtcCaptureTrack>* to) -> QCoro::Task<> { *to = co_await std::move(t); };
    runTask(into(std::move(task), &out));
    return out;
  }

  void SetUp() override {
    if (!PrivateBus::available()) GTEST_SKIP() << "no dbus-daemon here";
    qDBusRegisterMetaType<PortalStream>();
    qDBusRegisterMetaType<QList<PortalStream>>();
    // A bus that starts nothing: where a real portal is installed, it must
    // not take the name from the fake.
    ASSERT_TRUE(bus.start()) << bus.error().toStdString();
    // Two names give two separate connections within one process; reusing one name would return
    // the same connection.
    client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), "portal-client"));
    portalSide = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), "portal-fake"));
    ASSERT_TRUE(client->isConnected() && portalSide->isConnected());
    fake = std::make_unique<FakeScreenCast>(*portalSide);
    previousWayland = qgetenv("WAYLAND_DISPLAY");
    qputenv("WAYLAND_DISPLAY", "wayland-test");
  }
  void TearDown() override {
    // An empty value and an unset variable look alike to qgetenv, and both are restored as unset.
    if (previousWayland.isEmpty()) qunsetenv("WAYLAND_DISPLAY"); else qputenv("WAYLAND_DISPLAY", previousWayland);
    // Handles go before the names are disconnected, since Qt keeps a connection open while a
    // QDBusConnection still refers to it. The fake holds one too.
    fake.reset();
    client.reset();
    portalSide.reset();
    QDBusConnection::disconnectFromBus("portal-client");
    QDBusConnection::disconnectFromBus("portal-fake");
  }
  // Kept out of SetUp so that a test can first try a bus without a portal.
  void servePortal() {
    ASSERT_TRUE(portalSide->registerService("org.freedesktop.portal.Desktop"));
    ASSERT_TRUE(portalSide->registerObject("/org/freedesktop/portal/desktop", fake.get(), QDBusConnection::ExportAllSlots));
  }
  // Whether the pipe's far end, the track's PipeWire remote, is still open.
  bool remoteOpen() const {
    // With a zero timeout poll only looks. A pipe's write end reports POLLERR once its last reader
    // has closed. A negative descriptor is ignored and would read as open, so call this only after
    // OpenPipeWireRemote.
    pollfd p{fake->writeEnd, POLLOUT, 0};
    return ::poll(&p, 1, 0) >= 0 && !(p.revents & (POLLERR | POLLHUP));
  }

  PrivateBus bus;
  std::unique_ptr<QDBusConnection> client, portalSide;
  std::unique_ptr<FakeScreenCast> fake;
  QByteArray previousWayland;
};

TEST_F(ScreenCastPortalTest, TheChosenStreamIsCapturedUntilTheTrackStops) {
  servePortal();
  EXPECT_EQ(DesktopCaptureSources::backend(), "wayland");
  DesktopCaptureSources sources;
  const QList<DesktopCaptureSource> listed = sources.list();
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed.first().id, "portal");
  sources.setPortalBus(*client);

  std::unique_ptr<WebRtcCaptureTrack> track = captured(sources.capture(QString(), 15));
  ASSERT_TRUE(track);
  EXPECT_EQ(fake->calls, (QStringList{"CreateSession", "SelectSources", "Start", "OpenPipeWireRemote"}));
  // Screens and windows, one of them.
  EXPECT_EQ(fake->selection.value("types").toUInt(), 3u);
  EXPECT_EQ(fake->selection.value("multiple"), false);
  EXPECT_EQ(track->kind(), "video");
  const QString description = track->sourceDescription();
  EXPECT_TRUE(description.startsWith("pipewiresrc fd=")) << description.toStdString();
  // The spaces matter: "path=420" would not match.
  EXPECT_TRUE(description.contains(" path=42 ")) << description.toStdString();
  EXPECT_TRUE(description.contains("max-rate=15")) << description.toStdString();
  EXPECT_TRUE(remoteOpen());
  EXPECT_EQ(fake->session.closes, 0);

  track->stop();
  EXPECT_FALSE(remoteOpen());
  // The pipe closes at once, but Close travels over D-Bus and needs the event loop to arrive.
  EXPECT_TRUE(QTest::qWaitFor([&] { return fake->session.closes == 1; }, 3000));
  track.reset();
  // Leaves time for a second Close to show up, which destroying an already stopped track must not
  // send.
  QTest::qWait(100);
  EXPECT_EQ(fake->session.closes, 1);
}

TEST_F(ScreenCastPortalTest, ACancelledChooserOrNoPortalCapturesNothing) {
  ScreenCastPortal portal(*client);
  // Nobody serves the portal on this bus.
  EXPECT_FALSE(captured(portal.open(15)));

  servePortal();
  fake->startAnswer = 1;
  EXPECT_FALSE(captured(portal.open(15)));
  // A refused Start ends the sequence before the remote is opened, yet the session already created
  // still has to be closed.
  EXPECT_EQ(fake->calls, (QStringList{"CreateSession", "SelectSources", "Start"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return fake->session.closes == 1; }, 3000));
}

}  // namespace

#include "desktop_portal_test.moc"
