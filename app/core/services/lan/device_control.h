#pragma once

// Routes one socket command along the best path open now: the cloud (the
// caller's sender), the device's own address on the LAN, or the offline
// queue. The queue is replayed over MQTT each time its connection comes up
// (once the subscription is granted), whichever screen is open; a queued
// command that a newer command or a newer report of the socket's state has
// overtaken is dropped, never replayed over it. Belongs to the account's
// session.

#include "core/app_root/account_session.h"
#include "core/services/lan/offline_queue.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

enum class ToggleRoute { cloud, lan, queued };

struct ToggleOutcome {
  ToggleRoute route = ToggleRoute::queued;

  static const ToggleOutcome viaCloud;
  static const ToggleOutcome viaLan;
  static const ToggleOutcome wasQueued;
  bool operator==(const ToggleOutcome&) const = default;
};

class DeviceControl : public QObject {
  Q_OBJECT

public:
  // Throws when the command could not be sent.
  using CloudSender = std::function<QCoro::Task<>()>;

  explicit DeviceControl(AccountSession::Key);
  static DeviceControl& instance();

  // A failure of the cloud sender while the cloud is ready and the device
  // alive reaches the caller; every other failure moves on to the next path.
  // A store that cannot keep a command to be queued throws
  // OfflineQueueStoreError.
  QCoro::Task<ToggleOutcome> toggleSocket(bool cloudConnected, CloudSender cloud, bool status, bool deviceAlive,
                                          QString deviceId, std::optional<QString> hubLanIp,
                                          std::optional<QString> deviceLanIp, QString socketId);
  // Replays the queue through `send`, dropping what was overtaken.
  QCoro::Task<int> syncQueue(OfflineQueue::Sender send);
  // The device reported the socket's state (a hub event; MQTT reports are
  // heard here directly): a command queued before it is out of date.
  void noteReportedState(const QString& deviceId, const QString& socketId);

  // The only address a command may try on the LAN: the device's own when the
  // private-host rule accepts it, else the hub's; never both.
  static std::optional<QString> lanAddress(const std::optional<QString>& hubLanIp,
                                           const std::optional<QString>& deviceLanIp);

  // The cloud sender of the screens: the MQTT publish, and the device hub
  // when the publish is refused, unacknowledged or throws. Throws when
  // neither took it.
  static CloudSender mqttThenHub(std::function<QCoro::Task<bool>()> publish, std::function<QCoro::Task<>()> hub);

signals:
  // A replay sent `sent` commands (more than none).
  void queueReplayed(int sent);

private:
  void onMqttConnection(bool connected);
  QCoro::Task<> replayOverMqtt();
  bool overtaken(const QueuedToggle& item) const;
  void discardQueued(const QString& deviceId, const QString& socketId);

  AccountSession* m_session;  // the owner, which outlives this
  // Per socket key, in the order things happened in this run: the newest
  // command issued or report of its state heard, and the command that put
  // the queued item there (none: an item of an earlier run).
  quint64 m_events = 0;
  QHash<QString, quint64> m_latest;
  QHash<QString, quint64> m_queued;
};
