#pragma once

// One socket switch as a screen runs it. The switch does not flip at once:
// the command goes out along the best open route, the socket shows a spinner,
// and it settles when the device reports the socket's state, when the route
// already settled it (LAN, offline queue), when the command fails, or after
// 3 s without a word from the device. Each screen brings its gate, its cloud
// link, its texts and the records it shows; the flow keeps one confirmation
// timer per socket, keyed "<device id>-<socket id>".

#include "core/runtime/clock.h"
#include "core/services/lan/device_control.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

// The texts a screen shows for the flow's outcomes.
struct SocketToggleTexts {
  QString localModeLocked;  // the local-mode gate said no
  QString savedWillSync;    // the command went to the offline queue
  QString noConfirmation;   // the device did not report within the timeout
  QString toggleFailed;     // the command could not be sent
  QString notKept;          // it had to be queued, and the queue's store failed
};

// The socket to switch, as the screen's record holds it now.
struct SocketToggleTarget {
  QString deviceId;
  QString socketId;
  bool status = false;  // the current state; the command asks for the opposite
  bool deviceAlive = false;
  std::optional<QString> hubLocalIp;
  std::optional<QString> localIp;
};

// What the screen found for a socket the device reported.
enum class SocketReport { unknownDevice, unknownSocket, applied };

class SocketToggleFlow : public QObject {
  Q_OBJECT

public:
  static constexpr Millis confirmTimeout{3000};

  struct Ports {
    // Asked before every command; false stops it. Empty: the local-mode gate
    // while the app is local-only, nothing otherwise.
    std::function<QCoro::Task<bool>()> gate;
    // Whether the screen's cloud link is up now.
    std::function<bool()> cloudConnected;
    // The screen's cloud sender for one command; it must throw when nothing
    // took the command.
    std::function<DeviceControl::CloudSender(const QString& deviceId, const QString& socketId, bool status)>
        cloudSender;
    // Sets the socket's shown state in the screen's records.
    std::function<SocketReport(const QString& deviceId, const QString& socketId, bool status)> apply;
    std::function<SocketToggleTexts()> texts;
  };

  explicit SocketToggleFlow(Ports ports, QObject* parent = nullptr);
  ~SocketToggleFlow() override;

  static QString keyOf(const QString& deviceId, const QString& socketId);
  // The gate the screens share: the local-mode gate while local-only.
  static QCoro::Task<bool> standardGate();

  // Runs one switch to its end; never throws. A second switch of the same
  // socket replaces the first one's timer.
  QCoro::Task<> toggle(SocketToggleTarget target);
  // The same, not awaited.
  void start(SocketToggleTarget target);

  // The device's own report of a socket (a socket-state message or a hub
  // event). A report for a device the screen does not hold changes nothing
  // and leaves the socket waiting; any other report settles the socket, and
  // its value wins even when it differs from what was asked.
  void confirm(const QString& deviceId, const QString& socketId, bool status);

  bool isPending(const QString& deviceId, const QString& socketId) const;
  int pendingCount() const { return static_cast<int>(m_pending.size()); }
  // A pending socket counts with the state asked for.
  bool countsAsOn(const QString& deviceId, const QString& socketId, bool status) const;

  // Forgets every waiting socket without a word (the account changed);
  // commands still on their way settle nothing.
  void clear();

signals:
  // A socket of `deviceId` started or stopped waiting, or changed its state.
  void changed(const QString& deviceId);

private:
  struct Pending {
    ClockTimer timer;
    std::uint64_t serial = 0;
  };

  void expire(const QString& key, std::uint64_t serial, const QString& deviceId);
  // Ends the wait of `key` when it is still the one `serial` started.
  bool settle(const QString& key, std::uint64_t serial);
  SocketToggleTexts texts() const;
  void show(const QString& text, bool report = true);

  Ports m_ports;
  std::map<QString, Pending> m_pending;
  std::uint64_t m_nextSerial = 0;
  std::uint64_t m_generation = 0;  // moves on with clear()
};
