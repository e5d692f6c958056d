#pragma once

// The state of the home screen and everything that changes it: the one-pass
// load of every device family (with the per-user cache shown first), the
// live updates from MQTT, the LAN ping, the offline-queue replay and the
// controls the screen offers (socket switch, reading refresh, company view).
// Widgets only render it; tests drive it without any.

#include "core/runtime/clock.h"
#include "features/cameras/data/datasources/cameras_service.h"
#include "core/services/lan/connectivity_controller.h"
#include "core/services/mqtt/mqtt_routing.h"
#include "core/shared/navigation/app_navigator.h"
#include "features/dashboard/data/dashboard_device_families.h"
#include "features/dashboard/presentation/controller/dashboard_records.h"
#include "platform/app_lifecycle.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class SignalRService;
class SocketToggleFlow;

// Why a load ended without its device list, and what the user is told.
enum class DashboardFailureKind { sessionExpired, unauthorized, connection, other };
DashboardFailureKind classifyDashboardFailure(std::exception_ptr error);
QString dashboardFailureDetail(std::exception_ptr error);
// The snack bar when something is on screen, else the error page's text.
QString dashboardFailureText(DashboardFailureKind kind, bool hasContent);

class DashboardScreenState : public QObject {
  Q_OBJECT
public:
  static constexpr Millis liveProblemGrace{3000};
  static constexpr Millis pingInterval{5000};
  static constexpr Millis pingTimeout{1500};
  static constexpr Millis reloadDelay{2000};
  static constexpr Millis startupRetryDelay{3000};
  static constexpr Millis confirmationTimeout{3000};
  static constexpr Millis hubConnectLimit{15000};
  static constexpr qint64 freshnessMs = 90000;
  static constexpr const char* mqttTag = "dashboard";

  struct Ports {
    std::function<void(const QString& text)> showMessage;                  // the app's snack bar
    std::function<void(const QString& route, const QVariantMap& args)> openRoute;  // the app navigator
    std::function<QCoro::Task<RecoveryOutcome>()> recoverSession;  // after a 401
  };

  explicit DashboardScreenState(QObject* parent = nullptr);
  ~DashboardScreenState() override;

  void setPorts(Ports ports);
  // Listeners, the first load and the one start-up retry.
  void start();
  // Listeners and timers stop; every later callback or await changes nothing.
  void dispose();
  bool isMounted() const { return m_mounted; }
  // The screen came on screen or left it: the device pings run only while it shows.
  void setShown(bool shown);
  bool pinging() const { return m_pingTimer.isActive(); }

  // --- loading
  QCoro::Task<> load();
  // Shows a cached picture of the home: its non-empty parts replace the shown ones.
  void applyCached(DashboardCacheEntry entry);
  int loadGeneration() const { return m_loadGeneration; }

  // --- fields
  const QList<ExtensionModel>& extensions() const { return m_extensions; }
  const InsertionMap<TempReading>& temps() const { return m_temps; }
  const InsertionMap<QString>& tempNames() const { return m_tempNames; }
  const QList<IrDevice>& irDevices() const { return m_irDevices; }
  const InsertionMap<FamilyDeviceState>& detectors() const { return m_detectors; }
  const InsertionMap<FamilyDeviceState>& sensors() const { return m_sensors; }
  const InsertionMap<FamilyDeviceState>& covers() const { return m_covers; }
  const InsertionMap<FamilyDeviceState>& voiceHubs() const { return m_voiceHubs; }
  const QList<cameras_data::CameraItem>& cameras() const { return m_cameras; }
  QString userId() const { return m_userId; }
  bool loading() const { return m_loading; }
  std::optional<QString> error() const { return m_error; }
  bool hasLoaded() const { return m_hasLoaded; }
  bool hasCompany() const { return m_hasCompany; }
  bool showCompanyView() const { return m_showCompanyView; }
  bool savingCompanyView() const { return m_savingCompanyView; }
  std::optional<QString> userName() const { return m_userName; }
  std::optional<QString> pictureUrl() const { return m_pictureUrl; }
  bool mqttConnected() const { return m_mqttConnected; }
  bool hubConnected() const { return m_hubConnected; }
  bool liveProblem() const { return m_liveProblem; }
  std::optional<ConnMode> connMode() const { return m_connMode; }
  bool isPending(const QString& deviceId, const QString& socketId) const;
  bool isRefreshing(const QString& deviceId) const { return m_refreshing.contains(deviceId); }
  // Devices that answered the LAN ping; kept apart from the cloud's alive flag.
  bool isLanReachable(const QString& deviceId) const { return m_lanReachable.contains(deviceId); }

  // --- figures of the screen, computed afresh
  int deviceCount() const;
  int socketTotal() const;
  int socketsOn() const;
  int onlineCount() const;
  bool hasDevices() const;
  bool hasContent() const;
  std::optional<double> averageTemperature() const;
  // A cover or voice hub counts as online only with a reading at most 90 s old.
  bool isFresh(const FamilyDeviceState& state) const;

  // --- controls
  QCoro::Task<> toggleSocket(QString deviceId, QString socketId);
  QCoro::Task<> runReadingRefresh(QString deviceId, std::function<QCoro::Task<bool>()> fetch);
  QCoro::Task<bool> refreshVoiceHub(QString deviceId);
  QCoro::Task<bool> refreshCover(CoverKind kind, QString deviceId);
  QCoro::Task<> setCompanyView(bool value);
  // The error page's button: clears the error and loads.
  void retry();
  void openRoute(const QString& route, const QVariantMap& args = {});

  // --- live updates
  MqttDeviceHandlers handlers();
  void onMqttConnection(bool connected);
  void onHubConnection(bool connected);
  void onConnModeChanged();
  void onActiveAccountChanged();
  void onLifecycleChanged(AppLifecycleState state);
  bool cloudConnected() const;
  QCoro::Task<> cloudSocketCommand(QString deviceId, QString socketId, bool on);
  QCoro::Task<> flushOfflineQueue();
  void onQueueReplayed(int sent);
  QCoro::Task<> pingAllDevicesIfNeeded();
  // GET http://<address>/ping within 1.5 s, only for a private host; no redirects.
  static QCoro::Task<bool> quickPing(QString address);

Q_SIGNALS:
  // Everything may have changed: rebuild.
  void changed();
  // Only this device's tile and the totals changed.
  void deviceChanged(const QString& deviceId);
  // The shown user changed: per-user widgets are made anew for this user.
  void userChanged(const QString& userId);

private:
  enum class LoadEnd { finished, stopped };
  QCoro::Task<LoadEnd> loadSteps(int generation);
  QCoro::Task<> handleLoadFailure(int generation, std::exception_ptr error);
  bool current(int generation) const { return m_mounted && generation == m_loadGeneration; }
  void switchUser(const QString& userId);
  void clearUserFields();
  QCoro::Task<> restoreFromCache(QString userId);
  QCoro::Task<> persistCache(QString userId);
  QCoro::Task<> startCameraHost(QString userId);
  QCoro::Task<> startLive(int generation);
  void startPinging();

  QCoro::Task<> loadTemperatures(int generation, QString userId);
  QCoro::Task<> loadFamily(int generation, QString userId, DashboardFamilies::Family family);
  QCoro::Task<> loadVoiceHubs(int generation, QString userId);
  QCoro::Task<> loadIrDevices(int generation);
  QCoro::Task<> loadCameras(int generation, QString userId);

  SocketToggleFlow* makeToggleFlow();
  void evaluateLiveProblem();
  void scheduledLoad();
  void startLoad();
  void show(const QString& text);
  ExtensionModel* extension(const QString& deviceId);
  void rebuild() { Q_EMIT changed(); }

  void onAlive(const QString& deviceId, bool alive);
  void onSocket(const QString& deviceId, const QString& socketId, bool on);
  void onTemperature(const QString& deviceId, std::optional<double> celsius, std::optional<double> humidity);
  void onTemperatureAlive(const QString& deviceId, bool alive);
  void onDetectorReading(const QString& deviceId, const QJsonObject& reading);
  void onDetectorAlive(const QString& deviceId, bool alive);
  void onCoverReading(const QString& deviceId, const QJsonObject& reading);
  void onCoverAlive(const QString& deviceId, bool alive);
  void onVoiceHub(const QString& deviceId, const QJsonObject& reading);
  void onVoiceHubAlive(const QString& deviceId, bool alive);

  Ports m_ports;
  std::unique_ptr<SignalRService> m_hub;
  QList<ExtensionModel> m_extensions;
  InsertionMap<TempReading> m_temps;
  InsertionMap<QString> m_tempNames;
  QList<IrDevice> m_irDevices;
  InsertionMap<FamilyDeviceState> m_detectors;
  InsertionMap<FamilyDeviceState> m_sensors;
  InsertionMap<FamilyDeviceState> m_covers;
  InsertionMap<FamilyDeviceState> m_voiceHubs;
  QList<cameras_data::CameraItem> m_cameras;
  QString m_userId;
  bool m_loading = true;
  std::optional<QString> m_error;
  bool m_hasLoaded = false;
  bool m_hasCompany = false;
  bool m_showCompanyView = false;
  bool m_savingCompanyView = false;
  SocketToggleFlow* m_toggles = nullptr;  // the confirmation timers of socket commands
  QSet<QString> m_refreshing;
  QSet<QString> m_lanReachable;
  std::optional<QString> m_userName;
  std::optional<QString> m_pictureUrl;
  ClockTimer m_pingTimer;
  // Off screen the devices are not pinged.
  bool m_hidden = false;
  bool m_liveStarted = false;
  ClockTimer m_reloadTimer;
  ClockTimer m_startupRetry;
  int m_loadGeneration = 0;
  bool m_hubConnected = false;
  bool m_mqttConnected = false;
  std::optional<ConnMode> m_connMode;
  bool m_liveProblem = false;
  ClockTimer m_liveProblemTimer;
  std::optional<AppLifecycleState> m_lifecycleState;
  bool m_mounted = false;
  bool m_started = false;
  QList<QMetaObject::Connection> m_listeners;
  QMetaObject::Connection m_replayListener;  // to this session's device control
};
