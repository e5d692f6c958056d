/*
 * Shows, adds, edits and removes saved networks through SavedNetworksService, with dialogs and
 * messages supplied as ports. addOrEdit() and remove() ask the user, call the service, report the
 * result and then run load(), after a failure too, so the rows follow what the service lists.
 */
#include "features/settings/presentation/controller/saved_networks_controller.h"

#include "l10n/keys/settings.h"

#include <QPointer>

// Without an edit or confirm port the defaults answer as if the user had cancelled, so nothing is
// saved or removed.
SavedNetworksController::SavedNetworksController(SavedNetworksPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)) {
  if (!m_ports.edit)
    m_ports.edit = [](std::optional<SavedNetwork>) -> QCoro::Task<std::optional<SavedNetworkEntry>> {
      co_return std::nullopt;
    };
  if (!m_ports.confirmRemove) m_ports.confirmRemove = [](QString) -> QCoro::Task<bool> { co_return false; };
  if (!m_ports.showMessage) m_ports.showMessage = [](const QString&) {};
}

void SavedNetworksController::toggleReveal(const QString& ssid) {
  // remove() returns true when the name was in the set, so a revealed password is hidden by the
  // test itself and only a hidden one is inserted.
  if (!m_revealed.remove(ssid)) m_revealed.insert(ssid);
  Q_EMIT changed();
}

QString SavedNetworksController::passwordLine(const SavedNetwork& network) const {
  // Checked first, so a network without a password shows bullets as well until it is revealed.
  if (!isRevealed(network.ssid)) return QString::fromUtf8(bullets);
  if (network.password.isEmpty()) return AppLocalizations::of(this).text(tx::settingsSavedNetworksOpenNetwork);
  return network.password;
}

QString SavedNetworksController::cleanSsid(const QString& text) {
  QString s = text;
  // Quotes go before trimming, so spaces just inside them are cut too: " Home " in quotes becomes
  // Home.
  s.remove(QLatin1Char('"'));
  return s.trimmed();
}

QCoro::Task<> SavedNetworksController::load() {
  QPointer<SavedNetworksController> self(this);
  m_loading = true;
  Q_EMIT changed();
  QList<SavedNetwork> networks = co_await SavedNetworksService::list();
  if (!self) co_return;
  // Replaced only once the answer is here, so the old rows stay while loading.
  m_networks = std::move(networks);
  m_loading = false;
  Q_EMIT changed();
}

QCoro::Task<> SavedNetworksController::addOrEdit(std::optional<SavedNetwork> existing) {
  QPointer<SavedNetworksController> self(this);
  const bool editing = existing.has_value();
  const std::optional<SavedNetworkEntry> entry = co_await m_ports.edit(existing);
  if (!self || !entry) co_return;
  // Editing keeps the network's name whatever the field holds.
  const QString ssid = cleanSsid(editing ? existing->ssid : entry->ssid);
  // A name made only of quotes or spaces is empty by now; the call ends with no save, message or
  // reload.
  if (ssid.isEmpty()) co_return;
  const QString password = entry->password;
  const bool saved = co_await SavedNetworksService::save(ssid, password);
  if (!self) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  if (!saved)
    m_ports.showMessage(QString::fromLatin1(saveFailed));
  else
    m_ports.showMessage(editing ? t.text(tx::settingsSavedNetworksUpdated) : t.text(tx::settingsSavedNetworksSaved));
  co_await load();
}

QCoro::Task<> SavedNetworksController::remove(SavedNetwork network) {
  QPointer<SavedNetworksController> self(this);
  const QString ssid = network.ssid;
  const bool confirmed = co_await m_ports.confirmRemove(ssid);
  if (!self || !confirmed) co_return;
  const bool removed = co_await SavedNetworksService::remove(ssid);
  if (!self) co_return;
  if (!removed)
    m_ports.showMessage(QString::fromLatin1(removeFailed));
  else
    m_ports.showMessage(AppLocalizations::of(this).text(tx::settingsSavedNetworksRemoved, ssid));
  co_await load();
}
