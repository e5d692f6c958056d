#pragma once

// Handing a registered device the home Wi-Fi over its set-up hotspot: the
// page tries again and again until the device answers and takes its config,
// up to a thousand times, and a cancel deletes the registration.

#include "core/runtime/clock.h"
#include "features/devices/domain/hotspot_setup.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class LanHttpAbort;

struct AddDeviceProvisionPorts {
  // The Wi-Fi the computer is on; NetworkInfo's answer when unset.
  std::function<QCoro::Task<std::optional<QString>>()> wifiName;
  // Opens `route` above "/dashboard", dropping what lies between.
  std::function<void(QString route, QVariantMap arguments)> pushAboveDashboard;
  // Opens "/dashboard" alone.
  std::function<void()> goDashboard;
  // Closes the page.
  std::function<void()> pop;
  // A snack bar; MessageService::show when unset.
  std::function<void(QString text)> showMessage;
};

class AddDeviceProvisionController : public QObject {
  Q_OBJECT
public:
  static constexpr int maxAttempts = 1000;

  AddDeviceProvisionController(const QVariant& routeArguments, AddDeviceProvisionPorts ports,
                               QObject* parent = nullptr);
  ~AddDeviceProvisionController() override;

  const ProvisionArguments& arguments() const { return m_args; }
  int attempt() const { return m_attempt; }
  std::optional<QString> error() const { return m_error; }
  bool running() const { return m_running; }
  bool cancelling() const { return m_cancelling; }
  std::optional<int> expectedSocketCount() const { return m_socketCount; }

  // The attempts until the device took its config, all failed, or a cancel.
  // Retry runs it again once it ended; a second call while it runs does nothing.
  QCoro::Task<> run();
  // Stops the attempts, closes a request in flight and deletes the
  // registration; the page closes whatever the backend answered. Once only.
  QCoro::Task<> cancel();

Q_SIGNALS:
  void changed();

private:
  enum class Outcome { setUp, notSetUp, stopped };
  QCoro::Task<Outcome> attemptOnce(bool powerStrip, std::shared_ptr<LanHttpAbort> abort);
  QCoro::Task<bool> ping(std::shared_ptr<LanHttpAbort> abort);
  QCoro::Task<bool> probeSocketCount(std::shared_ptr<LanHttpAbort> abort);
  QCoro::Task<bool> sendConfig(Millis limit, std::shared_ptr<LanHttpAbort> abort);
  QCoro::Task<bool> onHotspotOrUnknown();
  void show(const QString& text);

  AddDeviceProvisionPorts m_ports;
  ProvisionArguments m_args;
  int m_attempt = 0;
  std::optional<QString> m_error;
  bool m_running = false;
  bool m_cancelled = false;
  bool m_cancelling = false;
  std::optional<int> m_socketCount;
  std::shared_ptr<LanHttpAbort> m_abort;
};
