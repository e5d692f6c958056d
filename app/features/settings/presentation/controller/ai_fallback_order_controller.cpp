/*
 * Edits the ordered list of AI providers to fall back on and stores it. load fetches the stored
 * chain, the provider settings, the hosts and the shared providers; the list is then edited in
 * memory, and save sends it whole. Hosts and shared providers are kept to turn the ids in a hop
 * into names and to find candidates not yet listed, so titles and candidates depend on a finished
 * load. The managed provider can be a hop of its own or the safety net behind the list, and load
 * turns the net off when the hop exists.
 */
#include "features/settings/presentation/controller/ai_fallback_order_controller.h"

#include "core/observability/app_errors.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/shared/services/api/api_exceptions.h"
#include "l10n/keys/settings.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace {

// Awaits one of the requests started together; the first failure is kept.
template <typename T>
QCoro::Task<> fallbackJoin(QCoro::Task<T>& task, T& into, bool& failed) {
  try {
    // On a throw the target keeps its default value and the error goes no further, so load still
    // waits for the remaining requests. The flag is only ever raised, so a later success cannot
    // hide a failure.
    into = co_await std::move(task);
  } catch (const std::exception&) {
    // The page shows its load failure once all have ended.
    AppErrors::reportCaught(QStringLiteral("ai_fallback_order.load"));
    failed = true;
  }
}

std::optional<QString> fallbackNonEmpty(const QString& text) {
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

}  // namespace

AiFallbackOrderController::AiFallbackOrderController(QObject* parent) : QObject(parent) {}

const AppLocalizations& AiFallbackOrderController::texts() const { return AppLocalizations::of(this); }

bool AiFallbackOrderController::hasManagedHop() const {
  return std::any_of(m_hops.begin(), m_hops.end(), [](const AiChainHop& h) { return h.provider == u"halvix"; });
}

QCoro::Task<> AiFallbackOrderController::load() {
  const QPointer<AiFallbackOrderController> self(this);
  m_loading = true;
  m_error.reset();
  Q_EMIT changed();
  // All four calls are made before the first wait, so they overlap and the total wait is about
  // that of the slowest, not the sum.
  QCoro::Task<AiChain> chainTask = AiProviderApi::getChain();
  QCoro::Task<AiProviderConfig> configTask = AiProviderApi::getConfig();
  QCoro::Task<QList<AiHost>> hostsTask = AiProviderApi::hosts();
  QCoro::Task<QList<SharedProvider>> sharedTask = AiProviderApi::sharedWithMe();
  AiChain chain;
  AiProviderConfig config;
  QList<AiHost> hosts;
  QList<SharedProvider> shared;
  bool failed = false;
  co_await fallbackJoin(chainTask, chain, failed);
  co_await fallbackJoin(configTask, config, failed);
  co_await fallbackJoin(hostsTask, hosts, failed);
  co_await fallbackJoin(sharedTask, shared, failed);
  // The answers sit in locals of this coroutine, so the joins above need no controller; members
  // are off limits until this test.
  if (!self) co_return;
  m_loading = false;
  // One failed request discards all four answers, and the hops, hosts and shared providers of an
  // earlier load stay.
  if (failed) {
    m_error = texts().text(tx::settingsAiFallbackLoadFailed);
    Q_EMIT changed();
    co_return;
  }
  m_hosts = hosts;
  m_shared = shared;
  m_hops = chain.chain;
  // With no chain stored, the provider from the settings becomes the first hop. Provider local,
  // host pc1 and an empty model give one hop with host pc1 and no model.
  if (m_hops.isEmpty()) {
    AiChainHop seed;
    seed.provider = config.provider;
    seed.model = fallbackNonEmpty(config.model);
    seed.hostDeviceId = fallbackNonEmpty(config.hostDeviceId);
    seed.backend = fallbackNonEmpty(config.backend);
    seed.sharedProviderId = fallbackNonEmpty(config.sharedProviderId);
    seed.hasApiKey = config.hasApiKey;
    m_hops.append(seed);
  }
  // The stored flag is the negative of the switch; save turns it back.
  m_alwaysFallBack = !chain.disableManagedFallback;
  // An explicit managed hop replaces the safety net.
  if (hasManagedHop()) m_alwaysFallBack = false;
  Q_EMIT changed();
}

void AiFallbackOrderController::setAlwaysFallBack(bool on) {
  m_alwaysFallBack = on;
  Q_EMIT changed();
}

// Takes the hop as given, without looking for duplicates; candidates is what leaves out hops
// already listed.
void AiFallbackOrderController::add(const AiChainHop& hop) {
  m_hops.append(hop);
  Q_EMIT changed();
}

void AiFallbackOrderController::remove(int index) {
  if (index < 0 || index >= m_hops.size()) return;
  m_hops.removeAt(index);
  Q_EMIT changed();
}

void AiFallbackOrderController::move(int oldIndex, int newIndex) {
  if (oldIndex < 0 || oldIndex >= m_hops.size()) return;
  // Taken out and put back (a rotation of optional fields upsets g++ 12's warnings).
  const AiChainHop hop = m_hops.takeAt(oldIndex);
  // The new index counts places in the list without the moved hop. Moving 0 to 2 in A, B, C first
  // leaves B, C, then puts A at 2, giving B, C, A. The upper bound is the shortened size, so a
  // larger index lands at the end.
  m_hops.insert(std::clamp(newIndex, 0, static_cast<int>(m_hops.size())), hop);
  Q_EMIT changed();
}

QCoro::Task<AiFallbackOrderController::SaveOutcome> AiFallbackOrderController::save() {
  const QPointer<AiFallbackOrderController> self(this);
  m_saving = true;
  Q_EMIT changed();
  AiChain chain;
  chain.chain = m_hops;
  chain.disableManagedFallback = !m_alwaysFallBack;
  SaveOutcome outcome = SaveOutcome::failed;
  try {
    const bool ok = co_await AiProviderApi::saveChain(chain);
    outcome = ok ? SaveOutcome::saved : SaveOutcome::refused;
  } catch (const ApiException& e) {
    // The client raises on an answer without success: a status means the server refused.
    AppErrors::reportCaught(QStringLiteral("ai_fallback_order.save"));
    // A status such as 409 gives refused, while none or 0 counts as failed.
    outcome = e.status() && *e.status() != 0 ? SaveOutcome::refused : SaveOutcome::failed;
  } catch (const std::exception&) {
    // Told on the page; the edits stay.
    AppErrors::reportCaught(QStringLiteral("ai_fallback_order.save"));
    outcome = SaveOutcome::failed;
  }
  // The outcome is a local, so the caller gets it even when the controller is gone.
  if (!self) co_return outcome;
  m_saving = false;
  Q_EMIT changed();
  co_return outcome;
}

QString AiFallbackOrderController::title(const AiChainHop& hop) const {
  const AppLocalizations& t = texts();
  if (hop.provider == u"local") {
    for (const AiHost& h : m_hosts)
      if (h.deviceId == hop.hostDeviceId.value_or(QString())) return h.name;
    // Reached when the hop's device id matches no loaded host, for instance one no longer in the
    // list.
    return t.text(tx::settingsAiYourComputer);
  }
  if (hop.provider == u"shared") {
    for (const SharedProvider& s : m_shared)
      if (s.id == hop.sharedProviderId.value_or(QString())) return s.displayName;
    return t.text(tx::settingsAiFallbackSharedAi);
  }
  if (hop.provider == u"halvix") return QStringLiteral("Halvix AI");
  if (hop.provider.isEmpty()) return {};
  return hop.provider.left(1).toUpper() + hop.provider.mid(1);
}

QString AiFallbackOrderController::subtitle(const AiChainHop& hop) const {
  const AppLocalizations& t = texts();
  if (hop.provider == u"local") {
    // Missing parts are left out along with their separator: backend b1 and model m7 show both
    // with a dot between, backend b1 alone shows just b1.
    QStringList parts;
    if (hop.backend && !hop.backend->isEmpty()) parts << *hop.backend;
    if (hop.model && !hop.model->isEmpty()) parts << *hop.model;
    return parts.isEmpty() ? t.text(tx::settingsAiYourComputer) : parts.join(QStringLiteral(" · "));
  }
  if (hop.provider == u"shared") {
    for (const SharedProvider& s : m_shared)
      if (s.id == hop.sharedProviderId.value_or(QString())) return t.text(tx::settingsAiFallbackSharedBy, s.ownerName);
    return t.text(tx::settingsAiFallbackSharedWithYou);
  }
  if (hop.provider == u"halvix") return t.text(tx::settingsAiFallbackFreeManaged);
  QString text = t.text(tx::settingsAiFallbackByoLabel);
  if (hop.model && !hop.model->isEmpty()) text += QStringLiteral(" · ") + *hop.model;
  return text;
}

QString AiFallbackOrderController::iconFor(const QString& provider) {
  if (provider == u"local") return QStringLiteral("computer");
  if (provider == u"shared") return QStringLiteral("people");
  if (provider == u"halvix") return QStringLiteral("sparkle");
  return QStringLiteral("cloud");
}

// Builds a key from the fields that tell hops apart: local on pc1 with backend b1 and model m7
// gives hop_local_pc1_b1_m7. Empty fields keep their underscore, as in hop_shared_s9__. Hops equal
// in these fields get the same key, even if their API key flags differ.
QString AiFallbackOrderController::identity(const AiChainHop& hop) {
  const QString where = hop.hostDeviceId ? *hop.hostDeviceId : hop.sharedProviderId.value_or(QString());
  return QStringLiteral("hop_") + hop.provider + u'_' + where + u'_' + hop.backend.value_or(QString()) + u'_' +
         hop.model.value_or(QString());
}

QList<AiFallbackCandidate> AiFallbackOrderController::candidates() const {
  const AppLocalizations& t = texts();
  QList<AiFallbackCandidate> out;
  for (const AiHost& host : m_hosts) {
    for (const AiHostBackend& backend : host.backends) {
      if (backend.kind != u"engine" && backend.kind != u"cli") continue;
      QList<std::optional<QString>> models;
      for (const QString& m : backend.models) models.append(m);
      // A backend that names no models still gets one candidate, with no model set and the backend
      // id as its title.
      if (models.isEmpty()) models.append(std::nullopt);
      for (const std::optional<QString>& model : models) {
        // None and empty count as equal here, so a hop with an empty model still hides the
        // candidate without one.
        const bool listed = std::any_of(m_hops.begin(), m_hops.end(), [&](const AiChainHop& h) {
          return h.provider == u"local" && h.hostDeviceId.value_or(QString()) == host.deviceId &&
                 h.backend.value_or(QString()) == backend.id && h.model.value_or(QString()) == model.value_or(QString());
        });
        if (listed) continue;
        AiFallbackCandidate c;
        c.kind = AiFallbackCandidate::Kind::host;
        c.title = model.value_or(backend.id);
        c.subtitle = host.name + QStringLiteral(" · ") + backend.id;
        if (!host.online) c.subtitle += u' ' + t.text(tx::settingsAiFallbackOfflineParen);
        c.hop.provider = QStringLiteral("local");
        c.hop.model = model;
        c.hop.hostDeviceId = host.deviceId;
        c.hop.backend = backend.id;
        out.append(c);
      }
    }
  }
  for (const SharedProvider& s : m_shared) {
    // Matched by the shared id alone; a model set in the hop makes no difference.
    const bool listed = std::any_of(m_hops.begin(), m_hops.end(), [&](const AiChainHop& h) {
      return h.provider == u"shared" && h.sharedProviderId.value_or(QString()) == s.id;
    });
    if (listed) continue;
    AiFallbackCandidate c;
    c.kind = AiFallbackCandidate::Kind::shared;
    c.title = s.displayName;
    c.subtitle = t.text(tx::settingsAiFallbackSharedBy, s.ownerName);
    c.hop.provider = QStringLiteral("shared");
    c.hop.sharedProviderId = s.id;
    out.append(c);
  }
  // Left out while the safety net is on or a managed hop is listed, since the managed provider is
  // then already in use.
  if (!m_alwaysFallBack && !hasManagedHop()) {
    AiFallbackCandidate c;
    c.kind = AiFallbackCandidate::Kind::managed;
    c.title = QStringLiteral("Halvix AI");
    c.subtitle = t.text(tx::settingsAiFallbackFreeManagedShort);
    c.hop.provider = QStringLiteral("halvix");
    out.append(c);
  }
  return out;
}
