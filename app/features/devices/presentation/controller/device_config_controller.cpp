/*
 * Loads one device's record, turns it into the page's state and carries out the page's actions
 * over REST and the device hub. load() is the hinge: it fetches the records of the device's kind,
 * picks the one with the page's id, applies it, hands the cards a fresh context, then connects the
 * hub and reads the freeze state. Renaming the device and editing, deleting or adding a socket end
 * in another load() instead of patching what is shown. Coroutines keep a QPointer to the
 * controller and test it after a wait, because the page can be gone by then. Hub reports change
 * the loaded device in place, and the cards reach back through the callbacks in their context.
 */
#include "features/devices/presentation/controller/device_config_controller.h"

#include "core/runtime/async.h"
#include "core/services/devices/sockets_service.h"
#include "core/services/realtime/signalr_service.h"
#include "core/shared/models/device_json.h"
#include "core/shared/models/device_kinds/device_delete_routes.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/device_reach_rule.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/ordered_json.h"
#include "features/devices/data/device_control_api.h"
#include "features/devices/data/device_settings_api.h"
#include "features/devices/presentation/controller/device_settings_card_controllers.h"
#include "features/devices/presentation/controller/firmware_update_controller.h"
#include "features/devices/presentation/controller/voice_assistant_card_controller.h"
#include "features/sessions/data/session_api.h"
#include "l10n/keys/devices.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {


// Absent and empty text both come out as "", so callers need one isEmpty() test for the two.
QString configText(const QJsonValue& v) { return JsonRead::optString(v).value_or(QString()); }

// A key in camel case, then with its first letter in upper case.
QJsonValue configField(const QJsonObject& obj, const QString& camel) {
  // Only the first letter changes: "wifiSSID" is also tried as "WifiSSID", but not as "WiFiSSID",
  // which is why applyRecord() looks that one up by itself.
  QString pascal = camel;
  // Indexing an empty QString is out of range, so an empty key skips this step.
  if (!pascal.isEmpty()) pascal[0] = pascal[0].toUpper();
  return DeviceJson::firstPresent(obj, {camel, pascal});
}

// A camera is named by "cameraId" and "name"; its "deviceId", when there is
// one, is the webcam's id on the computer that hosts it. The page reads the
// camera's own id and name where it reads every other device's.
QJsonObject asCameraRecord(QJsonObject camera) {
  // The camera's own id is looked up first and then written over "deviceId": with cameraId "c1"
  // and deviceId "w9" the record ends up as "c1", the id the page is opened for. Without any id
  // the record keeps what it had.
  const QString id = configText(DeviceJson::firstPresent(camera, {u"cameraId", u"CameraId", u"Id", u"id"}));
  if (!id.isEmpty()) camera.insert(QStringLiteral("deviceId"), id);
  // A device name already there in either spelling wins; "name" only fills the gap.
  if (DeviceJson::firstPresent(camera, {u"deviceName", u"DeviceName"}).isUndefined()) {
    const QJsonValue name = DeviceJson::firstPresent(camera, {u"name", u"Name"});
    if (!name.isUndefined()) camera.insert(QStringLiteral("deviceName"), name);
  }
  return camera;
}

// Reads the id straight from the raw record, so load() can find the raw object that belongs to the
// model it matched.
QString configRecordId(const QJsonObject& raw) {
  return configText(DeviceJson::firstPresent(raw, {u"deviceId", u"Id", u"id"}));
}

// The map elements of a list; nothing for any other value.
QList<QJsonObject> configMapList(const QJsonValue& v) {
  // QJsonValue::toArray() gives an empty array for null, text or an object, so a malformed list
  // reads as no records and raises no error.
  QList<QJsonObject> out;
  for (const QJsonValue& e : v.toArray())
    if (e.isObject()) out.append(e.toObject());
  return out;
}

// Storage is read again on each call, so a request carries the user signed in at that moment. With
// no stored id the result is "".
QCoro::Task<QString> configUserId() {
  const AuthSession session = co_await AuthStorage::read();
  co_return session.userId.value_or(QString());
}

// Ownership as the record states it, when it states it.
std::optional<bool> configRecordOwnership(const QJsonObject& raw, const QString& userId) {
  // A boolean flag decides first, then the owner's id against the user's: ownerId "u1" with user
  // "u2" gives false. When either id is empty the answer is nullopt, not false, so a missing user
  // id does not take ownership away and the caller falls back to the route's flag.
  const QJsonValue flag = configField(raw, QStringLiteral("isOwner"));
  if (flag.isBool()) return flag.toBool();
  const QString owner = configText(DeviceJson::firstPresent(raw, {u"ownerId", u"OwnerId", u"ownerUserId", u"OwnerUserId"}));
  if (!owner.isEmpty() && !userId.isEmpty()) return owner == userId;
  return std::nullopt;
}

}  // namespace

// The hub client gets no parent on purpose of lifetime: as a child it would be destroyed with the
// controller, before its asynchronous dispose() could finish.
DeviceConfigController::DeviceConfigController(DeviceConfigPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_hub(new SignalRService) {
  // Nothing is loaded yet, so the cards start with an empty record and the default kind;
  // refreshCards() gives them the real one during load(). They are children of the controller and
  // die with it.
  const DeviceConfigCardContext context = cardContext();
  m_firmware = new FirmwareUpdateController(context, this);
  m_voice = new VoiceAssistantCardController(context, this);
  m_autoUpdate = new AutoUpdateCardController(context, this);
  m_deepSleep = new DeepSleepCardController(context, this);

  // The flow's callbacks hold a weak pointer, so one that runs after the page has closed finds
  // null and falls back to a neutral answer.
  QPointer<DeviceConfigController> self(this);
  SocketToggleFlow::Ports flow;
  // The page sends whatever the connectivity mode; the route picks the path.
  flow.gate = []() -> QCoro::Task<bool> { co_return true; };
  flow.cloudConnected = [self] { return self && self->hubConnected(); };
  // The sender takes the hub and the ids by value, so it can run later without the controller. It
  // throws when there is no connection, which gives the flow a failure to handle where a plain
  // return would look like a command that was sent.
  flow.cloudSender = [self](const QString& deviceId, const QString& socketId, bool status) -> DeviceControl::CloudSender {
    QPointer<SignalRService> hub = self ? self->m_hub : nullptr;
    return [hub, deviceId, socketId, status]() -> QCoro::Task<> {
      if (!hub || !hub->connected()) throw std::runtime_error("device hub not connected");
      co_await hub->changeSocketStatus(deviceId, socketId, status);
    };
  };
  // The flow does not touch the device itself: applySocket() writes the status and reports whether
  // the device and the socket were known.
  flow.apply = [self](const QString& deviceId, const QString& socketId, bool status) {
    return self ? self->applySocket(deviceId, socketId, status) : SocketReport::unknownDevice;
  };
  // The texts are looked up each time the flow asks for them, not once at construction, so they
  // follow the localization in force then.
  flow.texts = [self] {
    const AppLocalizations& t = AppLocalizations::of(self.data());
    SocketToggleTexts texts;
    texts.savedWillSync = t.text(tx::devicesSavedWillSync);
    texts.noConfirmation = t.text(tx::devicesNoConfirmation);
    texts.toggleFailed = t.text(tx::devicesToggleFailed);
    return texts;
  };
  m_flow = new SocketToggleFlow(std::move(flow), this);
  // The pending marks live in the flow and are read through isPending(), so a change there has to
  // redraw the page although no member here changed.
  QObject::connect(m_flow, &SocketToggleFlow::changed, this, [this](const QString&) { Q_EMIT changed(); });
}

DeviceConfigController::~DeviceConfigController() {
  // The flow's timers die with it; the hub closes on its own time.
  SignalRService* hub = std::exchange(m_hub, nullptr);
  // The client is passed as an argument because a coroutine copies its parameters into its own
  // frame, while a lambda's captures live in the lambda object, which is gone once the destructor
  // returns. By then m_hub is already null, so hubConnected() answers false during the rest of the
  // teardown.
  auto close = [](SignalRService* h) -> QCoro::Task<> {
    // The client may be destroyed by someone else while dispose() waits, so it is deleted only if
    // it still exists.
    QPointer<SignalRService> guard(h);
    co_await h->dispose();
    if (guard) guard->deleteLater();
  };
  fireAndForget(close(hub), QStringLiteral("device_config.dispose"));
}

void DeviceConfigController::start(const QVariant& routeArguments) {
  // The device id doubles as the mark for "already started". Arguments that are no map leave it
  // empty, so a later call can still open the page.
  if (!m_deviceId.isEmpty()) return;
  if (routeArguments.typeId() == QMetaType::QVariantMap) {
    const DeviceConfigArgs args = DeviceConfigArgs::fromRoute(routeArguments);
    m_deviceId = args.deviceId;
    m_deviceName = args.deviceName;
    m_deviceType = args.deviceType;
    m_deviceTypeKey = args.deviceTypeKey();
    m_type = deviceTypeFromArg(args.deviceType);
    m_isPlug = rawIsPlugArg(args.deviceType);
    // The route's flag is kept twice because each load overwrites m_isOwner; m_routeIsOwner stays
    // as the fallback for records that say nothing about ownership.
    m_isOwner = m_routeIsOwner = args.isOwner;
  }
  fireAndForget(load(), QStringLiteral("device_config.load"));
}

// Fills just the two fields the rule needs and lets the cards' context decide, so the page and its
// cards put the same word into REST paths.
QString DeviceConfigController::genericDeviceType() const {
  DeviceConfigCardContext context;
  context.kindWord = deviceConfigKind(m_type).genericType;
  context.routeDeviceType = m_deviceType;
  return context.genericDeviceType();
}

// Takes the bare form alone, 8-4-4-4-12 hex digits from start to end; the same id in braces does
// not match.
bool DeviceConfigController::isGuid(const QString& text) {
  static const QRegularExpression guid(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  return guid.match(text).hasMatch();
}

// Tries the loaded name, then the route's name, then a general title. A name that is empty, equal
// to the device's id or shaped like a GUID is passed over, so a device stored under its own id
// shows the route's name when that one is readable.
QString DeviceConfigController::deviceTitle() const {
  const QString id = m_device ? m_device->deviceId : m_deviceId;
  auto usable = [&id](const QString& name) { return !name.isEmpty() && name != id && !isGuid(name); };
  if (m_device) {
    const QString name = m_device->deviceName.trimmed();
    if (usable(name)) return name;
  }
  const QString routeName = m_deviceName.trimmed();
  if (usable(routeName)) return routeName;
  return AppLocalizations::of(this).text(tx::devicesConfigFallbackTitle);
}

// Asks the client each time and keeps no copy of the state, so the answer can change between two
// waits.
bool DeviceConfigController::hubConnected() const { return m_hub && m_hub->connected(); }

// Hubs are left out here whoever owns them, while the deep-sleep card depends on ownership and on
// the battery rule of its own controller.
bool DeviceConfigController::showsAutoUpdate() const { return m_isOwner && m_type != DeviceConfigType::hub; }
bool DeviceConfigController::showsDeepSleep() const { return m_isOwner && isBatteryCapable(); }

bool DeviceConfigController::isBatteryCapable() const { return DeepSleepCardController::isBatteryCapable(cardContext()); }

bool DeviceConfigController::showsVoiceAssistant() const { return VoiceAssistantCardController::applies(cardContext()); }

void DeviceConfigController::showMessage(const QString& text) {
  if (m_ports.showMessage)
    m_ports.showMessage(text);
  else
    MessageService::show(text);
}

void DeviceConfigController::setBusy(bool busy) {
  // Setting the same value again emits nothing. The flag is not a count: one false frees the page,
  // however many times true was set before.
  if (m_busy == busy) return;
  m_busy = busy;
  Q_EMIT changed();
}

QCoro::Task<bool> DeviceConfigController::confirm(QString title, QString body) {
  // Without a confirm port the answer is no, so deleting, restarting, freezing and signing out do
  // nothing instead of running unasked.
  if (!m_ports.confirm) co_return false;
  const bool yes = co_await m_ports.confirm(std::move(title), std::move(body));
  co_return yes;
}

// Builds a snapshot: the record, the title and the flags are copies and do not follow later
// changes, so the cards need refreshCards() or refreshCardFlags() after one. The callbacks are
// live and act on the controller as it is when they run.
DeviceConfigCardContext DeviceConfigController::cardContext() const {
  DeviceConfigCardContext c;
  c.deviceId = m_deviceId;
  c.kindWord = deviceConfigKind(m_type).genericType;
  c.routeDeviceType = m_deviceType;
  c.record = m_record;
  c.deviceTitle = deviceTitle();
  c.isOwner = m_isOwner;
  c.frozen = m_frozen;
  c.hub = m_hub;
  // The method is const, but the callbacks call members that change the controller, hence the
  // cast. The weak pointer turns each callback into a no-op, or into "not confirmed", once the
  // controller is gone.
  QPointer<DeviceConfigController> self(const_cast<DeviceConfigController*>(this));
  c.connectHub = [self]() -> QCoro::Task<> {
    if (self) co_await self->connectHub();
  };
  c.reload = [self]() -> QCoro::Task<> {
    if (self) co_await self->load();
  };
  c.confirm = [self](QString title, QString body) -> QCoro::Task<bool> {
    if (!self) co_return false;
    const bool yes = co_await self->confirm(std::move(title), std::move(body));
    co_return yes;
  };
  c.showMessage = [self](const QString& text) {
    if (self) self->showMessage(text);
  };
  c.setBusy = [self](bool busy) {
    if (self) self->setBusy(busy);
  };
  return c;
}

// Has to run after applyRecord(), because the context is built from the members that call sets.
// All four cards get the same snapshot.
void DeviceConfigController::refreshCards() {
  const DeviceConfigCardContext context = cardContext();
  m_firmware->setContext(context);
  m_voice->setContext(context);
  m_autoUpdate->setContext(context);
  m_deepSleep->setContext(context);
}

void DeviceConfigController::refreshCardFlags() {
  // Only a load overwrites what the cards show: unsaved edits and earlier
  // saves stay.
  const DeviceConfigCardContext context = cardContext();
  m_firmware->setContext(context);
  m_voice->setContext(context);
  m_autoUpdate->updateFlags(context);
  m_deepSleep->updateFlags(context);
}

// ---- Loading ----

QCoro::Task<> DeviceConfigController::load() {
  QPointer<DeviceConfigController> self(this);
  m_loading = true;
  Q_EMIT changed();
  // The text is fetched before the first wait, so the catch block has it ready whichever step
  // failed.
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString loadFailed = t.text(tx::devicesConfigLoadFailed);
  try {
    // An id that could name another path never reaches the backend: the
    // page shows that the device was not found.
    if (DeviceConfigPath::isUsableId(m_deviceId)) {
      // The user id serves twice: it selects the records to fetch and later settles who owns the
      // device.
      const QString userId = co_await configUserId();
      if (!self) co_return;
      const QList<QJsonObject> raw = co_await fetchRecordsForType(userId);
      if (!self) co_return;

      // The model and the raw object are looked up in two passes, since each reads the id in its
      // own way. With no match the model stays empty and the raw object has no fields, which
      // applyRecord() turns into a placeholder.
      std::optional<ExtensionModel> match;
      for (const QJsonObject& r : raw) {
        ExtensionModel m = ExtensionModel::fromMap(r);
        if (m.deviceId == m_deviceId) {
          match = std::move(m);
          break;
        }
      }
      QJsonObject record;
      for (const QJsonObject& r : raw) {
        if (configRecordId(r) == m_deviceId) {
          record = r;
          break;
        }
      }
      // The order matters: the members are set first, then the cards are built from them, and only
      // then does the signal go out, so its listeners find the cards up to date. All this comes
      // before the hub, so the record is on screen while the connection is still being made.
      applyRecord(record, match, userId);
      refreshCards();
      Q_EMIT recordLoaded();

      // Neither this step nor the freeze state throws on a failed request; each handles its own
      // errors. An unreachable hub therefore does not end in the message that the device could not
      // be loaded.
      co_await connectHub();
      if (!self) co_return;
      co_await loadFreezeState();
      if (!self) co_return;
      // Asked with a new context, since the freeze state read just above may have changed what the
      // cards are told.
      if (VoiceAssistantCardController::applies(cardContext())) {
        QPointer<VoiceAssistantCardController> voice(m_voice);
        co_await voice->load();
        if (!self) co_return;
      }
    }
  } catch (...) {
    // Offline or refused: the page says the device could not be loaded.
    if (self) self->showMessage(loadFailed);
  }
  // Reached on success, on failure and for an id that was refused, so the loading mark is cleared
  // on each path where the controller still exists.
  if (!self) co_return;
  m_loading = false;
  Q_EMIT changed();
}

void DeviceConfigController::applyRecord(const QJsonObject& raw, const std::optional<ExtensionModel>& match,
                                         const QString& userId) {
  // All values are read from the raw record before any member changes. For an empty record they
  // come out as "", which also clears what an earlier load had set.
  const QString framework = configText(configField(raw, QStringLiteral("frameworkVersion")));
  QString wifi = configText(configField(raw, QStringLiteral("wifiSSID")));
  if (wifi.isEmpty()) wifi = configText(DeviceJson::firstPresent(raw, {u"WifiSSID", u"WiFiSSID"}));
  const QString localIp = configText(configField(raw, QStringLiteral("localIP")));
  const QString mac = configText(configField(raw, QStringLiteral("macAddress")));
  const QJsonValue battery = configField(raw, QStringLiteral("batteryCapable"));
  const DeepSleepValues sleep = DeepSleepValues::fromRecord(raw);

  if (match) {
    m_device = match;
    m_record = raw;
    // A load only ever raises this mark. A device with sockets gets the plug's rows whatever type
    // the route gave, and a plug that currently has no sockets keeps them.
    if (!match->sockets.isEmpty()) m_isPlug = true;
    m_autoUpdateEnabled = match->autoUpdateEnabled;
    m_autoUpdateHour = match->autoUpdateHour;
  } else {
    // The page still needs a device to show when no record matched, so it gets one with the
    // route's id and name that counts as not alive. The record is emptied too, so the cards do not
    // go on showing values of an earlier load.
    ExtensionModel placeholder;
    placeholder.deviceId = m_deviceId;
    placeholder.deviceName = m_deviceName;
    placeholder.isActive = true;
    placeholder.isAlive = false;
    m_device = placeholder;
    m_record = {};
    m_autoUpdateEnabled = true;
    m_autoUpdateHour = ExtensionModel::defaultAutoUpdateHour;
  }
  m_frameworkVersion = framework;
  m_wifiSsid = wifi;
  m_localIp = localIp;
  m_macAddress = mac;
  // Three states are kept apart: true, false and unknown. A value that is missing or no boolean
  // becomes nullopt instead of false.
  applyDeepSleep(battery.isBool() ? std::optional<bool>(battery.toBool()) : std::nullopt,
                 sleep.enabled, sleep.intervalMinutes, sleep.thresholdMinutes);
  // The record's own word on ownership outranks the caller's flag.
  m_isOwner = configRecordOwnership(raw, userId).value_or(m_routeIsOwner);
  // The record's own capabilities win; otherwise they follow from the route's type, as they do in
  // the cards' context.
  m_capabilities = (match && match->capabilities) ? *match->capabilities : DeviceCapabilities::forType(m_deviceTypeKey);
  Q_EMIT changed();
}

void DeviceConfigController::applyDeepSleep(std::optional<bool> batteryCapable, bool enabled, int interval,
                                            int threshold) {
  m_batteryCapable = batteryCapable;
  m_deepSleepEnabled = enabled;
  m_sleepIntervalMinutes = interval;
  m_offlineThresholdMinutes = threshold;
  // The four compared values are the ready-made choices; anything else counts as custom. So 30
  // gives false and 45 gives true.
  m_customInterval = interval != 5 && interval != 15 && interval != 30 && interval != 60;
}

// Returns the raw objects of the whole kind, not one device; load() picks from them. Power strips
// and hubs have their own requests, the other kinds share one that is driven by the kind's table
// entry.
QCoro::Task<QList<QJsonObject>> DeviceConfigController::fetchRecordsForType(QString userId) {
  if (m_type == DeviceConfigType::extension) {
    const QList<QJsonObject> list = co_await DeviceSettingsApi::strips(userId);
    co_return list;
  }
  if (m_type == DeviceConfigType::hub) {
    const QList<QJsonObject> list = co_await fetchHubs(userId);
    co_return list;
  }
  const DeviceConfigKind& kind = deviceConfigKind(m_type);
  const ApiResponse response = co_await DeviceControlApi::kindList(kind.listPath, userId);
  const QJsonObject data = response.data.value_or(QJsonObject());
  // The list may sit under either of two keys. The second is tried when the first holds no array,
  // and if neither does the result is empty, which load() treats as no match.
  QJsonValue list = data.value(kind.listKeys.value(0));
  if (!list.isArray()) list = data.value(kind.listKeys.value(1));
  QList<QJsonObject> records = configMapList(list);
  // Done before returning, because load() compares "deviceId", and in a camera's record that can
  // be the webcam's id.
  if (m_type == DeviceConfigType::camera)
    for (QJsonObject& r : records) r = asCameraRecord(r);
  co_return records;
}

QCoro::Task<QList<QJsonObject>> DeviceConfigController::fetchHubs(QString userId) {
  // The session list knows which hubs are online but may fail on its own. Then the map stays empty
  // and each hub is judged by its own flag, so the hubs still load.
  QHash<QString, bool> online;
  try {
    const QList<UserDevice> hubs = co_await SessionApi::hubsByUser(userId);
    for (const UserDevice& d : hubs) online.insert(d.id, d.online);
  } catch (...) {
    // The hubs' own flags stand in.
  }
  const ApiResponse response = co_await DeviceControlApi::hubs();
  const QJsonObject data = response.data.value_or(QJsonObject());
  QJsonValue list;
  // Null counts as missing: with "Hubs" null and "hubs" an array, the array is taken. The first
  // key that holds anything else ends the search.
  for (const char* key : {"Hubs", "hubs", "value"}) {
    list = data.value(QLatin1String(key));
    if (!list.isUndefined() && !list.isNull()) break;
  }
  // No list at all means the user has no hubs, while a value of another type is treated as a
  // failed request, so the exception reaches load() and the user sees the message.
  if (list.isUndefined() || list.isNull()) co_return QList<QJsonObject>{};
  if (!list.isArray()) throw ApiException(response.status, QStringLiteral("Unexpected response shape"));

  QList<QJsonObject> out;
  for (const QJsonObject& h : configMapList(list)) {
    const QString id = configText(DeviceJson::firstPresent(h, {u"deviceId", u"DeviceId", u"id", u"Id"}));
    // An entry without an id could not be matched to the page's device, so it is dropped.
    if (id.isEmpty()) continue;
    const QJsonValue alive = DeviceJson::firstPresent(h, {u"isAlive", u"IsAlive"});
    // The session list outranks the record: a hub it calls offline is offline even if its own
    // "isAlive" is true. The flag counts only for a hub the list does not name, and a missing flag
    // means offline.
    const bool isOnline = online.contains(id) ? online.value(id) : (alive.isBool() && alive.toBool());
    // The hub is rebuilt under camel-case keys, so applyRecord() and the model read it like any
    // other device. Fields not copied here do not reach the page.
    QJsonObject r{{"deviceId", id},
                  {"deviceName", configText(DeviceJson::firstPresent(h, {u"deviceName", u"DeviceName"}))},
                  {"isActive", isOnline},
                  {"isAlive", isOnline}};
    for (const char* key : {"frameworkVersion", "wifiSSID", "localIP", "macAddress"})
      r.insert(QLatin1String(key), configText(configField(h, QLatin1String(key))));
    // What the record says of its owner travels along.
    for (const char* key : {"isOwner", "IsOwner", "ownerId", "OwnerId"})
      if (h.contains(QLatin1String(key))) r.insert(QLatin1String(key), h.value(QLatin1String(key)));
    out.append(r);
  }
  co_return out;
}

// ---- Device hub ----

QCoro::Task<> DeviceConfigController::connectHub() {
  // Runs on each load, before a restart that finds no connection, and when a card asks through its
  // context. A failed connect is swallowed, so a normal return does not mean connected: callers
  // that need the hub have to test hubConnected() afterwards.
  if (!m_hub) co_return;
  QPointer<DeviceConfigController> self(this);
  // The service keeps these callbacks beyond this call, so they hold the controller weakly and do
  // nothing after it is gone.
  SignalRService::Callbacks cb;
  cb.onAlive = [self](const QString& deviceId, bool alive) {
    if (self) self->onAlive(deviceId, alive);
  };
  cb.onSocket = [self](const QString& deviceId, const QString& socketId, bool on) {
    if (self) self->onSocketStatus(deviceId, socketId, on);
  };
  // The local-update row follows the connection.
  cb.onConnectionState = [self](bool) {
    if (self) Q_EMIT self->changed();
  };
  QPointer<SignalRService> hub(m_hub);
  try {
    co_await hub->connect(std::move(cb));
  } catch (...) {
    // The page works on without it; the service heals the connection.
  }
}

void DeviceConfigController::onAlive(const QString& deviceId, bool alive) {
  // Reports can name other devices than the one on this page, and before the first record there is
  // nothing to update.
  if (!m_device || deviceId != m_device->deviceId) return;
  m_device->isAlive = alive;
  Q_EMIT changed();
}

void DeviceConfigController::onSocketStatus(const QString& deviceId, const QString& socketId, bool status) {
  // The report goes to the flow and not straight to applySocket(), because the flow holds the
  // toggles that are waiting for a confirmation.
  m_flow->confirm(deviceId, socketId, status);
}

// Tells the flow exactly what was missing, the device or just the socket. The page is redrawn only
// when a socket was really written.
SocketReport DeviceConfigController::applySocket(const QString& deviceId, const QString& socketId, bool status) {
  if (!m_device || deviceId != m_device->deviceId) return SocketReport::unknownDevice;
  SocketModel* s = socketById(socketId);
  if (!s) return SocketReport::unknownSocket;
  s->status = status;
  Q_EMIT changed();
  return SocketReport::applied;
}

// The pointer leads into m_device, which each load replaces. Use it before the next wait, or copy
// what is needed, as editSocket() does.
SocketModel* DeviceConfigController::socketById(const QString& socketId) {
  if (!m_device) return nullptr;
  for (SocketModel& s : m_device->sockets)
    if (s.socketId == socketId) return &s;
  return nullptr;
}

// ---- Sockets ----

bool DeviceConfigController::isPending(const QString& socketId) const {
  return m_device && m_flow->isPending(m_device->deviceId, socketId);
}

QCoro::Task<> DeviceConfigController::toggle(QString socketId) {
  if (!m_device) co_return;
  // A frozen device is refused here, before the flow marks anything as pending, and the user is
  // told why.
  if (m_frozen) {
    showMessage(AppLocalizations::of(this).text(tx::devicesConfigFrozenCommand));
    co_return;
  }
  const SocketModel* s = socketById(socketId);
  if (!s) co_return;
  // The flow gets copies of everything it needs, because a load during the wait may replace the
  // device and its sockets. The status is the one shown now, before the switch.
  SocketToggleTarget target;
  target.deviceId = m_device->deviceId;
  target.socketId = socketId;
  target.status = s->status;
  target.deviceAlive = m_device->isAlive;
  target.hubLocalIp = m_device->hubLocalIp;
  target.localIp = m_device->localIP;
  QPointer<SocketToggleFlow> flow(m_flow);
  co_await flow->toggle(std::move(target));
}

QCoro::Task<> DeviceConfigController::editSocket(QString socketId) {
  if (!m_device || !m_ports.editSocket) co_return;
  const SocketModel* found = socketById(socketId);
  if (!found) co_return;
  // Copied because the dialog can stay open for long and a load meanwhile would leave the found
  // pointer dangling.
  const SocketModel socket = *found;
  const QString deviceId = m_device->deviceId;
  // An empty icon is replaced before the dialog opens, and the comparison below uses the same
  // value. Confirming an untouched default is therefore no change and sends nothing.
  const QString storedIcon = socket.icon.value_or(QString()).isEmpty() ? QStringLiteral("icon_default") : *socket.icon;
  QPointer<DeviceConfigController> self(this);
  const std::optional<SocketEdit> edit = co_await m_ports.editSocket(socket.name, storedIcon);
  if (!self || !edit) co_return;
  if (edit->deleteRequested) {
    // Deleting asks its own question first, so the dialog's delete button alone removes nothing.
    co_await deleteSocket(socketId);
    co_return;
  }
  const bool iconChanged = edit->icon != storedIcon;
  // Both sides are trimmed: "Lamp " against "Lamp" is no change.
  const bool nameChanged = edit->name.trimmed() != socket.name.trimmed();
  if (!iconChanged && !nameChanged) co_return;

  const AppLocalizations& t = AppLocalizations::of(this);
  const QString saveFailed = t.text(tx::devicesConfigSaveFailed);
  setBusy(true);
  bool reload = false;
  try {
    const QString userId = co_await configUserId();
    if (!self) co_return;
    if (iconChanged) {
      co_await SocketsService::updateIcon(userId, deviceId, socketId, edit->icon);
      if (!self) co_return;
    }
    bool saved = true;
    const QString newName = edit->name.trimmed();
    // A cleared name is not sent. The name step is skipped, the stored name remains and the icon
    // can still be saved.
    if (nameChanged && !newName.isEmpty()) {
      // The update request needs the socket's pin. If the loaded record has none, it is looked up
      // in the backend's socket list by the socket's id.
      std::optional<int> pin = socket.pinNumber;
      if (!pin) {
        try {
          const QList<SocketItem> items = co_await SocketsService::getByExtensionId(userId, deviceId);
          for (const SocketItem& item : items) {
            if (item.id == socketId) {
              pin = item.pinNumber;
              break;
            }
          }
        } catch (...) {
          // No pin, handled below.
        }
        if (!self) co_return;
      }
      // Without a pin the name cannot be sent. The user then gets the failure message, the device
      // is told nothing and no reload follows.
      if (!pin) {
        saved = false;
      } else {
        co_await SocketsService::update(userId, deviceId, socketId, *pin, newName, socket.status);
        if (!self) co_return;
      }
    }
    if (!saved) {
      showMessage(saveFailed);
    } else {
      // The device keeps the name the backend has: an edit of the icon
      // alone tells it the stored name, not an empty one.
      OrderedJson message;
      message["deviceId"] = deviceId.toStdString();
      message["socketId"] = socketId.toStdString();
      message["socketName"] = (newName.isEmpty() ? socket.name : newName).toStdString();
      message["icon"] = edit->icon.toStdString();
      message["status"] = socket.status;
      try {
        QPointer<SignalRService> hub(m_hub);
        if (hub) co_await hub->updateSocketRequest(std::move(message));
      } catch (...) {
        // The backend has the change; the device learns it at its next sync.
      }
      if (!self) co_return;
      reload = true;
    }
  } catch (...) {
    // The user is told the socket was not saved.
    if (self) self->showMessage(saveFailed);
  }
  if (!self) co_return;
  // The reload runs while the page is still busy, so the rows that depend on the busy flag stay
  // off until the new record is shown.
  if (reload) co_await load();
  if (self) self->setBusy(false);
}

QCoro::Task<> DeviceConfigController::deleteSocket(QString socketId) {
  if (!m_device) co_return;
  const SocketModel* found = socketById(socketId);
  if (!found) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  // Name and device id are copied before the question, since the found pointer may not outlive the
  // wait.
  const QString name = found->name.isEmpty() ? t.text(tx::devicesConfigThisSocket) : found->name;
  const QString deviceId = m_device->deviceId;
  const QString deleteFailed = t.text(tx::devicesConfigDeleteFailed);
  QPointer<DeviceConfigController> self(this);
  const bool yes = co_await confirm(t.text(tx::devicesConfigDeleteSocketTitle), t.text(tx::devicesConfigDeleteSocketBody, name));
  if (!self || !yes) co_return;
  setBusy(true);
  // Keeps the backend's deletion apart from what follows. The restart and the reload run only once
  // it succeeded, and an error in the restart is not reported as a failed deletion.
  bool deleted = false;
  try {
    const QString userId = co_await configUserId();
    if (!self) co_return;
    co_await SocketsService::deleteSocket(userId, deviceId, socketId);
    deleted = true;
  } catch (...) {
    // The user is told the socket was not deleted.
    if (self) self->showMessage(deleteFailed);
  }
  if (!self) co_return;
  if (deleted) {
    try {
      QPointer<SignalRService> hub(m_hub);
      if (hub) co_await hub->restartDeviceRequest(deviceId);
    } catch (...) {
      // The socket is gone on the backend; the restart is a courtesy.
    }
    if (!self) co_return;
    co_await load();
  }
  if (self) self->setBusy(false);
}

QCoro::Task<> DeviceConfigController::addSocket() {
  if (!m_device || !m_ports.push) co_return;
  QPointer<DeviceConfigController> self(this);
  const QString route = QStringLiteral("/dashboard/socket/add");
  // The same id goes along under two names, "deviceId" and "extensionId".
  const QVariantMap arguments{{QStringLiteral("deviceId"), m_device->deviceId},
                              {QStringLiteral("extensionId"), m_device->deviceId}};
  co_await m_ports.push(route, arguments);
  // The page reloads whatever the other screen returned, so a socket added there appears. The load
  // is not awaited: this task ends while it still runs.
  if (self) fireAndForget(self->load(), QStringLiteral("device_config.load"));
}

// ---- The actions card ----

std::optional<DeviceConfigLink> DeviceConfigController::link(DeviceActionRow row) const {
  using R = DeviceActionRow;
  using T = DeviceConfigType;
  // Nullopt means that this kind has no screen for the row, and actionRows() relies on that to
  // leave the rule and history rows out. A new screen added here brings its row along.
  const QString id = m_device ? m_device->deviceId : QString();
  // One screen serves several kinds, so the detector and cover routes carry the kind's name to
  // tell them apart.
  const QString kind = deviceConfigKind(m_type).name;
  const bool detector = m_type == T::flameDetector || m_type == T::gasDetector || m_type == T::smokeDetector;
  const bool cover = m_type == T::curtain || m_type == T::garageDoor || m_type == T::window || m_type == T::doorRail ||
                     m_type == T::blind;
  auto to = [](const char* route, QVariantMap arguments) {
    return std::make_optional(DeviceConfigLink{QString::fromLatin1(route), std::move(arguments)});
  };
  if (row == R::reports && m_isPlug) return to("/dashboard/reports", {{QStringLiteral("deviceId"), id}});
  if (row == R::localSockets && m_isPlug) {
    QVariantMap arguments{{QStringLiteral("deviceId"), id}, {QStringLiteral("deviceName"), m_deviceName}};
    // The address is passed only when the record had one; the argument is left out rather than
    // sent empty.
    if (!m_localIp.isEmpty()) arguments.insert(QStringLiteral("localIP"), m_localIp);
    return to("/dashboard/extension", std::move(arguments));
  }
  if (row == R::rules) {
    if (m_type == T::temperature) return to("/dashboard/temperature-actions", {{QStringLiteral("temperatureId"), id}});
    if (detector)
      return to("/dashboard/detector-actions", {{QStringLiteral("detector"), kind}, {QStringLiteral("deviceId"), id}});
    if (m_type == T::voiceHub) return to("/dashboard/voicehub-actions", {{QStringLiteral("voiceHubId"), id}});
  }
  if (row == R::readingsLog) {
    if (m_type == T::temperature) return to("/dashboard/temperature-logs", {{QStringLiteral("deviceId"), id}});
    if (detector)
      return to("/dashboard/detector-logs", {{QStringLiteral("detector"), kind}, {QStringLiteral("deviceId"), id}});
    if (cover) return to("/dashboard/cover-logs", {{QStringLiteral("cover"), kind}, {QStringLiteral("deviceId"), id}});
    if (m_type == T::voiceHub) return to("/dashboard/voicehub-logs", {{QStringLiteral("deviceId"), id}});
    // The hub's log takes no device id, which is why rowEnabled() allows it even without a loaded
    // device.
    if (m_type == T::hub) return to("/dashboard/hub-logs", {});
  }
  return std::nullopt;
}

QList<DeviceActionRow> DeviceConfigController::actionRows() const {
  using R = DeviceActionRow;
  const bool hub = m_type == DeviceConfigType::hub;
  const bool owner = m_isOwner;
  // The order of the appends is the order of the list. The owner of a hub with all its network
  // values gets firmwareVersion, wifiNetwork, localAddress, hardwareAddress, readingsLog, rename
  // and hubSignOut; someone it is shared with gets sharedDevice in place of the last two.
  QList<R> rows;
  if (hub || !m_frameworkVersion.isEmpty()) rows << R::firmwareVersion;
  if (hub && !m_wifiSsid.isEmpty()) rows << R::wifiNetwork;
  if (hub && !m_localIp.isEmpty()) rows << R::localAddress;
  if (hub && !m_macAddress.isEmpty()) rows << R::hardwareAddress;
  if (m_isPlug) rows << R::reports << R::localSockets;
  // The kinds' rule and history screens, as the temperature sensor's.
  if (link(R::rules)) rows << R::rules;
  if (link(R::readingsLog)) rows << R::readingsLog;
  // These groups match the branches of renameRequest(): the hub, the temperature sensor, and the
  // extension path for plugs.
  if (owner && (m_isPlug || hub || m_type == DeviceConfigType::temperature)) rows << R::rename;
  if (owner && !hub) rows << R::restart << R::firmwareUpdate;
  // Depends on the live connection as well as the record, so the row can come and go between
  // loads.
  if (owner && !hub && m_device && deviceReachOf(*m_device, hubConnected()) == DeviceReach::local)
    rows << R::localFirmwareUpdate;
  if (owner && hub) rows << R::hubSignOut;
  if (owner && !hub) rows << R::freeze << R::deleteDevice;
  if (!owner) rows << R::sharedDevice;
  return rows;
}

bool DeviceConfigController::rowEnabled(DeviceActionRow row) const {
  using R = DeviceActionRow;
  switch (row) {
    // These rows open other screens with the device's id as argument, so they need a device but
    // stay usable while the page is busy.
    case R::reports:
    case R::localSockets:
    case R::rules:
    case R::readingsLog:
      // The hub logs are the user's, not one device's.
      return m_device.has_value() || (row == R::readingsLog && m_type == DeviceConfigType::hub);
    case R::rename:
    case R::restart:
    case R::firmwareUpdate:
    case R::localFirmwareUpdate:
    case R::hubSignOut:
    case R::deleteDevice:
      return !m_busy;
    // The freeze switch follows its own flag, so another operation under way does not lock it.
    case R::freeze:
      return !m_freezeBusy;
    // The remaining rows just show a value, such as the firmware version or an address, and cannot
    // be run.
    default:
      return false;
  }
}

QCoro::Task<> DeviceConfigController::runRow(DeviceActionRow row) {
  using R = DeviceActionRow;
  // Asked again here because the state may have changed between drawing the row and the tap.
  if (!rowEnabled(row)) co_return;
  const QString id = m_device ? m_device->deviceId : QString();
  // This lambda is a coroutine that captures the controller, so the lambda object must outlive the
  // call. It does, because runRow() awaits it while holding it in its own frame.
  auto open = [this](QString route, QVariantMap args) -> QCoro::Task<> {
    if (m_ports.push) co_await m_ports.push(std::move(route), std::move(args));
  };
  // Stays empty for rows that act on the device, and for a screen this kind does not have; then
  // nothing opens.
  const std::optional<DeviceConfigLink> target = link(row);
  switch (row) {
    case R::reports:
    case R::localSockets:
    case R::rules:
    case R::readingsLog:
      if (target) co_await open(target->route, target->arguments);
      break;
    case R::rename:
      co_await renameDevice();
      break;
    case R::restart:
      co_await restartDevice();
      break;
    case R::firmwareUpdate:
      co_await m_firmware->updateFirmware();
      break;
    case R::localFirmwareUpdate:
      co_await m_firmware->updateFromLocalNetwork();
      break;
    case R::hubSignOut:
      co_await signOutHub();
      break;
    case R::freeze:
      co_await toggleFreeze();
      break;
    case R::deleteDevice:
      co_await deleteDevice();
      break;
    default:
      break;
  }
}

// Used inside sentences: an unnamed device becomes a phrase like "this device". Unlike
// deviceTitle() it does not filter names that look like ids.
QString DeviceConfigController::thisDeviceName() const {
  const QString name = m_device ? m_device->deviceName : QString();
  return name.isEmpty() ? AppLocalizations::of(this).text(tx::devicesConfigThisDevice) : name;
}

QCoro::Task<> DeviceConfigController::renameRequest(QString name) {
  const QString id = m_device ? m_device->deviceId : QString();
  ApiQuery query;
  OrderedJson body;
  QString path;
  // The hub's body carries its network values and version from the last load beside the new name,
  // while the other two send the name alone.
  if (m_type == DeviceConfigType::hub) {
    path = QStringLiteral("/Hub/update");
    query = {{QStringLiteral("id"), id}};
    QString ip = m_localIp;
    // The model's address stands in when the record's own field was empty.
    if (ip.isEmpty() && m_device) ip = m_device->localIP.value_or(QString());
    body["DeviceName"] = name.toStdString();
    body["WifiSSID"] = m_wifiSsid.toStdString();
    body["LocalIP"] = ip.toStdString();
    body["MacAddress"] = m_macAddress.toStdString();
    body["FrameworkVersion"] = m_frameworkVersion.toStdString();
    body["IsActive"] = true;
  } else if (m_type == DeviceConfigType::temperature) {
    path = QStringLiteral("/Device/Temperature/update");
    query = {{QStringLiteral("deviceId"), id}};
    body["TemperatureName"] = name.toStdString();
  } else {
    // The remaining branch takes every kind not named above; actionRows() offers the rename there
    // only for plugs.
    path = QStringLiteral("/Device/Extension/update");
    query = {{QStringLiteral("deviceId"), id}};
    body["DeviceName"] = name.toStdString();
  }
  co_await DeviceControlApi::update(path, std::move(query), std::move(body));
}

QCoro::Task<> DeviceConfigController::renameDevice() {
  if (!m_device || !m_ports.askDeviceName) co_return;
  QPointer<DeviceConfigController> self(this);
  const QString failed = AppLocalizations::of(this).text(tx::devicesConfigRenameFailed);
  QString shown = m_device->deviceName;
  QString error;
  // A refused rename opens the dialog again with what was typed and why,
  // until the name is taken or the dialog is cancelled.
  for (;;) {
    const std::optional<QString> name = co_await m_ports.askDeviceName(shown, error);
    // Cancelling the dialog and confirming a blank name both end here, without a request or a
    // message.
    if (!self || !name || name->trimmed().isEmpty()) co_return;
    // Busy is set for each attempt and cleared before the dialog opens again, so the page is not
    // locked while the user types.
    setBusy(true);
    bool renamed = false;
    try {
      co_await renameRequest(name->trimmed());
      renamed = true;
    } catch (...) {
      // Said under the field when the dialog opens again.
    }
    if (!self) co_return;
    if (renamed) {
      try {
        co_await load();
      } catch (...) {
        // The name was taken; the page keeps what it showed.
      }
      if (self) self->setBusy(false);
      co_return;
    }
    setBusy(false);
    // The text goes back as typed, untrimmed; only the request gets the trimmed name.
    shown = *name;
    error = failed;
  }
}

QCoro::Task<> DeviceConfigController::restartDevice() {
  if (!m_device) co_return;
  // Texts and id are taken before the question, so the rest does not depend on m_device, which a
  // load may replace while the dialog is open.
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString deviceId = m_device->deviceId;
  const QString requested = t.text(tx::devicesConfigRestartRequested);
  const QString failed = t.text(tx::devicesConfigRestartFailed);
  QPointer<DeviceConfigController> self(this);
  const bool yes = co_await confirm(t.text(tx::devicesConfigRestartTitle), t.text(tx::devicesConfigRestartBody, m_device->deviceName));
  if (!self || !yes) co_return;
  bool sent = false;
  try {
    // connectHub() returns normally even when it failed, so the connection is tested again below
    // before anything is sent.
    if (!hubConnected()) {
      co_await connectHub();
      if (!self) co_return;
    }
    // Without a connection the hub sends nothing: that is no request.
    if (hubConnected()) {
      QPointer<SignalRService> hub(m_hub);
      co_await hub->restartDeviceRequest(deviceId);
      sent = true;
    }
  } catch (...) {
    // Hub unreachable or the device refused: the user is told the restart failed.
    sent = false;
  }
  // Success here means that the request was handed to the hub, not that the device has restarted.
  if (self) self->showMessage(sent ? requested : failed);
}

QCoro::Task<> DeviceConfigController::deleteDevice() {
  // A hub is not deleted from this page; its owner gets the sign-out row instead.
  if (!m_device || m_type == DeviceConfigType::hub) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString deviceId = m_device->deviceId;
  const QString deleted = t.text(tx::devicesConfigDeviceDeleted);
  const QString failed = t.text(tx::devicesConfigDeleteFailed);
  QPointer<DeviceConfigController> self(this);
  const bool yes = co_await confirm(t.text(tx::devicesConfigDeleteDeviceTitle), t.text(tx::devicesConfigDeleteDeviceBody, m_device->deviceName));
  if (!self || !yes) co_return;
  setBusy(true);
  try {
    const QString userId = co_await configUserId();
    if (!self) co_return;
    const QString kind = deviceConfigKind(m_type).name;
    const std::optional<DeviceDeleteRoute> route = deviceDeleteRouteFor(kind);
    // A kind without a delete route goes through the same catch as a refused request, so the user
    // sees the failure message and the page is freed.
    if (!route) throw std::runtime_error(("no delete endpoint for " + kind).toStdString());
    co_await DeviceControlApi::remove(route->path, userId, route->idParam, deviceId);
    if (!self) co_return;
    // Closing can destroy the controller, so the message and the busy flag come before it. The
    // page closes with true as its result.
    showMessage(deleted);
    setBusy(false);
    if (m_ports.close) m_ports.close(QVariant(true));
    co_return;
  } catch (...) {
    // The user is told the device was not deleted.
    if (self) self->showMessage(failed);
  }
  if (self) self->setBusy(false);
}

QCoro::Task<> DeviceConfigController::loadFreezeState() {
  if (m_deviceId.isEmpty()) co_return;
  QPointer<DeviceConfigController> self(this);
  try {
    const ApiResponse response = co_await DeviceControlApi::freezeState(genericDeviceType(), m_deviceId);
    if (!self) co_return;
    const QJsonObject data = response.data.value_or(QJsonObject());
    const QJsonValue frozen = DeviceJson::firstPresent(data, {u"isFrozen", u"IsFrozen"});
    // Only a real boolean true counts as frozen. An answer without the field, or with another
    // type, shows the device as not frozen, while a failed request leaves the earlier state.
    m_frozen = frozen.isBool() && frozen.toBool();
    m_frozenReason = JsonRead::optString(DeviceJson::firstPresent(data, {u"reason", u"Reason"}));
    // The flags alone are refreshed, since a full refresh would discard edits the user has made in
    // the cards.
    refreshCardFlags();
    Q_EMIT changed();
  } catch (...) {
    // The banner keeps what it showed.
  }
}

QCoro::Task<> DeviceConfigController::toggleFreeze() {
  if (!m_device || m_freezeBusy) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  // The target is fixed before the question, so the request does what the dialog asked even if a
  // load changes m_frozen while it is open.
  const bool target = !m_frozen;
  const QString name = thisDeviceName();
  const QString deviceId = m_device->deviceId;
  const QString done = target ? t.text(tx::devicesConfigDeviceFrozen) : t.text(tx::devicesConfigDeviceUnfrozen);
  const QString failed = target ? t.text(tx::devicesConfigFreezeFailed) : t.text(tx::devicesConfigUnfreezeFailed);
  QPointer<DeviceConfigController> self(this);
  const QString title = target ? t.text(tx::devicesConfigFreezeTitle) : t.text(tx::devicesConfigUnfreezeTitle);
  const QString body = target ? t.text(tx::devicesConfigFreezeBody, name) : t.text(tx::devicesConfigUnfreezeBody, name);
  const bool yes = co_await confirm(title, body);
  if (!self || !yes) co_return;
  // Set only after the user agreed, and separate from setBusy(), so a freeze under way blocks a
  // second one but leaves the other rows usable.
  m_freezeBusy = true;
  Q_EMIT changed();
  try {
    co_await DeviceControlApi::setFrozen(genericDeviceType(), deviceId, target);
    if (!self) co_return;
    // The state changes only after the backend accepted it, so a refusal needs no rollback.
    m_frozen = target;
    // The reason belongs to the freeze that has just ended and must not show up with a later one.
    if (!target) m_frozenReason.reset();
    refreshCardFlags();
    Q_EMIT changed();
    showMessage(done);
  } catch (...) {
    // The user is told the change did not take; the switch keeps its state.
    if (self) self->showMessage(failed);
  }
  if (!self) co_return;
  m_freezeBusy = false;
  Q_EMIT changed();
}

QCoro::Task<> DeviceConfigController::signOutHub() {
  if (!m_device) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString deviceId = m_device->deviceId;
  const QString failed = t.text(tx::devicesConfigHubSignOutFailed);
  const QString immediate = t.text(tx::devicesConfigHubSignedOutImmediate);
  const QString shortly = t.text(tx::devicesConfigHubSignedOutShortly);
  QPointer<DeviceConfigController> self(this);
  const bool yes = co_await confirm(t.text(tx::devicesConfigSignOutHubTitle), t.text(tx::devicesConfigSignOutHubBody, deviceTitle()));
  if (!self || !yes) co_return;
  setBusy(true);
  try {
    const RevokeResult result = co_await SessionApi::revokeDevice(deviceId);
    if (!self) co_return;
    // Three outcomes are told apart: not revoked gives the failure text, revoked with the push
    // delivered says the hub is signed out at once, and revoked without it says it will happen
    // shortly.
    showMessage(!result.revoked ? failed : result.pushDelivered ? immediate : shortly);
  } catch (...) {
    // The user is told the hub could not be signed out.
    if (self) self->showMessage(failed);
  }
  if (self) self->setBusy(false);
}
