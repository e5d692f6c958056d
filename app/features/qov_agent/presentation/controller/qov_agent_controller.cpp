/*
 * Holds the state behind the agent's screens and keeps it in step with the runtime through
 * coroutines that announce changes with changed(). load reads the provider chain, hub, credits and
 * agent, then stores them together, or falls back to the sample agent through applyPreview. State,
 * host and schedule edits change m_agent first and send it afterwards; the answered record
 * replaces it, and a refusal may bring the previous one back. These edits return a sentence for
 * the user, or nothing when there is nothing to say. A wait can outlive the controller, so self is
 * checked before members are touched again, and counters make late answers to load and
 * saveSchedule lose against newer calls.
 */
#include "features/qov_agent/presentation/controller/qov_agent_controller.h"

#include "core/i18n/app_localization_scope.h"
#include "core/observability/app_errors.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/services/devices/hub_devices_service.h"
#include "features/qov_agent/data/qov_agent_preview_data.h"
#include "l10n/keys/ai.h"

#include <QPointer>
#include <QRegularExpression>

namespace qov_agent {

namespace {

const QRegularExpression& transitionPattern() {
  // Built on the first call and shared afterwards, since compiling a pattern costs more than
  // matching it.
  static const QRegularExpression pattern(QStringLiteral(R"(invalid\s+transition\s+([a-z]+)\s*->\s*([a-z]+))"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

const AppLocalizations& controllerTexts() { return AppLocalizationScope::instance().current(); }

// A state name from the runtime in the user's words, lower case as it reads
// inside a sentence; a name the app does not know stays as it came.
QString controllerStateWord(const AppLocalizations& t, const QString& wire) {
  // The conversion has to return some state even for an unknown word. Turning the state back into
  // its name and comparing shows whether the word was really known.
  const AgentState state = agentStateFromWire(wire);
  if (agentStateName(state) != wire) return wire;
  return QovL10n::localizedLabel(state, t).toLower();
}

bool isUnavailableStatus(int status) { return status == 500 || status == 502 || status == 503 || status == 504; }

}  // namespace

std::optional<AgentTransitionRejection> parseAgentTransitionRejection(const QString& message) {
  if (message.isEmpty()) return std::nullopt;
  const QRegularExpressionMatch match = transitionPattern().match(message);
  if (!match.hasMatch()) return std::nullopt;
  // Lower case on both sides lets the names be compared with each other and with agentStateName:
  // "Paused -> PAUSED" counts as the same state.
  return AgentTransitionRejection{match.captured(1).toLower(), match.captured(2).toLower()};
}

std::optional<QString> agentServerReason(const QString& message) {
  const QString trimmed = message.trimmed();
  // A text starting with "<" is markup, such as an error page of a proxy, and not a sentence for
  // the user.
  if (trimmed.isEmpty() || trimmed.startsWith(u'<')) return std::nullopt;
  const QString lower = trimmed.toLower();
  // These general phrases explain nothing, so callers fall back to their own wording.
  if (lower == u"request failed" || lower == u"network error" || lower == u"no internet connection" || lower == u"null")
    return std::nullopt;
  QString line = trimmed.section(u'\n', 0, 0).trimmed();
  if (line.isEmpty()) return std::nullopt;
  // A long line is cut to 160 units plus the ellipsis, 161 in all.
  if (line.size() > 160) line = line.left(160) + QStringLiteral("…");
  return line;
}

std::optional<QString> humanizeAgentServerReason(const QString& message) {
  const std::optional<QString> reason = agentServerReason(message);
  if (!reason) return std::nullopt;
  // A refused transition is reworded with translated state names; another reason is passed on as
  // the server wrote it. "running -> running" gives the sentence for a state already reached,
  // "stopped -> paused" the one that names both.
  if (const auto rejection = parseAgentTransitionRejection(*reason)) {
    const AppLocalizations& t = controllerTexts();
    const QString to = controllerStateWord(t, rejection->to);
    if (rejection->alreadyInTargetState()) return t.text(tx::aiQovAlreadyInState, to);
    return t.text(tx::aiQovWillNotMove, controllerStateWord(t, rejection->from), to);
  }
  return reason;
}

QovAgentController::QovAgentController(QovAgentControllerPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)) {
  // Each port left empty gets the real service here, so a caller can replace a single one and
  // later code can call them all without testing for empty ones.
  if (!m_ports.start) m_ports.start = [](QString id) { return QovAgentApi::start(std::move(id)); };
  if (!m_ports.pause) m_ports.pause = [](QString id) { return QovAgentApi::pause(std::move(id)); };
  if (!m_ports.stop) m_ports.stop = [](QString id) { return QovAgentApi::stop(std::move(id)); };
  // This lambda is itself a coroutine. It captures nothing, so its suspended body does not depend
  // on the function object staying alive.
  if (!m_ports.hasHub)
    m_ports.hasHub = []() -> QCoro::Task<bool> {
      const QList<MyHub> hubs = co_await HubDevicesService::listMine();
      co_return !hubs.isEmpty();
    };
  if (!m_ports.fetchCredits) m_ports.fetchCredits = [] { return AiProviderApi::getCredits(); };
  if (!m_ports.fetchChain) m_ports.fetchChain = [] { return AiProviderApi::getChain(); };
  if (!m_ports.getTasks) m_ports.getTasks = [](QString id) { return QovAgentApi::getTasks(std::move(id)); };
  if (!m_ports.saveTask)
    m_ports.saveTask = [](QString id, QDateTime at, QString request) {
      return QovAgentApi::saveTask(std::move(id), std::move(at), std::move(request));
    };
  if (!m_ports.confirmTask)
    m_ports.confirmTask = [](QString id, QString task, bool approve) {
      return QovAgentApi::confirmTask(std::move(id), std::move(task), approve);
    };
  if (!m_ports.resolveTask)
    m_ports.resolveTask = [](QString id, QString task, AgentResolveAnswer answer) {
      return QovAgentApi::resolveTask(std::move(id), std::move(task), std::move(answer));
    };
  if (!m_ports.cancelTask)
    m_ports.cancelTask = [](QString id, QString task) { return QovAgentApi::cancelTask(std::move(id), std::move(task)); };
  if (!m_ports.getInstructions)
    m_ports.getInstructions = [](QString id) { return QovAgentApi::getInstructions(std::move(id)); };
  if (!m_ports.addInstruction)
    m_ports.addInstruction = [](QString id, QString text) {
      return QovAgentApi::addInstruction(std::move(id), std::move(text));
    };
  if (!m_ports.editInstruction)
    m_ports.editInstruction = [](QString id, int index, QString text) {
      return QovAgentApi::editInstruction(std::move(id), index, std::move(text));
    };
  if (!m_ports.deleteInstruction)
    m_ports.deleteInstruction = [](QString id, int index) { return QovAgentApi::deleteInstruction(std::move(id), index); };
  if (!m_ports.replaceInstructions)
    m_ports.replaceInstructions = [](QString id, QStringList list) {
      return QovAgentApi::replaceInstructions(std::move(id), std::move(list));
    };
}

QovAgentController::~QovAgentController() = default;

QCoro::Task<QovAgentController::HostsRead> QovAgentController::hostsOrPreview() {
  try {
    QList<AgentHost> hosts = co_await QovAgentApi::getHosts();
    // The second value tells the caller whether these are real hosts or the sample ones.
    co_return HostsRead{std::move(hosts), false};
  } catch (const std::exception&) {
    // Reported by the client; the sample hosts keep the tab usable.
  }
  co_return HostsRead{QovAgentPreviewData::hosts(), true};
}

QCoro::Task<ProviderInfo> QovAgentController::providersOrDefault() {
  try {
    ProviderInfo info = co_await QovAgentApi::getProviders();
    co_return info;
  } catch (const std::exception&) {
    // Reported by the client; the default note says the same thing.
  }
  co_return ProviderInfo();
}

// Runs, hosts and providers are read one after the other, and each has its own fallback, so one
// failed read leaves the other two real. Nothing is stored in the controller here; the caller does
// that after its own check that the controller still exists.
QCoro::Task<QovAgentController::Detail> QovAgentController::loadAgentDetail(QString agentId) {
  Detail detail;
  try {
    detail.runs = co_await QovAgentApi::getRuns(agentId);
  } catch (const std::exception&) {
    // Reported by the client; the sample runs stand in without leaving live mode.
    detail.runs = QovAgentPreviewData::runs();
    detail.sampleRuns = true;
  }
  HostsRead hosts = co_await hostsOrPreview();
  detail.hosts = std::move(hosts.hosts);
  detail.sampleHosts = hosts.sample;
  detail.providerInfo = co_await providersOrDefault();
  co_return detail;
}

void QovAgentController::applyPreview() {
  m_dataSource = QovAgentDataSource::preview;
  // The sample flags mark single sample lists inside live mode. In preview everything is sample
  // data and m_dataSource already says so. No signal is sent from here; the callers emit it.
  m_sampleRuns = false;
  m_sampleHosts = false;
  m_needsAgent = false;
  m_agent = QovAgentPreviewData::agent();
  m_runs = QovAgentPreviewData::runs();
  m_hosts = QovAgentPreviewData::hosts();
  m_providerInfo = ProviderInfo();
}

QCoro::Task<> QovAgentController::load() {
  // Each load takes a new number. If a second load starts while the first waits, the first finds 1
  // instead of 2 at the end and drops what it read.
  const quint64 generation = ++m_generation;
  QPointer<QovAgentController> self(this);
  m_loading = true;
  // Tasks and instructions are emptied at once and not read again by this function, so the three
  // flags of each return to their starting values as well.
  m_tasks.clear();
  m_tasksLoaded = false;
  m_tasksLoadFailed = false;
  m_instructions.clear();
  m_instructionsLoaded = false;
  m_instructionsLoadFailed = false;
  m_instructionsInSync = false;
  emit changed();

  QStringList chain;
  try {
    const AiChain read = co_await m_ports.fetchChain();
    for (const AiChainHop& hop : read.chain) chain.append(hop.provider);
    // The managed provider comes after the user's own hops, so it is last in the order unless the
    // user turned it off.
    if (!read.disableManagedFallback) chain.append(QStringLiteral("halvix"));
  } catch (const std::exception&) {
    // Without the user's order the provider tab shows its fallback sentence.
    chain.clear();
  }
  // The next step reads m_ports, which is gone if the controller was destroyed during the wait.
  // The same holds after each later wait that is followed by member access.
  if (!self) co_return;
  bool hub = false;
  try {
    hub = co_await m_ports.hasHub();
  } catch (const std::exception&) {
    // Ownership unknown counts as no hub; a later save keeps the stored hub entry.
    hub = false;
  }
  if (!self) co_return;
  std::optional<AiCredits> credits;
  try {
    credits = co_await m_ports.fetchCredits();
  } catch (const std::exception&) {
    // No balance read: the credit box and the paused note stay away.
    credits.reset();
  }
  if (!self) co_return;

  bool live = false;
  std::optional<AgentRecord> agent;
  Detail detail;
  try {
    const QList<AgentRecord> agents = co_await QovAgentApi::getAgents();
    if (!self) co_return;
    // Any answer from the runtime means live mode, even an empty list; a missing agent is then
    // shown as one to be created, not as a preview.
    live = true;
    if (agents.isEmpty()) {
      HostsRead hosts = co_await hostsOrPreview();
      detail.hosts = std::move(hosts.hosts);
      detail.sampleHosts = hosts.sample;
      if (!self) co_return;
      detail.providerInfo = co_await providersOrDefault();
    } else {
      // Only the first agent of the list is used.
      agent = agents.first();
      detail = co_await loadAgentDetail(agent->id);
    }
  } catch (const QovAgentApiUnavailable&) {
    // Reported by the client: no runtime answers, so the sample agent is shown.
    live = false;
  } catch (const std::exception& e) {
    // The handler above leaves reporting to the client; other errors are reported here before the
    // preview takes over.
    AppErrors::report(QString::fromUtf8(e.what()), QStringLiteral("qov_agent.load"));
    live = false;
  }
  // Nothing read so far has touched a member. A result that is out of date ends here and leaves
  // m_loading to the newer load.
  if (!self || generation != m_generation) co_return;

  // From here on there is no wait, so listeners see the whole new state with one signal and never
  // a mix of old and new.
  m_providerChain = chain;
  m_hasHub = hub;
  m_credits = credits;
  m_creditsLoaded = credits.has_value();
  if (live) {
    m_dataSource = QovAgentDataSource::live;
    // Set only in live mode with an empty agent list.
    m_needsAgent = !agent.has_value();
    m_agent = agent;
    m_runs = detail.runs;
    m_hosts = detail.hosts;
    m_providerInfo = detail.providerInfo;
    m_sampleRuns = detail.sampleRuns;
    m_sampleHosts = detail.sampleHosts;
  } else {
    applyPreview();
  }
  m_loading = false;
  emit changed();
}

QovAgentController::Busy::Busy(QovAgentController& owner, bool QovAgentController::*flag)
    : m_owner(&owner), m_flag(flag) {
  // The flag is raised before the signal, so a listener already sees the operation as running.
  owner.*flag = true;
  emit owner.changed();
}

void QovAgentController::Busy::done() {
  if (!m_owner) return;
  QovAgentController* owner = m_owner;
  // Cleared before the signal goes out, so a second call, even from a listener of changed(), does
  // nothing.
  m_owner = nullptr;
  owner->*m_flag = false;
  emit owner->changed();
}

QCoro::Task<std::optional<QString>> QovAgentController::createAgent() {
  // A second request while the first is still running is ignored without a message, so it cannot
  // create another agent.
  if (m_creating) co_return std::nullopt;
  QPointer<QovAgentController> self(this);
  Busy busy(*this, &QovAgentController::m_creating);
  if (m_dataSource == QovAgentDataSource::preview) {
    applyPreview();
    busy.done();
    co_return std::nullopt;
  }
  std::optional<QovAgentApiUnavailable> failure;
  try {
    const AgentRecord created = co_await QovAgentApi::createAgent();
    if (!self) co_return std::nullopt;
    m_needsAgent = false;
    m_agent = created;
    // Shows the new agent right away; its runs, hosts and provider follow when the reads below are
    // finished.
    emit changed();
    const Detail detail = co_await loadAgentDetail(created.id);
    if (!self) co_return std::nullopt;
    m_runs = detail.runs;
    m_hosts = detail.hosts;
    m_providerInfo = detail.providerInfo;
    m_sampleRuns = detail.sampleRuns;
    m_sampleHosts = detail.sampleHosts;
  } catch (const QovAgentApiUnavailable& e) {
    // The failure is kept and handled after the block, where the check of self and the end of the
    // busy state serve both outcomes.
    failure = e;
  }
  if (!self) co_return std::nullopt;
  // Must come after the check of self, because it writes to a member of the controller.
  busy.done();
  if (!failure) co_return std::nullopt;
  const QString sentence = humanError(*failure);
  co_return sentence;
}

QCoro::Task<std::optional<QString>> QovAgentController::start() { return control(AgentState::running, ControlAction::start); }
QCoro::Task<std::optional<QString>> QovAgentController::pause() { return control(AgentState::paused, ControlAction::pause); }
QCoro::Task<std::optional<QString>> QovAgentController::stop() { return control(AgentState::stopped, ControlAction::stop); }

QCoro::Task<std::optional<QString>> QovAgentController::control(AgentState target, ControlAction action) {
  // Without an agent, or with one already in the target state, no request is sent.
  if (!m_agent || m_agent->state == target) co_return std::nullopt;
  QPointer<QovAgentController> self(this);
  const AgentRecord previous = *m_agent;
  // The new state shows before the runtime has answered; `previous` is kept for the way back.
  m_agent = previous.copyWith(target);
  emit changed();
  if (m_dataSource == QovAgentDataSource::preview) co_return std::nullopt;
  const auto& operation = action == ControlAction::start ? m_ports.start
                          : action == ControlAction::pause ? m_ports.pause
                                                           : m_ports.stop;
  // A copy, because `operation` refers into m_ports and the call may still be running when the
  // controller is gone.
  const auto call = operation;
  std::optional<QovAgentApiUnavailable> failure;
  try {
    const AgentRecord answered = co_await call(previous.id);
    if (!self) co_return std::nullopt;
    m_agent = answered;
    emit changed();
    co_return std::nullopt;
  } catch (const QovAgentApiUnavailable& e) {
    failure = e;
  }
  if (!self) co_return std::nullopt;
  const std::optional<AgentTransitionRejection> rejection = parseAgentTransitionRejection(failure->message());
  // Pausing that is refused with "paused -> paused" has reached its goal and counts as success.
  // "stopped -> paused" names two different states and goes on to the rollback.
  if (rejection && rejection->alreadyInTargetState() && rejection->to == agentStateName(target)) {
    // The runtime had made the move already.
    m_agent = previous.copyWith(target);
    emit changed();
    co_return std::nullopt;
  }
  // Unlike the two save functions, a failed control call is rolled back even when the failure is a
  // passing one.
  m_agent = previous;
  emit changed();
  const QString sentence = humanControlError(*failure, action);
  co_return sentence;
}

QString QovAgentController::humanControlError(const QovAgentApiUnavailable& failure, ControlAction action) {
  const AppLocalizations& t = controllerTexts();
  const std::optional<int> status = failure.status();
  // Comparing the optional itself is deliberate: without a status neither this test nor the next
  // one matches, and the message decides.
  if (status == 403) return t.text(tx::aiQovNoPermission);
  if (status == 0) return t.text(tx::aiQovNoConnectionTryAgain);
  const bool unavailable = status && isUnavailableStatus(*status);
  // For an unavailable server its message is left out, since the sentence for that case takes no
  // reason.
  const std::optional<QString> reason =
      unavailable ? std::nullopt : humanizeAgentServerReason(failure.message());
  switch (action) {
    case ControlAction::pause:
      if (unavailable) return t.text(tx::aiQovPauseUnavailable);
      return reason ? t.text(tx::aiQovPauseFailedReason, *reason) : t.text(tx::aiQovPauseFailed);
    case ControlAction::stop:
      if (unavailable) return t.text(tx::aiQovStopUnavailable);
      return reason ? t.text(tx::aiQovStopFailedReason, *reason) : t.text(tx::aiQovStopFailed);
    case ControlAction::start: break;
  }
  if (unavailable) return t.text(tx::aiQovStartUnavailable);
  return reason ? t.text(tx::aiQovStartFailedReason, *reason) : t.text(tx::aiQovStartFailed);
}

QString QovAgentController::humanError(const QovAgentApiUnavailable& failure) {
  const AppLocalizations& t = controllerTexts();
  const std::optional<int> status = failure.status();
  // The missing status must be tested first, as the later tests read the value. No status, 0 and
  // 408 all mean that no answer arrived.
  if (!status || *status == 0 || *status == 408) return t.text(tx::aiQovNoConnectionNotSaved);
  if (*status == 403) return t.text(tx::aiQovNoPermission);
  if (*status == 404) return t.text(tx::aiQovNotSupportedNotSaved);
  if (isUnavailableStatus(*status)) return t.text(tx::aiQovUnavailableNotSaved);
  // Only statuses not handled above get here, for example 400 or 409, where the server's own words
  // can help.
  if (const auto reason = humanizeAgentServerReason(failure.message())) return t.text(tx::aiQovSaveFailedReason, *reason);
  return t.text(tx::aiQovSaveFailed);
}

// Decides whether a failed save keeps the user's edit: with no status, 0, 408, 500, 502, 503 or
// 504 it stays, while 403 or 404 takes it back.
bool QovAgentController::isTransient(const QovAgentApiUnavailable& failure) {
  const std::optional<int> status = failure.status();
  return !status || *status == 0 || *status == 408 || isUnavailableStatus(*status);
}

QSet<HostKind> QovAgentController::ownedHostKinds() const {
  QSet<HostKind> owned;
  if (m_dataSource == QovAgentDataSource::preview) {
    // In preview each kind among the sample hosts counts as owned, so none of them is filtered
    // out.
    for (const AgentHost& h : m_hosts) owned.insert(h.kind);
    return owned;
  }
  // In live mode cloud and desktop always count, a hub only when hasHub found one, and a dedicated
  // host only when the runtime lists it. The app kind is not added.
  owned = {HostKind::cloud, HostKind::desktop};
  if (m_hasHub) owned.insert(HostKind::hub);
  for (const AgentHost& h : m_hosts)
    if (h.kind == HostKind::dedicated) owned.insert(HostKind::dedicated);
  return owned;
}

std::optional<AgentHost> QovAgentController::hostFor(HostKind kind) const {
  // The first host of a kind wins when there are several.
  for (const AgentHost& h : m_hosts)
    if (h.kind == kind) return h;
  return std::nullopt;
}

// Builds the list to show: stored entries first, in the user's order, then hosts that have no
// entry yet. Stored [cloud on] with the hosts desktop and cloud gives [cloud on, desktop off].
QList<HostPreference> QovAgentController::hostPreferences() const {
  const QSet<HostKind> owned = ownedHostKinds();
  QList<HostPreference> out;
  QSet<HostKind> seen;
  if (m_agent) {
    // Taken by value, so filling in an id below does not change the stored configuration.
    for (HostPreference p : m_agent->config.hostPreferences) {
      // Kinds not owned are hidden, and of two entries of one kind only the first is kept, so a
      // kind appears at most once.
      if (!owned.contains(p.kind) || seen.contains(p.kind)) continue;
      if (!p.id)
        if (const auto host = hostFor(p.kind)) p.id = host->id;
      out.append(p);
      seen.insert(p.kind);
    }
  }
  for (const AgentHost& h : m_hosts) {
    if (!owned.contains(h.kind) || seen.contains(h.kind)) continue;
    // A host without an entry starts disabled; it is used only after the user turns it on.
    out.append(HostPreference{h.kind, false, h.id});
    seen.insert(h.kind);
  }
  return out;
}

std::optional<HostKind> QovAgentController::hostInUse() const {
  std::optional<HostKind> firstEnabled;
  for (const HostPreference& p : hostPreferences()) {
    if (!p.enabled) continue;
    if (!firstEnabled) firstEnabled = p.kind;
    const auto host = hostFor(p.kind);
    // The first enabled host that is also available wins: with desktop enabled but unavailable and
    // cloud enabled and available, the result is cloud.
    if (host && host->status.available) return p.kind;
  }
  // When no enabled host is available, the user's first choice is still named. Cloud is the answer
  // only when nothing is enabled, and without an agent there is none.
  if (firstEnabled) return firstEnabled;
  if (!m_agent) return std::nullopt;
  return HostKind::cloud;
}

// True exactly when an agent exists and no shown entry is enabled, the case in which hostInUse
// answers cloud by itself.
bool QovAgentController::hostInUseIsFallback() const {
  if (!m_agent) return false;
  for (const HostPreference& p : hostPreferences())
    if (p.enabled) return false;
  return true;
}

// Puts the stored entries the user could not see back into the list, so saving the visible part
// does not delete them.
QList<HostPreference> QovAgentController::mergeHidden(const QList<HostPreference>& stored,
                                                      const QList<HostPreference>& shown) {
  QSet<HostKind> shownKinds;
  for (const HostPreference& p : shown) shownKinds.insert(p.kind);
  QList<HostPreference> out = shown;
  for (qsizetype i = 0; i < stored.size(); ++i) {
    if (shownKinds.contains(stored[i].kind)) continue;
    // A hidden entry returns to its old index, limited to the end of the list. Stored [hub, cloud,
    // desktop] with shown [desktop, cloud] gives [hub, desktop, cloud].
    out.insert(qMin(i, out.size()), stored[i]);
  }
  return out;
}

QCoro::Task<std::optional<QString>> QovAgentController::reorderHost(int from, int to) {
  QList<HostPreference> list = hostPreferences();
  if (from < 0 || from >= list.size()) co_return std::nullopt;
  // Taken before the removal, when it is the last valid index; afterwards it equals the size, so
  // inserting there appends. With three hosts, moving 0 to 9 is bounded to 2 and ends last.
  const int last = static_cast<int>(list.size()) - 1;
  const HostPreference moved = list.takeAt(from);
  list.insert(qBound(0, to, last), moved);
  std::optional<QString> sentence = co_await saveHostPreferences(list);
  co_return sentence;
}

QCoro::Task<std::optional<QString>> QovAgentController::toggleHost(HostKind kind, bool enabled) {
  // Works on the shown list, so hosts that had no stored entry are saved along with the toggled
  // one. A kind that is not shown changes nothing.
  QList<HostPreference> list = hostPreferences();
  for (HostPreference& p : list)
    if (p.kind == kind) p.enabled = enabled;
  std::optional<QString> sentence = co_await saveHostPreferences(list);
  co_return sentence;
}

QCoro::Task<std::optional<QString>> QovAgentController::saveHostPreferences(QList<HostPreference> shown) {
  if (!m_agent) co_return std::nullopt;
  QPointer<QovAgentController> self(this);
  const AgentRecord previous = *m_agent;
  // The merged list is both stored and sent, so screen and runtime get the same order.
  const QList<HostPreference> sent = mergeHidden(previous.config.hostPreferences, shown);
  AgentConfig config = previous.config;
  config.hostPreferences = sent;
  m_agent = previous.copyWith(std::nullopt, config);
  emit changed();
  if (m_dataSource == QovAgentDataSource::preview) co_return std::nullopt;
  std::optional<QovAgentApiUnavailable> failure;
  try {
    const std::optional<QList<HostPreference>> prefs = sent;
    // Left empty because this save concerns only the hosts; saveSchedule does the reverse.
    const std::optional<AgentSchedule> noSchedule;
    const AgentRecord answered = co_await QovAgentApi::updateAgent(previous.id, prefs, noSchedule);
    if (!self) co_return std::nullopt;
    m_agent = answered;
    emit changed();
    co_return std::nullopt;
  } catch (const QovAgentApiUnavailable& e) {
    failure = e;
  }
  if (!self) co_return std::nullopt;
  // After a passing failure the edit stays in m_agent and only the sentence tells the user about
  // it; a real refusal restores the previous record.
  if (!isTransient(*failure)) {
    m_agent = previous;
    emit changed();
  }
  const QString sentence = humanError(*failure);
  co_return sentence;
}

bool QovAgentController::halvixNeedsCredit() const {
  // An unknown balance never counts as missing credit, nor does a negative monthly total: 100 with
  // 0 remaining gives true, -1 with 0 gives false.
  return m_creditsLoaded && m_credits && m_credits->monthlyTotal >= 0 && m_credits->totalRemaining < 1;
}

// Without an agent the defaults of AgentSchedule apply: every 300000 ms, which is five minutes,
// and disabled.
AgentSchedule QovAgentController::schedule() const { return m_agent ? m_agent->config.schedule : AgentSchedule(); }

QCoro::Task<std::optional<QString>> QovAgentController::saveSchedule(AgentSchedule schedule) {
  if (!m_agent) co_return std::nullopt;
  QPointer<QovAgentController> self(this);
  // Numbers the saves, because quick changes can have several requests under way at once.
  const quint64 save = ++m_scheduleSaves;
  const AgentRecord previous = *m_agent;
  AgentConfig config = previous.config;
  config.schedule = schedule;
  m_agent = previous.copyWith(std::nullopt, config);
  emit changed();
  if (m_dataSource == QovAgentDataSource::preview) co_return std::nullopt;
  std::optional<QovAgentApiUnavailable> failure;
  try {
    const std::optional<QList<HostPreference>> noPrefs;
    const std::optional<AgentSchedule> sent = schedule;
    const AgentRecord answered = co_await QovAgentApi::updateAgent(previous.id, noPrefs, sent);
    // Only the newest save may store its answer. If saves 1 and 2 overlap, the answer to 1 is
    // dropped; otherwise the older schedule would replace the newer one on screen.
    if (!self || save != m_scheduleSaves) co_return std::nullopt;
    m_agent = answered;
    emit changed();
    co_return std::nullopt;
  } catch (const QovAgentApiUnavailable& e) {
    failure = e;
  }
  if (!self) co_return std::nullopt;
  // An outdated save must not roll back either, as its `previous` is older than the newer edit.
  // Its sentence is still returned.
  if (!isTransient(*failure) && save == m_scheduleSaves) {
    m_agent = previous;
    emit changed();
  }
  const QString sentence = humanError(*failure);
  co_return sentence;
}

// The order of the tests decides: manual mode comes before everything, and a hub comes before the
// balance, so a hub owner without credit gets "local-free" and not "paused".
QString QovAgentController::autoScheduleDisposition() const {
  if (!schedule().autoMode) return QStringLiteral("manual");
  if (m_hasHub) return QStringLiteral("local-free");
  if (halvixNeedsCredit()) return QStringLiteral("paused");
  return QStringLiteral("as-configured");
}

}  // namespace qov_agent
