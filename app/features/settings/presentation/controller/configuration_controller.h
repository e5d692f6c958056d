#pragma once

// The configuration page's state: one load of every device family (the
// power strips first, then every other family in parallel, merged in the
// page's order), the LAN ping of the devices with a private address every
// 10 s while the page is open, and the factory reset sent to a device's
// set-up access point. A load carries a generation: the answer of a load
// that a newer one overtook is dropped.

#include "core/runtime/clock.h"
#include "core/shared/models/device_reach.h"
#include "features/settings/data/configuration_devices.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;

struct ConfigurationPorts {
  // The non-dismissible reset confirmation: true only for "Delete".
  std::function<QCoro::Task<bool>()> confirmReset;
  // The Wi-Fi network the computer is on, when known.
  std::function<QCoro::Task<std::optional<QString>>()> wifiName;
  std::function<void(const QString& text)> showMessage;
  // Pushes a named route and completes when it returns.
  std::function<QCoro::Task<>(QString route, QVariantMap arguments)> pushRoute;
  // Whether the cloud path is up (the connectivity mode is online).
  std::function<bool()> online;
  // Every family's list for the user (ConfigurationFamilies::fetch unless
  // given); the strips' failure is raised.
  std::function<QCoro::Task<ConfigFamilies>(QString userId)> fetch;
};

class ConfigurationController final : public QObject {
  Q_OBJECT
public:
  static constexpr Millis pingPeriod{10000};
  static constexpr Millis pingTimeout{3000};
  static constexpr Millis resetTimeout{10000};
  // The set-up access point's base, a setting so tests can point it elsewhere.
  static constexpr const char* accessPointSetting = "deviceAccessPointBase";
  static constexpr const char* defaultAccessPoint = "http://192.168.4.1";
  // Why a reset was refused on another network (kept in English, as the
  // other request failures are).
  static constexpr const char* notOnDeviceWifi = "this computer is not on a device's set-up Wi-Fi";

  explicit ConfigurationController(ConfigurationPorts ports = {}, QObject* parent = nullptr);
  ~ConfigurationController() override;

  bool isLoading() const { return m_loading; }
  std::optional<QString> error() const { return m_error; }
  const QList<ConfigDevice>& devices() const { return m_devices; }
  const QHash<QString, bool>& pingResults() const { return m_pingResults; }
  bool isDeleting() const { return m_deleting; }
  QString userId() const { return m_userId; }
  bool pingLoopRunning() const { return m_pingTimer.isActive(); }
  bool isPinging() const { return m_pinging; }
  int pingPasses() const { return m_pingPasses; }

  // Runs on creation of the page, pull to refresh, retry and return from the
  // pages the page opens.
  QCoro::Task<> load();
  // One pass over the devices, one after another; skipped while a pass runs.
  QCoro::Task<> pingAll();
  void startPingLoop();
  QCoro::Task<> deleteConnectedDeviceViaWifi();

  DeviceReach reachOf(const ConfigDevice& device) const;
  // {"deviceId", "deviceType", "deviceName", "isOwner"}.
  QVariantMap tapArguments(const ConfigDevice& device) const;
  // Opens the device's configuration page and reloads when it returns.
  QCoro::Task<> openDevice(ConfigDevice device);
  QCoro::Task<> openAddDevice();

  // "http://192.168.4.1/resetfactory", or the configured base's.
  static QUrl resetUrl();
  // What a reset's answer shows.
  static QString resetMessage(int status, const QByteArray& body, const AppLocalizations& t);
  // The ping outcomes applied to the page's results.
  static void applyPingResults(QHash<QString, bool>& results, const QList<std::pair<QString, bool>>& outcomes);

Q_SIGNALS:
  // The load's state (loading, error, devices).
  void changed();
  // A ping pass finished: only the ping results changed.
  void pingsChanged();
  void deletingChanged();

private:
  void setState(const std::function<void()>& change);

  ConfigurationPorts m_ports;
  bool m_loading = true;
  std::optional<QString> m_error;
  QList<ConfigDevice> m_devices;
  QHash<QString, bool> m_pingResults;
  ClockTimer m_pingTimer;
  bool m_pinging = false;
  int m_pingPasses = 0;
  bool m_deleting = false;
  QString m_userId;
  quint64 m_generation = 0;
};
