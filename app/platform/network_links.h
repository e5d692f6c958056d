#pragma once

// The computer's network links, for the parts that care whether a local
// network is there (connectivity modes, MQTT, media auto-download rules).
//
//   NetworkLinkService& links = NetworkLinkService::instance();
//   QList<NetworkLink> now = co_await links.links();   // may throw: treat as "no link"
//   QObject::connect(&links, &NetworkLinkService::linksChanged, ctx, [](QList<NetworkLink> l) { ... });
//   std::optional<QHostAddress> own = co_await links.wifiIpv4Address();  // null without Wi-Fi
//
// The list holds one entry per kind present, in enum order, or just `none`.
// linksChanged fires when that list changes (the system service looks every
// few seconds on the app clock, while anyone listens). Tests install FakeNetworkLinks from
// tests/support with setInstance().

#include "core/runtime/clock.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

enum class NetworkLink { wifi, ethernet, vpn, mobile, none };
QString networkLinkName(NetworkLink link);

class NetworkLinkService : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  ~NetworkLinkService() override = default;

  virtual QCoro::Task<QList<NetworkLink>> links() = 0;
  // The IPv4 address of the first Wi-Fi link that is up; null when there is none.
  virtual QCoro::Task<std::optional<QHostAddress>> wifiIpv4Address() = 0;

  // Wi-Fi, Ethernet and VPN reach the local network; mobile and none do not.
  static bool hasLanLink(const QList<NetworkLink>& links);

  // The system's service unless one was set; setInstance(nullptr) restores it.
  static NetworkLinkService& instance();
  static void setInstance(NetworkLinkService* service);

Q_SIGNALS:
  void linksChanged(const QList<NetworkLink>& links);
};

// Reads the interfaces that are up, running and have a usable address.
class SystemNetworkLinks final : public NetworkLinkService {
  Q_OBJECT
public:
  static constexpr Millis pollInterval{5000};
  explicit SystemNetworkLinks(QObject* parent = nullptr);

  QCoro::Task<QList<NetworkLink>> links() override;
  QCoro::Task<std::optional<QHostAddress>> wifiIpv4Address() override;
  QList<NetworkLink> scan() const;
  // The kind of one interface; nullopt for loopback and container plumbing.
  static std::optional<NetworkLink> classify(const QString& name, QNetworkInterface::InterfaceType type);

  // Whether the interfaces are being looked at every few seconds: only
  // while linksChanged has a listener.
  bool isWatching() const;

protected:
  void connectNotify(const QMetaMethod& signal) override;
  void disconnectNotify(const QMetaMethod& signal) override;

private:
  void poll();
  ClockTimer m_timer;
  QList<NetworkLink> m_last;
};
