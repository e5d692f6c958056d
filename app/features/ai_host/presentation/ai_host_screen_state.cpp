#include "features/ai_host/presentation/ai_host_screen_state.h"

#include "core/runtime/async.h"
#include "features/ai_host/services/ai_host_service.h"
#include "features/ai_host/services/ai_provider_background_service.h"

namespace {

QCoro::Task<> hostScreenRegister(QPointer<AiHostService> host) {
  if (!host) co_return;
  try {
    co_await host->registerHost();
  } catch (...) {
    // The status shows the failure.
  }
}

}  // namespace

const QStringList& AiHostScreenState::suggestedModels() {
  static const QStringList names{"llama3.2", "llama3.2:1b", "llama3.1",      "llama3.1:8b", "qwen2.5",  "qwen2.5:14b",
                                 "qwen2.5-coder", "phi3",   "phi3.5",        "mistral",     "mistral-nemo", "gemma2",
                                 "gemma2:2b", "deepseek-r1", "deepseek-r1:8b", "llava",     "codellama"};
  return names;
}

bool AiHostScreenState::isInstalled(const QStringList& installed, const QString& suggestion) {
  for (const QString& name : installed)
    if (name == suggestion || name.startsWith(suggestion + u':')) return true;
  return false;
}

bool AiHostScreenState::isServed(const QString& row, const std::optional<QString>& active) {
  if (!active || active->isEmpty()) return false;
  return row == *active || row.startsWith(*active + u':');
}

AiHostScreenState::AiHostScreenState(QObject* parent) : QObject(parent), m_host(&AiHostService::instance()) {}

AiHostScreenState::~AiHostScreenState() = default;

void AiHostScreenState::start() {
  if (!m_host) return;
  connect(&m_host->jobs(), &ChangeNotifier::changed, this, [this] { onTick(); });
  connect(&m_host->status(), &ChangeNotifier::changed, this, [this] { Q_EMIT statusChanged(); });
  const QPointer<AiHostScreenState> self(this);
  fireAndForget(
      [](QPointer<AiHostScreenState> state, QPointer<AiHostService> host) -> QCoro::Task<> {
        if (!host) co_return;
        const bool sharing = co_await host->isEnabled();
        const bool background = co_await AiProviderBackgroundService::isEnabled();
        if (state) {
          state->m_sharing = sharing;
          state->m_serveLlm = AiHostService::serveLlmEnabled();
          state->m_serveStt = AiHostService::serveSttEnabled();
          state->m_serveTts = AiHostService::serveTtsEnabled();
          state->m_serveMcp = AiHostService::serveMcpEnabled();
          state->m_runInBackground = background;
          state->m_loading = false;
          Q_EMIT state->changed();
        }
        // Fresh engines for the status, page shown or not.
        fireAndForget(hostScreenRegister(host), QStringLiteral("ai_host.page"));
      }(self, m_host),
      QStringLiteral("ai_host.page"));
}

void AiHostScreenState::onTick() {
  if (!m_host) return;
  Q_EMIT jobsChanged();
  if (!m_busyBackend) return;
  const AiHostService::JobMap& jobs = m_host->jobs().value();
  const auto job = jobs.find(*m_busyBackend);
  if (job == jobs.end() || !job->isTerminal()) return;
  const bool finished = job->stage == u"done" || job->stage == u"ready";
  m_busyBackend.reset();
  Q_EMIT changed();
  if (finished) fireAndForget(hostScreenRegister(m_host), QStringLiteral("ai_host.page"));
}

QString AiHostScreenState::selectedEngine() const {
  const QStringList engines = modelEngines();
  if (engines.contains(m_selectedEngine) || engines.isEmpty()) return m_selectedEngine;
  return engines.first();
}

QStringList AiHostScreenState::modelEngines() const {
  QStringList out;
  if (!m_host) return out;
  for (const QString& id : m_host->status().value().backends)
    if (id == u"ollama" || id == u"lmstudio") out << id;
  return out;
}

QCoro::Task<> AiHostScreenState::toggle(bool on) {
  const QPointer<AiHostScreenState> self(this);
  const QPointer<AiHostService> host = m_host;
  m_sharing = on;
  Q_EMIT changed();
  if (host) co_await host->setEnabled(on);
  if (on || !self || !m_runInBackground) co_return;
  m_runInBackground = false;
  Q_EMIT changed();
  co_await AiProviderBackgroundService::setEnabled(false);
}

QCoro::Task<> AiHostScreenState::toggleBgService(bool on) {
  m_runInBackground = on;
  Q_EMIT changed();
  co_await AiProviderBackgroundService::setEnabled(on);
}

QCoro::Task<> AiHostScreenState::toggleServe(Serve which, bool on) {
  const QPointer<AiHostScreenState> self(this);
  const QPointer<AiHostService> host = m_host;
  bool* value = which == Serve::llm ? &m_serveLlm : which == Serve::stt ? &m_serveStt : which == Serve::tts ? &m_serveTts : &m_serveMcp;
  bool* busy = which == Serve::llm ? &m_llmBusy : which == Serve::stt ? &m_sttBusy : which == Serve::tts ? &m_ttsBusy : &m_mcpBusy;
  *value = on;
  *busy = true;
  Q_EMIT changed();
  if (host) {
    switch (which) {
      case Serve::llm: co_await host->setServeLlm(on); break;
      case Serve::stt: co_await host->setServeStt(on); break;
      case Serve::tts: co_await host->setServeTts(on); break;
      case Serve::mcp: co_await host->setServeMcp(on); break;
    }
  }
  if (!self) co_return;
  *busy = false;
  Q_EMIT changed();
}

QCoro::Task<> AiHostScreenState::toggleLlm(bool on) { return toggleServe(Serve::llm, on); }
QCoro::Task<> AiHostScreenState::toggleStt(bool on) { return toggleServe(Serve::stt, on); }
QCoro::Task<> AiHostScreenState::toggleTts(bool on) { return toggleServe(Serve::tts, on); }
QCoro::Task<> AiHostScreenState::toggleMcp(bool on) { return toggleServe(Serve::mcp, on); }

QCoro::Task<> AiHostScreenState::pullModel(QString engine, QString name) {
  const QString model = name.trimmed();
  if (model.isEmpty()) co_return;
  const QPointer<AiHostService> host = m_host;
  m_busyBackend = engine;
  m_selectedEngine = engine;
  Q_EMIT changed();
  if (host) co_await host->pullModelLocal(engine, model);
}

QCoro::Task<> AiHostScreenState::activateModel(QString engine, QString model) {
  const QPointer<AiHostService> host = m_host;
  if (host) co_await host->setActiveModelLocal(engine, model, true);
}

QCoro::Task<> AiHostScreenState::removeModel(QString engine, QString model) {
  const QPointer<AiHostService> host = m_host;
  if (host) co_await host->removeModelLocal(engine, model);
}

QCoro::Task<> AiHostScreenState::connectCli(QString backend) {
  const QPointer<AiHostService> host = m_host;
  if (!host) co_return;
  m_busyBackend = backend;
  Q_EMIT changed();
  if (host->status().value().cliStatus.contains(backend))
    co_await host->loginCliLocal(backend);
  else
    (void)co_await host->installBackendLocal(backend);
}

QCoro::Task<> AiHostScreenState::installEngine(QString backend) {
  const QPointer<AiHostService> host = m_host;
  if (!host) co_return;
  m_busyBackend = backend;
  Q_EMIT changed();
  (void)co_await host->installBackendLocal(backend);
}

QCoro::Task<> AiHostScreenState::installAndRun() {
  const QPointer<AiHostService> host = m_host;
  if (!host) co_return;
  const QString ollama = QStringLiteral("ollama");
  m_busyBackend = ollama;
  m_selectedEngine = ollama;
  Q_EMIT changed();
  co_await host->installAndRunLocal(ollama);
}

void AiHostScreenState::closeJob(const QString& backend) {
  if (m_host) m_host->clearLocalJob(backend);
}

void AiHostScreenState::selectEngine(const QString& engine) {
  m_selectedEngine = engine;
  Q_EMIT changed();
}

void AiHostScreenState::setOtherModelOpen(bool open) {
  m_otherModelOpen = open;
  Q_EMIT changed();
}
