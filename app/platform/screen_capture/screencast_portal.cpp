/*
 * Walks the portal through CreateSession, SelectSources, Start and OpenPipeWireRemote, strictly in
 * that order, since each step needs the session or the choice made before it. The first three go
 * through ask(), which pairs a method call with a ScreenCastPortalResponse and turns refusal,
 * error and timeout alike into an empty result. Once a session exists, a failing step closes it
 * before open() returns null. On success the descriptor and session handle pass to a PortalSession
 * parented to the track, so their lifetime follows the track's.
 */
#include "platform/screen_capture/screencast_portal.h"

#include "platform/webrtc/capture_device_provider.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QPointer>
#include <QRandomGenerator>

#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <optional>
#include <utility>

#include <unistd.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// Random, so requests on the same connection get paths of their own; letters and digits only,
// because the token becomes an element of an object path.
QString newToken() { return QStringLiteral("halvix%1").arg(QRandomGenerator::global()->generate()); }

// The path the portal answers a request on: the caller's unique name
// without its ':' and with '_' for '.', and the request's token.
QString requestPath(const QDBusConnection& bus, const QString& token) {
  // With the unique name ":1.42" and the token "halvix7" the path ends in "/request/1_42/halvix7".
  QString sender = bus.baseService().mid(1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// The first PipeWire node of a "streams" result (a(ua{sv})).
std::optional<quint32> firstNode(const QVariant& streams) {
  if (!streams.canConvert<QDBusArgument>()) return std::nullopt;
  const QDBusArgument argument = streams.value<QDBusArgument>();
  std::optional<quint32> node;
  argument.beginArray();
  while (!argument.atEnd()) {
    quint32 id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    argument.endStructure();
    // Later entries are still read so that the argument's cursor reaches the end of the array, but
    // only the first id is kept: nodes 42 and 57 give 42, an empty array gives nullopt.
    if (!node) node = id;
  }
  argument.endArray();
  return node;
}

// Accepts the handle as an object path or as a plain string; a missing value becomes an empty
// string, which open() takes as failure.
QString sessionHandle(const QVariant& value) {
  if (value.canConvert<QDBusObjectPath>()) return value.value<QDBusObjectPath>().path();
  return value.toString();
}

// Keeps the PipeWire remote open while its track runs; closes the portal's
// session once the track stops or goes.
class PortalSession final : public QObject {
public:
  // The track is the QObject parent and so deletes this object; `fd` and the session behind
  // `handle` belong to it from here on.
  PortalSession(QDBusConnection bus, QString handle, int fd, WebRtcCaptureTrack* track)
      : QObject(track), m_bus(std::move(bus)), m_handle(std::move(handle)), m_fd(fd) {
    connect(track, &WebRtcCaptureTrack::stoppedChanged, this, [this] { close(); });
  }
  ~PortalSession() override { close(); }

private:
  // Runs on stop and again on destruction. Each exchange clears its member first, so the second
  // run neither closes a descriptor number that may have been reused nor sends Close twice.
  void close() {
    if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
    if (m_handle.isEmpty()) return;
    m_bus.call(QDBusMessage::createMethodCall(kService, std::exchange(m_handle, QString()), kSession,
                                              QStringLiteral("Close")),
               QDBus::NoBlock);
  }
  QDBusConnection m_bus;
  QString m_handle;
  int m_fd;
};

// For failures before a track exists; after that PortalSession does the closing. NoBlock sends the
// call without waiting for a reply.
void closeSession(const QDBusConnection& bus, const QString& session) {
  bus.call(QDBusMessage::createMethodCall(kService, session, kSession, QStringLiteral("Close")), QDBus::NoBlock);
}

// One request: subscribed to its answer first, then asked; the results
// when granted.
QCoro::Task<std::optional<QVariantMap>> ask(QDBusConnection bus, QString method, QVariantList arguments, int optionsAt,
                                            std::chrono::milliseconds patience) {
  const QString token = newToken();
  // `optionsAt` must index the method's options map in `arguments`, which differs by method: 0 for
  // CreateSession, 1 for SelectSources, 2 for Start. The token is added to whatever options the
  // caller put there.
  QVariantMap options = arguments.at(optionsAt).toMap();
  options.insert(QStringLiteral("handle_token"), token);
  arguments[optionsAt] = options;
  auto response = std::make_unique<ScreenCastPortalResponse>(bus, requestPath(bus, token));
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenCast, method);
  call.setArguments(arguments);
  const QDBusMessage reply = co_await bus.asyncCall(call);
  // An error reply means no Response will follow, so this returns at once instead of waiting out
  // `patience`.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return std::nullopt;
  const QString handle = reply.arguments().first().value<QDBusObjectPath>().path();
  // A portal older than handle tokens answers on a path of its own.
  if (!handle.isEmpty() && handle != requestPath(bus, token))
    response = std::make_unique<ScreenCastPortalResponse>(bus, handle);
  // `patience` limits only this wait for the signal, not the method call above; when it runs out
  // `answer` is empty.
  const auto answer = co_await qCoro(response.get(), &ScreenCastPortalResponse::answered, patience);
  if (!answer || std::get<0>(*answer) != 0) co_return std::nullopt;
  co_return std::get<1>(*answer);
}

}  // namespace

ScreenCastPortalResponse::ScreenCastPortalResponse(QDBusConnection bus, QString path)
    : m_bus(std::move(bus)), m_path(std::move(path)) {
  // The slot is matched by its signature text, so the types here must stay in step with
  // onResponse; the destructor repeats the same arguments to undo exactly this subscription.
  m_bus.connect(kService, m_path, kRequest, QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
}

ScreenCastPortalResponse::~ScreenCastPortalResponse() {
  m_bus.disconnect(kService, m_path, kRequest, QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
}

ScreenCastPortal::ScreenCastPortal(QDBusConnection bus) : m_bus(std::move(bus)) {}

QString ScreenCastPortal::captureDescription(int fd, quint32 node, int fps) {
  // A request for 60 frames a second becomes 30, and 0 becomes 1. Both %3 markers below receive
  // the clamped value.
  fps = std::clamp(fps, 1, 30);
  return QStringLiteral(
             "pipewiresrc fd=%1 path=%2 do-timestamp=true keepalive-time=1000 ! videoconvert ! "
             "videorate max-rate=%3 ! video/x-raw,framerate=%3/1")
      .arg(fd)
      .arg(node)
      .arg(fps);
}

QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>> ScreenCastPortal::open(int fps, std::chrono::milliseconds patience) {
  if (!m_bus.isConnected()) co_return std::unique_ptr<WebRtcCaptureTrack>();
  // The steps below use this copy, so the coroutine reads no member of the portal object once it
  // has been suspended.
  const QDBusConnection bus = m_bus;

  // Argument lists are built before each await (GCC keeps no brace lists
  // across one).
  QVariantList arguments;
  arguments << QVariantMap{{QStringLiteral("session_handle_token"), newToken()}};
  const std::optional<QVariantMap> created = co_await ask(bus, QStringLiteral("CreateSession"), arguments, 0, patience);
  if (!created) co_return std::unique_ptr<WebRtcCaptureTrack>();
  const QString session = sessionHandle(created->value(QStringLiteral("session_handle")));
  if (session.isEmpty()) co_return std::unique_ptr<WebRtcCaptureTrack>();
  const QVariant sessionPath = QVariant::fromValue(QDBusObjectPath(session));

  QVariantMap selection;
  // 1 | 2 = 3 offers both kinds. The explicit quint32 fixes the D-Bus type as unsigned, which the
  // portal expects for this option.
  selection.insert(QStringLiteral("types"), QVariant::fromValue<quint32>(monitorSources | windowSources));
  // One source only, in keeping with firstNode(), which would ignore further streams.
  selection.insert(QStringLiteral("multiple"), false);
  arguments.clear();
  arguments << sessionPath << selection;
  const std::optional<QVariantMap> selected = co_await ask(bus, QStringLiteral("SelectSources"), arguments, 1, patience);
  if (!selected) {
    closeSession(bus, session);
    co_return std::unique_ptr<WebRtcCaptureTrack>();
  }
  arguments.clear();
  arguments << sessionPath << QString() << QVariantMap();
  const std::optional<QVariantMap> started = co_await ask(bus, QStringLiteral("Start"), arguments, 2, patience);
  // A refused Start and a granted one without streams both leave `node` empty and end the same
  // way.
  const std::optional<quint32> node = started ? firstNode(started->value(QStringLiteral("streams"))) : std::nullopt;
  if (!node) {
    closeSession(bus, session);
    co_return std::unique_ptr<WebRtcCaptureTrack>();
  }

  QDBusMessage remote = QDBusMessage::createMethodCall(kService, kPath, kScreenCast, QStringLiteral("OpenPipeWireRemote"));
  arguments.clear();
  arguments << sessionPath << QVariantMap();
  remote.setArguments(arguments);
  // This method returns the descriptor in its own reply, with no request or Response signal, so it
  // bypasses ask().
  const QDBusMessage opened = co_await bus.asyncCall(remote);
  const QDBusUnixFileDescriptor descriptor =
      opened.type() == QDBusMessage::ReplyMessage && !opened.arguments().isEmpty()
          ? opened.arguments().first().value<QDBusUnixFileDescriptor>()
          : QDBusUnixFileDescriptor();
  // QDBusUnixFileDescriptor closes its descriptor when destroyed; the duplicate outlives it and is
  // ours to close. A failed dup gives -1, handled like a missing descriptor.
  const int fd = descriptor.isValid() ? ::dup(descriptor.fileDescriptor()) : -1;
  if (fd < 0) {
    closeSession(bus, session);
    co_return std::unique_ptr<WebRtcCaptureTrack>();
  }
  auto track = std::make_unique<WebRtcCaptureTrack>(QStringLiteral("video"), QStringLiteral("Screen"),
                                                    captureDescription(fd, *node, fps));
  // Not a leak: the track owns it as a child and deletes it.
  new PortalSession(bus, session, fd, track.get());
  co_return track;
}
