#pragma once

// This computer as an AI host of the signed-in account. While hosting is
// on, the service keeps one connection to the backend's AI host hub,
// registers the computer with what it can serve (local engines, agents,
// speech programs, on-device models), answers the hub's requests and keeps
// itself up: a heartbeat, a supervisor that restarts a lost connection with
// backoff, and a keep-alive signal to the platform. While hosting is off it
// may hold a lighter presence that only advertises the on-device models.
//
// Serving another user goes through AiUsageAccountant::checkShareGrant on
// the requester the hub names; a request without a requester is refused.
// The live list of the owner's devices grounds only the owner's own
// requests. The hub relays host-changing calls ("KeepModelLoaded" and the
// install, pull and delete calls) only from the owner's own devices and
// names the requester after their arguments; a call that names nobody or
// another user is refused.
//
// Owner: AccountSession (an account switch destroys it, which stops it).

#include "core/app_root/account_session.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"
#include "features/ai_host/domain/host_job_progress.h"
#include "features/ai_host/serving/host_program.h"
#include "features/ai_host/services/ai_host_ports.h"
#include "features/ai_host/services/ai_host_status.h"
#include "features/local_ai/services/memory_source.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AiHostWebRtcHost;
class HubConnection;

// Handlers and probes that other parts of hosting plug in. Until one is
// set, its hub call is logged and ignored, its requests get
// "backend_unavailable:" and its discovery adds nothing.
struct AiHostExtensions {
  using ArgsHandler = std::function<QCoro::Task<>(QJsonArray arguments)>;
  ArgsHandler webRtcFromClient;
  ArgsHandler pullModel;
  ArgsHandler deleteModel;
  ArgsHandler installBackend;
  ArgsHandler installAndRun;
  ArgsHandler installSttLanguage;
  ArgsHandler loginStart;
  // Speech to text, text to speech and embeddings: correlation id, backend, payload.
  using KindHandler = std::function<QCoro::Task<>(QString correlationId, QString backend, QJsonObject payload)>;
  KindHandler speechToText;
  KindHandler textToSpeech;
  KindHandler embeddings;
  // A chat for a command-line agent: correlation id, backend, grounded request, requester.
  std::function<QCoro::Task<>(QString correlationId, QString backend, QJsonValue request, QString requester)> runAgent;
  // One-shot agent answer for the data channel: error or JSON text.
  std::function<QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>>(QString backend, QJsonValue request)>
      runAgentOnce;
  // The agent entries of a registration (Claude Code, then Codex).
  std::function<QCoro::Task<QList<QJsonObject>>()> discoverCliAgents;
  // Installed engines that are not among `running`.
  std::function<QCoro::Task<QSet<QString>>(QSet<QString> running)> detectInstalledEngines;
  // Readying speech for serving: true when it can be served.
  std::function<QCoro::Task<bool>()> ensureSttReady;
  std::function<QCoro::Task<bool>()> ensureTtsReady;
  // Stops a running vLLM install and rolls back what it created.
  std::function<QCoro::Task<>()> cancelVllmInstall;
  // The whisper model to transcribe with; none until models are installed here.
  std::function<QCoro::Task<std::optional<QString>>()> findWhisperModel;
  // Downloads the multilingual small whisper model, reporting percents; true on success.
  std::function<QCoro::Task<bool>(std::function<void(int)> percent)> downloadWhisperModel;
};

class AiHostService : public QObject {
  Q_OBJECT
public:
  static constexpr Millis heartbeatInterval{20000};
  static constexpr Millis keepWarmInterval{90000};
  static constexpr Millis supervisorInterval{15000};
  static constexpr Millis reconnectAfterLoss{3000};
  static constexpr Millis edgeRetryDelay{8000};
  static constexpr Millis probeLimit{2000};
  static constexpr Millis oneShotLimit{120000};
  static constexpr Millis streamStartLimit{150000};
  // A stream that sends nothing for this long is given up.
  static constexpr Millis streamIdleLimit{120000};
  static constexpr Millis preloadLimit{120000};
  static constexpr Millis unloadLimit{15000};
  static constexpr Millis loadedListLimit{5000};
  static constexpr Millis voiceListLimit{30000};
  static constexpr int maxVoices = 120;
  static constexpr qint64 lowMemoryMb = 16384;

  static constexpr const char* enabledKey = "ai_host_enabled";
  // The account that switched hosting on: another account finds it off.
  static constexpr const char* enabledUserKey = "ai_host_enabled_user";
  static constexpr const char* deviceIdKey = "ai_host_device_id";
  static constexpr const char* keepWarmKey = "ai_host_keep_warm";
  static constexpr const char* keepAliveChannel = "halvix/host_keepalive";

  explicit AiHostService(AccountSession::Key);
  ~AiHostService() override;
  static AiHostService& instance();
  // This computer's AI host id from its preference; empty when none is kept.
  static QString currentDeviceId();

  QCoro::Task<> start();
  QCoro::Task<> stop();
  QCoro::Task<bool> isEnabled();
  // Stores the switch for the signed-in account and starts or stops.
  QCoro::Task<> setEnabled(bool enabled);
  QCoro::Task<> resumeIfEnabled();
  // Full re-registration while connected, nothing while a start is due, else
  // the on-device-only presence; nothing while on-device AI is off.
  QCoro::Task<> registerInventoryIfPossible();
  // The full registration. Runs one at a time: a call made while one runs
  // causes exactly one more run, which its caller waits for.
  QCoro::Task<> registerHost();
  // Models the local Ollama holds in memory.
  QCoro::Task<QStringList> loadedModels();
  std::optional<QString> activeModelFor(const QString& engineId) const;

  QCoro::Task<> setServeLlm(bool on);
  QCoro::Task<> setServeStt(bool on);
  QCoro::Task<> setServeTts(bool on);
  QCoro::Task<> setServeMcp(bool on);

  ValueNotifier<AiHostStatus>& status() { return m_status; }
  bool isStarting() const { return m_starting; }
  bool isEdgeOnly() const { return m_edgeOnly; }
  bool holdsConnection() const { return m_hub != nullptr; }
  bool supervisorRunning() const { return m_supervisor.isActive(); }
  bool anyTimerRunning() const;
  int failures() const { return m_failures; }

  // The one-shot chat for the data channel: exactly one of error and JSON.
  struct ChatJson {
    std::optional<QString> error;
    std::optional<QString> json;
  };
  // Only the owner's own requests carry the live device list; an agent
  // backend asked for anyone else answers "featureNotAllowed".
  QCoro::Task<ChatJson> executeChatJson(QString backend, QJsonValue request, bool ownRequest = true);
  // Books served tokens in the background (nothing for an empty requester).
  void recordServedUsage(const QString& model, const QString& requester, const QByteArray& answerJson,
                         const QJsonValue& engineRequest);

  // The cancel action of a running agent process, by correlation id:
  // "CancelChat" runs and removes it; the agent removes it when it ends.
  void setCancel(const QString& correlationId, std::function<void()> cancel) { m_cancels.insert(correlationId, std::move(cancel)); }
  void clearCancel(const QString& correlationId) { m_cancels.remove(correlationId); }

  // A program lookup is forgotten (after an install); the voice list of
  // edge-tts goes with its lookup.
  void forgetProgram(const QString& name);

  // The desktop dialogs.
  QCoro::Task<> notifyOnDesktop(QString title, QString body);
  QCoro::Task<bool> confirmOnDesktop(QString title, QString body);

  // Discovery (public for the host page and tests).
  QCoro::Task<QList<QJsonObject>> discover();
  QCoro::Task<std::optional<QStringList>> probe(QString engineId, QUrl url);
  QCoro::Task<QStringList> edgeTtsVoices();
  struct WhisperInventory {
    QStringList languages;
    QStringList models;
  };
  QCoro::Task<WhisperInventory> whisperInventory();

  static QString promptTextOf(const QJsonValue& request);
  // The command-line agents ("claude-cli", "codex-cli"): they read what this
  // computer's user can read, so they serve the owner's own account only.
  static bool isAgentBackend(const QString& backend);
  static bool requestHasImage(const QJsonValue& request);

  // Jobs of this host by job id, the newest step of each (see
  // ai_host_service_jobs.cpp). Every change publishes a new map.
  using JobMap = QMap<QString, HostJobProgress>;
  ValueNotifier<JobMap>& jobs() { return m_jobs; }
  // Stores a step under its job id and relays it while a hub connection exists.
  QCoro::Task<> progress(QString jobId, QString stage, QString detail);
  // A step object {"label", "pct", "done", "total"} as the detail.
  QCoro::Task<> progressData(QString jobId, QString stage, QString label, std::optional<double> pct = std::nullopt,
                             std::optional<qint64> done = std::nullopt, std::optional<qint64> total = std::nullopt);
  void clearLocalJob(const QString& backendId);

  // What this computer's own screens ask for: the very handlers a remote
  // device reaches through the hub, marked as asked here.
  QCoro::Task<> pullModelLocal(QString engineId, QString model);
  QCoro::Task<> removeModelLocal(QString engineId, QString model);
  QCoro::Task<> setActiveModelLocal(QString engineId, QString model, bool on = true);
  QCoro::Task<> loginCliLocal(QString backendId);
  QCoro::Task<bool> installBackendLocal(QString backendId);
  QCoro::Task<> installAndRunLocal(QString backendId);
  QCoro::Task<> cancelVllmInstall();

  static bool serveLlmEnabled();
  static bool serveSttEnabled();
  static bool serveTtsEnabled();
  static bool serveMcpEnabled();
  QCoro::Task<bool> ensureLlmReady();
  QCoro::Task<bool> ensureSttReady();
  QCoro::Task<bool> ensureTtsReady();
  QCoro::Task<bool> ensureMcpReady();
  // One serve switch: stored, held in `flag`, readied or stopped, then the host registered again.
  QCoro::Task<> setServe(const char* preference, bool& flag, QCoro::Task<bool> (AiHostService::*ready)(), bool on);
  // The computer's name as the platform gives it; empty when it cannot be read.
  QString localHostName() const;
  // Adds the engines that answer, with their models, to the status.
  QCoro::Task<QSet<QString>> probeLocalEngines();
  // Publishes the engines installed here but not running.
  QCoro::Task<QSet<QString>> detectInstalledEngines();
  // Where an engine or agent is downloaded (https).
  static QString engineDownloadUrl(const QString& engineId);
  static QString engineLabel(const QString& engineId);

  // The hub's "PullModel" (engine, model), "InstallAndRun" (engine, model or
  // empty) and "DeleteModel" (engine, model). A remote call names its
  // requester third and must come from the owner; a remote removal also
  // asks the person at this computer. Calls from this computer go straight.
  enum class JobCaller { remote, local };
  QCoro::Task<> onPullModel(QJsonArray arguments, JobCaller caller);
  QCoro::Task<> onInstallAndRun(QJsonArray arguments, JobCaller caller);
  QCoro::Task<> onDeleteModel(QJsonArray arguments, JobCaller caller);

  // Command-line agents, speech and embeddings (features/ai_host/serving).
  // The agents serve the owner's own account only.
  static bool claudeLoggedIn();
  static bool codexLoggedIn();
  QCoro::Task<std::optional<QString>> findAgentProgram(QString backend);
  QCoro::Task<QList<QJsonObject>> discoverAgents();
  QCoro::Task<> runCliAgent(QString correlationId, QString backend, QJsonValue request, QString requester);
  QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>> runAgentOnce(QString backend,
                                                                                      QJsonValue request);
  QCoro::Task<> onTtsRequest(QString correlationId, QString backend, QJsonObject payload);
  QCoro::Task<> onSttRequest(QString correlationId, QString backend, QJsonObject payload);
  QCoro::Task<> onEmbedRequest(QString correlationId, QString backend, QJsonObject payload);
  // Makes speech output available for the serving switch: edge-tts when
  // found; else, after the person at this computer agrees, installs it into
  // the app's own venv; else espeak-ng.
  QCoro::Task<bool> readyTtsForServing();
  // The speech programs: "edge-tts" (also in the app's venv), "espeak-ng"
  // (else "espeak"), "ffmpeg", "whisper-cli" (also in ~/whisper.cpp).
  QCoro::Task<std::optional<QString>> findSpeechProgram(QString name);
  // The venv edge-tts is installed into.
  static QString ttsVenvFolder();
  static QString safeVoice(const QString& voice);
  static QString safeLanguage(const QString& language);

  // Installs and sign-in (features/ai_host/serving/ai_host_installs.cpp and
  // ai_host_sign_in.cpp). The hub relays "InstallBackend" (engine id),
  // "LoginStart" (agent id) and "InstallSttLanguage" (job id, language)
  // with the requester after those arguments; one that is not the owner is
  // refused before any of these runs. Each asks the person here first.
  static constexpr Millis loginLimit{300000};
  // "InstallBackend": true once the engine is installed.
  QCoro::Task<bool> onInstall(QJsonArray arguments);
  QCoro::Task<> onLoginStart(QJsonArray arguments);
  QCoro::Task<> onInstallSttLanguage(QJsonArray arguments);
  // Engines installed here, leaving out `skip`: the native side's, LM Studio
  // by its folders or its `lms`, vLLM by its environment's pip.
  QCoro::Task<QSet<QString>> detectInstalled(QSet<QString> skip);
  // The first known whisper model by preference over the folders, else the
  // first multilingual "ggml-*.bin"; none when there is none.
  QCoro::Task<std::optional<QString>> findWhisperModel();
  // The multilingual small model from "aiHostWhisperModelUrl", checked and
  // kept only whole; callers at the same time share one download.
  QCoro::Task<bool> downloadWhisperSmall(std::function<void(int)> percent);
  // Hands the address to the desktop's handler as one value (never a shell).
  void openLocally(const QString& address);
  // The version an install of this engine puts here, as its settings pin it.
  static QString installVersion(const QString& engineId);
  bool vllmInstallRunning() const { return m_vllm.running; }
  // One line an installer printed: trimmed, redacted, stored as an
  // "installing" step of the job (with its percentage when it has one) and
  // relayed; a blank line is dropped.
  void publishInstallLine(const QString& jobId, const QString& line, std::optional<double> pct);
  // Where a program is looked for when the search path lacks it.
  void setProgramFallbacks(std::function<QStringList(const QString&)> fallbacks) {
    m_programFallbacks = std::move(fallbacks);
  }

  // Ports.
  void setEngineEndpoints(std::unique_ptr<EngineEndpoints> endpoints) { m_endpoints = std::move(endpoints); }
  void setHostPlatform(std::unique_ptr<HostPlatform> platform) { m_platform = std::move(platform); }
  void setDesktopPrompt(std::unique_ptr<DesktopPrompt> prompt) { m_prompt = std::move(prompt); }
  void setProgramLocator(std::unique_ptr<ProgramLocator> locator) { m_locator = std::move(locator); }
  void setProcessRunner(std::unique_ptr<ProcessRunner> runner) { m_runner = std::move(runner); }
  // Where the host reads this computer's memory; null: the process's memory
  // source (the one the on-device models and the resource probe read).
  void setMemorySource(std::unique_ptr<localai::MemorySource> source) { m_memory = std::move(source); }
  // Folders searched for whisper models (the default: ~/whisper.cpp/models
  // and the support folder's "whisper_models").
  void setWhisperFolders(QStringList folders) { m_whisperFolders = std::move(folders); }
  AiHostExtensions& extensions() { return m_extensions; }
  // The host hub while full hosting holds one, else null.
  HubConnection* hostHub() const { return m_edgeOnly ? nullptr : m_hub.get(); }
  // The host's end of the direct channel.
  AiHostWebRtcHost& webRtc() { return *m_webRtc; }
  // The account this host serves for; its other services are reached there.
  AccountSession& session() const { return *m_session; }
  EngineEndpoints& endpoints() { return *m_endpoints; }

private:
  using Hub = std::unique_ptr<HubConnection>;
  Hub buildHub(const QString& base);
  void publish(AiHostStatus status);
  void publishChange(const AiHostStatus::Changes& changes) { publish(m_status.value().copyWith(changes)); }
  void setKeepAlive(bool on);
  void ensureSupervisor();
  QCoro::Task<> supervisorTick();
  void bumpBackoff(qint64 attemptAtMs);
  void onHubClosed(HubConnection* hub, const QString& error);
  void dropTimers();
  QCoro::Task<> forgetHub();

  QCoro::Task<> registerOnce();
  QCoro::Task<> drainRegistrations();
  QCoro::Task<QString> deviceId();
  void maybeGuideUser(const QList<QJsonObject>& backends);

  QCoro::Task<QList<QJsonObject>> discoverVoiceBackends();
  QCoro::Task<std::optional<QJsonObject>> discoverEdgeBackend();
  QCoro::Task<> startEdgeInventory();
  QCoro::Task<> registerEdgeOnly();

  void loadKeepWarm();
  void saveKeepWarm();
  QStringList keepWarmModels() const;
  QCoro::Task<> ensureWarm();
  QCoro::Task<> preload(QString backend, QString model);
  QCoro::Task<> unload(QString backend, QString model);
  QCoro::Task<> refreshLoadedModels();
  QCoro::Task<> onKeepModelLoaded(QJsonArray arguments);
  QCoro::Task<> enforceSingleLoadedIfLowResource(QString backend, QString model);
  QCoro::Task<bool> isLowResource();

  QCoro::Task<> onRunRequest(QJsonArray arguments);
  void onCancel(const QJsonArray& arguments);
  QCoro::Task<std::optional<QJsonObject>> prepareEngineRequest(LocalEngine engine, QJsonValue request, bool keepLoaded);
  QCoro::Task<> runEngineStream(QString correlationId, LocalEngine engine, QJsonObject engineRequest,
                                QString requester);
  QCoro::Task<> reply(QString method, QString correlationId, QString text);
  QCoro::Task<bool> isOwnRequester(QString requester);

  QCoro::Task<> runExtension(const AiHostExtensions::ArgsHandler& handler, const char* method, QJsonArray arguments);

  void installJobHandlers();
  void publishJob(const QString& jobId, HostJobProgress job);
  // A step on its way to the hub: plain text, or a step object of its label and percentage.
  struct RelayStep {
    QString stage;
    QString text;
    std::optional<int> pct;
    bool object = false;
  };
  QCoro::Task<> relayStep(QString jobId, RelayStep step);
  // Stores a step without a round trip through its relayed text and relays it.
  void publishStep(const QString& jobId, const QString& stage, const QString& text, std::optional<int> pct);
  QCoro::Task<bool> mayChangeHost(const QJsonArray& arguments, int argumentCount, JobCaller caller,
                                  const char* method);
  QCoro::Task<bool> ollamaPullStreaming(QString jobId, QString model);
  QCoro::Task<QString> runInstall(QString backendId);
  QCoro::Task<> publishManual(QString backendId);

  void installServingHandlers();
  void installSetupHandlers();
  QCoro::Task<> runOwnersCall(const AiHostExtensions::ArgsHandler& handler, const char* method, int requesterAt,
                              QJsonArray arguments);
  QCoro::Task<> registerQuietly();
  QCoro::Task<std::optional<QString>> resolveBin(QString name);
  QCoro::Task<QSet<QString>> nativeDetectedEngines();
  QCoro::Task<int> streamShell(QString jobId, QString program, QStringList arguments, QString workingFolder);
  QCoro::Task<bool> runInstallCommand(QString jobId, QString program, QStringList arguments, QString workingFolder,
                                      QString agentProgram);
  QCoro::Task<bool> installCodex();
  QCoro::Task<bool> installClaude();
  QCoro::Task<bool> installVllm();
  QCoro::Task<bool> installVllmSteps();
  QCoro::Task<HostProgramResult> runVllmStep(HostProgramCall call);
  QCoro::Task<int> streamVllmPip(QString pip, QString workingFolder);
  QCoro::Task<> cancelVllm();
  QString whisperTargetFolder() const;
  QCoro::Task<> ttsEspeak(QString correlationId, QString text);
  QCoro::Task<std::optional<QString>> embedWith(QUrl url, QString backend, QString model, QStringList inputs);
  QCoro::Task<bool> installEdgeTts();
  QCoro::Task<bool> installEdgeTtsOnce();

  Hub m_hub;
  bool m_starting = false;
  // Moves on every stop: a start that began before it keeps nothing.
  quint64 m_generation = 0;
  bool m_edgeOnly = false;
  ClockTimer m_heartbeat;
  ClockTimer m_keepWarmTimer;
  ClockTimer m_supervisor;
  ClockTimer m_reconnectTimer;
  QMetaObject::Connection m_connectivityWatch;
  int m_failures = 0;
  std::optional<qint64> m_nextAttemptAtMs;
  bool m_keepAliveOn = false;
  bool m_tickBusy = false;
  QList<std::pair<QString, QString>> m_keepWarm;
  QHash<QString, std::function<void()>> m_cancels;
  ValueNotifier<AiHostStatus> m_status;
  ValueNotifier<JobMap> m_jobs;
  std::optional<QString> m_lastGuideText;
  std::optional<QStringList> m_edgeTtsVoiceCache;
  bool m_serveLlm = true;
  bool m_serveStt = false;
  bool m_serveTts = false;
  bool m_serveMcp = false;
  std::optional<QString> m_ttsEngine;
  bool m_registering = false;
  std::optional<Completer<bool>> m_registerAgain;
  QStringList m_whisperFolders;
  QHash<QString, std::optional<QString>> m_agentPrograms;
  // The one vLLM install that may run, shared with its cancel.
  struct VllmInstall {
    bool running = false;
    bool cancelRequested = false;
    bool createdFolder = false;
    QString venv;
    std::shared_ptr<HostProgramCancel> cancel;
    Completer<bool> ended;
  };
  VllmInstall m_vllm;
  bool m_ttsInstalling = false;
  struct JobRelay {
    bool sending = false;
    std::optional<RelayStep> pending;
  };
  QHash<QString, JobRelay> m_jobRelays;
  std::function<QStringList(const QString&)> m_programFallbacks;

  AccountSession* m_session;  // the owner, which outlives this
  std::unique_ptr<EngineEndpoints> m_endpoints;
  std::unique_ptr<HostPlatform> m_platform;
  std::unique_ptr<DesktopPrompt> m_prompt;
  std::unique_ptr<ProgramLocator> m_locator;
  std::unique_ptr<ProcessRunner> m_runner;
  std::unique_ptr<localai::MemorySource> m_memory;
  AiHostExtensions m_extensions;
  std::unique_ptr<AiHostWebRtcHost> m_webRtc;
};
HALVIX_ACCOUNT_SERVICE(AiHostService)
