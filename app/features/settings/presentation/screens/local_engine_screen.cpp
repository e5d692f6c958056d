/*
 * Builds a settings page for one on-device engine and keeps it in step with two sources: the
 * resource monitor's latest sample and the AI host's status. The constructor lays out the fixed
 * parts, subscribes to both and then calls rebuild(), which also handles later changes. rebuild()
 * refreshes the suggested models, the blocked ones and the test panel, and replaces the blocked
 * list only when it differs from what is shown. testModel() picks the model for both the test
 * panel and useForChat().
 */
#include "features/settings/presentation/screens/local_engine_screen.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "features/ai_host/services/ai_host_service.h"
#include "features/ai_host/services/device_resource_monitor.h"
#include "features/settings/presentation/engine/engine_control_section.h"
#include "features/settings/presentation/engine/inline_model_test_panel.h"
#include "features/settings/presentation/engine/system_resource_panel.h"
#include "features/settings/presentation/widgets/settings_sub_page.h"
#include "features/settings/presentation/widgets/use_ai_parts.h"
#include "l10n/keys/settings.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

LocalEngineScreen::LocalEngineScreen(OnDeviceProvider provider, QWidget* parent) : QWidget(parent), m_provider(provider) {
  setObjectName(QStringLiteral("local-engine-screen"));
  const OnDeviceProviderMeta m = meta(provider);
  const settings_sub_page::Scrolling page = settings_sub_page::scrolling(this, m.title, 0);
  m_column = page.column;
  auto* panel = new SystemResourcePanel;
  panel->setExpanded(true);
  m_column->addWidget(panel);
  m_column->addSpacing(16);
  DeviceResourceMonitor& monitor = DeviceResourceMonitor::instance();
  // Paired with stop() in the destructor, so the two calls must stay one to one with the life of
  // the page. It comes before the first read of latest() below.
  monitor.start();
  panel->showSample(monitor.latest().value());
  // The panel is held weakly because the listener is bound to the page and not to the panel; if
  // the panel goes first, the sample is skipped and rebuild() still runs.
  const QPointer<SystemResourcePanel> shown(panel);
  m_monitorListener = connect(&monitor.latest(), &ChangeNotifier::changed, this, [this, shown] {
    if (shown) shown->showSample(DeviceResourceMonitor::instance().latest().value());
    rebuild();
  });
  // The engine controls and host calls need an account. Without one m_section stays null and
  // m_statusListener unconnected, which rebuild() and the destructor both cope with.
  if (AccountSession::currentIfAny()) {
    EngineControlOptions options;
    options.backend = m.backend;
    options.title = m.title;
    options.subtitle = m.blurb;
    options.downloadUrl = m.helpUrl;
    options.suggestedModels = gatedCurated(provider, monitor.latest().value());
    options.initiallyExpanded = true;
    const QPointer<LocalEngineScreen> self(this);
    options.onChanged = [self] {
      if (self) self->rebuild();
    };
    auto* section = new EngineControlSection(std::move(options));
    section->setObjectName(QStringLiteral("local-engine-section"));
    m_column->addWidget(section);
    m_section = section;
    AiHostService& host = AiHostService::instance();
    m_statusListener = connect(&host.status(), &ChangeNotifier::changed, this, [this] { rebuild(); });
    fireAndForget(host.registerHost(), QStringLiteral("local_engine.register"));
    // The page travels as a parameter, not a capture: a coroutine's frame keeps its own copy of
    // its parameters, while captures live in the lambda object, a temporary that is gone once this
    // statement ends.
    fireAndForget([](QPointer<LocalEngineScreen> page) -> QCoro::Task<> {
      if (!page || !AccountSession::currentIfAny()) co_return;
      (void)co_await AiHostService::instance().probeLocalEngines();
    }(self), QStringLiteral("local_engine.probe"));
  }
  m_dynamic = new QWidget;
  m_dynamic->setObjectName(QStringLiteral("local-engine-dynamic"));
  (void)new QVBoxLayout(m_dynamic);
  m_dynamic->layout()->setContentsMargins(0, 0, 0, 0);
  m_column->addWidget(m_dynamic);
  m_column->addStretch(1);
  rebuild();
}

// Both listeners go before the monitor is stopped, so neither can call rebuild() while the page is
// torn down. Disconnecting m_statusListener does nothing when there was no account to connect it.
LocalEngineScreen::~LocalEngineScreen() {
  QObject::disconnect(m_monitorListener);
  QObject::disconnect(m_statusListener);
  DeviceResourceMonitor::instance().stop();
}

// vllm breaks out of the switch to the last return, which also gives a result for a value outside
// the enum. The backend string is the key that testModel() looks up and useForChat() saves.
OnDeviceProviderMeta LocalEngineScreen::meta(OnDeviceProvider provider) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  switch (provider) {
    case OnDeviceProvider::edge:
      return {QStringLiteral("edge"), QStringLiteral("Edge AI"), QStringLiteral("smartphone"), QString(), std::nullopt};
    case OnDeviceProvider::ollama:
      return {QStringLiteral("ollama"), QStringLiteral("Ollama"), QStringLiteral("bolt"), t.text(tx::settingsLlmOllamaMetaBlurb),
              QStringLiteral("https://ollama.com/download")};
    case OnDeviceProvider::lmstudio:
      return {QStringLiteral("lmstudio"), QStringLiteral("LM Studio"), QStringLiteral("web_asset"),
              t.text(tx::settingsLlmLmStudioMetaBlurb), QStringLiteral("https://lmstudio.ai")};
    case OnDeviceProvider::vllm:
      break;
  }
  return {QStringLiteral("vllm"), QStringLiteral("vLLM"), QStringLiteral("memory"), t.text(tx::settingsLlmVllmMetaBlurb),
          QStringLiteral("https://docs.vllm.ai")};
}

const QList<CuratedModel>& LocalEngineScreen::curatedModels() {
  // Each entry is a name, a size and a memory need, both in MB, as ResourceGate::check takes them:
  // gemma2:2b is listed with a size of 1600 and 3000 of memory.
  static const QList<CuratedModel> table = {
      {"llama3.2", 2000, 4000},     {"llama3.2:1b", 1300, 2000},   {"llama3.1", 4700, 8000},
      {"llama3.1:8b", 4700, 8000},  {"qwen2.5", 4700, 8000},       {"qwen2.5:14b", 9000, 16000},
      {"qwen2.5-coder", 4700, 8000}, {"phi3", 2200, 4000},         {"phi3.5", 2200, 4000},
      {"mistral", 4100, 8000},      {"mistral-nemo", 7000, 12000}, {"gemma2", 5400, 10000},
      {"gemma2:2b", 1600, 3000},    {"deepseek-r1", 4700, 8000},   {"deepseek-r1:8b", 4900, 8000},
      {"llava", 4700, 8000},        {"codellama", 3800, 8000},
  };
  return table;
}

QStringList LocalEngineScreen::gatedCurated(OnDeviceProvider provider, const DeviceResources& sample) {
  QStringList out;
  if (provider != OnDeviceProvider::ollama) return out;
  for (const CuratedModel& m : curatedModels())
    if (ResourceGate::check(sample, m.sizeMb, m.ramMb).ok) out << QString::fromLatin1(m.name);
  return out;
}

// The complement of gatedCurated() for the same sample: both run the same check over the same
// table, so an Ollama model lands in exactly one of the two lists. Change the check in both
// together.
QList<std::pair<QString, QString>> LocalEngineScreen::blockedCurated(OnDeviceProvider provider, const DeviceResources& sample) {
  QList<std::pair<QString, QString>> out;
  if (provider != OnDeviceProvider::ollama) return out;
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  for (const CuratedModel& m : curatedModels()) {
    const GateResult gate = ResourceGate::check(sample, m.sizeMb, m.ramMb);
    if (!gate.ok) out.append({QString::fromLatin1(m.name), gate.reasonL10n(t)});
  }
  return out;
}

std::optional<QString> LocalEngineScreen::testModel() const {
  if (!AccountSession::currentIfAny()) return std::nullopt;
  AiHostService& host = AiHostService::instance();
  const QString backend = meta(m_provider).backend;
  // The host's active model wins; failing that, the first model its status lists for this backend.
  // An active name that is empty counts as none.
  if (const std::optional<QString> active = host.activeModelFor(backend); active && !active->isEmpty()) return active;
  const QStringList models = host.status().value().modelsByBackend.value(backend);
  if (!models.isEmpty()) return models.first();
  return std::nullopt;
}

// Gives true only when the save succeeded. With no model or no device id it shows a message and
// returns before anything is sent.
QCoro::Task<bool> LocalEngineScreen::useForChat() {
  const QPointer<LocalEngineScreen> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString backend = meta(m_provider).backend;
  const QString model = testModel().value_or(QString());
  if (model.isEmpty()) {
    HalvixSnackbar::show(this, t.text(tx::settingsLlmActivateFirst));
    co_return false;
  }
  const QString hostId = AiHostService::currentDeviceId();
  if (hostId.isEmpty()) {
    HalvixSnackbar::show(this, t.text(tx::settingsLlmRegistering));
    co_return false;
  }
  AiProviderConfigChange change;
  change.model = model;
  change.hostDeviceId = hostId;
  change.backend = backend;
  bool saved = false;
  const QString provider = QStringLiteral("local");
  try {
    saved = co_await AiProviderApi::saveConfig(provider, true, change);
  } catch (const std::exception&) {
    // The page says the choice could not be synced.
    AppErrors::reportCaught(QStringLiteral("local_engine.use_for_chat"));
  }
  // The page may have been destroyed while the save was awaited, so this check has to come before
  // the page is used again for the localizations and the snackbar.
  if (!self) co_return saved;
  const AppLocalizations& now = AppLocalizations::of(this);
  HalvixSnackbar::show(this, saved ? now.text(tx::settingsLlmNowUsing, model) : now.text(tx::settingsLlmSyncFailed));
  co_return saved;
}

void LocalEngineScreen::rebuild() {
  // Null until the constructor has made it; both listeners are connected before that.
  if (!m_dynamic) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* l = static_cast<QVBoxLayout*>(m_dynamic->layout());
  const DeviceResources sample = DeviceResourceMonitor::instance().latest().value();
  // What can be downloaded follows the free disk and memory, as the blocked
  // list below does.
  if (m_section) m_section->setSuggestedModels(gatedCurated(m_provider, sample));
  const QList<std::pair<QString, QString>> blocked = blockedCurated(m_provider, sample);
  // The box is replaced only when names or reasons differ from the last ones shown, so a new
  // sample with the same outcome leaves it alone.
  if (blocked != m_blockedShown || !m_built) {
    m_blockedShown = blocked;
    if (m_blockedBox) {
      // deleteLater() leaves the old box in place until the event loop runs; hiding it takes it
      // out of view and out of the layout's spacing at once.
      m_blockedBox->hide();
      m_blockedBox->deleteLater();
      m_blockedBox = nullptr;
    }
    if (!blocked.isEmpty()) {
      auto* inner = new QWidget;
      auto* v = new QVBoxLayout(inner);
      v->setContentsMargins(0, 0, 0, 0);
      v->setSpacing(4);
      v->addWidget(use_ai_parts::row({use_ai_parts::icon(QStringLiteral("block"), 16, c.alert),
                                      use_ai_parts::text(t.text(tx::settingsLlmHiddenTooBig), 13, 600, c.text,
                                                         QStringLiteral("local-engine-hidden-title"))}));
      for (const auto& [name, reason] : blocked)
        v->addWidget(use_ai_parts::text(QStringLiteral("• %1 — %2").arg(name, reason), 12, 400, c.textMuted,
                                        QStringLiteral("local-engine-hidden:") + name));
      m_blockedBox = use_ai_parts::tinted(inner, c.alert, 0.08, 0.30, QStringLiteral("local-engine-hidden"));
      m_blockedBox->setContentsMargins(0, 6, 0, 0);
      l->insertWidget(0, m_blockedBox);
    }
  }
  const std::optional<QString> model = testModel();
  // The panel is made once, when a model first exists, and kept after that: a new name is passed
  // to it, and when no model is left it is only hidden.
  if (model && !m_testPanel) {
    m_testPanel = new InlineModelTestPanel(meta(m_provider).backend, *model, meta(m_provider).title);
    m_testPanel->setObjectName(QStringLiteral("local-engine-test"));
    // The blocked box, if there is one, holds place 0, so the panel goes to 1. Inserting by index
    // keeps both above the button and help text that the first pass appends.
    l->insertWidget(m_blockedBox ? 1 : 0, m_testPanel);
  } else if (model && m_testPanel->model() != *model) {
    m_testPanel->setModel(*model);
  }
  if (m_testPanel) m_testPanel->setVisible(model.has_value());
  if (m_built) return;
  m_built = true;
  l->addSpacing(14);
  const QPointer<LocalEngineScreen> self(this);
  auto* makeDefault = new HalvixButton(t.text(tx::settingsLlmMakeAccountDefault), [self] {
    if (self)
      fireAndForget([](QPointer<LocalEngineScreen> page) -> QCoro::Task<> {
        if (page) (void)co_await page->useForChat();
      }(self), QStringLiteral("local_engine.default"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  makeDefault->setIcon(use_ai_parts::buttonIcon(QStringLiteral("bolt"), 16, c.primary));
  makeDefault->setObjectName(QStringLiteral("local-engine-make-default"));
  l->addWidget(makeDefault, 0, Qt::AlignLeft);
  l->addWidget(use_ai_parts::text(t.text(tx::settingsLlmActivateHelp), 12, 400, c.textMuted, QStringLiteral("local-engine-help")));
}
