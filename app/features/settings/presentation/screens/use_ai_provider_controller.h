#pragma once

// Which AI answers the user: the managed service, the hub, one of the
// user's computers (or one model on it) or an own-key cloud provider. Reads
// the provider configuration and the user's hosts, keeps the host list
// fresh every 15 s, and saves a choice as the active provider. Each kind
// of read carries a number and only the latest one's answer is applied, so
// a slow answer never overwrites a newer one. Owned by its page.

#include "core/runtime/clock.h"
#include "core/services/ai_platform/ai_host_models.h"
#include "core/services/ai_platform/ai_provider_models.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What one choice saves besides the provider id; empty texts are not sent.
struct UseAiChoice {
  bool deviceControl = false;
  QString apiKey;
  QString model;
  QString hostDeviceId;
  QString backend;
};

class UseAiProviderController final : public QObject {
  Q_OBJECT
public:
  static constexpr Millis hostsRefreshInterval{15000};

  explicit UseAiProviderController(QObject* parent = nullptr);
  ~UseAiProviderController() override;

  // The first load, the host status listener and the refresh timer.
  void start();

  QCoro::Task<> load();
  // A timer tick: nothing while the first load runs; a failure keeps the list.
  QCoro::Task<> refreshHosts();

  // A host whose name, os or device id holds "hub" in any case.
  static bool isHubHost(const AiHost& host);
  // Where the hub's install and token boxes act: the first hub host, else
  // the configured host, else the first host; none without hosts.
  std::optional<AiHost> hubHost() const;
  QList<AiHost> hubHosts() const;
  QList<AiHost> computers() const;

  bool isActive(const QString& provider) const;
  // The provider's name as the intro shows it.
  QString currentProviderName() const;

  // Saves the choice; true when the server took it and the page read again.
  QCoro::Task<bool> use(QString provider, UseAiChoice choice);
  bool isBusy(const QString& provider) const { return m_busy.contains(provider); }
  bool anyBusy() const { return !m_busy.isEmpty(); }

  // Re-creates the on-device models card.
  void bumpModels();
  int modelsEpoch() const { return m_modelsEpoch; }

  const std::optional<AiProviderConfig>& config() const { return m_config; }
  const QList<AiHost>& hosts() const { return m_hosts; }
  const QString& thisDeviceId() const { return m_thisDeviceId; }
  bool loading() const { return m_loading; }
  bool refreshTimerActive() const { return m_timer.isActive(); }

  // Tests and the benchmark fill the page without a server.
  void applyLoaded(std::optional<AiProviderConfig> config, const QList<AiHost>& hosts, const QString& thisDeviceId);

Q_SIGNALS:
  void changed();
  void modelsChanged();
  // A snack-bar text for the page.
  void message(const QString& text);

private:
  QString localHostName() const;

  std::optional<AiProviderConfig> m_config;
  QList<AiHost> m_hosts;
  QString m_thisDeviceId;
  bool m_loading = true;
  QSet<QString> m_busy;
  int m_modelsEpoch = 0;
  quint64 m_configSeq = 0;
  quint64 m_hostsSeq = 0;
  ClockTimer m_timer;
  QMetaObject::Connection m_statusListener;
};
