#pragma once

// The state of the Devices tab: the user's power strips (from the cache,
// then from the backend), their live reach and socket states over MQTT, the
// folded cards and the sockets waiting for their device's confirmation.
// Widgets only render it and forward input.

#include "core/services/devices/socket_toggle_flow.h"
#include "core/shared/models/device_reach.h"
#include "core/shared/models/extension_model.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class SignalRService;

class DevicesController : public QObject {
  Q_OBJECT

public:
  static constexpr Millis loadLimit{12000};
  static constexpr const char* mqttTag = "devices";

  explicit DevicesController(QObject* parent = nullptr);
  ~DevicesController() override;

  // The first load, not awaited.
  void start();
  // Also the refresh, and what runs on coming back from adding a device.
  QCoro::Task<> load();
  // Shows the backend's records (those without a device id dropped).
  void applyRecords(const QList<QJsonObject>& records);

  bool loading() const { return m_loading; }
  bool realtimeConnected() const { return m_realtimeConnected; }
  QString userId() const { return m_userId; }
  const QList<ExtensionModel>& extensions() const { return m_extensions; }
  // Four placeholders while a load runs and nothing is known.
  bool showsSkeletons() const { return m_loading && m_extensions.isEmpty(); }
  bool showsEmptyState() const { return !showsSkeletons() && m_extensions.isEmpty(); }

  DeviceReach reachOf(int row) const;
  bool isCollapsed(const QString& deviceId) const { return m_collapsed.contains(deviceId); }
  void toggleCollapsed(const QString& deviceId);
  bool isPending(const QString& deviceId, const QString& socketId) const;
  // Sockets on, a waiting one counted with the state asked for.
  int onCount(int row) const;
  int rowOf(const QString& deviceId) const;

  // Flips one socket of one strip: the command goes out and the socket
  // waits for the device.
  void toggle(const QString& deviceId, const QString& socketId);
  const SocketToggleFlow& toggles() const { return *m_toggles; }

  static QString cacheKey(const QString& userId);
  // The arguments of the schedule page of one socket.
  QVariantMap scheduleArguments(const QString& deviceId, const QString& socketId) const;

signals:
  // The strips were replaced (a load, the cache, an account change).
  void listReplaced();
  // Something shown beyond one strip changed: loading, the link, the list.
  void changed();
  void stripChanged(int row);

private:
  QCoro::Task<> primeFromCache(QString userId);
  void persistCache(const QString& userId);
  void connectRealtime();
  void onRealtime(bool connected);
  void onAlive(const QString& deviceId, bool alive);
  void onSocket(const QString& deviceId, const QString& socketId, bool status);
  SocketReport applySocket(const QString& deviceId, const QString& socketId, bool status);
  bool cloudConnected() const;
  DeviceControl::CloudSender cloudSender(const QString& deviceId, const QString& socketId, bool status);
  QCoro::Task<> replayOverHub();
  void forgetAccount();
  void notifyStrip(const QString& deviceId);

  std::unique_ptr<SignalRService> m_hub;
  bool m_loading = true;
  bool m_realtimeConnected = false;
  QString m_userId;
  QList<ExtensionModel> m_extensions;
  QSet<QString> m_collapsed;
  SocketToggleFlow* m_toggles = nullptr;  // holds the pending sockets and their timers
};
