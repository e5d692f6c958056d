/*
 * Holds the state behind the AI provider page: the saved configuration, the host list, the busy
 * providers and a counter for the models card. start() begins the first load and the repeating
 * host refresh; what they bring is stored here and announced through changed(). use() saves a
 * choice, then runs load() again so the page shows what the server now holds. The coroutines keep
 * a QPointer to this object and test it after an await, because the page may close while a request
 * runs.
 */
#include "features/settings/presentation/screens/use_ai_provider_controller.h"

#include "core/app_root/account_session.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "features/ai_host/services/ai_host_service.h"
#include "features/ai_host/services/model_inventory_service.h"
#include "l10n/keys/settings.h"

#include <QPointer>

#include <exception>

UseAiProviderController::UseAiProviderController(QObject* parent) : QObject(parent) {}

// Both callbacks run into this object, so they are stopped before its members go. Without an
// account m_statusListener is still a default connection, and disconnecting that does nothing.
UseAiProviderController::~UseAiProviderController() {
  m_timer.cancel();
  QObject::disconnect(m_statusListener);
}

void UseAiProviderController::start() {
  fireAndForget(load(), QStringLiteral("use_ai_provider.load"));
  if (AccountSession::currentIfAny())
    m_statusListener = connect(&AiHostService::instance().status(), &ChangeNotifier::changed, this,
                               [this] { bumpModels(); });
  const QPointer<UseAiProviderController> self(this);
  m_timer = Clock::instance().startTimer(hostsRefreshInterval, true, this, [self] {
    if (self) fireAndForget(self->refreshHosts(), QStringLiteral("use_ai_provider.refresh_hosts"));
  });
}

QString UseAiProviderController::localHostName() const {
  if (!AccountSession::currentIfAny()) return QString();
  return AiHostService::instance().localHostName();
}

QCoro::Task<> UseAiProviderController::load() {
  const QPointer<UseAiProviderController> self(this);
  // Both numbers are taken before the first await, so a host refresh begun later makes this load's
  // rows stale while its configuration still counts.
  const quint64 configSeq = ++m_configSeq;
  const quint64 hostsSeq = ++m_hostsSeq;
  std::optional<AiProviderConfig> config;
  try {
    AiProviderConfig read = co_await AiProviderApi::getConfig();
    config = read;
  } catch (const std::exception&) {
    // The page then marks nothing active and offers every choice.
    AppErrors::reportCaught(QStringLiteral("use_ai_provider.config"));
  }
  if (!self) co_return;
  // The host listing answers its last list on failure and never throws.
  const QList<AiHost> rows = co_await AiProviderApi::hosts();
  if (!self) co_return;
  const QString ownId = AccountSession::currentIfAny() ? AiHostService::currentDeviceId() : QString();
  if (configSeq == m_configSeq) m_config = config;
  m_thisDeviceId = ownId;
  // For example, a load after a save takes host number 4 and a timer tick takes 5 while it waits:
  // 4 no longer matches, so these rows are dropped.
  if (hostsSeq == m_hostsSeq) m_hosts = ModelInventoryService::dedupeHosts(rows, localHostName(), ownId);
  m_loading = false;
  Q_EMIT changed();
}

QCoro::Task<> UseAiProviderController::refreshHosts() {
  if (m_loading) co_return;
  const QPointer<UseAiProviderController> self(this);
  const quint64 seq = ++m_hostsSeq;
  const QList<AiHost> rows = co_await AiProviderApi::hosts();
  if (!self || seq != m_hostsSeq) co_return;
  m_hosts = ModelInventoryService::dedupeHosts(rows, localHostName(), m_thisDeviceId);
  Q_EMIT changed();
}

void UseAiProviderController::applyLoaded(std::optional<AiProviderConfig> config, const QList<AiHost>& hosts,
                                          const QString& thisDeviceId) {
  m_config = std::move(config);
  m_thisDeviceId = thisDeviceId;
  m_hosts = ModelInventoryService::dedupeHosts(hosts, localHostName(), thisDeviceId);
  m_loading = false;
  Q_EMIT changed();
}

bool UseAiProviderController::isHubHost(const AiHost& host) {
  const auto has = [](const QString& s) { return s.toLower().contains(u"hub"); };
  return has(host.name) || has(host.os) || has(host.deviceId);
}

std::optional<AiHost> UseAiProviderController::hubHost() const {
  if (m_hosts.isEmpty()) return std::nullopt;
  for (const AiHost& h : m_hosts)
    if (isHubHost(h)) return h;
  // With hosts A and B, neither a hub, and a configuration naming B, the answer is B; with no
  // configured host it is A.
  if (m_config && !m_config->hostDeviceId.isEmpty())
    for (const AiHost& h : m_hosts)
      if (h.deviceId == m_config->hostDeviceId) return h;
  return m_hosts.first();
}

QList<AiHost> UseAiProviderController::hubHosts() const {
  QList<AiHost> out;
  for (const AiHost& h : m_hosts)
    if (isHubHost(h)) out << h;
  return out;
}

QList<AiHost> UseAiProviderController::computers() const {
  QList<AiHost> out;
  for (const AiHost& h : m_hosts)
    if (!isHubHost(h)) out << h;
  return out;
}

bool UseAiProviderController::isActive(const QString& provider) const {
  return m_config && m_config->provider == provider;
}

QString UseAiProviderController::currentProviderName() const {
  if (!m_config) return QStringLiteral("Halvix AI");
  // This computer and a custom endpoint are named in the reader's words.
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  if (m_config->provider == u"local") return t.text(tx::settingsUseAiMyComputerTitle);
  if (m_config->provider == u"custom") return t.text(tx::settingsUseAiCustomEndpoint);
  if (!m_config->providerName.isEmpty()) return m_config->providerName;
  // Last resort: the bare id, when the configuration carries no display name.
  return m_config->provider;
}

QCoro::Task<bool> UseAiProviderController::use(QString provider, UseAiChoice choice) {
  const QPointer<UseAiProviderController> self(this);
  // Marked before the request and announced at once, so the page can lock the button while the
  // save runs.
  m_busy.insert(provider);
  Q_EMIT changed();
  const auto given = [](const QString& s) -> std::optional<QString> {
    // An empty text becomes no value, so for a choice with just a model the key, host and backend
    // stay unset in the change.
    if (s.isEmpty()) return std::nullopt;
    return s;
  };
  AiProviderConfigChange change;
  change.apiKey = given(choice.apiKey);
  change.model = given(choice.model);
  change.hostDeviceId = given(choice.hostDeviceId);
  change.backend = given(choice.backend);
  // This copy of the key is done with once change holds it; change itself is emptied after the
  // save.
  choice.apiKey.clear();
  bool saved = false;
  try {
    saved = co_await AiProviderApi::saveConfig(provider, choice.deviceControl, change);
  } catch (const std::exception&) {
    // The page says the provider could not be updated.
    AppErrors::reportCaught(QStringLiteral("use_ai_provider.save"));
  }
  change = {};
  if (!self) co_return false;
  if (saved) {
    // saveConfig has emptied the routing's cached configuration already.
    co_await load();
    if (!self) co_return false;
    Q_EMIT message(AppLocalizations::of(this).text(tx::settingsUseAiProviderUpdated));
  } else {
    Q_EMIT message(AppLocalizations::of(this).text(tx::settingsUseAiCouldNotUpdateProvider));
  }
  // Released after the reload, so the button stays busy until the new active provider is known.
  m_busy.remove(provider);
  Q_EMIT changed();
  co_return saved;
}

void UseAiProviderController::bumpModels() {
  ++m_modelsEpoch;
  Q_EMIT modelsChanged();
}
