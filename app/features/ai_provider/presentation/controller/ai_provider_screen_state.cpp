/*
 * Holds the state and the actions behind the AI provider page: the chosen provider, the computers
 * with their engines and models, credits and purchases, voice settings and the token. start()
 * loads and subscribes, dispose() undoes both; in between, actions change members, call the
 * backend and use rebuild() to tell the page. The coroutines keep a QPointer to this object and
 * look at it and at m_mounted after a wait, since the page may be gone by then. Generation
 * counters drop answers overtaken by newer requests, and busy flags hold back a second tap.
 * Dialogs, routes and messages go through m_ports.
 */
#include "features/ai_provider/presentation/controller/ai_provider_screen_state.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/ai_chat_routing.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/number_text.h"
#include "features/ai_host/domain/cloud_provider_defaults.h"
#include "features/ai_host/services/ai_host_progress_service.h"
#include "features/ai_host/services/ai_host_webrtc_client.h"
#include "features/auth/services/web_handoff.h"
#include "features/billing/services/billing_service.h"
#include "core/config/app_config.h"
#include "core/local_ai/on_device_ai_gate.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/local_ai/data/hf_token_storage.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace {

// Awaits one of the first requests into its place; the first failure is
// kept for the caller to pass on once all have ended.
template <typename T>
QCoro::Task<> providerJoin(QCoro::Task<T>& task, T& into, std::exception_ptr& failure) {
  try {
    // Awaiting the task as an rvalue moves its result out instead of copying it.
    into = co_await std::move(task);
  } catch (...) {
    // Swallowing the failure here is what lets the caller go on to await the remaining tasks. A
    // second failure is dropped, and `into` keeps its default value.
    if (!failure) failure = std::current_exception();
  }
}

// The WebRTC client of the AI hosting service behind the page's direct test.
class WebRtcDirectChannel final : public AiDirectTestChannel {
public:
  explicit WebRtcDirectChannel(const QString& hostDeviceId) : m_client(hostDeviceId) {}
  QCoro::Task<bool> connectToHost() override { return m_client.connectToHost(); }
  QCoro::Task<std::optional<QString>> chat(QString backend, QJsonObject request) override {
    return m_client.chat(std::move(backend), std::move(request));
  }
  QCoro::Task<> dispose() override { return m_client.dispose(); }

private:
  AiHostWebRtcClient m_client;
};

QString trimmedText(const QString& text) { return text.trimmed(); }

// Turns an empty text into no value, so that an optional request field is left unset instead of
// being set to "".
std::optional<QString> nonEmpty(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// Rethrows the stored exception to find its type: an ApiException gives its own message, another
// standard exception its what(). The pointer must hold an exception, as rethrowing a null one is
// undefined; load() tests that first.
QString providerErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
}

// choices[0].message.content as text; the whole text when it is no such
// answer; none when that content is null.
std::optional<QString> directReplyText(const QString& raw) {
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(raw.toUtf8(), &parseError);
  if (parseError.error != QJsonParseError::NoError || !doc.isObject()) return raw;
  const QJsonValue choices = doc.object().value(QStringLiteral("choices"));
  if (!choices.isArray() || choices.toArray().isEmpty() || !choices.toArray().at(0).isObject()) return raw;
  const QJsonValue messageValue = choices.toArray().at(0).toObject().value(QStringLiteral("message"));
  if (!messageValue.isObject()) return raw;
  const QJsonValue content = messageValue.toObject().value(QStringLiteral("content"));
  // The reply did arrive but has no text; testDirect() then says that it connected without a
  // reply.
  if (content.isNull() || content.isUndefined()) return std::nullopt;
  if (content.isString()) return content.toString();
  // A JSON document can only have an array or an object at its root, so the value is wrapped in an
  // array and the two brackets are cut off again: 42 is written as "[42]" and comes back as "42".
  return QString::fromUtf8(QJsonDocument(QJsonArray{content}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

}  // namespace

// The default ports let the object work before setPorts(): confirm answers no and choosePayment
// answers nothing, so no model is deleted and no pack bought without a real dialog. showMessage
// and openUrl get no default here, so their users test them before the call.
AiProviderScreenState::AiProviderScreenState(QObject* parent)
    : QObject(parent), m_progress(std::make_shared<AiHostProgressService>()) {
  m_ports.confirm = [](QString, QString) -> QCoro::Task<bool> { co_return false; };
  m_ports.directChannel = [](const QString& id) -> std::unique_ptr<AiDirectTestChannel> {
    return std::make_unique<WebRtcDirectChannel>(id);
  };
  m_ports.choosePayment = [](QString, int, std::function<void()>, qint64, QString,
                             qint64) -> QCoro::Task<std::optional<PaymentMethodChoice>> { co_return std::nullopt; };
  m_ports.pushRoute = [](const QString& route, const QVariantMap& arguments) {
    if (AppNavigator* navigator = AppNavigator::key()) navigator->pushNamed(route, arguments);
  };
}

// After dispose() m_mounted is already false, so the service is not closed a second time here. The
// coroutine gets the service as a shared pointer because this object no longer exists while it
// runs.
AiProviderScreenState::~AiProviderScreenState() {
  // A page that goes without its dispose still closes its hub connection.
  if (m_mounted)
    fireAndForget([](std::shared_ptr<AiHostProgressService> service) -> QCoro::Task<> { co_await service->dispose(); }(m_progress),
                  QStringLiteral("ai_provider.progress_dispose"));
  m_mounted = false;
}

// Takes a partial set: four of the ports fall back to the one already in place when left empty.
// showMessage and openUrl are taken over as given, even when empty.
void AiProviderScreenState::setPorts(Ports ports) {
  if (!ports.confirm) ports.confirm = m_ports.confirm;
  if (!ports.directChannel) ports.directChannel = m_ports.directChannel;
  if (!ports.choosePayment) ports.choosePayment = m_ports.choosePayment;
  if (!ports.pushRoute) ports.pushRoute = m_ports.pushRoute;
  m_ports = std::move(ports);
}

// Starts the page's work once; a further call while mounted does nothing, so the connections and
// the timer are not doubled.
void AiProviderScreenState::start() {
  if (m_mounted) return;
  m_mounted = true;
  QPointer<AiProviderScreenState> self(this);
  // The pointer is a parameter of the lambda, not a capture: parameters are copied into the
  // coroutine's frame, while captures would die with the temporary lambda at the end of this
  // statement. load() keeps its failures to itself, so the explainer preference is read after a
  // failed load too.
  fireAndForget(
      [](QPointer<AiProviderScreenState> s) -> QCoro::Task<> {
        co_await s->load();
        if (s && s->m_mounted) co_await s->loadExplainerPref();
      }(self),
      QStringLiteral("ai_provider.load"));
  fireAndForget(
      [](QPointer<AiProviderScreenState> s) -> QCoro::Task<> {
        (void)co_await OnDeviceAiGate::ensureLoaded();
        // The page may have been drawn before the gate's state was known, so it is drawn again.
        if (s) s->rebuild();
      }(self),
      QStringLiteral("ai_provider.on_device_gate"));
  fireAndForget([](std::shared_ptr<AiHostProgressService> service) -> QCoro::Task<> { co_await service->start(); }(m_progress),
                QStringLiteral("ai_provider.progress"));
  connect(&m_progress->jobs(), &ChangeNotifier::changed, this, &AiProviderScreenState::onProgressTick);
  connect(&m_progress->loginUrl(), &ChangeNotifier::changed, this, &AiProviderScreenState::onLoginUrlTick);
  // A tick is skipped, not queued, while the page loads or a model command runs on the host; the
  // next tick catches up.
  m_hostsTimer = Clock::instance().startTimer(hostsInterval, true, this, [this] {
    if (m_mounted && !m_loading && !m_hostBusy) fireAndForget(reloadHosts(), QStringLiteral("ai_provider.hosts_timer"));
  });
}

QCoro::Task<> AiProviderScreenState::dispose() {
  const bool wasMounted = m_mounted;
  // Cleared before the first wait, so that a coroutine resuming in the meantime finds the page
  // closed and leaves its state alone.
  m_mounted = false;
  m_hostsTimer.cancel();
  // A second call, or one without start(), ends here and closes nothing twice.
  if (!wasMounted) co_return;
  // The service lives on while its closing is awaited below; without the disconnect its last
  // changes would still reach the tick handlers.
  disconnect(&m_progress->jobs(), nullptr, this, nullptr);
  disconnect(&m_progress->loginUrl(), nullptr, this, nullptr);
  // The service and a running direct test's channel stay alive until they are closed.
  std::shared_ptr<AiHostProgressService> progress = m_progress;
  // Taken out of the member, so that from here on only locals are used and the object may be
  // destroyed during the waits. A running testDirect() holds its own pointer and closes the
  // channel as well, so a channel must bear two dispose() calls.
  std::shared_ptr<AiDirectTestChannel> channel = std::exchange(m_directChannel, nullptr);
  if (channel) co_await channel->dispose();
  co_await progress->dispose();
}

// The entry used when there is nothing else to show: applyFirstPhase() selects it for an empty
// catalog, and shownProvider() returns it before a provider is selected.
AiProviderInfo AiProviderScreenState::managedEntry() {
  AiProviderInfo info;
  info.id = QStringLiteral("halvix");
  info.displayName = QStringLiteral("Halvix AI");
  info.kind = QStringLiteral("openai");
  info.managed = true;
  info.requiresApiKey = false;
  info.requiresBaseUrl = false;
  return info;
}

// Silent once the page is closed or when no showMessage port is set, so callers need only make
// sure that the object still exists.
void AiProviderScreenState::message(const QString& text) {
  if (m_mounted && m_ports.showMessage) m_ports.showMessage(text);
}

// The one place that emits changed(). It does nothing on a closed page, which lets code call it
// after a wait with no mounted test of its own.
void AiProviderScreenState::rebuild() {
  if (m_mounted) emit changed();
}

// ---------------------------------------------------------------- load

QCoro::Task<> AiProviderScreenState::load() {
  // Raising the counter makes a load that is still running stale. The number is handed to the
  // steps, which test it after their waits, so an older answer does not overwrite a newer one.
  const int generation = ++m_loadGeneration;
  m_loading = true;
  m_loadError.reset();
  rebuild();
  QPointer<AiProviderScreenState> self(this);
  std::exception_ptr failure;
  try {
    co_await loadSteps(generation);
  } catch (...) {
    failure = std::current_exception();
  }
  // On success there is nothing left to do: applyFirstPhase() has already lowered m_loading.
  if (!self || !failure) co_return;
  // Reported even when a newer load has overtaken this one; the error text on the page is set only
  // for the current load.
  AppErrors::report(providerErrorText(failure), QStringLiteral("ai_provider.load"));
  if (self->current(generation)) {
    self->m_loadError = AppLocalizations::of(nullptr).text(tx::settingsAiProviderLoadError);
    self->m_loading = false;
    self->rebuild();
  }
}

QCoro::Task<> AiProviderScreenState::loadSteps(int generation) {
  QPointer<AiProviderScreenState> self(this);
  // The six start together; each is awaited, so all of them have ended
  // before the first failure is passed on.
  QCoro::Task<QList<AiProviderInfo>> catalogTask = AiProviderApi::catalog();
  QCoro::Task<AiProviderConfig> configTask = AiProviderApi::getConfig();
  QCoro::Task<HfTokenInfo> hfTask = AiProviderApi::getHfToken();
  QCoro::Task<QList<AiHost>> hostsTask = AiProviderApi::hosts();
  QCoro::Task<QList<SharedProvider>> sharedTask = AiProviderApi::sharedWithMe();
  QCoro::Task<VoiceProfile> voiceTask = AiProviderApi::getVoiceProfile();
  std::exception_ptr failure;
  // A failed request leaves its field here at the default. Such a half-filled phase is not
  // applied, since the rethrow below ends the load first.
  AiProviderFirstPhase phase;
  co_await providerJoin(catalogTask, phase.catalog, failure);
  co_await providerJoin(configTask, phase.config, failure);
  co_await providerJoin(hfTask, phase.hfToken, failure);
  co_await providerJoin(hostsTask, phase.hosts, failure);
  co_await providerJoin(sharedTask, phase.sharedWithMe, failure);
  co_await providerJoin(voiceTask, phase.voiceProfile, failure);
  if (failure) std::rethrow_exception(failure);
  if (!self || !current(generation)) co_return;

  // The product's token stands in for a user without one; it lives in memory.
  QString hfToken = phase.hfToken.token;
  // The default is fetched only if the answer has neither a token nor the mark of a user's own.
  // With the mark set and the token empty, an empty remote default is stored.
  if (hfToken.isEmpty() && !phase.hfToken.hasUserToken) {
    hfToken = co_await AiProviderApi::getDefaultHfToken();
    if (!self || !current(generation)) co_return;
  }
  localai::HfTokenStorage::setRemoteDefault(hfToken);
  // Emptied before the phase is applied, because applyFirstPhase() copies this record into
  // m_hfInfo and the token should not stay in the page's state.
  phase.hfToken.token.clear();
  // The phase goes first: the voice options started by loadBackground() are chosen from the voice
  // providers and hosts it sets.
  applyFirstPhase(std::move(phase));
  loadBackground(generation);
}

// Moves the answers of the first requests into the page's state without a wait, so the page does
// not see a half-applied load. The hosts are stored before the host, engine and model are picked,
// because those choices are checked against them.
void AiProviderScreenState::applyFirstPhase(AiProviderFirstPhase phase) {
  const AiProviderConfig& config = phase.config;
  m_catalog = CloudProviderDefaults::merge(phase.catalog, AppLocalizations::of(nullptr));
  m_hosts = phase.hosts;
  m_sharedWithMe = phase.sharedWithMe;
  m_voiceProfile = phase.voiceProfile;
  applyVoiceProfile(phase.voiceProfile);
  m_selSharedId.reset();
  if (config.provider == u"shared" && !config.sharedProviderId.isEmpty()) m_selSharedId = config.sharedProviderId;
  // The saved computer is kept even when the listing lacks it. selHost() then finds nothing and
  // ensureLocalDefaults() leaves the saved engine and model as they are.
  if (!config.hostDeviceId.isEmpty())
    m_selHostId = config.hostDeviceId;
  else if (!m_hosts.isEmpty())
    m_selHostId = m_hosts.first().deviceId;
  else
    m_selHostId.reset();
  m_selBackend = nonEmpty(config.backend);
  // The saved model names one on a computer only for the local provider. For any other it belongs
  // to the text field, which is filled from config.model further down.
  m_selModel = config.provider == u"local" ? nonEmpty(config.model) : std::nullopt;
  m_keepLoaded = config.keepModelLoaded;
  // Must follow the three selections above, since it replaces an engine or a model that the chosen
  // computer does not list.
  ensureLocalDefaults();

  std::optional<AiProviderInfo> selected;
  for (const AiProviderInfo& p : m_catalog)
    if (p.id == config.provider) {
      selected = p;
      break;
    }
  // The choice falls from the saved provider to the first catalog entry to the managed entry, so
  // m_selected is set after each applied load.
  if (!selected && !m_catalog.isEmpty()) selected = m_catalog.first();
  if (!selected) selected = managedEntry();

  m_config = config;
  m_selected = selected;
  m_hfInfo = phase.hfToken;
  m_baseUrl = config.baseUrl;
  m_model = config.model;
  m_loading = false;
  rebuild();
}

// Starts the requests the page can do without at first, so a slow one does not hold back the form.
// The packs and the voice options take no load number because they count their own requests.
void AiProviderScreenState::loadBackground(int generation) {
  fireAndForget(loadCredits(generation), QStringLiteral("ai_provider.credits"));
  fireAndForget(loadPacks(), QStringLiteral("ai_provider.packs"));
  fireAndForget(loadByoUsage(generation), QStringLiteral("ai_provider.byo_usage"));
  fireAndForget(refreshVoiceOptions(), QStringLiteral("ai_provider.voice_options"));
}

// Also run after a wallet purchase with the load number of that moment; a reload begun in the
// meantime makes that answer stale.
QCoro::Task<> AiProviderScreenState::loadCredits(int generation) {
  QPointer<AiProviderScreenState> self(this);
  try {
    AiCredits credits = co_await AiProviderApi::getCredits();
    if (self && current(generation)) {
      m_credits = credits;
      rebuild();
    }
  } catch (const std::exception&) {
    // The credits card stays hidden without a balance; the REST client has reported the failure.
  }
}

// Follows loadCredits(): a failed or overtaken request leaves the figures shown as they were.
QCoro::Task<> AiProviderScreenState::loadByoUsage(int generation) {
  QPointer<AiProviderScreenState> self(this);
  try {
    AiByoUsage usage = co_await AiProviderApi::getByoUsage();
    if (self && current(generation)) {
      m_byoUsage = usage;
      rebuild();
    }
  } catch (const std::exception&) {
    // The usage card shows its not-loaded wording; the REST client has reported the failure.
  }
}

// A preference that was never written counts as not dismissed. The explainer starts out hidden and
// is shown only after this read.
QCoro::Task<> AiProviderScreenState::loadExplainerPref() {
  const std::optional<bool> dismissed = Preferences::instance().getBool(QString::fromLatin1(explainerKey));
  if (dismissed.value_or(false) || !m_mounted) co_return;
  m_showExplainer = true;
  rebuild();
}

// Hides the explainer at once and stores the choice afterwards. If the write fails, the explainer
// stays hidden on this page but comes back with the next one.
void AiProviderScreenState::dismissExplainer() {
  m_showExplainer = false;
  rebuild();
  if (!Preferences::instance().setBool(QString::fromLatin1(explainerKey), true))
    AppErrors::reportCaught(QStringLiteral("ai_provider.explainer"));
}

// Brings the selected engine and model in line with what the selected computer lists. An unlisted
// computer changes nothing; an unknown engine gives way to the first one listed, and a computer
// without engines clears both. It emits nothing, so callers follow it with rebuild().
void AiProviderScreenState::ensureLocalDefaults() {
  std::optional<AiHost> host = selHost();
  if (!host) return;
  bool known = false;
  if (m_selBackend)
    for (const AiHostBackend& b : host->backends) known = known || b.id == *m_selBackend;
  if (!known) m_selBackend = host->backends.isEmpty() ? std::nullopt : std::optional<QString>(host->backends.first().id);
  const std::optional<AiHostBackend> engine = selBackendObj();
  if (!engine) {
    m_selModel.reset();
    return;
  }
  // A model being downloaded is not listed yet, so a pending one may stay selected; otherwise
  // every host refresh would jump back to the first model. With "phi3" listed and "mistral"
  // pending and selected, "mistral" stays. Once it is listed, the pending mark goes and the
  // ordinary test below keeps it.
  if (m_pendingModel && engine->models.contains(*m_pendingModel)) m_pendingModel.reset();
  if (m_pendingModel && m_pendingModel == m_selModel) return;
  if (m_selModel && engine->models.contains(*m_selModel)) return;
  m_selModel = engine->models.isEmpty() ? std::nullopt : std::optional<QString>(engine->models.first());
}

// ---------------------------------------------------------------- save

std::optional<QString> AiProviderScreenState::apiKeyToSend() const { return nonEmpty(trimmedText(m_apiKey)); }

// Checks the form, then lets runSave() do the work under m_saving. Saving and testing exclude each
// other. A failed check only shows its message and leaves the state alone.
QCoro::Task<> AiProviderScreenState::save() {
  if (!m_selected || m_saving || m_testing) co_return;
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const AiProviderInfo info = *m_selected;
  // A key the server already holds is enough, so the field may stay empty, as it does after a
  // save.
  if (info.requiresApiKey && !(m_config && m_config->hasApiKey) && !apiKeyToSend()) {
    message(t.text(tx::settingsAiProviderNeedsApiKey, info.displayName));
    co_return;
  }
  if (info.requiresBaseUrl && trimmedText(m_baseUrl).isEmpty()) {
    message(t.text(tx::settingsAiProviderNeedsBaseUrl, info.displayName));
    co_return;
  }
  if (info.id == u"local" && (!m_selHostId || m_selHostId->isEmpty())) {
    message(t.text(tx::settingsAiProviderPickComputerBelow));
    co_return;
  }
  m_saving = true;
  rebuild();
  QPointer<AiProviderScreenState> self(this);
  // runSave() ends with a reload, so m_saving stays set until the fresh values are in the form and
  // a second save cannot start from the old ones.
  co_await runSave();
  if (self && m_mounted) {
    m_saving = false;
    rebuild();
  }
}

// Writes the form to the server, sends the keep-loaded choice for an Ollama model, then reloads
// the page. Expects m_selected to be set, which save() has tested. The change is gathered before
// the first wait, so later edits do not slip into it.
QCoro::Task<> AiProviderScreenState::runSave() {
  QPointer<AiProviderScreenState> self(this);
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const AiProviderInfo info = *m_selected;
  const bool local = info.id == u"local";
  AiProviderConfigChange change;
  change.baseUrl = nonEmpty(trimmedText(m_baseUrl));
  // The local provider takes its model from the picker of the chosen engine, any other from the
  // text field. An empty choice is passed as no value.
  change.model = local ? (m_selModel && !m_selModel->isEmpty() ? m_selModel : std::nullopt) : nonEmpty(trimmedText(m_model));
  change.apiKey = apiKeyToSend();
  if (local) {
    change.hostDeviceId = m_selHostId;
    change.backend = m_selBackend;
    change.keepModelLoaded = m_keepLoaded;
  }
  const QString provider = info.id;
  try {
    (void)co_await AiProviderApi::saveConfig(provider, true, change);
  } catch (const std::exception&) {
    // The form and the typed key are left as they are, so the user can try again.
    if (self) message(t.text(tx::settingsAiProviderSaveProviderError));
    co_return;
  }
  if (!self || !m_mounted) co_return;
  // Saved: whatever the keep-loaded call does, the next turn reads the new
  // choice and the page shows what the server now holds.
  if (local && m_selHostId && m_selBackend == u"ollama" && m_selModel && !m_selModel->isEmpty()) {
    // Copied before the call, because a host refresh during the wait may change the members.
    const QString host = *m_selHostId;
    const QString model = *m_selModel;
    const bool keep = m_keepLoaded;
    try {
      (void)co_await AiProviderApi::keepLoaded(host, QStringLiteral("ollama"), model, keep);
    } catch (const std::exception&) {
      AppErrors::reportCaught(QStringLiteral("ai_provider.keep_loaded"));
    }
    if (!self || !m_mounted) co_return;
  }
  message(t.text(tx::settingsAiProviderSaved));
  // Only reached after a successful save. Without it the chat routing could go on with a
  // configuration it had read earlier.
  AiChatRouting::forgetConfig();
  // The saved key need not stay in memory, and an empty field lets the next save rely on the key
  // held by the server.
  m_apiKey.clear();
  co_await load();
}

// ---------------------------------------------------------------- form

bool AiProviderScreenState::isByoKeyProvider(const AiProviderInfo& info) {
  // A managed entry takes no key, whatever its kind. The named providers show the key field even
  // if the catalog does not mark a key as required. The kind "openai" alone is not enough; only
  // the id "openai" is.
  if (info.managed) return false;
  return info.requiresApiKey || info.kind == u"anthropic" || info.id == u"openai" || info.id == u"gemini" ||
         info.id == u"deepseek";
}

// Decides which parts of the form a provider gets. "local" has the list of computers in place of
// the model picker, and a managed entry has neither. The address row also appears for entries that
// do not require one; save() insists on it only where requiresBaseUrl is set.
AiProviderFormRows AiProviderScreenState::rowsFor(const AiProviderInfo& info) {
  AiProviderFormRows rows;
  rows.hint = !info.hint.isEmpty();
  rows.apiKey = isByoKeyProvider(info);
  rows.baseUrl = info.requiresBaseUrl || info.id == u"custom" || info.id == u"lmstudio" || info.id == u"ollama";
  rows.computers = info.id == u"local";
  rows.modelPicker = !info.managed && info.id != u"local";
  return rows;
}

// Keeps the catalog's order, drops repeats and puts the typed model last if it is new: "a", "b",
// "a" with " c " typed gives a, b, c.
QStringList AiProviderScreenState::modelOptions(const AiProviderInfo& info, const QString& typed) {
  QStringList out;
  for (const QString& m : info.suggestedModels)
    if (!out.contains(m)) out << m;
  const QString t = typed.trimmed();
  if (!t.isEmpty() && !out.contains(t)) out << t;
  return out;
}

// Returns a reference, so the fallback must be static to outlive the call. With a provider
// selected, the reference points into m_selected and shows the next selection too.
const AiProviderInfo& AiProviderScreenState::shownProvider() const {
  static const AiProviderInfo managed = managedEntry();
  return m_selected ? *m_selected : managed;
}

// Switches the form to another provider. The last test result goes, since it told of the former
// choice. Unsaved edits of address and model are lost: the saved provider gets its saved values
// back, any other its catalog defaults.
void AiProviderScreenState::onSelect(const AiProviderInfo& info) {
  m_selected = info;
  m_testMessage.reset();
  m_testOk.reset();
  if (m_config && m_config->provider == info.id) {
    m_baseUrl = m_config->baseUrl;
    m_model = m_config->model;
  } else {
    m_baseUrl = info.defaultBaseUrl;
    m_model = info.defaultModel;
    m_apiKey.clear();
  }
  rebuild();
}

// An unchanged text ends here, so a field that echoes its own value back sets off no further
// changed().
void AiProviderScreenState::setModelText(const QString& text) {
  if (m_model == text) return;
  m_model = text;
  rebuild();
}

void AiProviderScreenState::setObscureKey(bool on) {
  m_obscureKey = on;
  rebuild();
}

void AiProviderScreenState::setShowCustomModel(bool on) {
  m_showCustomModel = on;
  rebuild();
}

// ---------------------------------------------------------------- tests

QCoro::Task<> AiProviderScreenState::test() {
  // The test sends the form as it stands, not the saved configuration, so a key or model can be
  // tried before it is saved.
  if (!m_selected || m_testing || m_saving) co_return;
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  m_testing = true;
  m_testMessage.reset();
  m_testOk.reset();
  rebuild();
  const bool local = m_selected->id == u"local";
  AiProviderTestRequest request;
  request.provider = m_selected->id;
  request.baseUrl = nonEmpty(trimmedText(m_baseUrl));
  request.model = local ? (m_selModel && !m_selModel->isEmpty() ? m_selModel : std::nullopt) : nonEmpty(trimmedText(m_model));
  request.apiKey = apiKeyToSend();
  if (local) {
    request.hostDeviceId = m_selHostId;
    request.backend = m_selBackend;
  }
  QPointer<AiProviderScreenState> self(this);
  try {
    // There are three outcomes: success with the reply's text, a refusal with the server's text or
    // "Failed" if it gave none, and a thrown error, which is shown as a failed connection.
    const AiTestResult result = co_await AiProviderApi::test(request);
    if (!self || !m_mounted) co_return;
    m_testOk = result.ok;
    m_testMessage = result.ok ? t.text(tx::settingsAiProviderTestSuccess, result.text)
                              : (result.text.isEmpty() ? QStringLiteral("Failed") : result.text);
  } catch (const std::exception&) {
    if (!self || !m_mounted) co_return;
    m_testOk = false;
    m_testMessage = t.text(tx::settingsAiProviderConnectionFailed);
  }
  m_testing = false;
  rebuild();
}

QCoro::Task<> AiProviderScreenState::testDirect() {
  // Tries the direct connection to a computer with one short chat. Unlike test() it does not go
  // through AiProviderApi, and its outcome is told as messages instead of the test result fields.
  if (m_testingDirect) co_return;
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const std::optional<QString> target = commandHostId();
  if (!target) {
    message(t.text(tx::settingsAiProviderPickComputerFirst));
    co_return;
  }
  const QString engine = m_selBackend.value_or(QStringLiteral("claude-cli"));
  m_testingDirect = true;
  rebuild();
  QPointer<AiProviderScreenState> self(this);
  // The local pointer keeps the channel alive through the waits below even if dispose() empties
  // the member.
  const std::shared_ptr<AiDirectTestChannel> channel = m_ports.directChannel(*target);
  m_directChannel = channel;
  message(t.text(tx::settingsAiProviderConnectingWebRtc));
  try {
    const bool open = co_await channel->connectToHost();
    if (!open) {
      if (self) message(t.text(tx::settingsAiProviderDirectConnectFailed));
    } else {
      QJsonObject request{{"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "Reply in 4 words and include DIRECT-OK."}}}}};
      const std::optional<QString> raw = co_await channel->chat(engine, request);
      // No raw answer and an answer without content end the same way: connected, but no reply to
      // show.
      const std::optional<QString> reply = raw ? directReplyText(*raw) : std::nullopt;
      if (self) message(reply ? t.text(tx::settingsAiProviderDirectWebRtcOk, *reply) : t.text(tx::settingsAiProviderConnectedNoReply));
    }
  } catch (const std::exception& e) {
    if (self) message(t.text(tx::settingsAiProviderDirectTestError, QString::fromUtf8(e.what())));
  }
  // By now dispose() may have taken the channel out, so the member is cleared only if it still
  // holds this one.
  if (self && m_directChannel == channel) m_directChannel.reset();
  // A catch block cannot co_await, so the closing stands after it. A good test, a failed
  // connection and a standard exception all pass here, and the channel is closed even if the page
  // is gone.
  co_await channel->dispose();
  if (self && m_mounted) {
    m_testingDirect = false;
    rebuild();
  }
}

// ---------------------------------------------------------------- hosts

std::optional<AiHost> AiProviderScreenState::selHost() const {
  // A set id does not mean a listed computer: the saved one may be absent from m_hosts, and the
  // answer is then none.
  if (!m_selHostId) return std::nullopt;
  for (const AiHost& h : m_hosts)
    if (h.deviceId == *m_selHostId) return h;
  return std::nullopt;
}

// The computer that commands are sent to. A selected id counts even if it is not listed; the first
// listed computer is used only without any selection.
std::optional<QString> AiProviderScreenState::commandHostId() const {
  if (m_selHostId) return m_selHostId;
  if (!m_hosts.isEmpty()) return m_hosts.first().deviceId;
  return std::nullopt;
}

std::optional<AiHostBackend> AiProviderScreenState::selBackendObj() const {
  const std::optional<AiHost> host = selHost();
  if (!host || !m_selBackend) return std::nullopt;
  for (const AiHostBackend& b : host->backends)
    if (b.id == *m_selBackend) return b;
  return std::nullopt;
}

// Searches by the ids given instead of the selection, because pullWhenEngineReady() must follow
// its own computer and engine even when the user has moved on to others.
std::optional<AiHostBackend> AiProviderScreenState::backendOn(const QString& hostId, const QString& engine) const {
  for (const AiHost& h : m_hosts)
    if (h.deviceId == hostId)
      for (const AiHostBackend& b : h.backends)
        if (b.id == engine) return b;
  return std::nullopt;
}

bool AiProviderScreenState::isHubHost(const AiHost& host) { return host.os.toLower() == u"hub"; }

// The computer that the setup rows describe. It must be listed, unlike the one from
// commandHostId(): with "A" selected and only "B" listed, this gives B and commandHostId() gives
// A.
std::optional<AiHost> AiProviderScreenState::setupTarget() const {
  if (std::optional<AiHost> h = selHost()) return h;
  if (!m_hosts.isEmpty()) return m_hosts.first();
  return std::nullopt;
}

// Names the place in running text: the computer's own name, else "your hub" or "your computer"
// wording. Without any computer it is the latter.
QString AiProviderScreenState::placeName(const AppLocalizations& t) const {
  const std::optional<AiHost> target = setupTarget();
  if (target && !target->name.isEmpty()) return target->name;
  return target && isHubHost(*target) ? t.text(tx::settingsAiProviderYourHubLower) : t.text(tx::settingsAiProviderYourComputerLower);
}

// The offered engines are fixed, as is their order; the listing of the target computer only
// decides which are marked as installed. An engine it lists beyond these gets no row.
QList<AiEngineRow> AiProviderScreenState::engineRows(const AppLocalizations& t) const {
  QSet<QString> installed;
  if (const std::optional<AiHost> target = setupTarget())
    for (const AiHostBackend& b : target->backends) installed.insert(b.id);
  QList<AiEngineRow> rows{
      {"ollama", "Ollama", "assets/icons/power.svg", t.text(tx::settingsAiProviderOllamaBlurb, QStringLiteral("llama3.2")), false, false},
      {"vllm", "vLLM", "assets/icons/equalizer.svg", t.text(tx::settingsAiProviderVllmBlurb), false, false},
      {"lmstudio", "LM Studio", "assets/icons/app-window.svg", t.text(tx::settingsAiProviderLmStudioBlurb), false, false},
      {"claude-cli", "Claude Code", "assets/icons/monitor.svg", t.text(tx::settingsAiProviderClaudeCliBlurb), false, false}};
  for (AiEngineRow& row : rows) {
    row.installed = installed.contains(row.id);
    // The sign-in of Claude Code uses the key "claude-cli/login" in the same set, so it does not
    // mark the engine's row as busy.
    row.inFlight = m_engineInFlight.contains(row.id);
  }
  return rows;
}

// Replaces the list and keeps the selection if its computer is still listed. Otherwise the first
// one is taken and the engine cleared, as it belonged to the former computer;
// ensureLocalDefaults() then picks a new engine and model.
void AiProviderScreenState::applyHosts(QList<AiHost> hosts) {
  m_hosts = std::move(hosts);
  if (!(m_selHostId && selHost())) {
    m_selHostId = m_hosts.isEmpty() ? std::nullopt : std::optional<QString>(m_hosts.first().deviceId);
    m_selBackend.reset();
  }
  ensureLocalDefaults();
  rebuild();
}

// Runs from the timer, after finished jobs and during pullWhenEngineReady(), so requests may
// overlap. With requests 4 and 5 open, the answer to 4 is dropped whichever comes first. A failure
// is reported, not thrown, so callers that await this may carry on with the old list.
QCoro::Task<> AiProviderScreenState::reloadHosts() {
  const int generation = ++m_hostsGeneration;
  ++m_hostReloads;
  QPointer<AiProviderScreenState> self(this);
  try {
    QList<AiHost> hosts = co_await AiProviderApi::hosts();
    // Only the latest listing is applied.
    if (self && m_mounted && generation == m_hostsGeneration) applyHosts(std::move(hosts));
  } catch (const std::exception&) {
    // The listing answers its cached hosts itself; anything else keeps the list shown.
    AppErrors::reportCaught(QStringLiteral("ai_provider.reload_hosts"));
  }
}

// Keeps the chosen engine if the new computer has it too, else takes that computer's first one.
// For an unlisted computer the engine is cleared here, because ensureLocalDefaults() would leave
// it alone.
void AiProviderScreenState::selectHost(const QString& deviceId) {
  m_selHostId = deviceId;
  const std::optional<AiHost> host = selHost();
  bool has = false;
  if (host && m_selBackend)
    for (const AiHostBackend& b : host->backends) has = has || b.id == *m_selBackend;
  if (!has)
    m_selBackend = host && !host->backends.isEmpty() ? std::optional<QString>(host->backends.first().id) : std::nullopt;
  ensureLocalDefaults();
  rebuild();
}

// Sets computer and engine together, so that the defaults are worked out once for the final pair
// and not for a mix of old and new.
void AiProviderScreenState::selectEngine(const QString& deviceId, const QString& engine) {
  m_selHostId = deviceId;
  m_selBackend = engine;
  ensureLocalDefaults();
  rebuild();
}

// Asks the computer to install an engine and run a model on it. If that is refused, it falls back
// to the plain install and pulls the model later. The texts are taken by value because a coroutine
// outlives the caller's references once it waits.
QCoro::Task<> AiProviderScreenState::installAndRun(QString engine, QString model) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const std::optional<QString> target = commandHostId();
  if (!target) {
    message(t.text(tx::settingsAiProviderOpenHalvixFirst));
    co_return;
  }
  // One request per engine from tap to answer.
  if (m_engineInFlight.contains(engine)) co_return;
  m_engineInFlight.insert(engine);
  // The watched engine is the one whose finished job makes onProgressTick() reload the hosts.
  m_watchJob = engine;
  m_selBackend = engine;
  if (!model.isEmpty()) {
    m_selModel = model;
    // The model is not on the computer yet; the pending mark keeps ensureLocalDefaults() from
    // replacing it.
    m_pendingModel = model;
  }
  rebuild();
  QPointer<AiProviderScreenState> self(this);
  const QString host = *target;
  bool ok = false;
  try {
    ok = co_await AiProviderApi::installAndRun(host, engine, model);
  } catch (const std::exception&) {
    ok = false;  // refused or unreachable: the plain install is tried next
  }
  if (!ok) {
    bool installed = false;
    try {
      installed = co_await AiProviderApi::installBackend(host, engine);
    } catch (const std::exception&) {
      installed = false;  // told to the user below
    }
    // The plain install knows nothing of the model, so it is pulled separately once the engine is
    // up. This is started without waiting, so the engine's busy mark goes now and not minutes
    // later.
    if (installed && engine == u"ollama" && !model.isEmpty() && self && m_mounted)
      fireAndForget(pullWhenEngineReady(host, engine, model), QStringLiteral("ai_provider.pull_when_ready"));
    if (!installed && self && m_mounted) {
      // Nothing was started, so there is no job to watch for.
      m_watchJob.reset();
      message(t.text(tx::settingsAiProviderComputerOfflineEnableLocalAi));
    }
  }
  if (self) {
    // Removed on success and failure alike; a mark left behind would block this engine for as long
    // as the object lives.
    m_engineInFlight.remove(engine);
    rebuild();
  }
}

// Installs Claude Code, which needs no model and so no fallback or later pull. It shares the busy
// mark with installAndRun(), so the two cannot run for this engine at once.
QCoro::Task<> AiProviderScreenState::installOnHost() {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QString engine = QStringLiteral("claude-cli");
  const std::optional<QString> target = commandHostId();
  if (!target) {
    message(t.text(tx::settingsAiProviderOpenHalvixFirst));
    co_return;
  }
  if (m_engineInFlight.contains(engine)) co_return;
  m_engineInFlight.insert(engine);
  m_watchJob = engine;
  rebuild();
  QPointer<AiProviderScreenState> self(this);
  const QString host = *target;
  bool ok = false;
  try {
    ok = co_await AiProviderApi::installBackend(host, engine);
  } catch (const std::exception&) {
    ok = false;  // told to the user below
  }
  if (!self) co_return;
  if (!ok && m_mounted) {
    m_watchJob.reset();
    message(t.text(tx::settingsAiProviderComputerOffline));
  }
  m_engineInFlight.remove(engine);
  rebuild();
}

// Asks the computer to begin the Claude Code sign-in. The answer only tells whether the request
// got through; the sign-in address arrives later through the progress service and
// onLoginUrlTick().
QCoro::Task<> AiProviderScreenState::loginOnHost() {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const std::optional<QString> target = commandHostId();
  if (!target) {
    message(t.text(tx::settingsAiProviderOpenHalvixFirst));
    co_return;
  }
  const QString flag = QStringLiteral("claude-cli/login");
  if (m_engineInFlight.contains(flag)) co_return;
  m_engineInFlight.insert(flag);
  QPointer<AiProviderScreenState> self(this);
  const QString host = *target;
  bool ok = false;
  try {
    ok = co_await AiProviderApi::loginBackend(host);
  } catch (const std::exception&) {
    ok = false;  // told to the user below
  }
  if (!self) co_return;
  m_engineInFlight.remove(flag);
  message(ok ? t.text(tx::settingsAiProviderLoginPageWillOpen) : t.text(tx::settingsAiProviderComputerOffline));
  rebuild();
}

// Without a port the address counts as not opened. The message then carries the address, so the
// user can still open it by hand.
void AiProviderScreenState::openUrl(const QString& url) {
  const bool opened = m_ports.openUrl && m_ports.openUrl(url);
  if (!opened) message(AppLocalizations::of(nullptr).text(tx::settingsAiProviderCouldNotOpenUrl, url));
}

// Polls the computer until the engine is listed as running or installed, then asks once for the
// model. It waits before each look, and stops without a message after engineReadyAttempts rounds,
// when the page closes or when the engine's job fails.
QCoro::Task<> AiProviderScreenState::pullWhenEngineReady(QString hostId, QString engine, QString model) {
  QPointer<AiProviderScreenState> self(this);
  for (int attempt = 0; attempt < engineReadyAttempts; ++attempt) {
    co_await delay(engineReadyInterval);
    if (!self || !m_mounted) co_return;
    co_await reloadHosts();
    if (!self || !m_mounted) co_return;
    const std::optional<AiHostBackend> b = backendOn(hostId, engine);
    if (b && (b->status == u"running" || b->status == u"installed")) {
      try {
        (void)co_await AiProviderApi::pullModel(hostId, engine, model);
      } catch (const std::exception&) {
        // The host reports the pull as a job of its own; a refusal shows nowhere by design.
        AppErrors::reportCaught(QStringLiteral("ai_provider.pull_when_ready"));
      }
      // One request is enough, accepted or not; going round again would ask for the same model
      // twice.
      co_return;
    }
    // An engine whose job ended in an error will not become ready, so the remaining rounds are
    // spared.
    for (const HostJobProgress& job : m_progress->jobs().value())
      if (job.backend == engine && job.isError()) co_return;
  }
}

// The service may signal the same address more than once. Remembering the last one gives a single
// message per address, and a new sign-in with another address is told again.
void AiProviderScreenState::onLoginUrlTick() {
  if (!m_mounted) return;
  const std::optional<QString> url = m_progress->loginUrl().value();
  if (!url || url->isEmpty() || *url == m_lastLoginUrl) return;
  m_lastLoginUrl = *url;
  message(AppLocalizations::of(nullptr).text(tx::settingsAiProviderClaudeSignInOpened));
}

// ---------------------------------------------------------------- models and jobs

QStringList AiProviderScreenState::curatedModels(const QString& engine) {
  // Only Ollama has a list of suggested models; for other engines the empty list leaves
  // downloadable() empty as well.
  if (engine != u"ollama") return {};
  return {"llama3.2", "llama3.2:1b", "llama3.1", "llama3.1:8b", "qwen2.5", "qwen2.5:14b",
          "qwen2.5-coder", "phi3", "phi3.5", "mistral", "mistral-nemo", "gemma2",
          "gemma2:2b", "deepseek-r1", "deepseek-r1:8b", "llava", "codellama"};
}

QStringList AiProviderScreenState::curatedForSelected() const {
  return m_selBackend ? curatedModels(*m_selBackend) : QStringList();
}

// The suggested models the selected engine does not have yet. If the computer does not list the
// engine, none counts as installed and the full list is offered.
QStringList AiProviderScreenState::downloadable() const {
  const std::optional<AiHostBackend> engine = selBackendObj();
  QStringList out;
  for (const QString& name : curatedForSelected())
    if (!engine || !isInstalled(*engine, name)) out << name;
  return out;
}

// A selection without a tag matches the tagged names too: "llama3.2" matches "llama3.2:1b", but
// "llama3.2:1b" does not match "llama3.2". The colon keeps "llama3" from matching "llama3.2".
bool AiProviderScreenState::isSelected(const QString& model) const {
  if (!m_selModel) return false;
  return model == *m_selModel || model.startsWith(*m_selModel + u':');
}

// The same tag rule seen from the engine's list: "phi3" is installed if "phi3:latest" is listed,
// while "phi3.5" is not.
bool AiProviderScreenState::isInstalled(const AiHostBackend& engine, const QString& model) {
  for (const QString& m : engine.models)
    if (m == model || m.startsWith(model + u':')) return true;
  return false;
}

// The name is handed on to the computer, so only plain characters pass. A leading dash could be
// read as a command option and ".." as a parent folder. "qwen2.5:14b" is accepted, "-x" and
// "a/../b" are not.
bool AiProviderScreenState::isValidModelName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._:/-]{1,128}$"));
  return pattern.match(name).hasMatch() && !name.startsWith(u'-') && !name.contains(QStringLiteral(".."));
}

QString AiProviderScreenState::backendLabel(const QString& engine) {
  if (engine == u"ollama") return QStringLiteral("Ollama");
  if (engine == u"lmstudio") return QStringLiteral("LM Studio");
  if (engine == u"vllm") return QStringLiteral("vLLM");
  if (engine == u"claude-cli") return QStringLiteral("Claude Code");
  return engine;
}

// Ignored while a pull or a removal is being requested; a pull has just made its own model the
// selected one.
void AiProviderScreenState::selectModel(const QString& model) {
  if (m_hostBusy) return;
  m_selModel = model;
  rebuild();
}

void AiProviderScreenState::setKeepLoaded(bool on) {
  m_keepLoaded = on;
  rebuild();
}

void AiProviderScreenState::setShowOtherModel(bool on) {
  m_showOtherModel = on;
  rebuild();
}

bool AiProviderScreenState::canPullOtherModel() const {
  return !m_hostBusy && isValidModelName(m_otherModel.trimmed());
}

// The shared part of both pulls. Both m_selHostId and m_selBackend must be set, as they are
// dereferenced below; the callers check this. No value means that the page is gone and the caller
// must not touch its members. True means that the computer accepted the request, not that the
// model has arrived. The final rebuild is left to the caller.
QCoro::Task<std::optional<bool>> AiProviderScreenState::pullOnSelectedHost(QString model) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  m_hostBusy = true;
  m_selModel = model;
  m_pendingModel = model;
  m_watchJob = m_selBackend;
  rebuild();
  const QString host = *m_selHostId;
  const QString engine = *m_selBackend;
  QPointer<AiProviderScreenState> self(this);
  bool ok = false;
  try {
    ok = co_await AiProviderApi::pullModel(host, engine, model);
  } catch (const std::exception&) {
    ok = false;  // told to the user below
  }
  if (!self || !m_mounted) co_return std::nullopt;
  m_hostBusy = false;
  if (!ok) {
    // No download will come. Without the pending mark the next ensureLocalDefaults() is free to go
    // back to a listed model.
    m_watchJob.reset();
    m_pendingModel.reset();
    message(t.text(tx::settingsAiProviderComputerOfflineEnableLocalAi));
  }
  co_return ok;
}

// Pulls a model by its given name. The name is checked again here, so this path follows the same
// rule as the typed field.
QCoro::Task<> AiProviderScreenState::pullExact(QString model) {
  if (!m_selHostId || !m_selBackend || m_hostBusy || !isValidModelName(model)) co_return;
  const std::optional<bool> ok = co_await pullOnSelectedHost(model);
  if (!ok) co_return;
  if (*ok) message(AppLocalizations::of(nullptr).text(tx::settingsAiProviderDownloadingModel, model));
  rebuild();
}

// Pulls the model typed by the user. canPullOtherModel() covers both the busy flag and the name's
// form. The text is cleared only when the request was accepted, so a refused name can be sent
// again.
QCoro::Task<> AiProviderScreenState::pullModelOnHost() {
  const QString name = m_otherModel.trimmed();
  if (name.isEmpty() || !canPullOtherModel() || !m_selHostId || !m_selBackend) co_return;
  const std::optional<bool> ok = co_await pullOnSelectedHost(name);
  if (!ok) co_return;
  if (*ok) m_otherModel.clear();
  rebuild();
}

QCoro::Task<> AiProviderScreenState::deleteModelOnHost(QString model) {
  if (!m_selHostId || !m_selBackend || m_hostBusy) co_return;
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  QPointer<AiProviderScreenState> self(this);
  const QString title = t.text(tx::settingsAiProviderRemoveModelTitle);
  const QString body = t.text(tx::settingsAiProviderRemoveModelBody, model);
  const bool yes = co_await m_ports.confirm(title, body);
  // A host refresh may have emptied the selection while the question was open, and both values are
  // dereferenced below.
  if (!yes || !self || !m_mounted || !m_selHostId || !m_selBackend) co_return;
  m_hostBusy = true;
  rebuild();
  const QString host = *m_selHostId;
  const QString engine = *m_selBackend;
  bool ok = false;
  try {
    ok = co_await AiProviderApi::deleteModel(host, engine, model);
  } catch (const std::exception&) {
    ok = false;  // told to the user below
  }
  if (!self || !m_mounted) co_return;
  m_hostBusy = false;
  // Success means that the removal was requested. The list is not changed here; the model goes
  // with a later host listing.
  message(ok ? t.text(tx::settingsAiProviderRemovingModel, model) : t.text(tx::settingsAiProviderComputerOffline));
  rebuild();
}

// Builds the view of an engine's job, or none without one. If several jobs name the engine, the
// last in the list is shown.
std::optional<AiJobCardView> AiProviderScreenState::jobCard(const QString& engine, const AppLocalizations& t) const {
  std::optional<HostJobProgress> job;
  for (const HostJobProgress& j : m_progress->jobs().value())
    if (j.backend == engine) job = j;
  if (!job) return std::nullopt;
  AiJobCardView v;
  v.backend = engine;
  v.stage = job->stage;
  const QString label = backendLabel(engine);
  // The order matters: the ending that reaches isTerminal() is shown as a success, so the unhappy
  // ones are tested before it. A new kind of failure needs its own branch above that one.
  if (job->isError()) {
    v.tone = AiJobTone::danger;
    v.icon = QStringLiteral("assets/icons/error.svg");
    v.title = t.text(tx::settingsAiProviderJobCouldntFinish, label);
  } else if (job->stage == u"declined") {
    v.tone = AiJobTone::warning;
    v.icon = QStringLiteral("assets/icons/info.svg");
    v.title = t.text(tx::settingsAiProviderJobDeclined, label);
  } else if (job->stage == u"manual") {
    v.tone = AiJobTone::warning;
    v.icon = QStringLiteral("assets/icons/info.svg");
    v.title = t.text(tx::settingsAiProviderJobManualStep, label);
  } else if (job->isCancelled()) {
    // A job that was stopped did not finish: never shown as a success.
    v.tone = AiJobTone::warning;
    v.icon = QStringLiteral("assets/icons/info.svg");
    v.title = t.text(tx::settingsAiProviderJobCouldntFinish, label);
  } else if (job->isTerminal()) {
    v.tone = AiJobTone::success;
    v.icon = QStringLiteral("assets/icons/check.svg");
    v.title = t.text(tx::settingsAiProviderJobReady, label);
  } else if (job->stage == u"pulling") {
    // The last two branches are for work in progress and leave the tone at its default.
    v.icon = QStringLiteral("assets/icons/download.svg");
    v.title = t.text(tx::settingsAiProviderJobDownloadingModel);
  } else {
    v.icon = QStringLiteral("assets/icons/settings.svg");
    v.title = t.text(tx::settingsAiProviderJobInstalling, label);
  }
  v.closable = job->isTerminal();
  v.running = job->isRunning();
  const QString bytes = job->bytesLabelL10n(t);
  // The bar is labelled only when the job can tell its fraction. The label is the byte count if
  // there is one, else a word that fits the stage.
  if (v.running) {
    v.fraction = job->fraction();
    if (v.fraction)
      v.barLabel = !bytes.isEmpty() ? bytes
                                    : (job->stage == u"pulling" ? t.text(tx::settingsAiProviderDownloadingLabel)
                                                                : t.text(tx::settingsAiProviderInstallingLabel));
  }
  // The computer's own step text comes first, then the byte count, then a general "working". A
  // finished job with neither of the first two has no detail line.
  if (!job->detail.isEmpty())
    v.detail = OllamaPullProgress::stepLabelL10n(job->detail, t);
  else if (!bytes.isEmpty())
    v.detail = bytes;
  else if (!job->isTerminal())
    v.detail = t.text(tx::settingsAiProviderWorking);
  return v;
}

void AiProviderScreenState::closeJob(const QString& engine) { m_progress->clear(engine); }

// Redraws the page on each change of the jobs, and reloads the hosts once when the watched
// engine's job has ended well.
void AiProviderScreenState::onProgressTick() {
  if (!m_mounted) return;
  rebuild();
  if (!m_watchJob) return;
  std::optional<HostJobProgress> job;
  for (const HostJobProgress& j : m_progress->jobs().value())
    if (j.backend == *m_watchJob) job = j;
  if (!job || !job->isTerminal()) return;
  // A finished job stays in the list and would be met again on each later tick. The key, such as
  // "ollama/done/5000", marks it as handled; a second run of the same engine ends at another time
  // and so counts as new.
  const QString key = QStringLiteral("%1/%2/%3").arg(job->backend, job->stage).arg(job->at.toMSecsSinceEpoch());
  if (m_lastJobKey == key) return;
  m_lastJobKey = key;
  // Only these two endings can have changed what the computer offers, so the others do not ask for
  // a new listing.
  if (job->stage == u"done" || job->stage == u"ready") fireAndForget(reloadHosts(), QStringLiteral("ai_provider.job_done"));
}

// ---------------------------------------------------------------- credits and purchases

int AiProviderScreenState::packMinorUnits(const QString& currency) { return currency.toUpper() == u"IRR" ? 1 : 100; }

QString AiProviderScreenState::amountText(qint64 minor, const QString& currency) {
  return paymentAmountText(minor, packMinorUnits(currency));
}

// Groups the digits in threes from the right: 1234567 becomes 1234,567 and then 1,234,567. The
// sign is taken off first, as -123456 would otherwise end as "-,123,456". It is cut from the text,
// not by negating the number, so the smallest qint64 works too.
QString AiProviderScreenState::fmtTokens(qint64 n) {
  const bool negative = n < 0;
  QString digits = QString::number(n);
  if (negative) digits.remove(0, 1);
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, u',');
  return negative ? u'-' + digits : digits;
}

// Reads an amount in pounds as the given locale writes it and returns pence. Zero and negative
// amounts are returned as they are; startCustomTopup() sets the lower limit.
std::optional<qint64> AiProviderScreenState::customAmountMinor(const QString& text, const QString& localeName) {
  const NumberText::Reading reading = NumberText::read(localeName, text);
  const double pounds = reading.value();
  if (!reading.ok() || !std::isfinite(pounds)) return std::nullopt;
  // Rounding is needed because 19.99 * 100 is 1998.9999999999998 in a double, and cutting it off
  // would lose a penny.
  const double pence = std::round(pounds * 100.0);  // halves away from zero
  // Beyond what a whole number of pence holds it is no amount at all.
  if (!std::isfinite(pence) || std::fabs(pence) >= 9.0e18) return std::nullopt;
  // The limit above lies below the largest qint64, about 9.22e18, so this conversion is defined.
  return qint64(pence);
}

// Estimates the credits for a free amount at the rate of the pack with the most credits. With
// packs of 500 pence for 1000 credits and 2000 for 5000, the second sets the rate at 0.4 pence,
// and 1000 pence give 2500 credits. Packs without a price or credits are passed over, which also
// keeps the rate above zero.
std::optional<qint64> AiProviderScreenState::estimateCredits(const QList<AiCreditPack>& packs, qint64 amountPence) {
  if (packs.isEmpty() || amountPence <= 0) return std::nullopt;
  std::optional<AiCreditPack> reference;
  for (const AiCreditPack& p : packs)
    if (p.gbpMinor >= 1 && p.credits > 0 && (!reference || p.credits > reference->credits)) reference = p;
  if (!reference) return std::nullopt;
  const double rate = double(reference->gbpMinor) / double(reference->credits);
  return qint64(std::llround(double(amountPence) / rate));
}

// Returns the same key for the same purchase until buyPackWallet() removes it after payment. A
// retry after a lost answer thus carries the first key, by which a server can tell it from a
// second purchase. The intent "p1-GBP" first asked for at millisecond 5000 gives "p1-GBP-5000".
QString AiProviderScreenState::packIdempotencyFor(const QString& intent) {
  auto it = m_packIdempotency.find(intent);
  if (it != m_packIdempotency.end()) return it.value();
  const QString key = QStringLiteral("%1-%2").arg(intent).arg(Clock::instance().nowMsSinceEpoch());
  m_packIdempotency.insert(intent, key);
  return key;
}

// Packs are shown in one of three currencies; any other choice is kept in m_currency but shown and
// charged as GBP.
QString AiProviderScreenState::shownCurrency() const {
  const QString upper = m_currency.toUpper();
  return upper == u"USD" || upper == u"EUR" || upper == u"GBP" ? upper : QStringLiteral("GBP");
}

void AiProviderScreenState::setCurrency(const QString& currency) {
  // The currency is fixed while a purchase runs, so the page does not show another one than is
  // being charged.
  if (m_buyingPackId) return;
  m_currency = currency.isEmpty() ? QStringLiteral("GBP") : currency;
  rebuild();
}

// Loads the packs and then the wallet balances. The two fail apart from each other: without a pack
// answer the packs shown stay, while the balances are replaced by whatever was found, or by none.
QCoro::Task<> AiProviderScreenState::loadPacks() {
  if (!m_mounted) co_return;
  const int generation = ++m_packsGeneration;
  QPointer<AiProviderScreenState> self(this);
  m_packsLoading = true;
  rebuild();
  std::optional<QList<AiCreditPack>> packs;
  try {
    packs = co_await AiProviderApi::getPacks();
  } catch (const std::exception& e) {
    AppErrors::report(QString::fromUtf8(e.what()), QStringLiteral("billing.loadPacks"));
  }
  if (!self) co_return;
  QHash<QString, qint64> wallets;
  const AuthSession session = co_await AuthStorage::read();
  if (!self) co_return;
  const QString userId = session.userId.value_or(QString());
  if (!userId.isEmpty()) {
    try {
      const QList<WalletBalance> balances = co_await BillingService::listWallets(userId);
      // The keys are in upper case, like the codes that shownCurrency() gives.
      for (const WalletBalance& b : balances) wallets.insert(b.currencyIso.toUpper(), b.amountMinor);
    } catch (const std::exception&) {
      // Unknown balances count as 0: the sheet then offers a top-up.
      wallets.clear();
    }
    if (!self) co_return;
  }
  // Only the latest load is applied.
  if (!m_mounted || generation != m_packsGeneration) co_return;
  if (packs) m_packs = *packs;
  m_walletMinor = wallets;
  // An overtaken load has returned above without lowering the flag, because the newer one is still
  // running and will do it.
  m_packsLoading = false;
  rebuild();
}

// Opens the payment choice for a pack and passes on to the wallet or the checkout purchase. The
// buying mark is not set while the choice is open; the two purchase methods test and set it
// themselves.
QCoro::Task<> AiProviderScreenState::choosePackPayment(AiCreditPack pack) {
  if (m_buyingPackId) co_return;
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QString currency = shownCurrency();
  const qint64 price = pack.priceMinorFor(currency);
  const qint64 balance = walletMinorFor(currency);
  QPointer<AiProviderScreenState> self(this);
  // The sheet may call this at any time, even after the page has closed, so it holds a guarded
  // pointer and its own copy of the currency.
  std::function<void()> onTopUp = [self, currency] {
    if (self && self->m_mounted) self->m_ports.pushRoute(QStringLiteral("/dashboard/wallet/topup"), QVariantMap{{"currency", currency}});
  };
  const QString title = t.text(tx::settingsAiProviderPackTitle, pack.name, pack.credits);
  const int minorUnits = packMinorUnits(currency);
  const std::optional<PaymentMethodChoice> choice =
      co_await m_ports.choosePayment(currency, minorUnits, onTopUp, price, title, balance);
  if (!self || !m_mounted || !choice) co_return;
  if (*choice == PaymentMethodChoice::wallet)
    co_await buyPackWallet(pack);
  else
    co_await buyPackDirect(pack);
}

// Pays for a pack from the wallet in the shown currency. m_buyingPackId blocks other purchases and
// currency changes until the answer is in.
QCoro::Task<> AiProviderScreenState::buyPackWallet(AiCreditPack pack) {
  if (m_buyingPackId) co_return;
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QString currency = shownCurrency();
  // Pack and currency together make the purchase: the same pack in another currency gets a key of
  // its own.
  const QString intent = QStringLiteral("%1-%2").arg(pack.id, currency);
  m_buyingPackId = pack.id;
  rebuild();
  QPointer<AiProviderScreenState> self(this);
  const QString key = packIdempotencyFor(intent);
  const QString packId = pack.id;
  try {
    const AiPackPurchaseResult result = co_await AiProviderApi::purchasePack(currency, key, packId);
    if (!self || !m_mounted) co_return;
    if (result.paid) {
      // The key is spent. The next purchase of this pack gets a new one and counts as a separate
      // order, while after a refusal or an error the old key stays for the retry.
      m_packIdempotency.remove(intent);
      const QString paidIn = result.currency.isEmpty() ? currency : result.currency.toUpper();
      message(t.text(tx::settingsAiProviderPackPurchased, result.credits, amountText(result.walletBalanceMinor, paidIn), paidIn));
      fireAndForget(loadCredits(m_loadGeneration), QStringLiteral("ai_provider.credits"));
      // Released before the packs are reloaded, so the buttons do not wait for that request.
      m_buyingPackId.reset();
      rebuild();
      co_await loadPacks();
      co_return;
    }
    // An unpaid answer is told as closely as possible: too little money first, then the server's
    // own words, else the general text.
    if (result.insufficientFunds())
      message(t.text(tx::settingsAiProviderInsufficientFunds));
    else if (result.message && !result.message->isEmpty())
      message(t.text(tx::settingsAiProviderPurchaseFailed) + QStringLiteral(": ") + *result.message);
    else
      message(t.text(tx::settingsAiProviderPurchaseFailed));
  } catch (const std::exception&) {
    // Refusals come back as unpaid answers; anything thrown is the client's own failure, told here.
    AppErrors::reportCaught(QStringLiteral("ai_provider.buy_pack"));
    if (self) message(t.text(tx::settingsAiProviderPurchaseFailed));
  }
  if (self && m_mounted) {
    m_buyingPackId.reset();
    rebuild();
  }
}

namespace {

// The checkout page of the web app with this purchase's query.
QCoro::Task<bool> providerCheckout(WebQuery query) {
  const AuthSession session = co_await AuthStorage::read();
  const QString userId = session.userId.value_or(QString());
  // The query is this function's own copy, so the additions do not reach the caller. Without a
  // signed-in user the id is left out.
  if (!userId.isEmpty()) query.prepend({QStringLiteral("userId"), userId});
  query.append({QStringLiteral("kind"), QStringLiteral("ai-credits")});
  query.append({QStringLiteral("returnUrl"), paymentReturnUrl()});
  const std::optional<WebQuery> extra = query;
  const QString path = QStringLiteral("/checkout");
  const bool opened = co_await WebHandoff::openWebAuthed(path, extra);
  // True tells that the checkout page was opened, not that anything was paid.
  co_return opened;
}

}  // namespace

// Sends the user to the web checkout for a pack. The payment takes place there, so neither credits
// nor packs are reloaded here, and the buying mark is lifted as soon as the page has opened or
// failed to open.
QCoro::Task<> AiProviderScreenState::buyPackDirect(AiCreditPack pack) {
  if (m_buyingPackId) co_return;
  const QString currency = shownCurrency();
  m_buyingPackId = pack.id;
  rebuild();
  QPointer<AiProviderScreenState> self(this);
  bool opened = false;
  try {
    WebQuery query{{QStringLiteral("packId"), pack.id}, {QStringLiteral("currency"), currency}};
    opened = co_await providerCheckout(query);
  } catch (const std::exception&) {
    opened = false;  // told to the user below
  }
  if (!self) co_return;
  if (!opened) message(AppLocalizations::of(nullptr).text(tx::settingsAiProviderPaymentGatewayError));
  if (m_mounted) {
    m_buyingPackId.reset();
    rebuild();
  }
}

QCoro::Task<> AiProviderScreenState::openPlans() {
  const QString path = QStringLiteral("/plans");
  (void)co_await WebHandoff::openWebAuthed(path);
}

void AiProviderScreenState::setCustomAmountText(const QString& text) {
  m_customAmount = text;
  // The error spoke of the former text, so it goes with the first edit.
  if (m_customError) m_customError.reset();
  rebuild();
}

// Checks the typed amount before the checkout. "abc" and "0" are told as invalid, "0.50" gives 50
// pence and is told as below the minimum, and "1" gives 100 and passes.
QCoro::Task<> AiProviderScreenState::startCustomTopup() {
  if (m_customBusy) co_return;
  const std::optional<qint64> amount = customAmountMinor(m_customAmount, AppLocalizations::of(nullptr).localeName());
  if (!amount || *amount < 1) {
    m_customError = AppLocalizations::of(nullptr).text(tx::settingsAiProviderCustomAmountInvalid);
    rebuild();
    co_return;
  }
  if (*amount < 100) {
    m_customError = AppLocalizations::of(nullptr).text(tx::settingsAiProviderCustomAmountMinimum);
    rebuild();
    co_return;
  }
  m_customError.reset();
  const qint64 pence = *amount;
  co_await buyCustomDirect(pence);
}

// Opens the checkout for a free amount. The currency is GBP whatever the page shows, because
// customAmountMinor() reads the text as pounds. The busy flag is set before the first wait, so a
// second tap is stopped in startCustomTopup().
QCoro::Task<> AiProviderScreenState::buyCustomDirect(qint64 amountPence) {
  m_customBusy = true;
  rebuild();
  QPointer<AiProviderScreenState> self(this);
  bool opened = false;
  try {
    WebQuery query{{QStringLiteral("amountMinor"), QString::number(amountPence)},
                   {QStringLiteral("currency"), QStringLiteral("GBP")}};
    opened = co_await providerCheckout(query);
  } catch (const std::exception&) {
    opened = false;  // told to the user below
  }
  if (!self) co_return;
  if (!opened) message(AppLocalizations::of(nullptr).text(tx::settingsAiProviderPaymentGatewayError));
  if (m_mounted) {
    m_customBusy = false;
    rebuild();
  }
}

// ---------------------------------------------------------------- voice

bool AiProviderScreenState::isValidLanguageCode(const QString& code) {
  // Two or three letters, then any number of dashed parts of two to eight letters or digits: "en"
  // and "pt-BR" pass, "english" and "en_US" do not.
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$"));
  return pattern.match(code).hasMatch();
}

// Joins name, system and offline mark with dots. A computer without a name is shown by its id, and
// empty parts are left out with their dot.
QString AiProviderScreenState::hostLabel(const AiHost& host, const AppLocalizations& t) {
  QString label = host.name.isEmpty() ? host.deviceId : host.name;
  if (!host.os.isEmpty()) label += QStringLiteral(" · ") + host.os;
  if (!host.online) label += QStringLiteral(" · ") + t.text(tx::settingsAiProviderOffline);
  return label;
}

// Computers with at least one speech recognition engine. Those that are offline are included;
// hostLabel() marks them.
QList<AiHost> AiProviderScreenState::sttHosts() const {
  QList<AiHost> out;
  for (const AiHost& h : m_hosts)
    if (std::any_of(h.backends.begin(), h.backends.end(), [](const AiHostBackend& b) { return b.isStt(); })) out << h;
  return out;
}

QList<AiHost> AiProviderScreenState::ttsHosts() const {
  QList<AiHost> out;
  for (const AiHost& h : m_hosts)
    if (std::any_of(h.backends.begin(), h.backends.end(), [](const AiHostBackend& b) { return b.isTts(); })) out << h;
  return out;
}

// Fills the voice fields from the stored profile. Empty values become the defaults "managed" and
// "auto", and empty computer ids become no selection. An empty voice stays empty.
void AiProviderScreenState::applyVoiceProfile(const VoiceProfile& profile) {
  m_sttProvider = profile.sttProvider.isEmpty() ? QStringLiteral("managed") : profile.sttProvider;
  m_ttsProvider = profile.ttsProvider.isEmpty() ? QStringLiteral("managed") : profile.ttsProvider;
  m_sttHostId = nonEmpty(profile.sttHostDeviceId);
  m_ttsHostId = nonEmpty(profile.ttsHostDeviceId);
  m_voice = profile.voice;
  m_language = profile.language.isEmpty() ? QStringLiteral("auto") : profile.language;
}

QCoro::Task<> AiProviderScreenState::refreshVoiceOptions() {
  // Each change of provider or host starts one; only the latest may apply.
  const int generation = ++m_voiceGeneration;
  QPointer<AiProviderScreenState> self(this);
  // The pointer is tested first, so no member is read once the page is destroyed. Capturing by
  // reference holds because the lambda lives in this coroutine's own frame.
  const auto latest = [&] { return self && m_mounted && generation == m_voiceGeneration; };
  if (isBridge(m_ttsProvider) && m_ttsHostId && !m_ttsHostId->isEmpty()) {
    const QString host = *m_ttsHostId;
    try {
      QStringList voices = co_await AiProviderApi::voices(host);
      if (latest()) {
        m_voices = voices;
        rebuild();
      }
    } catch (const std::exception&) {
      // The voices shown stay as they were.
    }
  } else if (latest()) {
    // Without a chosen computer there is nobody to ask, and the voices of the former one no longer
    // apply.
    m_voices.clear();
    rebuild();
  }
  // Asks for the languages only if no newer change has come in; that one runs both steps itself.
  if (!latest()) co_return;
  if (isBridge(m_sttProvider) && m_sttHostId && !m_sttHostId->isEmpty()) {
    const QString host = *m_sttHostId;
    try {
      QStringList languages = co_await AiProviderApi::sttLanguages(host);
      if (latest()) {
        m_sttLanguages = languages;
        rebuild();
      }
    } catch (const std::exception&) {
      // The languages shown stay as they were.
    }
  } else {
    m_sttLanguages.clear();
    rebuild();
  }
}

// Switching to a bridged engine picks the first computer that offers one, unless a computer is
// already chosen. Switching away keeps the choice, so coming back restores it; saveVoice() leaves
// it out in the meantime.
void AiProviderScreenState::setSttProvider(const QString& provider) {
  m_sttProvider = provider;
  if (isBridge(provider) && !m_sttHostId) {
    const QList<AiHost> hosts = sttHosts();
    if (!hosts.isEmpty()) m_sttHostId = hosts.first().deviceId;
  }
  rebuild();
  fireAndForget(refreshVoiceOptions(), QStringLiteral("ai_provider.voice_options"));
}

// Works like setSttProvider() for speech output, with a computer selection of its own, so input
// and output may run on different computers.
void AiProviderScreenState::setTtsProvider(const QString& provider) {
  m_ttsProvider = provider;
  if (isBridge(provider) && !m_ttsHostId) {
    const QList<AiHost> hosts = ttsHosts();
    if (!hosts.isEmpty()) m_ttsHostId = hosts.first().deviceId;
  }
  rebuild();
  fireAndForget(refreshVoiceOptions(), QStringLiteral("ai_provider.voice_options"));
}

// An empty id clears the selection. The options are asked for again, because the languages depend
// on the computer.
void AiProviderScreenState::selectSttHost(const QString& deviceId) {
  m_sttHostId = nonEmpty(deviceId);
  rebuild();
  fireAndForget(refreshVoiceOptions(), QStringLiteral("ai_provider.voice_options"));
}

void AiProviderScreenState::selectTtsHost(const QString& deviceId) {
  m_ttsHostId = nonEmpty(deviceId);
  rebuild();
  fireAndForget(refreshVoiceOptions(), QStringLiteral("ai_provider.voice_options"));
}

void AiProviderScreenState::setVoice(const QString& voice) {
  m_voice = voice;
  rebuild();
}

void AiProviderScreenState::setLanguage(const QString& language) {
  m_language = language.isEmpty() ? QStringLiteral("auto") : language;
  rebuild();
}

// The chosen voice comes first even if the computer does not list it, so the picker can still show
// the current value. An empty voice is not added.
QStringList AiProviderScreenState::voiceItems() const {
  QStringList out;
  if (!m_voice.isEmpty()) out << m_voice;
  for (const QString& v : m_voices)
    if (!out.contains(v)) out << v;
  return out;
}

// "auto" is always offered, then the chosen language, then the computer's. With "fa" chosen and
// "en", "fa" listed, the result is auto, fa, en.
QStringList AiProviderScreenState::languageItems() const {
  QStringList out{QStringLiteral("auto")};
  if (!m_language.isEmpty() && !out.contains(m_language)) out << m_language;
  for (const QString& l : m_sttLanguages)
    if (!out.contains(l)) out << l;
  return out;
}

// Asks the speech recognition computer to fetch a language. The text is tested before the busy
// flag is set, so a rejected input leaves nothing to undo.
QCoro::Task<> AiProviderScreenState::downloadVoiceLanguage() {
  if (m_downloadingLang) co_return;
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QString code = m_langText.trimmed();
  if (!m_sttHostId || m_sttHostId->isEmpty()) {
    message(t.text(tx::settingsAiProviderPickComputerSttFirst));
    co_return;
  }
  // The code goes to the host as data: only a language tag is relayed.
  if (code.isEmpty() || !isValidLanguageCode(code)) {
    message(t.text(tx::settingsAiProviderTypeLanguageCode));
    co_return;
  }
  const QString host = *m_sttHostId;
  m_downloadingLang = true;
  rebuild();
  QPointer<AiProviderScreenState> self(this);
  // Three outcomes are told apart: no value means that the call failed, false that the computer
  // could not be reached, true that the download began. Only the last clears the typed code.
  std::optional<bool> started;
  try {
    started = co_await AiProviderApi::installSttLanguage(host, code);
  } catch (const std::exception&) {
    started.reset();  // told to the user below
  }
  if (!self || !m_mounted) co_return;
  if (!started) {
    message(t.text(tx::settingsAiProviderDownloadStartError));
  } else if (*started) {
    m_langText.clear();
    message(t.text(tx::settingsAiProviderDownloadingLanguage, code));
  } else {
    message(t.text(tx::settingsAiProviderComputerHubOffline));
  }
  m_downloadingLang = false;
  rebuild();
}

// Stores the voice settings. A bridged engine must have a computer that still offers it, and this
// is checked for input and output before anything is sent.
QCoro::Task<> AiProviderScreenState::saveVoice() {
  if (m_savingVoice) co_return;
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  // A kept host that no longer offers the engine counts as none.
  const auto among = [](const std::optional<QString>& id, const QList<AiHost>& hosts) -> QString {
    if (!id || id->isEmpty()) return QString();
    for (const AiHost& h : hosts)
      if (h.deviceId == *id) return *id;
    return QString();
  };
  const QString sttHost = among(m_sttHostId, sttHosts());
  const QString ttsHost = among(m_ttsHostId, ttsHosts());
  const bool sttBridged = isBridge(m_sttProvider);
  const bool ttsBridged = isBridge(m_ttsProvider);
  if (sttBridged && sttHost.isEmpty()) {
    message(t.text(tx::settingsAiProviderPickComputerStt));
    co_return;
  }
  if (ttsBridged && ttsHost.isEmpty()) {
    message(t.text(tx::settingsAiProviderPickComputerTts));
    co_return;
  }
  m_savingVoice = true;
  rebuild();
  VoiceProfile profile;
  profile.sttProvider = m_sttProvider;
  // The computer is sent only for a bridged engine. The page's own selection is not cleared, so
  // switching back still finds it.
  profile.sttHostDeviceId = sttBridged ? sttHost : QString();
  profile.ttsProvider = m_ttsProvider;
  profile.ttsHostDeviceId = ttsBridged ? ttsHost : QString();
  profile.voice = m_voice;
  profile.language = m_language;
  QPointer<AiProviderScreenState> self(this);
  bool saved = false;
  try {
    saved = co_await AiProviderApi::saveVoiceProfile(profile);
  } catch (const std::exception&) {
    saved = false;  // told to the user below
  }
  if (!self || !m_mounted) co_return;
  message(saved ? t.text(tx::settingsAiProviderVoiceSaved) : t.text(tx::settingsAiProviderVoiceSaveError));
  m_savingVoice = false;
  rebuild();
}

// ---------------------------------------------------------------- shared AIs and the token

QCoro::Task<> AiProviderScreenState::useShared(SharedProvider shared) {
  // Uses the same flag as save(), so the two cannot write the provider choice at the same time.
  if (m_saving || !sharedChoosable(shared)) co_return;
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  m_saving = true;
  rebuild();
  QPointer<AiProviderScreenState> self(this);
  AiProviderConfigChange change;
  // Only the shared entry's id is set; the form's address, model and key do not belong to it.
  change.sharedProviderId = shared.id;
  const QString provider = QStringLiteral("shared");
  bool ok = false;
  try {
    (void)co_await AiProviderApi::saveConfig(provider, true, change);
    ok = true;
  } catch (const std::exception&) {
    ok = false;  // told to the user below
  }
  if (!self || !m_mounted) co_return;
  m_saving = false;
  rebuild();
  if (!ok) {
    message(t.text(tx::settingsAiProviderSwitchFailed));
    co_return;
  }
  // An entry without a display name is announced by its owner's name.
  message(t.text(tx::settingsAiProviderNowUsing, shared.displayName.isEmpty() ? shared.ownerName : shared.displayName));
  // As in runSave(), the routing has to drop the old choice, and the reload then shows the new
  // one.
  AiChatRouting::forgetConfig();
  co_await load();
}

QCoro::Task<> AiProviderScreenState::setOnDeviceAi(bool on) {
  QPointer<AiProviderScreenState> self(this);
  try {
    co_await OnDeviceAiGate::setEnabled(on);
  } catch (const std::exception&) {
    // The gate stays as it was and the switch shows it so.
    AppErrors::reportCaught(QStringLiteral("ai_provider.on_device_ai"));
  }
  // Redraws after a failure as well, so that a switch the user has already moved goes back to the
  // gate's real state.
  if (self) rebuild();
}

void AiProviderScreenState::setObscureHf(bool on) {
  m_obscureHf = on;
  rebuild();
}

// Saves the typed token or, with `clear`, removes the user's own. The server is asked first; if it
// refuses, the secure store is left alone.
QCoro::Task<> AiProviderScreenState::saveHf(bool clear) {
  if (m_hfSaving) co_return;
  // Clearing is the default button's job; an empty field saves nothing.
  if (!clear && m_hfText.trimmed().isEmpty()) co_return;
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  m_hfSaving = true;
  rebuild();
  QPointer<AiProviderScreenState> self(this);
  // An empty text is what tells the server to remove the token.
  QString token = clear ? QString() : m_hfText.trimmed();
  bool ok = false;
  try {
    (void)co_await AiProviderApi::setHfToken(token);
    const localai::HfTokenStorage storage;
    // Only the secure store keeps the user's token; a store that refuses fails the step.
    if (clear)
      co_await storage.clear();
    else
      co_await storage.write(token);
    ok = true;
  } catch (const std::exception&) {
    ok = false;  // told to the user below; the failure's text may carry the token
  }
  token.fill(u'\0');
  token.clear();
  if (!self || !m_mounted) co_return;
  if (!ok) {
    message(t.text(tx::settingsAiProviderHfTokenSaveError));
    m_hfSaving = false;
    rebuild();
    co_return;
  }
  message(clear ? t.text(tx::settingsAiProviderUsingDefaultToken) : t.text(tx::settingsAiProviderHfTokenSaved));
  m_hfText.clear();
  m_hfSaving = false;
  // The reload also works out the remote default again, so after clearing a token the product's
  // default can take its place at once.
  co_await load();
}
