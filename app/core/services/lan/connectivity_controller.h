#pragma once

// Decides, once for the process, whether the app works online (the backend
// answers), local-only (it does not, but a Wi-Fi, Ethernet or VPN link is
// there) or offline. The owners of the MQTT and device-hub links report
// their state here; listeners hear of mode changes only.

#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class NetworkLinkService;
enum class NetworkLink;

enum class ConnMode { online, localOnly, offline };
QString connModeName(ConnMode mode);

class ConnectivityController : public ValueNotifier<ConnMode> {
  friend class AppRoot;
public:
  static constexpr Millis probeTimeout{2500};
  static constexpr Millis probeInterval{12000};

  static ConnectivityController& instance();
  // Tests make their own over a fake link service.
  explicit ConnectivityController(NetworkLinkService* links = nullptr, QObject* parent = nullptr);
  ~ConnectivityController() override;

  ConnMode mode() const { return value(); }
  bool isStarted() const { return m_started; }
  bool lanLinkPresent() const { return m_lanPresent; }
  bool cloudReachable() const { return m_cloudReachable; }

  // Once per run: the first LAN check and the first probe, then the link
  // changes (while the network is wanted) and a probe every 12 s.
  QCoro::Task<> start();
  // One reachability probe, then the mode recomputed. A probe that ends
  // after a newer one started changes nothing. None while the network is
  // not wanted: the mode stays as it was.
  QCoro::Task<> probeNow();
  // Whether anything needs the network now (someone is signed in); probes
  // and their TLS wait for it. Unset, it always is.
  void setNetworkWanted(std::function<bool()> wanted) { m_networkWanted = std::move(wanted); }
  // The answer of the network-wanted check may have changed (a sign-in, a
  // switch or a sign-out): wanted, the links are looked at and a probe goes
  // out, and link changes are followed; not wanted, they no longer are.
  void networkWantedChanged();
  static QUrl reachabilityProbeUri();

  void setMqttConnected(bool connected);
  void setSignalrConnected(bool connected);
  void dispose();

private:
  NetworkLinkService& links() const;
  bool networkWanted() const;
  void watchLinks(bool watch);
  QCoro::Task<> refreshLan();
  void recompute();
  void onLinkReport(bool& flag, bool connected);

  NetworkLinkService* m_links = nullptr;
  bool m_lanPresent = true;
  bool m_cloudReachable = true;
  bool m_signalrConnected = false;
  bool m_mqttConnected = false;
  bool m_started = false;
  quint64 m_probeGeneration = 0;
  std::optional<QList<NetworkLink>> m_lastLinks;
  QMetaObject::Connection m_linkSubscription;
  ClockTimer m_probeTimer;
  std::function<bool()> m_networkWanted;
};

// The check the dashboard and the device list make before a device command;
// every command passes in this system.
class LocalModeGate {
  friend class AppRoot;
public:
  static LocalModeGate& instance();
  QCoro::Task<bool> ensure();
};
