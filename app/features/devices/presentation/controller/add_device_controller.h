#pragma once

// The add device form's state and its registration flow: the kind, the home
// Wi-Fi the device is to join, its name and an optional group. Registering
// remembers the attempt (a second one within a day replaces the device),
// files the device into the group and hands over to the hotspot set-up.

#include "core/shared/services/saved_networks_service.h"
#include "features/device_groups/domain/device_group.h"
#include "core/shared/models/device_type.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct AddDevicePorts {
  // The Wi-Fi the computer is on; NetworkInfo's answer when unset.
  std::function<QCoro::Task<std::optional<QString>>()> wifiName;
  // Whether the device can be set up over Bluetooth LE; read once at start.
  // The platform's capability set when unset.
  std::function<bool()> bleSetupSupported;
  // The "send unencrypted?" question of the Bluetooth route; true to go on.
  std::function<QCoro::Task<bool>()> confirmInsecure;
  // Replaces the form's page with `route`.
  std::function<void(QString route, QVariantMap arguments)> replace;
  // Opens `route` above the form.
  std::function<void(QString route)> push;
  // A snack bar; MessageService::show when unset.
  std::function<void(QString text)> showMessage;
};

// The company the device will belong to: the active scope when it is a company's.
struct CompanyScope {
  QString id;
  QString label;
};
std::optional<CompanyScope> companyScope();

class AddDeviceController : public QObject {
  Q_OBJECT
public:
  static constexpr const char* hotspotAddress = "192.168.4.1";
  static constexpr const char* provisionRoute = "/dashboard/adddevice/provision";

  AddDeviceController(std::optional<DeviceType> initialType, bool lockType, AddDevicePorts ports,
                      QObject* parent = nullptr);

  // The three loads (Wi-Fi name, saved networks, groups), not awaited.
  void start();
  // "deviceType" (its lower-case text) and "lockType" (only the boolean true
  // locks), when the arguments are a map holding "deviceType".
  void applyRouteArguments(const QVariant& arguments);

  QString ssid() const { return m_ssid; }
  QString password() const { return m_password; }
  QString deviceName() const { return m_name; }
  // Typing something in a field ends its "missing" mark.
  void setSsid(const QString& text) {
    m_ssid = text;
    if (!text.trimmed().isEmpty()) m_missing.ssid = false;
  }
  void setPassword(const QString& text) {
    m_password = text;
    if (!text.trimmed().isEmpty()) m_missing.password = false;
  }
  void setDeviceName(const QString& text) {
    m_name = text;
    if (!text.trimmed().isEmpty()) m_missing.name = false;
  }

  // The fields the last press of the button found blank; each says so under
  // itself until it is filled in.
  struct Missing {
    bool ssid = false;
    bool password = false;
    bool name = false;
    bool any() const { return ssid || password || name; }
  };
  const Missing& missing() const { return m_missing; }

  DeviceType type() const { return m_type; }
  // None selects a power strip.
  void setType(std::optional<DeviceType> type);
  bool typeLocked() const { return m_typeLocked; }
  bool busy() const { return m_busy; }
  std::optional<QString> error() const { return m_error; }
  bool passwordVisible() const { return m_passwordVisible; }
  void togglePasswordVisible();
  bool saveNetwork() const { return m_saveNetwork; }
  void setSaveNetwork(bool on);
  bool bleSupported() const { return m_bleSupported; }
  // The device gets the password over its unencrypted hotspot: the form says so.
  bool usesHotspot() const { return !m_bleSupported; }

  QList<DeviceGroup> groups() const { return m_groups; }
  std::optional<QString> selectedGroupId() const { return m_groupId; }
  void selectGroup(std::optional<QString> groupId);
  QList<SavedNetwork> savedNetworks() const { return m_saved; }
  void useSavedNetwork(const SavedNetwork& network);

  // Registers the device and hands over to the hotspot set-up.
  QCoro::Task<> add();
  QCoro::Task<> prefillWifi();
  QCoro::Task<> loadSavedNetworks();
  QCoro::Task<> loadGroups();

Q_SIGNALS:
  void changed();
  // The texts of the three fields were set by the form, not typed.
  void textsChanged();

private:
  QCoro::Task<> applySavedPassword();
  QCoro::Task<> registerDevice();
  void show(const QString& text);

  AddDevicePorts m_ports;
  QString m_ssid;
  QString m_password;
  QString m_name;
  DeviceType m_type = DeviceType::extension;
  bool m_typeLocked = false;
  bool m_busy = false;
  std::optional<QString> m_error;
  Missing m_missing;
  bool m_passwordVisible = false;
  QList<DeviceGroup> m_groups;
  std::optional<QString> m_groupId;
  QList<SavedNetwork> m_saved;
  bool m_saveNetwork = true;
  bool m_bleSupported = false;
};
