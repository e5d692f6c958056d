/*
 * Makes this computer an AI host for the signed-in account: it holds one hub connection,
 * advertises the engines, agents and voice programs it finds, and answers what the hub asks.
 * start() connects, registers and starts the heartbeat and keep-warm timers, and supervisorTick()
 * brings a lost connection back after growing waits. onRunRequest() decides whether the requester
 * may be served, then hands the work to an extension handler or a local engine. An edge-only mode
 * shares m_hub but just advertises on-device models. stop() raises m_generation, so a coroutine
 * that awaited compares it, and its QPointer, before touching members.
 */
#include "features/ai_host/services/ai_host_service.h"

#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/i18n/app_locale.h"
#include "core/local_ai/duv_knowledge_service.h"
#include "core/local_ai/local_mcp_service.h"
#include "core/local_ai/on_device_ai_gate.h"
#include "core/observability/app_errors.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/signalr/api_hub_options.h"
#include "core/shared/services/signalr/hub_connection.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/json_number.h"
#include "core/shared/utils/ordered_json.h"
#include "features/ai_host/presentation/widgets/ai_host_desktop_prompt.h"
#include "features/ai_host/services/ai_provider_background_service.h"
#include "features/ai_host/services/edge_inventory_probe.h"
#include "features/ai_host/services/ai_host_webrtc_host.h"
#include "features/ai_host/services/engine_http.h"
#include "features/ai_usage/domain/ai_share_grant.h"
#include "features/ai_usage/domain/usage_buckets.h"
#include "features/ai_usage/services/ai_usage_accountant.h"
#include "l10n/keys/ai.h"
#include "platform/method_channel.h"
#include "platform/network_links.h"
#include "platform/platform_name.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>

namespace {

// The languages reported for a multilingual whisper model. whisperInventory() picks between this
// list and plain "en".
const QStringList& hostWhisperLanguages() {
  static const QStringList codes{"en", "es", "fr", "de", "it", "pt", "nl", "ru", "zh",
                                 "ja", "ko", "ar", "fa", "tr", "hi", "pl", "uk", "sv"};
  return codes;
}

// A payload field's text form: numbers as their digits, missing or null empty.
QString hostText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return JsonNumber::text(v);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  // An object or array turns into its compact JSON text, so a field of the wrong type reads as odd
  // text and not as missing. The detour over a variant lets one call take both kinds. Undefined
  // and null fall through to the empty string.
  if (v.isObject() || v.isArray()) return QString::fromUtf8(QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact));
  return {};
}

// Rethrows the stored exception to reach its what(). A null pointer and a thrown value that is no
// std::exception both end as "unknown error", so callers always have a text to publish or send.
QString hostFailureText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    // Something thrown that is no exception carries no text of its own.
  }
  return QStringLiteral("unknown error");
}

// Backend ids that stand for command-line agents. Being a key here is what makes a backend an
// agent: onRunRequest() and executeChatJson() refuse it to other accounts and route it to the
// agent handlers, and forgetProgram() uses the value as a second cache key.
const QHash<QString, QString>& hostAgentTable() {
  static const QHash<QString, QString> agents{{"claude-cli", "claude"}, {"codex-cli", "codex"}};
  return agents;
}

// The assembled answer; with `usage` zero counts follow, with a deny reason before them.
QString hostAssembledAnswer(const QString& content, const std::optional<QString>& denyReason, bool usage) {
  OrderedJson message = OrderedJson::object();
  message["role"] = "assistant";
  message["content"] = content.toStdString();
  OrderedJson choice = OrderedJson::object();
  choice["index"] = 0;
  choice["message"] = message;
  choice["finish_reason"] = "stop";
  OrderedJson out = OrderedJson::object();
  // The shape is that of a chat completion with one choice, so a requester can read a refusal or a
  // joined stream with the same code as an engine's own answer.
  out["choices"] = OrderedJson::array({choice});
  if (denyReason) out["denyReason"] = denyReason->toStdString();
  if (usage) {
    OrderedJson u = OrderedJson::object();
    u["prompt_tokens"] = 0;
    u["completion_tokens"] = 0;
    u["total_tokens"] = 0;
    out["usage"] = u;
  }
  return QString::fromUtf8(OrderedJsonIo::toBytes(out));
}

// Words for a reached token limit. A missing or unknown reason gets the general sentence, so the
// requester never receives an empty answer.
QString hostLimitText(const std::optional<QString>& reason) {
  const QString r = reason.value_or(QString());
  if (r == u"five_hour_token_limit") return QStringLiteral("AI token limit reached for this 5-hour window.");
  if (r == u"weekly_token_limit") return QStringLiteral("AI token limit reached for this week.");
  if (r == u"monthly_token_limit") return QStringLiteral("AI token limit reached for this month.");
  return QStringLiteral("AI token limit reached.");
}

// The reason's fixed name, sent as "denyReason" beside the readable text. Receivers may compare
// these strings, so renaming one changes the protocol. A value outside the enumerators falls past
// the switch and counts as "noGrant".
QString hostDenyName(AiShareDenyReason reason) {
  switch (reason) {
    case AiShareDenyReason::none: return QStringLiteral("none");
    case AiShareDenyReason::noGrant: return QStringLiteral("noGrant");
    case AiShareDenyReason::paused: return QStringLiteral("paused");
    case AiShareDenyReason::revoked: return QStringLiteral("revoked");
    case AiShareDenyReason::expired: return QStringLiteral("expired");
    case AiShareDenyReason::modelNotShared: return QStringLiteral("modelNotShared");
    case AiShareDenyReason::featureNotAllowed: return QStringLiteral("featureNotAllowed");
    case AiShareDenyReason::tokenCapReached: return QStringLiteral("tokenCapReached");
    case AiShareDenyReason::dailyCapReached: return QStringLiteral("dailyCapReached");
    case AiShareDenyReason::rateLimited: return QStringLiteral("rateLimited");
    case AiShareDenyReason::outsideTimeWindow: return QStringLiteral("outsideTimeWindow");
  }
  return QStringLiteral("noGrant");
}

// Always English, whatever the host's language: the reply goes to another device.
QString hostShareDenialText(AiShareDenyReason reason) {
  static const AppLocalizationsEn english;
  const QString text = AiShareDenyReasonL10n::localizedMessage(reason, english);
  // A reason that has no localized sentence is shown by its name, so a refusal still says
  // something. Only "none" may stay empty.
  return text.isEmpty() && reason != AiShareDenyReason::none ? hostDenyName(reason) : text;
}

// Builds one record of the list sent with RegisterHost. registerOnce() reads the same keys back
// ("id", "kind", "status", "models", "caps") to fill the status and the host's total capabilities,
// so a key renamed here must be renamed there.
QJsonObject hostEntry(const QString& id, const QString& kind, const QString& status, const QStringList& models,
                      bool llm, bool stt, bool tts, bool tools = false) {
  return QJsonObject{{"id", id},
                     {"kind", kind},
                     {"status", status},
                     {"models", QJsonArray::fromStringList(models)},
                     {"caps", QJsonObject{{"llm", llm}, {"stt", stt}, {"tts", tts}}},
                     {"tools", tools},
                     {"vision", false},
                     {"stream", false}};
}

QStringList hostStringsOf(const QJsonValue& list) {
  QStringList out;
  // A value that is no array yields an empty list, because toArray() then returns an empty array.
  // Elements that are not strings are turned into text and not dropped.
  for (const QJsonValue& v : list.toArray()) out << hostText(v);
  return out;
}

// Broken JSON and a top level that is neither object nor array both give nullopt. Callers can
// therefore treat a returned value as a container and need only ask which kind it is.
std::optional<QJsonValue> hostParse(const QByteArray& bytes) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError) return std::nullopt;
  if (doc.isObject()) return QJsonValue(doc.object());
  if (doc.isArray()) return QJsonValue(doc.array());
  return std::nullopt;
}

// The hub's waits between its own reconnect attempts: 0 previous attempts give 0 ms, 1 gives 2000,
// 2 gives 10000 and 3 gives 30000. From 4 on there is no delay to give; a connection that is down
// by then is left to supervisorTick().
std::optional<Millis> hostReconnectDelay(int previousAttempts) {
  static constexpr std::array<int, 4> delays = {0, 2000, 10000, 30000};
  if (previousAttempts < 0) previousAttempts = 0;
  if (previousAttempts >= static_cast<int>(delays.size())) return std::nullopt;
  return Millis(delays[static_cast<size_t>(previousAttempts)]);
}

QString hostDownloadPage() {
  return BuildSettings::instance().string(QStringLiteral("aiHostOllamaDownloadUrl"), QStringLiteral("https://ollama.com/download"));
}

}  // namespace

// Wires the service with its system implementations. The handlers stored here capture this, so
// they must not outlive the service. Nothing connects yet: that waits for start() or
// startEdgeInventory().
AiHostService::AiHostService(AccountSession::Key key)
    : m_session(&key.session()),
      m_endpoints(std::make_unique<SettingsEngineEndpoints>()),
      m_platform(std::make_unique<SystemHostPlatform>()),
      m_locator(std::make_unique<SystemProgramLocator>()),
      m_runner(std::make_unique<SystemProcessRunner>()) {
  m_webRtc = std::make_unique<AiHostWebRtcHost>(*this);
  m_extensions.webRtcFromClient = [this](QJsonArray arguments) { return m_webRtc->onWebRtcFromClient(std::move(arguments)); };
  // The dialog context is asked for when a prompt needs it and not stored, so a window that
  // appears later than this service is still found.
  m_prompt = std::make_unique<AiHostDesktopPrompt>([this] { return m_platform ? m_platform->dialogContext() : nullptr; });
  // USERPROFILE is the fallback for systems that set no HOME, as Windows commonly does. With
  // neither set the folder is left out, since the path would otherwise start at the root.
  const QString home = qEnvironmentVariable("HOME", qEnvironmentVariable("USERPROFILE"));
  if (!home.isEmpty()) m_whisperFolders << home + QStringLiteral("/whisper.cpp/models");
  // An empty support directory has to be skipped: QDir of an empty path means the current
  // directory, and models would be looked for wherever the program was started.
  if (!AppPaths::supportDir().isEmpty())
    m_whisperFolders << QDir(AppPaths::supportDir()).filePath(QStringLiteral("whisper_models"));
  installJobHandlers();
  installServingHandlers();
  installSetupHandlers();
}

AiHostService::~AiHostService() {
  // The account's session ends: hosting ends with it.
  ++m_generation;
  // The flag is checked by setKeepAlive() as well; an "end" is sent only if a "begin" went out
  // before.
  if (m_keepAliveOn) setKeepAlive(false);
  if (m_hub) {
    // The handlers go first, so the closing connection cannot call into an object that is being
    // destroyed. The hub is then moved into the detached coroutine, which owns it until it has
    // stopped, because a destructor cannot await.
    m_hub->disconnect(this);
    fireAndForget(stopHubQuietly(std::move(m_hub)), QStringLiteral("ai_host.stop"));
  }
}

// One service exists per account session, so the reference is good only while that session lasts.
// Fetch it again after an account change instead of keeping it.
AiHostService& AiHostService::instance() { return AccountSession::current().get<AiHostService>(); }

QString AiHostService::currentDeviceId() {
  // Reads the stored id and gives an empty string when none was made yet. Unlike deviceId() it
  // creates nothing.
  return Preferences::instance().getString(QLatin1String(deviceIdKey)).value_or(QString());
}

bool AiHostService::anyTimerRunning() const {
  return m_heartbeat.isActive() || m_keepWarmTimer.isActive() || m_supervisor.isActive() || m_reconnectTimer.isActive();
}

void AiHostService::publish(AiHostStatus status) {
  // An equal status is announced by hand, while a different one goes through setValue(). Listeners
  // thus hear of a publish even when it changed nothing, for example a second registration with
  // the same result.
  if (status == m_status.value())
    m_status.notifyListeners();
  else
    m_status.setValue(std::move(status));
}

// ---- lifecycle ------------------------------------------------------------

QCoro::Task<bool> AiHostService::isEnabled() {
  Preferences& prefs = Preferences::instance();
  const AuthSession session = co_await AuthStorage::read();
  const QString user = session.userId.value_or(QString());
  // Hosting belongs to an account, so with nobody signed in it is off, whatever is stored.
  if (user.isEmpty()) co_return false;
  const std::optional<bool> stored = prefs.getBool(QString::fromLatin1(enabledKey));
  if (!stored) {
    // A first run may be told to host for one account (the demo's settings).
    const QString defaultFor = BuildSettings::instance().string(QStringLiteral("aiHostDefaultOnFor"));
    co_return !defaultFor.isEmpty() && defaultFor == user;
  }
  // The switch counts only for the account that set it. If user A turned hosting on and user B
  // signs in on the same computer, the stored true does not match B and the result is false.
  co_return *stored && prefs.getString(QString::fromLatin1(enabledUserKey)).value_or(QString()) == user;
}

QCoro::Task<> AiHostService::setEnabled(bool enabled) {
  const QPointer<AiHostService> self(this);
  const AuthSession session = co_await AuthStorage::read();
  if (!self) co_return;
  Preferences& prefs = Preferences::instance();
  // The choice and its account are stored before anything starts. start() reports a failed
  // connection through the status and does not undo this, so hosting is tried again at the next
  // resume.
  prefs.setBool(QString::fromLatin1(enabledKey), enabled);
  prefs.setString(QString::fromLatin1(enabledUserKey), session.userId.value_or(QString()));
  if (enabled) {
    co_await start();
  } else {
    co_await stop();
    // Turning hosting off also ends the background service. stop() alone leaves it running, since
    // start() calls stop() itself when it leaves edge-only mode.
    co_await AiProviderBackgroundService::setEnabled(false);
  }
}

QCoro::Task<> AiHostService::resumeIfEnabled() {
  const QPointer<AiHostService> self(this);
  const bool enabled = co_await isEnabled();
  if (!self || !enabled) co_return;
  co_await start();
}

// Makes an unconnected hub for both modes. The caller attaches its handlers before starting it,
// and owns it until it is moved into m_hub.
std::unique_ptr<HubConnection> AiHostService::buildHub(const QString& base) {
  HubConnectionOptions options;
  QUrl url(base);
  url.setPath(url.path() + QStringLiteral("/AiHostHub"));
  options.url = url;
  // The token is fetched whenever the connection asks for one and is not fixed here, so a
  // reconnect long after the start does not present an expired one.
  options.accessTokenProvider = []() -> QCoro::Task<QString> {
    const QString token = co_await ApiClient::freshAccessToken();
    co_return token;
  };
  options.reconnectDelay = &hostReconnectDelay;
  options.invokeTimeout = Millis(30000);
  return std::make_unique<HubConnection>(options);
}

QCoro::Task<> AiHostService::start() {
  // m_starting covers the whole time from here to the end of the setup, awaits included. It is
  // shared with startEdgeInventory(), so the two modes cannot connect at once.
  if (m_starting) co_return;
  if (m_hub) {
    // A full connection is left as it is. An edge-only one has no request handlers attached, so it
    // cannot be upgraded in place and is stopped first.
    if (!m_edgeOnly) co_return;
    co_await stop();
  }
  const QPointer<AiHostService> self(this);
  if (!self || m_starting || m_hub) co_return;
  // Taken after the stop() above, which raises the counter itself. Read any earlier, it would
  // differ from m_generation below and the new connection would be thrown away.
  const quint64 generation = m_generation;
  // Runs before the connection is tried, so that a failed first attempt is repeated by the
  // supervisor without a further call from outside.
  ensureSupervisor();
  setKeepAlive(true);
  m_starting = true;
  publishChange({.connecting = true});

  std::exception_ptr failure;
  std::exception_ptr setupFailure;
  Hub hub;
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!self) co_return;
    // Without a token no hub is built and the status asks for a sign-in. The supervisor stays
    // active and goes on trying, so hosting begins by itself once there is a session.
    if (session.token.value_or(QString()).isEmpty()) {
      AiHostStatus status;
      status.error = AppLocalizations::of(nullptr).text(tx::aiHostSignInFirst);
      publish(status);
      m_starting = false;
      co_return;
    }
    hub = buildHub(secureHubBaseUrl());
    HubConnection* raw = hub.get();
    // Handlers are attached before raw->start(), so a call that arrives right after connecting
    // finds its receiver. All of them carry this as context, which lets a single disconnect(this)
    // detach them together.
    raw->onArguments(QStringLiteral("RunRequest"), this,
                     [this](const QJsonArray& a) { fireAndForget(onRunRequest(a), QStringLiteral("ai_host.run")); });
    raw->onArguments(QStringLiteral("CancelChat"), this, [this](const QJsonArray& a) { onCancel(a); });
    // Pairs each hub method with a member of m_extensions. The member is looked up when the call
    // arrives, so a handler installed or replaced after connecting is still the one that runs.
    const std::array<std::pair<const char*, AiHostExtensions::ArgsHandler AiHostExtensions::*>, 7> ported{{
        {"WebRtcFromClient", &AiHostExtensions::webRtcFromClient},
        {"PullModel", &AiHostExtensions::pullModel},
        {"DeleteModel", &AiHostExtensions::deleteModel},
        {"InstallBackend", &AiHostExtensions::installBackend},
        {"InstallAndRun", &AiHostExtensions::installAndRun},
        {"InstallSttLanguage", &AiHostExtensions::installSttLanguage},
        {"LoginStart", &AiHostExtensions::loginStart},
    }};
    // The calls that change this computer name their requester after their own arguments.
    const QHash<QString, int> requesterAt{{"InstallBackend", 1}, {"LoginStart", 1}, {"InstallSttLanguage", 2}};
    for (const auto& [method, member] : ported) {
      // The position of the requester's id in the arguments, or -1 for a method not in the table.
      // With -1 the arguments are passed on whole; otherwise runOwnersCall() checks that id and
      // cuts it off.
      const int at = requesterAt.value(QString::fromLatin1(method), -1);
      raw->onArguments(QString::fromLatin1(method), this, [this, method, member, at](const QJsonArray& a) {
        if (at >= 0)
          fireAndForget(runOwnersCall(m_extensions.*member, method, at, a), QStringLiteral("ai_host.run"));
        else
          fireAndForget(runExtension(m_extensions.*member, method, a), QStringLiteral("ai_host.run"));
      });
    }
    raw->onArguments(QStringLiteral("KeepModelLoaded"), this, [this](const QJsonArray& a) {
      fireAndForget(onKeepModelLoaded(a), QStringLiteral("ai_host.keep_warm"));
    });
    // A reconnected hub has to be told about this host again, so it registers anew. The warm pass
    // reloads models that the engine may have dropped in the meantime.
    connect(raw, &HubConnection::reconnected, this, [this](const QString&) {
      fireAndForget(registerHost(), QStringLiteral("ai_host.register"));
      fireAndForget(ensureWarm(), QStringLiteral("ai_host.keep_warm"));
    });
    connect(raw, &HubConnection::closed, this, [this, raw](const QString& error) { onHubClosed(raw, error); });

    co_await raw->start();
    if (!self) co_return;
    // stop() could not see this connection, because it was still in the local variable and not in
    // m_hub. The changed counter is the only sign that it must be closed here.
    if (generation != m_generation) {
      // Stopped while connecting: this connection is not wanted.
      raw->disconnect(this);
      // m_starting is cleared only after the old connection is gone, so no new start overlaps with
      // its closing.
      co_await stopHubQuietly(std::move(hub));
      if (self) m_starting = false;
      co_return;
    }
    // From here the hub is reachable by reply(), stop() and the timers. The local variable is now
    // empty, which is how the code at the end tells a failed connect from a failed setup.
    m_hub = std::move(hub);
    m_edgeOnly = false;

    try {
      // The stored models and switches have to be read before registerHost(), because discover()
      // asks the switches what to look for and the published status carries both.
      loadKeepWarm();
      Preferences& prefs = Preferences::instance();
      m_serveLlm = prefs.getBool(QStringLiteral("ai_host_serve_llm")).value_or(true);
      m_serveStt = prefs.getBool(QStringLiteral("ai_host_serve_stt")).value_or(false);
      m_serveTts = prefs.getBool(QStringLiteral("ai_host_serve_tts")).value_or(false);
      m_serveMcp = prefs.getBool(QStringLiteral("ai_host_serve_mcp")).value_or(false);
      co_await registerHost();
      if (!self) co_return;
      m_heartbeat = Clock::instance().startTimer(heartbeatInterval, true, this, [this] {
        if (!m_hub) return;
        const QPointer<HubConnection> h(m_hub.get());
        // The hub is passed as a parameter and not captured: parameters are copied into the
        // coroutine's frame, while captures live in the temporary lambda, which is destroyed at
        // the end of this statement although the call may still be waiting.
        fireAndForget(
            [](QPointer<HubConnection> hub) -> QCoro::Task<> {
              try {
                const QString method = QStringLiteral("Heartbeat");
                const QJsonArray none;
                if (hub) (void)co_await hub->invoke(method, none);
              } catch (...) {
                // A missed heartbeat is retried on the next tick.
              }
            }(h),
            QStringLiteral("ai_host.heartbeat"));
      });
      m_keepWarmTimer = Clock::instance().startTimer(keepWarmInterval, true, this, [this] {
        fireAndForget(ensureWarm(), QStringLiteral("ai_host.keep_warm"));
      });
      co_await ensureWarm();
      if (!self) co_return;
      fireAndForget(
          [](AiUsageAccountant* accountant) -> QCoro::Task<> {
            try {
              (void)co_await accountant->refreshLimits();
            } catch (...) {
              // The limits stay as last fetched.
            }
          }(&m_session->get<AiUsageAccountant>()),
          QStringLiteral("ai_host.limits"));
      // The tool server may need time to come up, so hosting does not wait for it. A second
      // registration afterwards puts its running state and address into the status.
      if (m_serveMcp) {
        fireAndForget(
            [](QPointer<AiHostService> host) -> QCoro::Task<> {
              (void)co_await LocalMcpService::ensureReady();
              if (host) co_await host->registerHost();
            }(self),
            QStringLiteral("ai_host.mcp"));
      }
    } catch (...) {
      // Caught apart from connect errors, because by now m_hub holds the connection and has to be
      // taken back out before the failure is handled.
      setupFailure = std::current_exception();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (setupFailure) {
    // A connection without heartbeat or keep-warm pass is no hosting: it goes,
    // so that the supervisor starts again on its backoff.
    m_heartbeat.cancel();
    // The timers may or may not have been started when the setup failed, so both are cancelled.
    m_keepWarmTimer.cancel();
    Hub held = std::move(m_hub);
    if (held) held->disconnect(this);
    co_await stopHubQuietly(std::move(held));
    if (!self) co_return;
    failure = setupFailure;
  }
  if (failure) {
    const QString text = hostFailureText(failure);
    // Reached with a hub only if connecting failed, since after a setup failure the connection has
    // already been closed above. Detaching first keeps a late closed signal from reaching
    // onHubClosed().
    if (hub) hub->disconnect(this);
    AppErrorReport report;
    report.extra.insert(QStringLiteral("backend"), QStringLiteral("start"));
    AppErrors::report(text, QStringLiteral("ai_host.connect"), report);
    AiHostStatus status;
    status.error = text;
    publish(status);
  }
  if (hub) co_await stopHubQuietly(std::move(hub));
  // Cleared last, after the failed connection has been shut down. Until then supervisorTick() and
  // a second start() return at once.
  if (self) m_starting = false;
}

// Ends hosting in both modes. Everything that could start it again is switched off before the
// first await: the counter is raised, the timers cancelled, the link watch removed and the hub
// taken out of m_hub. A call arriving while this waits therefore finds no hub and no timer.
QCoro::Task<> AiHostService::stop() {
  ++m_generation;
  m_edgeOnly = false;
  m_reconnectTimer.cancel();
  m_supervisor.cancel();
  if (m_connectivityWatch) disconnect(m_connectivityWatch);
  // Emptied as well as disconnected, because ensureSupervisor() connects a new watch only when
  // this handle is unset.
  m_connectivityWatch = {};
  m_failures = 0;
  m_nextAttemptAtMs.reset();
  setKeepAlive(false);
  m_heartbeat.cancel();
  m_keepWarmTimer.cancel();
  const QPointer<AiHostService> self(this);
  Hub hub = std::move(m_hub);
  if (hub) hub->disconnect(this);
  co_await stopHubQuietly(std::move(hub));
  if (!self) co_return;
  // Peer connections and the tool server run beside the hub and have to be ended on their own. The
  // empty status follows last, when all of it is down.
  co_await m_webRtc->closeAll();
  if (!self) co_return;
  co_await LocalMcpService::stop();
  if (!self) co_return;
  publish(AiHostStatus{});
}

void AiHostService::onHubClosed(HubConnection* hub, const QString& error) {
  // A close reported by an earlier connection is ignored. Only the hub now held in m_hub may
  // change the status or plan a reconnect.
  if (!m_hub || m_hub.get() != hub) return;
  if (!error.isEmpty()) publishChange({.connected = false, .error = error});
  m_reconnectTimer.cancel();
  if (m_edgeOnly) {
    // Edge-only mode has no supervisor, so it plans its own single retry. The timer checks again
    // when it fires, as a start may have run or the hub may have recovered in between.
    m_reconnectTimer = Clock::instance().startTimer(edgeRetryDelay, false, this, [this] {
      if (m_starting || (m_hub && m_hub->isConnected())) return;
      fireAndForget(
          [](QPointer<AiHostService> self) -> QCoro::Task<> {
            if (!self) co_return;
            // The lost hub must be dropped first: with m_hub still set, startEdgeInventory() would
            // only register on it and never connect again.
            co_await self->forgetHub();
            if (self) co_await self->startEdgeInventory();
          }(QPointer<AiHostService>(this)),
          QStringLiteral("ai_host.edge"));
    });
    return;
  }
  ensureSupervisor();
  // A fresh loss starts without the waiting time left over from earlier failures, so the tick
  // planned below is not turned away by the backoff.
  m_nextAttemptAtMs.reset();
  m_reconnectTimer = Clock::instance().startTimer(reconnectAfterLoss, false, this, [this] {
    fireAndForget(supervisorTick(), QStringLiteral("ai_host.supervise"));
  });
}

// Drops the connection but keeps timers, supervisor and m_generation. That is the difference to
// stop(): supervisorTick() uses it before a new start and relies on the counter staying the same.
QCoro::Task<> AiHostService::forgetHub() {
  m_edgeOnly = false;
  Hub hub = std::move(m_hub);
  if (hub) hub->disconnect(this);
  co_await stopHubQuietly(std::move(hub));
}

void AiHostService::setKeepAlive(bool on) {
  // Repeated calls with the same value send nothing, so "begin" and "end" reach the platform in
  // turn. The flag records what was asked for, even if the platform has no receiver.
  if (on == m_keepAliveOn) return;
  m_keepAliveOn = on;
  fireAndForget(
      [](bool begin) -> QCoro::Task<> {
        try {
          const MethodChannel channel(QString::fromLatin1(keepAliveChannel));
          const QString method = begin ? QStringLiteral("begin") : QStringLiteral("end");
          (void)co_await channel.invokeMethod(method);
        } catch (...) {
          // The platform may have no side for it.
        }
      }(on),
      QStringLiteral("ai_host.keepalive"));
}

void AiHostService::ensureSupervisor() {
  // May be called any number of times: a running timer and an existing watch are kept. Both end up
  // in supervisorTick(), which prevents overlapping attempts itself.
  if (!m_supervisor.isActive())
    m_supervisor = Clock::instance().startTimer(supervisorInterval, true, this, [this] {
      fireAndForget(supervisorTick(), QStringLiteral("ai_host.supervise"));
    });
  if (!m_connectivityWatch)
    m_connectivityWatch = connect(&NetworkLinkService::instance(), &NetworkLinkService::linksChanged, this,
                                  [this](const QList<NetworkLink>& links) {
                                    const bool any = std::any_of(links.begin(), links.end(),
                                                                 [](NetworkLink l) { return l != NetworkLink::none; });
                                    // Losing the last link is no reason to try. When some link is
                                    // present the backoff is cleared, so a computer that comes
                                    // back online connects at once instead of waiting up to two
                                    // minutes.
                                    if (!any) return;
                                    m_nextAttemptAtMs.reset();
                                    fireAndForget(supervisorTick(), QStringLiteral("ai_host.supervise"));
                                  });
}

// Looks after the full mode: a connected hub clears the backoff, one that is connecting or
// reconnecting is left to its own attempts, and in other cases the hub is replaced once the
// waiting time is over.
QCoro::Task<> AiHostService::supervisorTick() {
  if (m_starting || m_edgeOnly || m_tickBusy) co_return;
  if (m_hub) {
    const HubState state = m_hub->state();
    if (state == HubState::connected) {
      m_failures = 0;
      m_nextAttemptAtMs.reset();
      co_return;
    }
    if (state == HubState::connecting || state == HubState::reconnecting) co_return;
  }
  const qint64 now = Clock::instance().nowMsSinceEpoch();
  // The time is the earliest moment for the next attempt, not a timer of its own. The attempt
  // happens on the first tick at or after it.
  if (m_nextAttemptAtMs && *m_nextAttemptAtMs > now) co_return;
  const QPointer<AiHostService> self(this);
  // Neither forgetHub() nor the start() below changes the counter, so a difference later means
  // that hosting was stopped while this tick was waiting. Then it must not start again or set a
  // new backoff.
  const quint64 generation = m_generation;
  m_tickBusy = true;
  co_await forgetHub();
  if (!self) co_return;
  if (generation == m_generation) co_await start();
  if (!self) co_return;
  // Released before the counter is compared. Returning first would leave the flag set and block
  // later ticks for good.
  m_tickBusy = false;
  if (generation != m_generation) co_return;
  if (m_hub && m_hub->isConnected()) {
    m_failures = 0;
    m_nextAttemptAtMs.reset();
  } else {
    // Counts from the time the attempt began, so a slow failure uses up part of the wait. An
    // attempt begun at second 100 that fails at 110 may be repeated from 115 on.
    bumpBackoff(now);
  }
}

void AiHostService::bumpBackoff(qint64 attemptAtMs) {
  static constexpr std::array<int, 5> waits = {15, 15, 30, 60, 120};
  // Raised before it is used, so the first failure reads index 1. The waits are 15, 30, 60 and
  // then 120 seconds: with m_failures at 3 before the call it becomes 4, and from there the index
  // stays at 4.
  m_failures = std::clamp(m_failures + 1, 0, 8);
  m_nextAttemptAtMs = attemptAtMs + qint64(waits[static_cast<size_t>(std::min(m_failures, 4))]) * 1000;
}

// ---- registration -----------------------------------------------------------

QCoro::Task<QString> AiHostService::deviceId() {
  Preferences& prefs = Preferences::instance();
  QString id = prefs.getString(QString::fromLatin1(deviceIdKey)).value_or(QString());
  // The id is made once and then read from the preferences, so the hub sees the same device after
  // a restart. It joins the platform word with the time of creation in base 36; deleting the
  // preference makes this computer a new device.
  if (id.isEmpty()) {
    const qint64 micros = Clock::instance().nowMsSinceEpoch() * 1000;
    id = QStringLiteral("DESK-") + QString::fromLatin1(PlatformName::word) + u'-' + QString::number(micros, 36);
    prefs.setString(QString::fromLatin1(deviceIdKey), id);
  }
  co_return id;
}

// Tells the user what is missing before this computer can answer. On-device models are listed with
// kind "engine" and bring their model names, so they count here like any other engine. One
// signed-in agent is enough to need no advice.
void AiHostService::maybeGuideUser(const QList<QJsonObject>& backends) {
  bool engine = false;
  bool models = false;
  bool signedIn = false;
  for (const QJsonObject& b : backends) {
    if (b.value(u"kind").toString() == u"engine") engine = true;
    if (!b.value(u"models").toArray().isEmpty()) models = true;
    if (b.value(u"kind").toString() == u"cli" && b.value(u"status").toString() == u"loggedin") signedIn = true;
  }
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  QString title;
  QString body;
  if (!engine && !signedIn) {
    title = t.text(tx::aiHostNoEngineTitle);
    body = t.text(tx::aiHostNoEngineBody, hostDownloadPage());
  } else if (engine && !models && !signedIn) {
    title = t.text(tx::aiHostNoModelTitle);
    body = t.text(tx::aiHostNoModelBody);
  }
  if (title.isEmpty()) {
    // Forgetting the last advice when all is well lets the same dialog appear again if the engine
    // or the models vanish later.
    m_lastGuideText.reset();
    return;
  }
  // Registration repeats on each reconnect and switch change. Comparing with the last text keeps
  // the same dialog from popping up each time.
  if (m_lastGuideText == body) return;
  m_lastGuideText = body;
  fireAndForget(notifyOnDesktop(title, body), QStringLiteral("ai_host.notice"));
}

// Runs one registration at a time. Calls made meanwhile share a single follow-up run, because the
// one under way may already have read older switches or programs. If three callers arrive during a
// run, there is one more run and not three.
QCoro::Task<> AiHostService::registerHost() {
  if (m_registering) {
    // One runs: the next run starts after it and counts for every caller meanwhile.
    if (!m_registerAgain) m_registerAgain = Completer<bool>();
    // The copy keeps the promise alive for this caller: drainRegistrations() clears the member
    // before it runs, and completes the shared state through its own copy.
    const Completer<bool> next = *m_registerAgain;
    (void)co_await next.future();
    co_return;
  }
  const QPointer<AiHostService> self(this);
  m_registering = true;
  std::exception_ptr failure;
  try {
    co_await registerOnce();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  m_registering = false;
  // The follow-up runs detached, so the first caller gets its own result without waiting for the
  // others. It has to be started before the rethrow, or a failure here would leave the waiting
  // callers hanging.
  if (m_registerAgain) fireAndForget(drainRegistrations(), QStringLiteral("ai_host.register"));
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> AiHostService::drainRegistrations() {
  const QPointer<AiHostService> self(this);
  while (self && !m_registering && m_registerAgain) {
    Completer<bool> waiting = *m_registerAgain;
    // Cleared before the run starts, so a caller arriving during it opens a new round instead of
    // being counted as served by this one. The loop then takes that round as well.
    m_registerAgain.reset();
    m_registering = true;
    std::exception_ptr failure;
    try {
      co_await registerOnce();
    } catch (...) {
      failure = std::current_exception();
    }
    // Waiting callers get their result even if the service has gone by now, since the completer is
    // a local copy. Only the member is guarded.
    if (self) m_registering = false;
    if (failure)
      waiting.fail(failure);
    else
      waiting.complete(true);
  }
}

// Collects what this computer offers, sends it as RegisterHost and publishes the matching status.
// A hub that refuses the call is reported and shown in the status, not thrown, so start() still
// goes on to set up its timers after it.
QCoro::Task<> AiHostService::registerOnce() {
  const QPointer<AiHostService> self(this);
  if (m_edgeOnly && m_hub) {
    // The on-device presence serves nothing: it only advertises those models.
    co_await registerEdgeOnly();
    co_return;
  }
  const QList<QJsonObject> backends = co_await discover();
  if (!self) co_return;
  maybeGuideUser(backends);
  QSet<QString> running;
  for (const QJsonObject& b : backends)
    if (b.value(u"kind").toString() == u"engine") running.insert(hostText(b.value(u"id")));
  QSet<QString> installed;
  // An optional extension: without it the set of installed engines stays empty. It is given the
  // engines that already answered.
  if (m_extensions.detectInstalledEngines) {
    installed = co_await m_extensions.detectInstalledEngines(running);
    if (!self) co_return;
  }
  // The host can do what at least one of its backends can do, so the capabilities are joined with
  // "or" over the list.
  bool llm = false, stt = false, tts = false;
  for (const QJsonObject& b : backends) {
    const QJsonObject caps = b.value(u"caps").toObject();
    llm = llm || caps.value(u"llm").toBool();
    stt = stt || caps.value(u"stt").toBool();
    tts = tts || caps.value(u"tts").toBool();
  }
  const QStringList loaded = co_await loadedModels();
  if (!self) co_return;
  const QString id = co_await deviceId();
  if (!self) co_return;
  QJsonArray list;
  for (const QJsonObject& b : backends) list << b;
  const QJsonObject payload{{"deviceId", id},
                            {"name", m_platform->hostName()},
                            {"os", QString::fromLatin1(PlatformName::word)},
                            {"ramGB", 0},
                            {"gpu", QJsonValue::Null},
                            {"appVersion", "app"},
                            {"caps", QJsonObject{{"llm", llm}, {"stt", stt}, {"tts", tts}}},
                            {"backends", list},
                            {"loadedModels", QJsonArray::fromStringList(loaded)}};
  std::exception_ptr failure;
  try {
    bool sent = false;
    // Without a hub nothing is sent, but the status is still built and published with connected
    // false. That is how changed switches reach the screen while hosting is off.
    if (m_hub) {
      const QPointer<HubConnection> hub(m_hub.get());
      const QString method = QStringLiteral("RegisterHost");
      const QJsonArray args{payload};
      (void)co_await hub->invoke(method, args);
      sent = true;
    }
    if (!self) co_return;
    // Built from scratch, so an earlier error or a vanished backend does not linger. The loaded
    // models are not set here; refreshLoadedModels() adds them after the publish.
    AiHostStatus status;
    status.connected = sent && m_hub != nullptr;
    for (const QJsonObject& b : backends) {
      const QString bid = hostText(b.value(u"id"));
      const QStringList models = hostStringsOf(b.value(u"models"));
      if (!bid.isEmpty()) {
        status.backends << bid;
        status.modelsByBackend.insert(bid, models);
        if (b.value(u"kind").toString() == u"cli") {
          const QString st = hostText(b.value(u"status"));
          // An agent that names no state is shown as "installed", the least that follows from its
          // having been found.
          status.cliStatus.insert(bid, st.isEmpty() ? QStringLiteral("installed") : st);
        }
      }
      status.models << models;
    }
    status.keepWarm = keepWarmModels();
    status.serveLlm = m_serveLlm;
    status.serveStt = m_serveStt;
    status.serveTts = m_serveTts;
    status.serveMcp = m_serveMcp;
    status.sttReady = stt;
    status.ttsReady = tts;
    // m_ttsEngine keeps its last value when speech output is switched off, so it is shown only if
    // a voice backend was found in this run.
    status.ttsEngine = tts ? m_ttsEngine : std::nullopt;
    const LocalMcpStatus mcp = LocalMcpService::status().value();
    status.mcpRunning = mcp.running;
    status.mcpUrl = mcp.url;
    status.installedEngines = installed;
    publish(status);
    co_await refreshLoadedModels();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || !failure) co_return;
  const QString text = hostFailureText(failure);
  AppErrorReport report;
  report.extra.insert(QStringLiteral("backend"), QStringLiteral("register"));
  AppErrors::report(text, QStringLiteral("ai_host.connect"), report);
  AiHostStatus status;
  status.error = text;
  publish(status);
}

QCoro::Task<> AiHostService::registerInventoryIfPossible() {
  const QPointer<AiHostService> self(this);
  // The on-device gate comes first: while it is closed nothing is advertised and no connection is
  // made for it.
  const ValueNotifier<bool>* gate = co_await OnDeviceAiGate::ensureLoaded();
  if (!self || !gate || !gate->value()) co_return;
  const bool held = m_hub != nullptr;
  const bool enabled = co_await isEnabled();
  if (!self) co_return;
  // The hub is checked before and after the await, as it may have closed meanwhile. With hosting
  // enabled but no hub nothing is done here, because bringing that connection up is the
  // supervisor's work.
  if (held && m_hub)
    co_await registerHost();
  else if (!enabled)
    co_await startEdgeInventory();
}

// ---- discovery --------------------------------------------------------------

QCoro::Task<std::optional<QStringList>> AiHostService::probe(QString engineId, QUrl url) {
  try {
    const std::optional<EngineAnswer> reached = co_await EngineHttp::tryGet(url, probeLimit);
    // Any status but 200 counts as not running, and so does a body that is no JSON. A 200 whose
    // JSON is an array gives a running engine without models.
    if (!reached || reached->status != 200) co_return std::nullopt;
    const EngineAnswer& answer = *reached;
    const std::optional<QJsonValue> body = hostParse(answer.body);
    if (!body) co_return std::nullopt;
    if (!body->isObject()) co_return QStringList();
    const QJsonObject o = body->toObject();
    // Accepts entries as objects or as plain values: {"data":[{"id":"a"},"b"]} gives "a" and "b".
    const auto names = [](const QJsonArray& list, const char* key) {
      QStringList out;
      for (const QJsonValue& v : list) out << (v.isObject() ? hostText(v.toObject().value(QLatin1String(key))) : hostText(v));
      return out;
    };
    // Ollama's own listing names models under "models"; the other form, with "data" and "id", is
    // that of OpenAI-style servers. An Ollama answer without "models" is still tried in the second
    // form.
    if (engineId == u"ollama" && o.value(u"models").isArray()) co_return names(o.value(u"models").toArray(), "name");
    if (o.value(u"data").isArray()) co_return names(o.value(u"data").toArray(), "id");
    co_return QStringList();
  } catch (...) {
    co_return std::nullopt;
  }
}

// Gathers the backends in a fixed order: engines, agents, voices, on-device models. The language
// switch governs only the first two. Whenever the service is gone after an await, the part
// collected so far is returned, and callers check their own pointer before using it.
QCoro::Task<QList<QJsonObject>> AiHostService::discover() {
  const QPointer<AiHostService> self(this);
  QList<QJsonObject> out;
  if (m_serveLlm) {
    for (const LocalEngine& engine : m_endpoints->engines()) {
      const QUrl tags = engine.url(engine.tagsPath);
      const std::optional<QStringList> models = co_await probe(engine.id, tags);
      if (!self) co_return out;
      if (models) out << hostEntry(engine.id, QStringLiteral("engine"), QStringLiteral("running"), *models, true, false, false, true);
    }
    if (m_extensions.discoverCliAgents) {
      const QList<QJsonObject> agents = co_await m_extensions.discoverCliAgents();
      if (!self) co_return out;
      out << agents;
    }
  }
  const QList<QJsonObject> voices = co_await discoverVoiceBackends();
  if (!self) co_return out;
  out << voices;
  // No member is used after this await, so no further check of the service is needed.
  const std::optional<QJsonObject> edge = co_await discoverEdgeBackend();
  if (edge) out << *edge;
  co_return out;
}

QCoro::Task<QList<QJsonObject>> AiHostService::discoverVoiceBackends() {
  const QPointer<AiHostService> self(this);
  QList<QJsonObject> out;
  if (m_serveStt) {
    const QString whisperName = QStringLiteral("whisper-cli");
    const std::optional<QString> whisper = co_await findSpeechProgram(whisperName);
    if (!self) co_return out;
    if (whisper) {
      const WhisperInventory inventory = co_await whisperInventory();
      if (!self) co_return out;
      // The program alone is not enough: without a model file it could not transcribe anything, so
      // no entry is made.
      if (!inventory.models.isEmpty()) {
        QJsonObject entry = hostEntry(QStringLiteral("whisper"), QStringLiteral("stt"), QStringLiteral("running"),
                                      inventory.models, false, true, false);
        entry.insert(QStringLiteral("languages"), QJsonArray::fromStringList(inventory.languages));
        out << entry;
      }
    }
  }
  if (m_serveTts) {
    const QString edgeName = QStringLiteral("edge-tts");
    const std::optional<QString> edge = co_await findSpeechProgram(edgeName);
    if (!self) co_return out;
    if (edge) {
      // Kept in a member because the status shows it later. Each branch sets or clears it, so it
      // matches the program found in this pass.
      m_ttsEngine = QStringLiteral("edge-tts");
      const QStringList voices = co_await edgeTtsVoices();
      if (!self) co_return out;
      // Takes language and region from a voice name: "en-US-AriaNeural" gives "en-US", and a
      // second en-US voice adds nothing because the list is checked first.
      static const QRegularExpression prefix(QStringLiteral("^([a-z]{2,3}-[A-Za-z0-9]+)"));
      QStringList languages;
      for (const QString& v : voices) {
        const QRegularExpressionMatch m = prefix.match(v);
        if (m.hasMatch() && !languages.contains(m.captured(1))) languages << m.captured(1);
      }
      languages.sort();
      QJsonObject entry = hostEntry(QStringLiteral("edge-tts"), QStringLiteral("tts"), QStringLiteral("running"), {},
                                    false, false, true);
      entry.insert(QStringLiteral("voices"), QJsonArray::fromStringList(voices));
      entry.insert(QStringLiteral("languages"), QJsonArray::fromStringList(languages));
      entry.insert(QStringLiteral("online"), true);
      out << entry;
    } else {
      // The second choice, looked for only when edge-tts is missing, so at most one speech program
      // is advertised at a time.
      const QString espeakName = QStringLiteral("espeak-ng");
      const std::optional<QString> espeak = co_await findSpeechProgram(espeakName);
      if (!self) co_return out;
      if (espeak) {
        m_ttsEngine = QStringLiteral("espeak-ng");
        QJsonObject entry = hostEntry(QStringLiteral("espeak-ng"), QStringLiteral("tts"), QStringLiteral("running"), {},
                                      false, false, true);
        entry.insert(QStringLiteral("voices"), QJsonArray());
        entry.insert(QStringLiteral("languages"), QJsonArray{"en"});
        entry.insert(QStringLiteral("online"), false);
        out << entry;
      } else {
        m_ttsEngine.reset();
      }
    }
  }
  co_return out;
}

// The voice list is read from the program once and then served from memory. An empty result is
// kept too, so a missing or failing program is not started again at each registration;
// forgetProgram() clears it.
QCoro::Task<QStringList> AiHostService::edgeTtsVoices() {
  if (m_edgeTtsVoiceCache) co_return QStringList(*m_edgeTtsVoiceCache);
  const QPointer<AiHostService> self(this);
  QStringList voices;
  try {
    const QString name = QStringLiteral("edge-tts");
    const std::optional<QString> program = co_await findSpeechProgram(name);
    if (!self) co_return voices;
    if (program) {
      const QString path = *program;
      const QStringList args{QStringLiteral("--list-voices")};
      const QStringList noUserText;
      const ProgramRun run = co_await m_runner->run(path, args, voiceListLimit, noUserText);
      if (!self) co_return voices;
      if (run.succeeded()) {
        // A voice is recognised by its name alone: language, region and the ending "Neural".
        // Headings, rules and other lines of the table do not match and drop out.
        static const QRegularExpression voice(QStringLiteral("^[a-z]{2,3}-[A-Za-z0-9]+-.+Neural$"));
        for (const QString& raw : run.outputLines) {
          const QString line = raw.trimmed();
          if (line.isEmpty()) continue;
          // The first column is the name; the text after the first white space is ignored.
          const QString name = line.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0);
          if (voice.match(name).hasMatch()) voices << name;
          if (voices.size() >= maxVoices) break;
        }
      }
    }
  } catch (...) {
    // A program that could not be run offers no voices; the empty list is kept like a failed run's.
    voices.clear();
  }
  if (!self) co_return voices;
  m_edgeTtsVoiceCache = voices;
  co_return voices;
}

void AiHostService::forgetProgram(const QString& name) {
  m_locator->forget(name);
  m_agentPrograms.remove(name);
  // Agents may be cached under the backend id or the mapped name, so both go: for "codex-cli" also
  // "codex". Call this after installing or removing a program, or the old lookup stays in use.
  m_agentPrograms.remove(hostAgentTable().value(name));
  if (name == u"edge-tts") m_edgeTtsVoiceCache.reset();
}

QCoro::Task<AiHostService::WhisperInventory> AiHostService::whisperInventory() {
  // A set, because the same model file may lie in more than one folder. Sorting afterwards gives
  // the list a stable order, which the set does not have.
  QSet<QString> names;
  for (const QString& folder : m_whisperFolders) {
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) continue;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name)) {
      const QString name = info.fileName();
      if (info.isFile() && name.startsWith(u"ggml-") && name.endsWith(u".bin")) names.insert(name);
    }
  }
  WhisperInventory out;
  out.models = QStringList(names.begin(), names.end());
  out.models.sort();
  // Models for English only carry ".en." in their name: "ggml-base.en.bin" does, "ggml-base.bin"
  // does not. One multilingual file is enough to report the long language list.
  const bool multilingual = std::any_of(out.models.begin(), out.models.end(), [](const QString& n) {
    return !n.contains(u".en.") && !n.endsWith(u".en.bin");
  });
  out.languages = multilingual ? hostWhisperLanguages() : QStringList{QStringLiteral("en")};
  co_return out;
}

QCoro::Task<std::optional<QJsonObject>> AiHostService::discoverEdgeBackend() {
  const QList<EdgeInstalledModel> models = co_await EdgeInventoryProbe::installedChatModels();
  // With no installed chat model there is no entry at all, so an "edge" backend in the list always
  // has at least one model.
  if (models.isEmpty()) co_return std::nullopt;
  QStringList ids;
  for (const EdgeInstalledModel& m : models) ids << m.id;
  co_return hostEntry(QStringLiteral("edge"), QStringLiteral("engine"), QStringLiteral("running"), ids, true, false, false);
}

// Connects for advertising alone: no request handlers are attached and no keep-warm timer is
// started. A hub that is already there is reused. A failure is logged and reported but leaves the
// published status alone, since the user did not switch this on.
QCoro::Task<> AiHostService::startEdgeInventory() {
  const QPointer<AiHostService> self(this);
  if (m_starting) co_return;
  if (m_hub) {
    co_await registerEdgeOnly();
    co_return;
  }
  const quint64 generation = m_generation;
  m_starting = true;
  std::exception_ptr failure;
  Hub hub;
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!self) co_return;
    if (!session.token.value_or(QString()).isEmpty()) {
      hub = buildHub(secureHubBaseUrl());
      HubConnection* raw = hub.get();
      connect(raw, &HubConnection::reconnected, this,
              [this](const QString&) { fireAndForget(registerEdgeOnly(), QStringLiteral("ai_host.edge")); });
      connect(raw, &HubConnection::closed, this, [this, raw](const QString& error) { onHubClosed(raw, error); });
      co_await raw->start();
      if (!self) co_return;
      // If stop() ran while connecting, the connection stays in the local variable and is closed
      // at the end like a failed one.
      if (generation == m_generation) {
        m_hub = std::move(hub);
        m_edgeOnly = true;
        co_await registerEdgeOnly();
        if (!self) co_return;
        m_heartbeat = Clock::instance().startTimer(heartbeatInterval, true, this, [this] {
          if (!m_hub) return;
          const QPointer<HubConnection> h(m_hub.get());
          fireAndForget(
              [](QPointer<HubConnection> target) -> QCoro::Task<> {
                try {
                  const QString method = QStringLiteral("Heartbeat");
                  const QJsonArray none;
                  if (target) (void)co_await target->invoke(method, none);
                } catch (...) {
                  // Retried on the next tick.
                }
              }(h),
              QStringLiteral("ai_host.heartbeat"));
        });
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    const QString text = hostFailureText(failure);
    qDebug().noquote() << "[AiHostService] edge-inventory connect failed:" << text;
    AppErrorReport report;
    report.extra.insert(QStringLiteral("backend"), QStringLiteral("edge"));
    AppErrors::report(text, QStringLiteral("ai_host.connect"), report);
  }
  if (hub) {
    hub->disconnect(this);
    // Closing comes before m_starting is cleared, so a start() called meanwhile returns instead of
    // opening a second connection beside this one.
    co_await stopHubQuietly(std::move(hub));
  }
  if (self) m_starting = false;
}

QCoro::Task<> AiHostService::registerEdgeOnly() {
  const QPointer<AiHostService> self(this);
  try {
    const std::optional<QJsonObject> edge = co_await discoverEdgeBackend();
    if (!self) co_return;
    const QString id = co_await deviceId();
    if (!self) co_return;
    QJsonArray backends;
    // With no on-device model the list is sent empty, with "llm" false, so the hub learns that
    // there is nothing to use.
    if (edge) backends << *edge;
    const QJsonObject payload{{"deviceId", id},
                              {"name", m_platform->hostName()},
                              {"os", QString::fromLatin1(PlatformName::word)},
                              {"ramGB", 0},
                              {"gpu", QJsonValue::Null},
                              {"appVersion", "app"},
                              {"caps", QJsonObject{{"llm", edge.has_value()}, {"stt", false}, {"tts", false}}},
                              {"backends", backends}};
    if (m_hub) {
      const QPointer<HubConnection> hub(m_hub.get());
      const QString method = QStringLiteral("RegisterHost");
      const QJsonArray args{payload};
      (void)co_await hub->invoke(method, args);
      if (!self) co_return;
    }
    // Only the fields set here are given to publishChange(); the full status is not rebuilt as
    // registerOnce() does, because the edge-only mode knows nothing about the rest.
    AiHostStatus::Changes c;
    c.connected = true;
    c.backends = edge ? QStringList{QStringLiteral("edge")} : QStringList();
    const QStringList models = edge ? hostStringsOf(edge->value(u"models")) : QStringList();
    c.models = models;
    c.modelsByBackend = edge ? QMap<QString, QStringList>{{QStringLiteral("edge"), models}} : QMap<QString, QStringList>();
    publishChange(c);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[AiHostService] edge-only register failed:" << e.what();
  }
}

// ---- warm models ------------------------------------------------------------

void AiHostService::loadKeepWarm() {
  const std::optional<QString> text = Preferences::instance().getString(QString::fromLatin1(keepWarmKey));
  if (!text || text->trimmed().isEmpty()) return;
  const std::optional<OrderedJson> parsed = OrderedJsonIo::parse(text->toUtf8());
  if (!parsed || !parsed->is_object()) return;
  m_keepWarm.clear();
  for (auto it = parsed->begin(); it != parsed->end(); ++it)
    m_keepWarm.append({QString::fromStdString(it.key()), OrderedJsonIo::toQString(it.value())});
}

void AiHostService::saveKeepWarm() {
  OrderedJson map = OrderedJson::object();
  // The backend is the key, so the stored form holds one model per backend. onKeepModelLoaded()
  // keeps the list to the same rule by replacing an entry.
  for (const auto& [backend, model] : m_keepWarm) map[backend.toStdString()] = model.toStdString();
  Preferences::instance().setString(QString::fromLatin1(keepWarmKey), QString::fromUtf8(OrderedJsonIo::toBytes(map)));
}

QStringList AiHostService::keepWarmModels() const {
  QStringList out;
  for (const auto& entry : m_keepWarm) out << entry.second;
  return out;
}

std::optional<QString> AiHostService::activeModelFor(const QString& engineId) const {
  // The first match decides; with one entry per backend it is also the only one.
  for (const auto& [backend, model] : m_keepWarm)
    if (backend == engineId) return model;
  return std::nullopt;
}

// Loads a model by a generate call without a prompt. For Ollama a keep_alive of -1 means that it
// stays in memory until told otherwise. Other backends have no such call and are passed over.
QCoro::Task<> AiHostService::preload(QString backend, QString model) {
  if (backend != u"ollama" || model.isEmpty()) co_return;
  const std::optional<LocalEngine> engine = m_endpoints->engine(QStringLiteral("ollama"));
  if (!engine) co_return;
  const QPointer<AiHostService> self(this);
  OrderedJson body = OrderedJson::object();
  body["model"] = model.toStdString();
  body["keep_alive"] = -1;
  try {
    const QUrl url = engine->url(QStringLiteral("/api/generate"));
    const QByteArray bytes = OrderedJsonIo::toBytes(body);
    (void)co_await EngineHttp::postJson(url, bytes, preloadLimit);
    if (self) publishChange({.keepWarm = keepWarmModels()});
  } catch (...) {
    // The next keep-warm pass tries again.
  }
}

QCoro::Task<> AiHostService::unload(QString backend, QString model) {
  if (backend != u"ollama" || model.isEmpty()) co_return;
  const std::optional<LocalEngine> engine = m_endpoints->engine(QStringLiteral("ollama"));
  if (!engine) co_return;
  OrderedJson body = OrderedJson::object();
  body["model"] = model.toStdString();
  // Zero makes Ollama drop the model as soon as the call is done; the same request with -1 in
  // preload() pins it.
  body["keep_alive"] = 0;
  try {
    const QUrl url = engine->url(QStringLiteral("/api/generate"));
    const QByteArray bytes = OrderedJsonIo::toBytes(body);
    (void)co_await EngineHttp::postJson(url, bytes, unloadLimit);
  } catch (...) {
    // Ollama unloads idle models by itself in time.
  }
}

QCoro::Task<> AiHostService::ensureWarm() {
  if (!m_hub) co_return;
  const QPointer<AiHostService> self(this);
  // Works on a copy, since a KeepModelLoaded call may change m_keepWarm during one of the awaits
  // and would invalidate the iteration.
  const QList<std::pair<QString, QString>> entries = m_keepWarm;
  // One model after the other, so that a pass does not ask the engine to load several at once.
  for (const auto& [backend, model] : entries) {
    co_await preload(backend, model);
    if (!self) co_return;
  }
  co_await refreshLoadedModels();
}

// Reads which models Ollama holds in memory now, as opposed to those installed. Any failure gives
// an empty list, so "not reachable" and "nothing loaded" look the same to the callers.
QCoro::Task<QStringList> AiHostService::loadedModels() {
  QStringList out;
  const std::optional<LocalEngine> engine = m_endpoints->engine(QStringLiteral("ollama"));
  if (!engine) co_return out;
  try {
    const QUrl url = engine->url(QStringLiteral("/api/ps"));
    const EngineAnswer answer = co_await EngineHttp::get(url, loadedListLimit);
    if (answer.status != 200) co_return out;
    const std::optional<QJsonValue> body = hostParse(answer.body);
    if (!body || !body->isObject() || !body->toObject().value(u"models").isArray()) co_return out;
    for (const QJsonValue& v : body->toObject().value(u"models").toArray()) {
      if (!v.isObject()) continue;
      const QJsonObject o = v.toObject();
      // "name" is preferred and "model" is the fallback. An entry with neither is skipped, so that
      // no empty name reaches unload().
      if (o.contains(u"name"))
        out << hostText(o.value(u"name"));
      else if (o.contains(u"model"))
        out << hostText(o.value(u"model"));
    }
  } catch (...) {
    // Ollama not running holds nothing in memory: the list is empty.
    out.clear();
  }
  co_return out;
}

QCoro::Task<> AiHostService::refreshLoadedModels() {
  const QPointer<AiHostService> self(this);
  const QStringList loaded = co_await loadedModels();
  if (self) publishChange({.loadedModels = loaded});
}

QCoro::Task<bool> AiHostService::isLowResource() {
  try {
    // A set m_memory takes the place of the system's source.
    localai::MemorySource& source = m_memory ? *m_memory : localai::memorySource();
    const localai::DeviceRamBytes bytes = co_await source.read();
    const qint64 total = localai::toMb(bytes).total.value_or(0);
    // An unknown total arrives as 0 and counts as not low, since the step that follows would
    // unload models on the strength of a missing number.
    co_return total > 0 && total < lowMemoryMb;
  } catch (...) {
    // Memory that cannot be read is not a small computer: nothing is unloaded.
    co_return false;
  }
}

QCoro::Task<> AiHostService::enforceSingleLoadedIfLowResource(QString backend, QString model) {
  if (backend != u"ollama") co_return;
  const QPointer<AiHostService> self(this);
  const bool low = co_await isLowResource();
  if (!self || !low) co_return;
  const QStringList loaded = co_await loadedModels();
  for (const QString& name : loaded) {
    if (!self) co_return;
    // The tag after the colon may be missing on either side, so "llama3" and "llama3:latest" are
    // taken for the same model. The colon belongs to the test: without it "llama3" would also
    // match "llama3.1:8b". Two different tags, as in "llama3:8b" and "llama3:70b", count as
    // different and the loaded one goes.
    if (name == model || name.startsWith(model + u':') || model.startsWith(name + u':')) continue;
    const QString ollama = QStringLiteral("ollama");
    co_await unload(ollama, name);
  }
  if (self) saveKeepWarm();
}

QCoro::Task<> AiHostService::onKeepModelLoaded(QJsonArray arguments) {
  if (arguments.size() < 3) co_return;
  const QPointer<AiHostService> self(this);
  // The hub names who asked, after the three arguments: only the owner's
  // own devices may pin memory, and a call that names nobody is refused.
  const QString requester = hostText(arguments.at(3)).trimmed();
  const bool own = co_await isOwnRequester(requester);
  if (!self) co_return;
  if (!own) {
    qDebug().noquote() << "[AiHostService] KeepModelLoaded refused: not from the owner's devices";
    co_return;
  }
  const QString backend = hostText(arguments.at(0));
  const QString model = hostText(arguments.at(1));
  const QJsonValue flag = arguments.at(2);
  // Takes a true or the text "true" in any case. Any other value, the number 1 included, asks for
  // release.
  const bool keep = (flag.isBool() && flag.toBool()) || (flag.isString() && flag.toString().toLower() == u"true");
  if (!keep || model.isEmpty()) {
    // Remembers the model that was really pinned, because the call may name another one or none.
    // With no entry for the backend nothing is unloaded.
    std::optional<QString> removed;
    for (qsizetype i = 0; i < m_keepWarm.size(); ++i)
      if (m_keepWarm[i].first == backend) {
        removed = m_keepWarm[i].second;
        m_keepWarm.removeAt(i);
        break;
      }
    saveKeepWarm();
    publishChange({.keepWarm = keepWarmModels()});
    if (removed) co_await unload(backend, *removed);
    co_return;
  }
  bool replaced = false;
  // One model per backend: a new one takes the old one's place in the list and keeps its position.
  for (auto& entry : m_keepWarm)
    if (entry.first == backend) {
      entry.second = model;
      replaced = true;
    }
  if (!replaced) m_keepWarm.append({backend, model});
  // Stored and shown before loading, which can take long. If the load fails, the entry remains and
  // the next ensureWarm() tries again.
  saveKeepWarm();
  publishChange({.keepWarm = keepWarmModels()});
  co_await preload(backend, model);
  if (!self) co_return;
  // Only after the wanted model was asked for are the others removed, and only on a computer with
  // little memory.
  co_await enforceSingleLoadedIfLowResource(backend, model);
  if (!self) co_return;
  co_await refreshLoadedModels();
}

// ---- serving ----------------------------------------------------------------

bool AiHostService::isAgentBackend(const QString& backend) { return hostAgentTable().contains(backend); }

// Joins the text of all messages without separators, as input for token estimates. Content given
// as a list of parts is left out: "Hi", a list and "there" give "Hithere".
QString AiHostService::promptTextOf(const QJsonValue& request) {
  QString out;
  for (const QJsonValue& m : request.toObject().value(u"messages").toArray()) {
    if (!m.isObject()) continue;
    const QJsonValue content = m.toObject().value(u"content");
    if (content.isString()) out += content.toString();
  }
  return out;
}

// Decides whether a request is judged as vision or as language. An image may be written into the
// text as a data address or stand as a part, and parts are known by their type or by their key,
// since clients differ in the form.
bool AiHostService::requestHasImage(const QJsonValue& request) {
  for (const QJsonValue& m : request.toObject().value(u"messages").toArray()) {
    const QJsonValue content = m.toObject().value(u"content");
    if (content.isString() && content.toString().contains(u"data:image/")) return true;
    for (const QJsonValue& part : content.toArray()) {
      if (!part.isObject()) continue;
      const QJsonObject p = part.toObject();
      const QString type = p.value(u"type").toString().toLower();
      if (type == u"image_url" || type == u"image" || type == u"input_image" || p.contains(u"image_url") ||
          p.contains(u"image"))
        return true;
    }
  }
  return false;
}

QCoro::Task<bool> AiHostService::isOwnRequester(QString requester) {
  // An unnamed requester is never the owner, and neither is anyone while the account's own id is
  // unknown. When in doubt the caller falls to the stricter side.
  if (requester.isEmpty()) co_return false;
  const std::optional<QString> own = co_await m_session->get<AiUsageAccountant>().selfUserId();
  co_return own && *own == requester;
}

QCoro::Task<> AiHostService::reply(QString method, QString correlationId, QString text) {
  // Once hosting stopped, the answer has nowhere to go.
  if (!m_hub || m_edgeOnly) co_return;
  const QPointer<HubConnection> hub(m_hub.get());
  try {
    const QJsonArray args{correlationId, text};
    (void)co_await hub->invoke(method, args);
  } catch (...) {
    // The requester's own time-out ends its wait.
  }
}

QCoro::Task<> AiHostService::runExtension(const AiHostExtensions::ArgsHandler& handler, const char* method,
                                          QJsonArray arguments) {
  if (!handler) {
    qDebug().noquote() << "[AiHostService]" << method << "is not served by this host";
    co_return;
  }
  // The reference points into m_extensions, which may change or vanish while the handler waits.
  // The copy lies in this coroutine's frame and lasts until it ends.
  const AiHostExtensions::ArgsHandler run = handler;
  co_await run(std::move(arguments));
}

QCoro::Task<> AiHostService::runOwnersCall(const AiHostExtensions::ArgsHandler& handler, const char* method,
                                           int requesterAt, QJsonArray arguments) {
  const QPointer<AiHostService> self(this);
  const AiHostExtensions::ArgsHandler run = handler;
  // Past the end of the array at() gives an undefined value, which becomes an empty id and is
  // refused. A call that is too short therefore needs no check of its own.
  const QString requester = hostText(arguments.at(requesterAt)).trimmed();
  const bool own = co_await isOwnRequester(requester);
  if (!self) co_return;
  if (!own) {
    qDebug().noquote() << "[AiHostService]" << method << "refused: not from the owner's devices";
    co_return;
  }
  QJsonArray ownArguments;
  // Passes on only what stood before the requester's id. With requesterAt 1 the arguments
  // ["x","u1"] become ["x"], so the handler sees the same form as when it is called locally.
  for (qsizetype i = 0; i < requesterAt && i < arguments.size(); ++i) ownArguments.append(arguments.at(i));
  co_await runExtension(run, method, ownArguments);
}

void AiHostService::onCancel(const QJsonArray& arguments) {
  if (arguments.isEmpty()) return;
  const QString id = hostText(arguments.at(0));
  // take() removes the entry while reading it, so a repeated cancel finds nothing. An unknown id
  // gives an empty function, which the next line tests.
  const std::function<void()> cancel = m_cancels.take(id);
  if (cancel) cancel();
}

QCoro::Task<std::optional<QJsonObject>> AiHostService::prepareEngineRequest(LocalEngine engine, QJsonValue request,
                                                                             bool keepLoaded) {
  // The changes go into a copy. A request that is no object starts out empty and is then completed
  // like one that names no model.
  QJsonObject copy = request.isObject() ? request.toObject() : QJsonObject();
  QString model = hostText(copy.value(u"model"));
  if (model.isEmpty()) {
    const QUrl tags = engine.url(engine.tagsPath);
    const std::optional<QStringList> models = co_await probe(engine.id, tags);
    // Without a model in the request the engine's first one is used. An engine that is silent, has
    // none or lists an empty name leaves nothing to run, which callers answer with
    // "no_model_installed".
    if (!models || models->isEmpty() || models->first().isEmpty()) co_return std::nullopt;
    model = models->first();
    copy.insert(QStringLiteral("model"), model);
  }
  // An ordinary request would put the engine's own idle time back on a pinned model. Sending -1
  // along when it is the pinned one keeps it loaded, as does an explicit wish of the requester.
  if (engine.id == u"ollama" && (keepLoaded || activeModelFor(QStringLiteral("ollama")) == model))
    copy.insert(QStringLiteral("keep_alive"), -1);
  co_return copy;
}

void AiHostService::recordServedUsage(const QString& model, const QString& requester, const QByteArray& answerJson,
                                      const QJsonValue& engineRequest) {
  if (requester.isEmpty()) return;
  try {
    const std::optional<QJsonValue> answer = hostParse(answerJson);
    auto [prompt, completion] = parseUsageTokens(answer.value_or(QJsonValue()));
    // Real counts are used if either is above zero. Otherwise both are estimated, the prompt from
    // the request and the completion from the answer's text, so an engine that reports no usage is
    // still charged for.
    if (prompt <= 0 && completion <= 0) {
      prompt = estimateTokens(promptTextOf(engineRequest));
      const QJsonValue content =
          answer.value_or(QJsonValue()).toObject().value(u"choices").toArray().at(0).toObject().value(u"message").toObject().value(u"content");
      completion = content.isString() ? estimateTokens(content.toString()) : 0;
    }
    // The completion count goes before the prompt count here, the reverse of the pair that
    // parseUsageTokens() returns.
    fireAndForget(m_session->get<AiUsageAccountant>().recordServed(requester, model, completion, prompt),
                  QStringLiteral("ai_host.usage"));
  } catch (...) {
    // A lost record never fails the answer.
  }
}

// Serves one request from the hub: it unpacks the payload, finds out who asks, applies limits and
// grants, then runs the work. Paths that deliver their own answer return at once; the others leave
// exactly one reply in answer or an exception in failure, and the end of the method sends it.
QCoro::Task<> AiHostService::onRunRequest(QJsonArray arguments) {
  if (arguments.isEmpty()) co_return;
  const QJsonValue first = arguments.first();
  std::optional<QJsonValue> decoded =
      first.isString() ? hostParse(first.toString().toUtf8()) : (first.isObject() ? std::optional<QJsonValue>(first) : std::nullopt);
  if (!decoded || !decoded->isObject()) co_return;
  const QJsonObject payload = decoded->toObject();
  const QString correlationId = hostText(payload.value(u"correlationId"));
  // Without this id a reply could not be matched to its request, so nothing is run and nothing is
  // sent.
  if (correlationId.isEmpty()) co_return;
  const QPointer<AiHostService> self(this);
  QString kind = hostText(payload.value(u"kind"));
  if (kind.isEmpty()) kind = QStringLiteral("llm");
  // Only a missing or null backend means Ollama. An empty string stays empty and is looked up like
  // any other name.
  QString backend = payload.value(u"backend").isUndefined() || payload.value(u"backend").isNull()
                        ? QStringLiteral("ollama")
                        : hostText(payload.value(u"backend"));
  const QJsonValue request = payload.value(u"request");
  const QString requester = hostText(payload.value(u"requesterUserId")).trimmed();
  const QString email = hostText(payload.value(u"requesterEmail")).trimmed();
  const bool stream = payload.value(u"stream").isBool() && payload.value(u"stream").toBool();
  const bool keepLoaded = payload.value(u"keepLoaded").isBool() && payload.value(u"keepLoaded").toBool();

  std::exception_ptr failure;
  std::optional<std::pair<QString, QString>> answer;  // method, text
  try {
    const bool own = co_await isOwnRequester(requester);
    if (!self) co_return;
    AiUsageAccountant& accountant = m_session->get<AiUsageAccountant>();
    // These kinds are refused with ChatError, whereas the chat kinds below put a refusal into a
    // normal ChatComplete answer, which the requester's chat can show as a message.
    if (kind == u"stt" || kind == u"tts" || kind == u"embed") {
      if (requester.isEmpty()) {
        answer = {QStringLiteral("ChatError"), hostShareDenialText(AiShareDenyReason::noGrant)};
      } else {
        // The owner's own devices need no grant. For others the model and the text are picked by
        // kind, since a grant is checked against both.
        if (!own) {
          const QJsonObject r = request.toObject();
          QString model;
          QString text;
          AiFeature feature = AiFeature::voice;
          if (kind == u"tts") {
            model = hostText(r.value(u"voice"));
            text = hostText(r.value(u"text"));
          } else if (kind == u"embed") {
            feature = AiFeature::language;
            model = hostText(payload.value(u"model"));
            if (model.isEmpty()) model = QStringLiteral("nomic-embed-text");
            const QJsonValue input = r.value(u"input");
            text = input.isArray() ? hostStringsOf(input).join(QString()) : hostText(input);
          }
          const AiShareRequester who{requester, email};
          // The key joins backend and model, as in "ollama::nomic-embed-text". Speech recognition
          // names no model here, so its key ends after the colons.
          const QString modelKey = backend + QStringLiteral("::") + model;
          // Audio has no text to count yet, so its estimate is 0; for the other kinds the text to
          // be spoken or embedded is counted.
          const qint64 estimate = kind == u"stt" ? 0 : estimateTokens(text);
          const AiShareDecision decision = co_await accountant.checkShareGrant(who, feature, modelKey, estimate);
          if (!self) co_return;
          if (!decision.allowed) answer = {QStringLiteral("ChatError"), hostShareDenialText(decision.reason)};
        }
        if (!answer) {
          // Copied out of m_extensions, so the function lives on in this frame while it runs. It
          // gets the whole payload and sends its own reply.
          const AiHostExtensions::KindHandler handler = kind == u"stt"   ? m_extensions.speechToText
                                                        : kind == u"tts" ? m_extensions.textToSpeech
                                                                         : m_extensions.embeddings;
          if (!handler) {
            answer = {QStringLiteral("ChatError"), QStringLiteral("backend_unavailable:") + backend};
          } else {
            co_await handler(correlationId, backend, payload);
            co_return;
          }
        }
      }
    } else if (requester.isEmpty()) {
      // Nobody named: nobody is served.
      answer = {QStringLiteral("ChatComplete"), hostAssembledAnswer(hostShareDenialText(AiShareDenyReason::noGrant),
                                                                    hostDenyName(AiShareDenyReason::noGrant), true)};
    } else {
      // The token limits hold for the owner too, as this comes before any difference between own
      // and foreign requests. They are checked first because they need no await.
      const AiLimitDecision limit = accountant.checkServed(requester);
      if (!limit.allowed) {
        answer = {QStringLiteral("ChatComplete"), hostAssembledAnswer(hostLimitText(limit.reason), std::nullopt, true)};
      } else if (!own && hostAgentTable().contains(backend)) {
        // An agent reads what this computer's user can read: it serves no other account.
        const AiShareDenyReason refused = AiShareDenyReason::featureNotAllowed;
        answer = {QStringLiteral("ChatComplete"),
                  hostAssembledAnswer(hostShareDenialText(refused), hostDenyName(refused), true)};
      } else if (!own) {
        const QString model = hostText(request.toObject().value(u"model"));
        const AiShareRequester who{requester, email};
        const AiFeature feature = requestHasImage(request) ? AiFeature::vision : AiFeature::language;
        const QString modelKey = backend + QStringLiteral("::") + model;
        const qint64 estimate = estimateTokens(promptTextOf(request));
        const AiShareDecision decision = co_await accountant.checkShareGrant(who, feature, modelKey, estimate);
        if (!self) co_return;
        if (!decision.allowed)
          answer = {QStringLiteral("ChatComplete"),
                    hostAssembledAnswer(hostShareDenialText(decision.reason), hostDenyName(decision.reason), true)};
      }
      if (!answer) {
        // Done only after the checks have passed, so a refused request costs no lookup. It is told
        // whether the owner asks.
        const QJsonValue grounded = co_await m_session->get<DuvKnowledgeService>().groundRequest(request, own);
        if (!self) co_return;
        std::optional<LocalEngine> engine = m_endpoints->engine(backend);
        if (hostAgentTable().contains(backend)) {
          // The agent handler replies by itself. With none installed the requester hears that the
          // backend is unavailable and does not wait for its time-out.
          if (m_extensions.runAgent) {
            const auto run = m_extensions.runAgent;
            co_await run(correlationId, backend, grounded, requester);
            co_return;
          }
          answer = {QStringLiteral("ChatError"), QStringLiteral("backend_unavailable:") + backend};
        } else if (!engine) {
          answer = {QStringLiteral("ChatError"), QStringLiteral("backend_unavailable:") + backend};
        } else {
          const std::optional<QJsonObject> prepared = co_await prepareEngineRequest(*engine, grounded, keepLoaded);
          if (!self) co_return;
          if (!prepared) {
            answer = {QStringLiteral("ChatError"), QStringLiteral("no_model_installed")};
          } else if (stream) {
            co_await runEngineStream(correlationId, *engine, *prepared, requester);
            co_return;
          } else {
            try {
              const QByteArray body = QJsonDocument(*prepared).toJson(QJsonDocument::Compact);
              const QUrl chat = engine->url(engine->chatPath);
              const EngineAnswer result = co_await EngineHttp::postJson(chat, body, oneShotLimit);
              if (!self) co_return;
              if (result.status == 200) {
                const QString text = QString::fromUtf8(result.body);
                const QString method = QStringLiteral("ChatComplete");
                co_await reply(method, correlationId, text);
                if (!self) co_return;
                // Recorded after the reply has gone out, so bookkeeping does not delay the answer.
                // The prepared request is passed because it carries the model that really ran,
                // even if the requester named none.
                recordServedUsage(hostText(prepared->value(u"model")), requester, result.body, *prepared);
                co_return;
              }
              AppErrorReport report;
              report.extra.insert(QStringLiteral("backend"), backend);
              report.extra.insert(QStringLiteral("status"), result.status);
              AppErrors::report(QStringLiteral("AI host engine %1").arg(result.status), QStringLiteral("ai_host.run"), report);
              // The requester learns only the engine's status number; the body of a failed answer
              // is not passed on.
              answer = {QStringLiteral("ChatError"), QStringLiteral("engine %1").arg(result.status)};
            } catch (const std::exception& e) {
              AppErrorReport report;
              report.extra.insert(QStringLiteral("backend"), backend);
              AppErrors::report(QString::fromUtf8(e.what()), QStringLiteral("ai_host.run"), report);
              answer = {QStringLiteral("ChatError"), QString::fromUtf8(e.what())};
            }
          }
        }
      }
    }
  } catch (...) {
    // Takes what the inner handler does not: errors from the checks and the preparation, and
    // thrown values that are no std::exception.
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    const QString text = hostFailureText(failure);
    AppErrorReport report;
    report.extra.insert(QStringLiteral("backend"), backend);
    AppErrors::report(text, QStringLiteral("ai_host.run"), report);
    answer = {QStringLiteral("ChatError"), text};
  }
  if (answer) {
    const QString method = answer->first;
    const QString text = answer->second;
    co_await reply(method, correlationId, text);
  }
}

// Relays an engine's answer piece by piece as ResultChunk and closes with one ChatComplete holding
// the whole text. A failure on the way ends with ChatError, even if pieces were already sent, and
// then no usage is recorded.
QCoro::Task<> AiHostService::runEngineStream(QString correlationId, LocalEngine engine, QJsonObject engineRequest,
                                             QString requester) {
  const QPointer<AiHostService> self(this);
  QJsonObject request = engineRequest;
  request.insert(QStringLiteral("stream"), true);
  // OpenAI-style engines send token counts in a stream only when asked; they then come in a chunk
  // near the end.
  request.insert(QStringLiteral("stream_options"), QJsonObject{{"include_usage", true}});
  std::optional<QString> error;
  QString answer;
  std::optional<QJsonObject> usage;
  bool completed = false;
  try {
    EngineStream stream;
    const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Compact);
    const QUrl chat = engine.url(engine.chatPath);
    const int status = co_await stream.open(chat, body, streamStartLimit);
    if (!self) co_return;
    if (status != 200) {
      error = QStringLiteral("engine %1").arg(status);
    } else {
      // Reads server-sent events line by line: data: {"choices":[{"delta":{"content":"Hi"}}]}
      // yields the piece "Hi". Blank lines, comments and chunks without text are skipped. The end
      // of the lines and "[DONE]" both leave the loop and count as complete.
      for (;;) {
        const std::optional<QByteArray> raw = co_await stream.nextLine(streamIdleLimit);
        if (!self) co_return;
        if (!raw) break;
        QStringDecoder decoder(QStringDecoder::Utf8);
        // The conversion to QString has to happen before hasError() is asked: the decoder works
        // only when its result is converted, so the order of these two lines matters.
        const QString line = QString(decoder(*raw)).trimmed();
        if (decoder.hasError()) throw std::runtime_error("the engine's answer is not valid UTF-8");
        if (line.isEmpty() || !line.startsWith(u"data:")) continue;
        const QString rest = line.mid(5).trimmed();
        if (rest == u"[DONE]") break;
        const std::optional<QJsonValue> chunk = hostParse(rest.toUtf8());
        if (!chunk || !chunk->isObject()) continue;
        const QJsonObject o = chunk->toObject();
        // Looked at before the choices, because the chunk with the counts commonly has an empty
        // choices list and would be skipped below. The whole chunk is kept, and a later one
        // replaces it.
        if (o.value(u"usage").isObject() || (o.contains(u"prompt_eval_count") && !o.value(u"prompt_eval_count").isNull()))
          usage = o;
        const QJsonArray choices = o.value(u"choices").toArray();
        if (choices.isEmpty() || !choices.first().isObject()) continue;
        const QJsonValue delta = choices.first().toObject().value(u"delta");
        if (!delta.isObject() || !delta.toObject().value(u"content").isString()) continue;
        const QString piece = delta.toObject().value(u"content").toString();
        if (piece.isEmpty()) continue;
        // The pieces are gathered for the closing answer and for the estimate used when no counts
        // arrive.
        answer += piece;
        const QString method = QStringLiteral("ResultChunk");
        co_await reply(method, correlationId, piece);
        if (!self) co_return;
      }
      completed = true;
    }
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  if (!completed) {
    const QString method = QStringLiteral("ChatError");
    const QString text = error.value_or(QStringLiteral("stream failed"));
    co_await reply(method, correlationId, text);
    co_return;
  }
  const QString method = QStringLiteral("ChatComplete");
  // Sent without usage figures, unlike refusals, which state zeros: here tokens were spent, and
  // zero would be untrue.
  const QString whole = hostAssembledAnswer(answer, std::nullopt, false);
  co_await reply(method, correlationId, whole);
  if (!self || requester.isEmpty()) co_return;
  auto [prompt, completion] = parseUsageTokens(usage ? QJsonValue(*usage) : QJsonValue());
  if (prompt <= 0 && completion <= 0) {
    prompt = estimateTokens(promptTextOf(request));
    completion = estimateTokens(answer);
  }
  AiUsageAccountant& accountant = m_session->get<AiUsageAccountant>();
  fireAndForget(accountant.recordServed(requester, hostText(request.value(u"model")), completion, prompt),
                QStringLiteral("ai_host.usage"));
}

// Runs a chat request and returns the outcome instead of sending it over the hub. On return
// normally either the error or the JSON is filled; if the service ended during an await, both may
// be empty.
QCoro::Task<AiHostService::ChatJson> AiHostService::executeChatJson(QString backend, QJsonValue request,
                                                                   bool ownRequest) {
  const QPointer<AiHostService> self(this);
  ChatJson out;
  // The same rule as in onRunRequest(): an agent works for the owner alone. It is checked before
  // any other work, and the error is the reason's plain name.
  if (!ownRequest && isAgentBackend(backend)) {
    out.error = hostDenyName(AiShareDenyReason::featureNotAllowed);
    co_return out;
  }
  try {
    const QJsonValue grounded = co_await m_session->get<DuvKnowledgeService>().groundRequest(request, ownRequest);
    if (!self) co_return out;
    if (hostAgentTable().contains(backend)) {
      if (m_extensions.runAgentOnce) {
        const auto run = m_extensions.runAgentOnce;
        const auto pair = co_await run(backend, grounded);
        out.error = pair.first;
        out.json = pair.second;
      } else {
        out.error = QStringLiteral("backend_unavailable:") + backend;
      }
      co_return out;
    }
    const std::optional<LocalEngine> engine = m_endpoints->engine(backend);
    if (!engine) {
      out.error = QStringLiteral("backend_unavailable:") + backend;
      co_return out;
    }
    // No wish to keep the model is passed on, but a pinned model still stays loaded, because
    // prepareEngineRequest() looks that up itself.
    const std::optional<QJsonObject> prepared = co_await prepareEngineRequest(*engine, grounded, false);
    if (!self) co_return out;
    if (!prepared) {
      out.error = QStringLiteral("no_model_installed");
      co_return out;
    }
    const QByteArray body = QJsonDocument(*prepared).toJson(QJsonDocument::Compact);
    const QUrl chat = engine->url(engine->chatPath);
    const EngineAnswer result = co_await EngineHttp::postJson(chat, body, oneShotLimit);
    if (result.status == 200)
      out.json = QString::fromUtf8(result.body);
    else
      out.error = QStringLiteral("engine %1").arg(result.status);
  } catch (const std::exception& e) {
    out.error = QString::fromUtf8(e.what());
  }
  co_return out;
}

// ---- serve flags ------------------------------------------------------------

// Each switch is stored first (it keeps its value when readying fails), then
// set, readied or stopped, and the host registered again, hosting on or off.
QCoro::Task<> AiHostService::setServe(const char* preference, bool& flag, QCoro::Task<bool> (AiHostService::*ready)(),
                                      bool on) {
  Preferences::instance().setBool(QString::fromLatin1(preference), on);
  flag = on;
  const QPointer<AiHostService> self(this);
  if (on) (void)co_await (this->*ready)();
  // The tool server is the one part that runs on its own once readied.
  else if (&flag == &m_serveMcp) co_await LocalMcpService::stop();
  // Registers even if readying reported no success: the result is ignored, and discover() finds
  // out afresh what can be offered.
  if (self) co_await registerHost();
}

// The name given here must be the one start() reads, or the switch would fall back to its default
// at the next start. The same holds for the three setters below.
QCoro::Task<> AiHostService::setServeLlm(bool on) {
  return setServe("ai_host_serve_llm", m_serveLlm, &AiHostService::ensureLlmReady, on);
}
QCoro::Task<> AiHostService::setServeStt(bool on) {
  return setServe("ai_host_serve_stt", m_serveStt, &AiHostService::ensureSttReady, on);
}
QCoro::Task<> AiHostService::setServeTts(bool on) {
  return setServe("ai_host_serve_tts", m_serveTts, &AiHostService::ensureTtsReady, on);
}
QCoro::Task<> AiHostService::setServeMcp(bool on) {
  return setServe("ai_host_serve_mcp", m_serveMcp, &AiHostService::ensureMcpReady, on);
}

// ---- desktop dialogs --------------------------------------------------------

QCoro::Task<> AiHostService::notifyOnDesktop(QString title, QString body) {
  try {
    if (m_platform) m_platform->raiseMainWindow();
  } catch (...) {
    // A window that cannot be raised still gets the dialog.
  }
  // Without a prompt the notice is dropped; nobody waits for an answer to it.
  if (m_prompt) co_await m_prompt->notify(title, body);
}

QCoro::Task<bool> AiHostService::confirmOnDesktop(QString title, QString body) {
  try {
    if (m_platform) m_platform->raiseMainWindow();
  } catch (...) {
    // A window that cannot be raised still gets the dialog.
  }
  // Nobody can be asked without a prompt, and a question that was not put counts as refused.
  if (!m_prompt) co_return false;
  const bool allowed = co_await m_prompt->confirm(title, body);
  co_return allowed;
}
