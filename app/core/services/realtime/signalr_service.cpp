/*
 * Keeps one hub connection running for an owner and turns the hub's JSON events into typed
 * callbacks. connect() stops any older hub, reads the session, binds the handlers, starts the new
 * hub and hands it to keepStarted(); a failed start or a later close goes to scheduleHeal(), whose
 * timer runs heal() and so connect() again. Since the service can be destroyed, disposed or
 * reconnected at any co_await, each attempt carries a generation number and checks it after
 * waiting. Device requests go the other way, through invokeDevice(), and need a connected hub.
 */
#include "core/services/realtime/signalr_service.h"

#include "core/app_root/account_session.h"
#include "core/config/app_env.h"
#include "core/runtime/async.h"
#include "core/services/diagnostics/auth_telemetry.h"
#include "core/services/notifications/desktop_notification_presenter.h"
#include "core/services/notifications/notification_inbox_events.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/signalr/api_hub_options.h"
#include "core/shared/models/device_kinds/cover_kind.h"
#include "core/shared/models/device_kinds/detector_kind.h"
#include "core/shared/models/device_kinds/sensor_kind.h"
#include "core/shared/utils/checked_integer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <array>
#include <cmath>
#include <limits>

namespace {

QSet<SignalRService*>& signalrLive() { return AccountSession::current().get<DeviceHubConnections>().live; }

// Runs from the destructor and from dispose(), possibly when the account session has already
// ended, so it looks the session and its set up without requiring either to exist.
void forgetLive(SignalRService* service) {
  AccountSession* session = AccountSession::currentIfAny();
  if (auto* connections = session ? session->find<DeviceHubConnections>() : nullptr) connections->live.remove(service);
}

// The first argument as an object: JSON text is decoded first; anything
// else means the event is ignored.
std::optional<QJsonObject> hubPayload(const QJsonArray& args) {
  if (args.isEmpty()) return std::nullopt;
  QJsonValue first = args.first();
  if (first.isString()) {
    const QJsonDocument doc = QJsonDocument::fromJson(first.toString().toUtf8());
    // Text that does not decode to an object leaves the value a string, which the check below then
    // rejects.
    if (doc.isObject()) first = doc.object();
  }
  if (!first.isObject()) return std::nullopt;
  return first.toObject();
}

// Ids may arrive as text, numbers or booleans and are compared as text later, so a numeric 42 must
// become "42" and not "42.0" or an exponent form. Null, arrays and objects give an empty string.
QString hubText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isDouble()) {
    const double d = v.toDouble();
    // Below 9.0e15 a double still holds each whole number exactly, so the cast to qint64 loses
    // nothing. Fractions and larger values fall through to 17 significant digits, enough to
    // restore the same double.
    if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e15) return QString::number(static_cast<qint64>(d));
    return QString::number(d, 'g', 17);
  }
  return {};
}

// The first key that is present, as text.
QString hubId(const QJsonObject& o, std::initializer_list<QString> keys) {
  // A key whose value is null is skipped, but the first non-null one wins even if its text is
  // empty: {"deviceId": "", "DeviceId": "a"} gives an empty id.
  for (const QString& k : keys)
    if (o.contains(k) && !o.value(k).isNull()) return hubText(o.value(k));
  return {};
}

QString hubDeviceId(const QJsonObject& o) { return hubId(o, {QStringLiteral("deviceId"), QStringLiteral("DeviceId")}); }

// Only a JSON true counts as on; the text "true", the number 1 and a missing value all read as
// false. "Status" is looked at only when "status" is absent, not when it is null.
bool hubStatus(const QJsonObject& o) {
  const QJsonValue v = o.contains("status") ? o.value("status") : o.value("Status");
  return v.isBool() && v.toBool();
}

std::optional<double> hubReal(const QJsonValue& v) {
  if (v.isDouble()) return v.toDouble();
  return std::nullopt;
}

// A JSON number as an integer, else the integer a text spells.
std::optional<qint64> hubInteger(const QJsonValue& v) {
  if (v.isDouble()) return CheckedInteger::truncated(v);
  if (v.isString()) {
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

// A bit count outside int is no count.
int hubBitCount(const QJsonValue& v) {
  // Goes through qint64 so that the range can be tested before narrowing: 3000000000 gives 0
  // rather than a wrapped negative number. A missing or unreadable value gives 0 as well.
  const qint64 n = hubInteger(v).value_or(0);
  return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? static_cast<int>(n) : 0;
}

// Lowers the first letter only, so "FlameDetector" becomes "flameDetector".
QString hubKind(const QString& family) { return family.left(1).toLower() + family.mid(1); }

struct HubFamily {
  // The resource that names the family's hub methods ("FlameDetector").
  QString resource;
  // The kind a reading is passed on with ("flame").
  QString kind;
};

// The detectors, then every sensor kind with the hub among them.
const QList<HubFamily>& hubDetectorFamilies() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const QList<HubFamily> families = [] {
    QList<HubFamily> out;
    for (const DetectorKind k : DetectorKindX::all()) out.append({DetectorKindX::controller(k), DetectorKindX::name(k)});
    for (const SensorKind k : SensorKindX::all()) out.append({SensorKindX::controller(k), SensorKindX::name(k)});
    return out;
  }();
  return families;
}

const QList<HubFamily>& hubCovers() {
  static const QList<HubFamily> covers = [] {
    QList<HubFamily> out;
    for (const CoverKind k : CoverKindX::all()) out.append({CoverKindX::controller(k), CoverKindX::name(k)});
    return out;
  }();
  return covers;
}

}  // namespace

SignalRService::SignalRService(QObject* parent) : QObject(parent) {}

// Cuts the signal connections before the members and children are torn down, so a late closed
// signal cannot run a handler on a half-destroyed service. m_hub is deleted by its unique_ptr; a
// hub still starting belongs to the connect() coroutine but is also a child of this object, so Qt
// deletes it and the coroutine only lets go of its pointer.
SignalRService::~SignalRService() {
  forgetLive(this);
  m_disposed = true;
  ++m_connectGeneration;
  if (m_starting) m_starting->disconnect(this);
  if (m_hub) m_hub->disconnect(this);
}

QList<SignalRService*> SignalRService::liveInstances() { return signalrLive().values(); }

// The argument counts from 0: 0 gives no delay, 4 gives 20000 ms, and 5 or more gives 30000 ms. It
// never returns nullopt, and negative counts are treated as 0.
std::optional<Millis> SignalRService::foreverRetryDelay(int previousAttempts) {
  static constexpr std::array<int, 5> delays = {0, 2000, 5000, 10000, 20000};
  if (previousAttempts < 0) previousAttempts = 0;
  return Millis(previousAttempts < static_cast<int>(delays.size()) ? delays[static_cast<size_t>(previousAttempts)] : 30000);
}

Millis SignalRService::healDelay(int attempt) {
  static constexpr std::array<int, 4> delays = {3000, 5000, 10000, 20000};
  if (attempt < 0) attempt = 0;
  return Millis(attempt < static_cast<int>(delays.size()) ? delays[static_cast<size_t>(attempt)] : 30000);
}

// Looks at m_hub alone, so a hub that connect() is still starting does not count.
bool SignalRService::connected() const { return m_hub && m_hub->state() == HubState::connected; }

QCoro::Task<> SignalRService::stopQuietly(std::unique_ptr<HubConnection> hub) {
  if (!hub) co_return;
  // The service is the hub's parent and may be destroyed during the await, which deletes the hub
  // too. The guard is null then, and the unique_ptr must give up its pointer or the hub would be
  // deleted twice.
  QPointer<HubConnection> guard(hub.get());
  try {
    co_await hub->stop();
  } catch (...) {
    // It is going away either way.
  }
  if (!guard) {
    (void)hub.release();  // deleted with its parent meanwhile
    co_return;
  }
  // The stop may have been resumed from inside a signal of the hub's own
  // socket (a refused handshake): let that signal return before it goes.
  hub.release()->deleteLater();
}

QCoro::Task<> SignalRService::connect(Callbacks callbacks) {
  QPointer<SignalRService> self(this);
  // Marks this call as the latest one. If call 1 is waiting when call 2 begins, the counter is 2,
  // and call 1 finds itself stale when it resumes. dispose() raises the counter too.
  const quint64 attempt = ++m_connectGeneration;
  // The check of self has to come first: the other two read members, which are gone once the
  // service is destroyed.
  const auto stale = [&] { return !self || attempt != m_connectGeneration || m_disposed; };
  m_disposed = false;
  // Stored before the first await, so that heal() has the callbacks even if this attempt fails.
  m_reconnect = callbacks;

  // Never two connections at once: an older one, started or starting, goes first.
  if (m_starting) fireAndForget(m_starting->stop(), QStringLiteral("signalr.replace"));
  if (m_hub) {
    // Moving m_hub out empties it at once, so connected() is false and requests send nothing while
    // the old hub stops.
    co_await stopQuietly(std::move(m_hub));
    if (stale()) co_return;
  }

  AuthSession session = co_await AuthStorage::readLive();
  if (stale()) co_return;
  const QString userId = session.userId.value_or(QString());
  // Without a signed-in user connect() reports nothing and sets no timer; a heal() that led here
  // sets the next one itself.
  if (userId.isEmpty()) co_return;

  if (ApiClient::isExpiredUtc(session.expireDate)) {
    try {
      co_await ApiClient::refreshToken();
    } catch (...) {
      // The REST client deals with a lost session.
    }
    if (stale()) co_return;
    // The copy read above predates the refresh, and the hub options are built from this one.
    session = co_await AuthStorage::readLive();
    if (stale()) co_return;
  }

  HubConnectionOptions options = apiHubOptions(AppEnv::apiBaseUrl(), QLatin1String(hubPath), session);
  options.reconnectDelay = &SignalRService::foreverRetryDelay;

  auto hub = std::make_unique<HubConnection>(options, this);
  // The hub is this service's child: when the service goes, Qt deletes it.
  const QPointer<HubConnection> hubGuard(hub.get());
  // Handlers are bound before start(), so events that come as soon as the connection opens are not
  // lost. m_starting only observes the hub, which the local unique_ptr owns; through it a newer
  // connect() or dispose() can stop a start in progress.
  bindLifecycle(*hub, callbacks);
  bindEvents(*hub, hub.get(), callbacks);
  m_starting = hub.get();

  bool started = false;
  // Round 0 starts the hub with the session at hand; round 1 refreshes the token and starts the
  // same hub once more. The refresh sits at the top of the loop because C++ does not allow
  // co_await inside a catch block.
  for (int round = 0; round < 2 && !started; ++round) {
    if (round == 1) {
      try {
        co_await ApiClient::refreshToken();
      } catch (...) {
        // A refresh that fails shows as the start below failing.
      }
      // Breaks instead of returning, because the hub still has to be released or stopped below.
      if (stale()) break;
    }
    try {
      co_await hub->start();
      started = true;
    } catch (...) {
      // Tried again once after a token refresh, then healed.
    }
    if (stale()) break;
  }
  // Either null pointer means the hub must not be touched: a destroyed service has deleted its
  // child already. Releasing the unique_ptr prevents a second delete, and this test has to precede
  // the code that uses members or the hub.
  if (!self || !hubGuard) {
    (void)hub.release();
    co_return;
  }
  // m_starting is left as it is here, since it may already point to the hub of the newer attempt.
  if (stale()) {
    // A newer connect or a dispose took over while this one was starting.
    hub->disconnect(this);
    co_await stopQuietly(std::move(hub));
    co_return;
  }
  m_starting = nullptr;
  if (started) {
    keepStarted(std::move(hub), callbacks);
    co_return;
  }
  // Unhooked before the stop, so that a closed signal from it does not report the loss and
  // schedule a heal in addition to the lines below.
  hub->disconnect(this);
  co_await stopQuietly(std::move(hub));
  if (!self || m_disposed) co_return;
  if (callbacks.onConnectionState) callbacks.onConnectionState(false);
  scheduleHeal();
}

// The hub is in place before the callback runs, so an owner that sends a request from
// onConnectionState(true) finds it. Clearing the heal count makes the next outage begin at 3 s
// again.
void SignalRService::keepStarted(std::unique_ptr<HubConnection> hub, const Callbacks& callbacks) {
  AuthTelemetry::signalrConnected();
  m_hub = std::move(hub);
  // The service enters the set only here, once its hub has started, and stays in it through
  // reconnects and closes until it is disposed, destroyed or cleared by disconnectAll().
  signalrLive().insert(this);
  cancelHeal();
  if (callbacks.onConnectionState) callbacks.onConnectionState(true);
}

// Only closed leads to a heal; during reconnecting the hub client retries by itself, and a timer
// here would compete with it. All three use this as receiver, so hub->disconnect(this) removes
// them together. The state callback is copied because the handlers outlive the reference passed
// in.
void SignalRService::bindLifecycle(HubConnection& hub, const Callbacks& callbacks) {
  const auto onState = callbacks.onConnectionState;
  QObject::connect(&hub, &HubConnection::closed, this, [this, onState](const QString& error) {
    AuthTelemetry::signalrDisconnected(error.isEmpty() ? QStringLiteral("closed") : QStringLiteral("error"));
    if (onState) onState(false);
    scheduleHeal();
  });
  QObject::connect(&hub, &HubConnection::reconnecting, this, [onState](const QString&) {
    AuthTelemetry::signalrDisconnected(QStringLiteral("reconnecting"));
    if (onState) onState(false);
  });
  QObject::connect(&hub, &HubConnection::reconnected, this, [this, onState](const QString&) {
    AuthTelemetry::signalrConnected();
    cancelHeal();
    if (onState) onState(true);
  });
}

// Each handler holds its own copy of its callback, so the Callbacks object need not outlive this
// call. Events without an object payload are dropped. The alive, socket, temperature and infrared
// handlers pass an empty device id on, while the other device handlers drop the event.
void SignalRService::bindEvents(HubConnection& hub, QObject* context, const Callbacks& cb) {
  // Bound whatever the owner asked for.
  hub.onArguments("desktopNotification", context, [](const QJsonArray& args) {
    const auto o = hubPayload(args);
    if (!o) return;
    const QString title = hubId(*o, {QStringLiteral("title"), QStringLiteral("Title")});
    const QString body = hubId(*o, {QStringLiteral("body"), QStringLiteral("Body")});
    const QJsonValue targets = o->contains("forPlatforms") ? o->value("forPlatforms") : o->value("ForPlatforms");
    // Stays nullopt when no array was sent, which keeps "no platforms named" distinct from an
    // empty list.
    std::optional<QStringList> platforms;
    if (targets.isArray()) {
      platforms = QStringList();
      for (const QJsonValue& p : targets.toArray()) platforms->append(hubText(p));
    }
    fireAndForget(DesktopNotificationPresenter::instance().show(title, body, platforms),
                  QStringLiteral("signalr.desktopNotification"));
  });
  hub.onArguments("inboxChanged", context, [](const QJsonArray&) { NotificationInboxEvents::instance().announce(); });
  hub.onArguments("updateUsageReading", context, [](const QJsonArray&) {});

  if (cb.onAlive)
    hub.onArguments("updateExtensionAliveStatusInfo", context, [f = cb.onAlive](const QJsonArray& args) {
      if (const auto o = hubPayload(args)) f(hubDeviceId(*o), hubStatus(*o));
    });
  if (cb.onSocket) {
    // One handler serves both event names below. The socket's id may come under a plain "id",
    // tried only after the specific keys.
    const auto socket = [f = cb.onSocket](const QJsonArray& args) {
      const auto o = hubPayload(args);
      if (!o) return;
      f(hubDeviceId(*o),
        hubId(*o, {QStringLiteral("socketId"), QStringLiteral("SocketId"), QStringLiteral("id"), QStringLiteral("Id")}),
        hubStatus(*o));
    };
    hub.onArguments("updateSocketStatusInfo", context, socket);
    hub.onArguments("updateSocketStatusRequest", context, socket);
  }
  if (cb.onTemperature)
    hub.onArguments("updateTemperatureReading", context, [f = cb.onTemperature](const QJsonArray& args) {
      const auto o = hubPayload(args);
      // Each value stands alone: {"temperatureC": 21.5} gives 21.5 and no humidity, and a number
      // sent as text gives none.
      if (o) f(hubDeviceId(*o), hubReal(o->value("temperatureC")), hubReal(o->value("humidityPercent")));
    });
  if (cb.onTemperatureAlive)
    hub.onArguments("updateTemperatureAliveStatusInfo", context, [f = cb.onTemperatureAlive](const QJsonArray& args) {
      const auto o = hubPayload(args);
      if (!o) return;
      const QString id = hubDeviceId(*o);
      if (!id.isEmpty()) f(id, hubStatus(*o));
    });

  // Families and covers: a reading carries its id under the kind's own key too.
  const auto bindFamily = [&](const QString& name, const QString& kind,
                              const std::function<void(const QString&, const QString&, const QJsonObject&)>& reading,
                              const std::function<void(const QString&, const QString&, bool)>& alive) {
    // An empty std::function tests false, so a caller can bind just one half of a family. For a
    // kind "x", the last id key tried is "xId".
    if (reading)
      hub.onArguments("update" + name + "Reading", context, [reading, kind](const QJsonArray& args) {
        const auto o = hubPayload(args);
        if (!o) return;
        const QString id = hubId(*o, {QStringLiteral("deviceId"), QStringLiteral("DeviceId"), kind + "Id"});
        if (!id.isEmpty()) reading(kind, id, *o);
      });
    if (alive)
      hub.onArguments("update" + name + "AliveStatusInfo", context, [alive, kind](const QJsonArray& args) {
        const auto o = hubPayload(args);
        if (!o) return;
        const QString id = hubDeviceId(*o);
        if (!id.isEmpty()) alive(kind, id, hubStatus(*o));
      });
  };
  for (const HubFamily& entry : hubDetectorFamilies()) {
    // "flameDetectorId" for the detectors: the id key keeps the full name.
    const QString& family = entry.resource;
    const QString& kind = entry.kind;
    // Bound apart from bindFamily() because the fallback key differs: for resource "FlameDetector"
    // and kind "flame" this reads "flameDetectorId", where bindFamily() would read "flameId". The
    // callback still gets the short kind.
    if (cb.onDetectorReading)
      hub.onArguments("update" + family + "Reading", context, [f = cb.onDetectorReading, kind, family](const QJsonArray& args) {
        const auto o = hubPayload(args);
        if (!o) return;
        const QString id = hubId(*o, {QStringLiteral("deviceId"), QStringLiteral("DeviceId"), hubKind(family) + "Id"});
        if (!id.isEmpty()) f(kind, id, *o);
      });
    // The empty reading function leaves only the alive event to bind; a second reading handler
    // would look for the wrong key.
    bindFamily(family, kind, {}, cb.onDetectorAlive);
  }
  for (const HubFamily& cover : hubCovers()) bindFamily(cover.resource, cover.kind, cb.onCoverReading, cb.onCoverAlive);

  if (cb.onVoiceHub)
    hub.onArguments("updateVoiceHubReading", context, [f = cb.onVoiceHub](const QJsonArray& args) {
      const auto o = hubPayload(args);
      if (!o) return;
      const QString id = hubId(*o, {QStringLiteral("deviceId"), QStringLiteral("DeviceId"), QStringLiteral("voiceHubId"),
                                    QStringLiteral("VoiceHubId")});
      if (!id.isEmpty()) f(id, *o);
    });
  if (cb.onVoiceHubAlive)
    hub.onArguments("updateVoiceHubAliveStatusInfo", context, [f = cb.onVoiceHubAlive](const QJsonArray& args) {
      const auto o = hubPayload(args);
      if (!o) return;
      const QString id = hubDeviceId(*o);
      if (!id.isEmpty()) f(id, hubStatus(*o));
    });
  if (cb.onCameraFrame)
    hub.onArguments("updateCameraFrame", context, [f = cb.onCameraFrame](const QJsonArray& args) {
      const auto o = hubPayload(args);
      if (!o) return;
      const QString id = hubId(*o, {QStringLiteral("cameraId"), QStringLiteral("deviceId")});
      const QString frame = o->value("frameData").isString() ? o->value("frameData").toString() : QString();
      // "jpeg" stands in only when the format is no string; an empty string is passed on as it
      // came. A frame without an id or data is dropped below.
      const QString format = o->value("format").isString() ? o->value("format").toString() : QStringLiteral("jpeg");
      const QString timestamp = hubText(o->value("timestamp"));
      if (!id.isEmpty() && !frame.isEmpty()) f(id, frame, format, timestamp);
    });
  if (cb.onCameraAlive) {
    // Shared by the alive and heartbeat events, so either reports the camera alive only if its
    // status is a JSON true.
    const auto alive = [f = cb.onCameraAlive](const QJsonArray& args) {
      const auto o = hubPayload(args);
      if (!o) return;
      const QString id = hubId(*o, {QStringLiteral("cameraId"), QStringLiteral("deviceId")});
      if (!id.isEmpty()) f(id, hubStatus(*o));
    };
    hub.onArguments("updateCameraAliveStatusInfo", context, alive);
    hub.onArguments("updateCameraHeartbeat", context, alive);
  }
  if (cb.onIrLearned)
    hub.onArguments("irLearned", context, [f = cb.onIrLearned](const QJsonArray& args) {
      const auto o = hubPayload(args);
      if (!o) return;
      // "data" wins whenever the key is present, even as null, which gives empty text; "dataHex"
      // is read only without it.
      const QString data = o->contains("data") ? hubText(o->value("data")) : hubText(o->value("dataHex"));
      f(hubText(o->value("deviceId")), hubText(o->value("protocol")), data,
        hubBitCount(o->value("nbits")), hubInteger(o->value("ts")));
    });
  if (cb.onIrAck)
    hub.onArguments("updateIrAck", context, [f = cb.onIrAck](const QJsonArray& args) {
      const auto o = hubPayload(args);
      if (!o) return;
      const QJsonValue ok = o->value("ok");
      f(hubText(o->value("deviceId")), ok.isBool() && ok.toBool());
    });
}

// At most one timer is pending, so several failures in a row cost one step of the schedule. The
// count rises when the timer is set: the first heal waits healDelay(0), 3000 ms, and the next 5000
// ms unless a connection resets it.
void SignalRService::scheduleHeal() {
  if (m_disposed || m_healTimer.isActive() || !m_reconnect) return;
  const Millis delay = healDelay(m_healAttempts);
  ++m_healAttempts;
  m_healTimer = Clock::instance().startTimer(delay, false, this, [this] {
    // Cleared before heal() runs; a timer still counted as active would make scheduleHeal() refuse
    // the next attempt.
    m_healTimer = ClockTimer();
    fireAndForget(heal(), QStringLiteral("signalr.heal"));
  });
}

void SignalRService::cancelHeal() {
  m_healTimer.cancel();
  m_healAttempts = 0;
}

QCoro::Task<> SignalRService::heal() {
  QPointer<SignalRService> self(this);
  if (m_disposed || connected() || !m_reconnect) co_return;
  // A copy, because connect() overwrites m_reconnect and dispose() may clear it during the await.
  const Callbacks callbacks = *m_reconnect;
  co_await connect(callbacks);
  if (!self || m_disposed || connected()) co_return;
  // A failed start has already set the timer inside connect(), and this call then does nothing. It
  // matters when connect() returned early, such as with no signed-in user, where healing would
  // otherwise end.
  scheduleHeal();
}

// The flag, timer and callbacks go first, so a closed signal raised by the stop cannot schedule a
// new heal. A hub still starting is told to stop but not awaited: its connect() coroutine owns it,
// finds itself stale and cleans it up.
QCoro::Task<> SignalRService::dispose() {
  QPointer<SignalRService> self(this);
  m_disposed = true;
  cancelHeal();
  m_reconnect.reset();
  forgetLive(this);
  ++m_connectGeneration;
  if (m_starting) fireAndForget(m_starting->stop(), QStringLiteral("signalr.dispose"));
  if (m_hub) co_await stopQuietly(std::move(m_hub));
  if (!self) co_return;
}

QCoro::Task<> SignalRService::disconnectAll() {
  // Works on a copy, since each dispose() removes its service from the set. The QPointers catch
  // services destroyed while an earlier one was being awaited.
  const QList<SignalRService*> live = signalrLive().values();
  QList<QPointer<SignalRService>> guards;
  for (SignalRService* s : live) guards.append(s);
  for (const auto& s : guards) {
    if (!s) continue;
    try {
      co_await s->dispose();
    } catch (...) {
      // One failing instance does not keep the others open.
    }
  }
  // Looked up again because the session may have ended during the awaits.
  if (AccountSession* session = AccountSession::currentIfAny())
    if (auto* connections = session->find<DeviceHubConnections>()) connections->live.clear();
}

// The hub method gets a single argument, the fields as JSON text rather than as an object. Both
// parameters are taken by value so that they live in the coroutine while the call is under way.
QCoro::Task<> SignalRService::invokeDevice(QString method, OrderedJson fields) {
  if (!connected()) co_return;
  const QString argument = QString::fromUtf8(OrderedJsonIo::toBytes(fields));
  QJsonArray arguments{argument};
  co_await m_hub->invoke(method, arguments);
}

// Not a coroutine itself: it hands the fields over to invokeDevice() and returns that task, so
// nothing local is needed after the return. The requests below work the same way.
QCoro::Task<> SignalRService::changeSocketStatus(QString deviceId, QString socketId, bool status) {
  OrderedJson f;
  f["deviceId"] = deviceId.toStdString();
  f["socketId"] = socketId.toStdString();
  f["status"] = status;
  return invokeDevice(QStringLiteral("ChangeSocketStatus"), std::move(f));
}

QCoro::Task<> SignalRService::restartDeviceRequest(QString deviceId) {
  OrderedJson f;
  f["deviceId"] = deviceId.toStdString();
  return invokeDevice(QStringLiteral("RestartDeviceRequest"), std::move(f));
}

QCoro::Task<> SignalRService::irListenStart(QString deviceId) {
  OrderedJson f;
  f["deviceId"] = deviceId.toStdString();
  return invokeDevice(QStringLiteral("IRListenStart"), std::move(f));
}

QCoro::Task<> SignalRService::irListenStop(QString deviceId) {
  OrderedJson f;
  f["deviceId"] = deviceId.toStdString();
  return invokeDevice(QStringLiteral("IRListenStop"), std::move(f));
}

QCoro::Task<> SignalRService::updateVersionRequest(QString deviceId, QString frameworkVersion) {
  OrderedJson f;
  f["deviceId"] = deviceId.toStdString();
  f["frameworkVersion"] = frameworkVersion.toStdString();
  return invokeDevice(QStringLiteral("UpdateVersionRequest"), std::move(f));
}

QCoro::Task<> SignalRService::updateSocketRequest(OrderedJson fields) {
  return invokeDevice(QStringLiteral("UpdateSocketRequest"), std::move(fields));
}
