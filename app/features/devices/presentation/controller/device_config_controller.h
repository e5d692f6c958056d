#pragma once

// The state and the work of the device configuration page: which device it
// shows (from the route), loading its record strictly step by step, the
// page's own device-hub connection and what its events change, the sockets
// (switch, edit, delete) and the operations on the device as a whole
// (rename, restart, delete, freeze, hub sign-out). The page widget renders
// this state and forwards input; everything that needs the user goes
// through the ports, so the controller runs without widgets.

#include "core/services/devices/socket_toggle_flow.h"
#include "core/shared/models/device_capabilities.h"
#include "core/shared/models/extension_model.h"
#include "features/devices/domain/device_config_type.h"
#include "features/devices/presentation/controller/device_config_card_context.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AutoUpdateCardController;
class DeepSleepCardController;
class FirmwareUpdateController;
class SignalRService;
class VoiceAssistantCardController;

// What the socket edit sheet gave back.
struct SocketEdit {
  QString name;  // trimmed
  QString icon;  // an icon key
  bool deleteRequested = false;

  static SocketEdit deletion() { return {{}, {}, true}; }
  bool operator==(const SocketEdit&) const = default;
};

// The rows of the device actions card, in the card's order.
enum class DeviceActionRow {
  firmwareVersion,
  wifiNetwork,
  localAddress,
  hardwareAddress,
  reports,
  localSockets,  // a power strip switched over the local network
  rules,
  readingsLog,
  rename,
  restart,
  firmwareUpdate,
  localFirmwareUpdate,
  hubSignOut,
  freeze,
  deleteDevice,
  sharedDevice,
};

// Where a link row of the page leads.
struct DeviceConfigLink {
  QString route;
  QVariantMap arguments;
};

struct DeviceConfigPorts {
  // The danger-styled confirmation; true only on an explicit yes.
  std::function<QCoro::Task<bool>(QString title, QString body)> confirm;
  // The rename dialog, holding `currentName`; `error` (when not empty) under the
  // field says why the last try was refused. Nothing when cancelled.
  std::function<QCoro::Task<std::optional<QString>>(QString currentName, QString error)> askDeviceName;
  // The socket edit sheet; nullopt when dismissed.
  std::function<QCoro::Task<std::optional<SocketEdit>>(QString name, QString icon)> editSocket;
  // Opens a route over the page and completes when it has closed.
  std::function<QCoro::Task<>(QString route, QVariantMap arguments)> push;
  // Closes the page with a result.
  std::function<void(QVariant result)> close;
  // A snack bar; MessageService::show when unset.
  std::function<void(QString text)> showMessage;
};

class DeviceConfigController : public QObject {
  Q_OBJECT
public:
  explicit DeviceConfigController(DeviceConfigPorts ports, QObject* parent = nullptr);
  ~DeviceConfigController() override;

  // Reads the route arguments once a usable device id is known (later calls
  // do nothing then) and starts a load without waiting for it.
  void start(const QVariant& routeArguments);
  // The whole load: record, hub connection, freeze state, in that order.
  QCoro::Task<> load();

  // The page's state.
  bool loading() const { return m_loading; }
  bool busy() const { return m_busy; }
  bool isPlug() const { return m_isPlug; }
  bool isOwner() const { return m_isOwner; }
  bool frozen() const { return m_frozen; }
  std::optional<QString> frozenReason() const { return m_frozenReason; }
  bool freezeBusy() const { return m_freezeBusy; }
  QString deviceId() const { return m_deviceId; }
  QString deviceName() const { return m_deviceName; }
  QString deviceType() const { return m_deviceType; }
  QString deviceTypeKey() const { return m_deviceTypeKey; }
  DeviceConfigType type() const { return m_type; }
  const std::optional<ExtensionModel>& device() const { return m_device; }
  // The raw record the device was read from; empty for the placeholder.
  const QJsonObject& record() const { return m_record; }
  QString frameworkVersion() const { return m_frameworkVersion; }
  QString wifiSsid() const { return m_wifiSsid; }
  QString localIp() const { return m_localIp; }
  QString macAddress() const { return m_macAddress; }
  bool autoUpdateEnabled() const { return m_autoUpdateEnabled; }
  int autoUpdateHour() const { return m_autoUpdateHour; }
  std::optional<bool> batteryCapable() const { return m_batteryCapable; }
  bool deepSleepEnabled() const { return m_deepSleepEnabled; }
  int sleepIntervalMinutes() const { return m_sleepIntervalMinutes; }
  int offlineThresholdMinutes() const { return m_offlineThresholdMinutes; }
  bool customInterval() const { return m_customInterval; }
  const DeviceCapabilities& capabilities() const { return m_capabilities; }

  // The resource name of the device paths (freeze, deep sleep).
  QString genericDeviceType() const;
  QString deviceTitle() const;
  static bool isGuid(const QString& text);
  // Whether the page's hub connection is up.
  bool hubConnected() const;
  SignalRService* hub() const { return m_hub; }
  // The page has sockets to list: a power strip, or a record that has some.
  bool showsVoiceAssistant() const;
  bool showsAutoUpdate() const;
  bool showsDeepSleep() const;
  bool isBatteryCapable() const;

  // The setting sections, fed with the page's state after every change of it.
  DeviceConfigCardContext cardContext() const;
  FirmwareUpdateController* firmware() const { return m_firmware; }
  VoiceAssistantCardController* voiceAssistant() const { return m_voice; }
  AutoUpdateCardController* autoUpdate() const { return m_autoUpdate; }
  DeepSleepCardController* deepSleep() const { return m_deepSleep; }

  // Sockets.
  bool isPending(const QString& socketId) const;
  QCoro::Task<> toggle(QString socketId);
  QCoro::Task<> editSocket(QString socketId);
  QCoro::Task<> deleteSocket(QString socketId);
  // Opens the add-socket page and reloads once it has closed.
  QCoro::Task<> addSocket();

  // The actions card.
  QList<DeviceActionRow> actionRows() const;
  // Where a link row leads for this kind of device; nothing for a row that
  // is no link or a kind without that screen.
  std::optional<DeviceConfigLink> link(DeviceActionRow row) const;
  // Whether the row's action can run now (rows without one: false).
  bool rowEnabled(DeviceActionRow row) const;
  // Runs the row's action.
  QCoro::Task<> runRow(DeviceActionRow row);
  QCoro::Task<> renameDevice();
  QCoro::Task<> restartDevice();
  QCoro::Task<> deleteDevice();
  QCoro::Task<> toggleFreeze();
  QCoro::Task<> signOutHub();

  // For the sections: the page's confirmation, snack bar and busy flag.
  QCoro::Task<bool> confirm(QString title, QString body);
  void showMessage(const QString& text);
  void setBusy(bool busy);

Q_SIGNALS:
  // Any state above changed.
  void changed();
  // A load put a new record in place.
  void recordLoaded();

private:
  QCoro::Task<QList<QJsonObject>> fetchRecordsForType(QString userId);
  QCoro::Task<QList<QJsonObject>> fetchHubs(QString userId);
  QCoro::Task<> connectHub();
  QCoro::Task<> loadFreezeState();
  QCoro::Task<> renameRequest(QString name);
  void applyDeepSleep(std::optional<bool> batteryCapable, bool enabled, int interval, int threshold);
  void refreshCards();
  void refreshCardFlags();
  void applyRecord(const QJsonObject& raw, const std::optional<ExtensionModel>& match, const QString& userId);
  void onAlive(const QString& deviceId, bool alive);
  void onSocketStatus(const QString& deviceId, const QString& socketId, bool status);
  SocketReport applySocket(const QString& deviceId, const QString& socketId, bool status);
  SocketModel* socketById(const QString& socketId);
  QString thisDeviceName() const;

  DeviceConfigPorts m_ports;
  SignalRService* m_hub = nullptr;
  // The socket commands waiting for the device's word, one per socket.
  SocketToggleFlow* m_flow = nullptr;
  FirmwareUpdateController* m_firmware = nullptr;
  VoiceAssistantCardController* m_voice = nullptr;
  AutoUpdateCardController* m_autoUpdate = nullptr;
  DeepSleepCardController* m_deepSleep = nullptr;

  bool m_loading = true;
  bool m_busy = false;
  bool m_isPlug = true;
  QString m_deviceId;
  QString m_deviceName;
  DeviceConfigType m_type = DeviceConfigType::extension;
  std::optional<ExtensionModel> m_device;
  QJsonObject m_record;
  bool m_isOwner = true;
  bool m_routeIsOwner = true;
  bool m_autoUpdateEnabled = true;
  int m_autoUpdateHour = 2;
  bool m_frozen = false;
  std::optional<QString> m_frozenReason;
  bool m_freezeBusy = false;
  QString m_frameworkVersion;
  QString m_wifiSsid;
  QString m_localIp;
  QString m_macAddress;
  QString m_deviceType;
  QString m_deviceTypeKey;
  std::optional<bool> m_batteryCapable;
  bool m_deepSleepEnabled = false;
  int m_sleepIntervalMinutes = 30;
  int m_offlineThresholdMinutes = 5;
  bool m_customInterval = false;
  DeviceCapabilities m_capabilities;
};
