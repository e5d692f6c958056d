/*
 * Shows the engines of this computer as cards whose state comes from three places: the host
 * service's status, the set of backends that answered the last local probe, and the count of
 * in-app models. Each source arrives asynchronously, stores its result in a member and calls
 * rebuild(), which throws the cards away and makes them again from the current values. Every use
 * of the AiHostService instance sits behind a check for an account session, so without one only
 * the in-app model count is loaded. Coroutines hold the screen through a QPointer and test it
 * after each wait, since the page can be closed meanwhile.
 */
#include "features/settings/presentation/screens/on_device_llm_hub_screen.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/hv_surface.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "features/ai_host/services/ai_host_service.h"
#include "features/ai_host/services/device_resource_monitor.h"
#include "features/ai_host/services/edge_inventory_probe.h"
#include "features/settings/presentation/engine/engine_control_section.h"
#include "features/settings/presentation/engine/system_resource_panel.h"
#include "features/settings/presentation/screens/edge_ai_models_screen.h"
#include "features/settings/presentation/screens/local_engine_screen.h"
#include "features/settings/presentation/widgets/settings_sub_page.h"
#include "features/settings/presentation/widgets/use_ai_parts.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Returns a card without a parent; the caller's layout adopts it. The name is also the stem for
// the inner labels: "llm-hub-engine-edge" gives "llm-hub-engine-edge-status", "-title" and
// "-blurb", so changing it renames them too.
QWidget* hubEngineCard(const QString& glyph, const QString& title, const QString& blurb, const QString& status, bool active,
                       std::function<void()> onTap, const QString& name) {
  const HalvixColors c = hv();
  auto* inner = new QWidget;
  auto* line = new QHBoxLayout(inner);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  auto* square = new QLabel;
  square->setFixedSize(42, 42);
  square->setAlignment(Qt::AlignCenter);
  square->setPixmap(use_ai_parts::glyph(glyph, 22, c.primary).scaled(22, 22, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  square->setStyleSheet(QStringLiteral("background:%1;border-radius:11px;").arg(HalvixPaint::withAlpha(c.primary, 0.10).name(QColor::HexArgb)));
  line->addWidget(square, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  // One tone colours both the pill's text and, at 0.13 opacity, its background, so the active flag
  // alone decides how the status looks.
  const QColor tone = active ? c.success : c.textMuted;
  QLabel* pill = use_ai_parts::pill(status, 10.5, 600, tone, HalvixPaint::withAlpha(tone, 0.13), name + QStringLiteral("-status"));
  QLabel* head = use_ai_parts::text(title, 14, 600, c.text, name + QStringLiteral("-title"));
  head->setWordWrap(false);
  texts->addWidget(use_ai_parts::row({head, pill}));
  texts->addWidget(use_ai_parts::text(blurb, 12, 400, c.textMuted, name + QStringLiteral("-blurb")));
  line->addLayout(texts, 1);
  line->addWidget(use_ai_parts::icon(QStringLiteral("chevron_right"), 18, c.textMuted), 0, Qt::AlignVCenter);
  auto* card = new HvSurface(inner);
  card->setObjectName(name);
  card->setOnTap(std::move(onTap));
  return card;
}

// Finishes when the awaited pushRoute() does, which is what lets the callers refresh after the
// page they opened. The name and the factory are taken by value because a coroutine keeps its
// parameters in its own frame, while references could dangle after the first suspension. Without a
// navigator above the widget it ends at once, and the caller's refresh still runs.
QCoro::Task<> pushPage(QWidget* from, QString name, std::function<QWidget*()> make) {
  QPointer<Navigator> nav(Navigator::of(from));
  if (!nav) co_return;
  // The route's builder holds its own copy of the factory, so it does not depend on this
  // coroutine's frame.
  auto route = std::make_unique<Route>(RouteSettings{name, {}}, [make](Route&) -> QWidget* { return make(); });
  (void)co_await nav->pushRoute(std::move(route));
}

}  // namespace

OnDeviceLlmHubScreen::OnDeviceLlmHubScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("on-device-llm-hub-screen"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const settings_sub_page::Scrolling page = settings_sub_page::scrolling(this, t.text(tx::settingsLlmTitle), 10);
  QVBoxLayout* column = page.column;
  column->addWidget(use_ai_parts::notice(QStringLiteral("devices"), t.text(tx::settingsLlmIntro), c.primary, 0.08, 0.0,
                                         QStringLiteral("llm-hub-intro"), c.text));
  auto* panel = new SystemResourcePanel;
  panel->setExpanded(true);
  panel->showSample(DeviceResourceMonitor::instance().latest().value());
  column->addWidget(panel);
  column->addWidget(use_ai_parts::text(t.text(tx::settingsLlmProviders), 13, 600, c.textMuted, QStringLiteral("llm-hub-providers")));
  // This container must exist before any of the tasks below is started: a QCoro task runs at once
  // up to its first real suspension, so a quick answer could reach rebuild() while the constructor
  // is still running.
  m_cards = new QWidget;
  (void)new QVBoxLayout(m_cards);
  m_cards->layout()->setContentsMargins(0, 0, 0, 0);
  m_cards->layout()->setSpacing(10);
  column->addWidget(m_cards);
  column->addWidget(use_ai_parts::text(t.text(tx::settingsLlmCommandLineAis), 13, 600, c.textMuted, QStringLiteral("llm-hub-cli")));
  const QPointer<OnDeviceLlmHubScreen> self(this);
  // Without a session there are no command-line sections, no status listener, no registration and
  // no probe. The cards are still built, and then read as not installed, apart from the in-app
  // one, which has its own count.
  if (AccountSession::currentIfAny()) {
    struct CliEntry {
      const char* id;
      const char* title;
      QString blurb;
    };
    const CliEntry clis[] = {{"claude-cli", "Claude CLI", t.text(tx::settingsLlmClaudeCliBlurb)},
                             {"codex-cli", "Codex CLI", t.text(tx::settingsLlmCodexCliBlurb)}};
    for (const CliEntry& e : clis) {
      EngineControlOptions options;
      options.backend = QString::fromLatin1(e.id);
      options.title = QString::fromLatin1(e.title);
      options.subtitle = e.blurb;
      options.downloadUrl = AiHostService::engineDownloadUrl(options.backend);
      options.isCli = true;
      auto* section = new EngineControlSection(std::move(options));
      section->setObjectName(QStringLiteral("llm-hub-") + QString::fromLatin1(e.id));
      column->addWidget(section);
    }
    AiHostService& host = AiHostService::instance();
    // Any change of the host's status remakes the cards, so the registration and detection started
    // below need not report back to this page.
    m_statusListener = connect(&host.status(), &ChangeNotifier::changed, this, [this] { rebuild(); });
    fireAndForget(host.registerHost(), QStringLiteral("llm_hub.register"));
    // The page is passed as a parameter, not captured: parameters are copied into the coroutine's
    // frame, whereas captures live in the lambda object, a temporary that is gone once this
    // statement ends.
    fireAndForget([](QPointer<OnDeviceLlmHubScreen> page) -> QCoro::Task<> {
      if (!page || !AccountSession::currentIfAny()) co_return;
      (void)co_await AiHostService::instance().detectInstalledEngines();
    }(self), QStringLiteral("llm_hub.detect"));
    fireAndForget(probeEngines(), QStringLiteral("llm_hub.probe"));
  }
  fireAndForget(loadEdge(), QStringLiteral("llm_hub.edge"));
  column->addStretch(1);
  rebuild();
}

// Cuts the listener before the members are destroyed; Qt itself would do so only in the QObject
// base destructor, after they are gone. Without a session the connection was never made, and
// disconnecting an empty one does nothing.
OnDeviceLlmHubScreen::~OnDeviceLlmHubScreen() { QObject::disconnect(m_statusListener); }

// Merges the probe with the host's status: either one is enough for "running", while installation
// and the model count come from the status alone. For example, a backend that answered the probe
// but is missing from the status gives running = true, installed = false, models = 0, and so
// counts as present.
OnDeviceLlmHubScreen::EngineState OnDeviceLlmHubScreen::engineStatus(const QString& backend) const {
  EngineState s;
  s.running = m_answered.contains(backend);
  if (AccountSession::currentIfAny()) {
    const AiHostStatus status = AiHostService::instance().status().value();
    s.running = s.running || status.backends.contains(backend);
    s.installed = status.installedEngines.contains(backend);
    s.models = int(status.modelsByBackend.value(backend).size());
  }
  return s;
}

// Presence is tested first, so models listed for an engine that is neither running nor installed
// are not shown. After that a model count wins over the state: an installed engine with 3 models
// shows the count 3 whether it runs or not, and only with 0 models does the text tell running from
// installed.
QString OnDeviceLlmHubScreen::statusText(const QString& backend) const {
  const AppLocalizations& t = AppLocalizations::of(this);
  const EngineState s = engineStatus(backend);
  if (!s.present()) return t.text(tx::settingsLlmStateNotInstalled);
  if (s.models == 0) return s.running ? t.text(tx::settingsLlmStateRunning) : t.text(tx::settingsLlmStateInstalled);
  return t.text(tx::settingsLlmModelCount, s.models);
}

// Waits for the engine's page to close, then refreshes, since the engine may have been started or
// stopped there. Both the screen and the session are tested again, as either can be gone by then.
// The registration is not waited for; the probe is.
QCoro::Task<> OnDeviceLlmHubScreen::openEngine(OnDeviceProvider provider) {
  const QPointer<OnDeviceLlmHubScreen> self(this);
  const std::function<QWidget*()> make = [provider] { return new LocalEngineScreen(provider); };
  const QString name = QStringLiteral("LocalEngineScreen");
  co_await pushPage(this, name, make);
  if (!self || !AccountSession::currentIfAny()) co_return;
  fireAndForget(AiHostService::instance().registerHost(), QStringLiteral("llm_hub.register"));
  co_await probeEngines();
}

// Needs no session: the in-app models are counted by loadEdge(), which does not involve the host
// service.
QCoro::Task<> OnDeviceLlmHubScreen::openEdge() {
  const QPointer<OnDeviceLlmHubScreen> self(this);
  const std::function<QWidget*()> make = [] { return new EdgeAiModelsScreen; };
  const QString name = QStringLiteral("EdgeAiModelsScreen");
  co_await pushPage(this, name, make);
  if (self) co_await loadEdge();
}

QCoro::Task<> OnDeviceLlmHubScreen::probeEngines() {
  if (!AccountSession::currentIfAny()) co_return;
  const QPointer<OnDeviceLlmHubScreen> self(this);
  // Counts the probes started, not those finished. A call without a session returns earlier and is
  // not counted.
  ++m_probes;
  const QSet<QString> answered = co_await AiHostService::instance().probeLocalEngines();
  if (!self) co_return;
  // The new answer replaces the old set as a whole, so an engine that has stopped answering drops
  // out.
  m_answered = answered;
  rebuild();
}

QCoro::Task<> OnDeviceLlmHubScreen::loadEdge() {
  const QPointer<OnDeviceLlmHubScreen> self(this);
  const QList<EdgeInstalledModel> models = co_await EdgeInventoryProbe::installedChatModels();
  if (!self) co_return;
  m_edgeInstalled = int(models.size());
  rebuild();
}

void OnDeviceLlmHubScreen::rebuild() {
  QLayout* l = m_cards->layout();
  while (QLayoutItem* item = l->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Deletion waits for the event loop, so a card whose own tap handler is still running is not
      // destroyed under it. Until then it remains a child of m_cards and has to be hidden, or it
      // would be painted beside its replacement.
      w->hide();
      w->deleteLater();
    }
    // takeAt() hands the layout item to the caller. Deleting the item does not delete the widget
    // in it.
    delete item;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  const QPointer<OnDeviceLlmHubScreen> self(this);
  l->addWidget(hubEngineCard(QStringLiteral("smartphone"), t.text(tx::settingsLlmEdgeTitle), t.text(tx::settingsLlmEdgeBlurb),
                             // No engine runs them here, so none is "available".
                             m_edgeInstalled == 0 ? t.text(tx::settingsOnDeviceModelsHealthNotHere)
                                                  : t.text(tx::settingsLlmInstalledCount, m_edgeInstalled),
                             m_edgeInstalled > 0, [self] {
                               if (self) fireAndForget(self->openEdge(), QStringLiteral("llm_hub.open_edge"));
                             }, QStringLiteral("llm-hub-engine-edge")));
  struct CardEntry {
    OnDeviceProvider provider;
    const char* glyph;
    const char* title;
    QString blurb;
  };
  const CardEntry cards[] = {
      {OnDeviceProvider::ollama, "bolt", "Ollama", t.text(tx::settingsLlmOllamaBlurb)},
      {OnDeviceProvider::lmstudio, "web_asset", "LM Studio", t.text(tx::settingsLlmLmStudioBlurb)},
      {OnDeviceProvider::vllm, "memory", "vLLM", t.text(tx::settingsLlmVllmBlurb)},
  };
  for (const CardEntry& e : cards) {
    // This key has to match the one used in the host's status and in the probe's answer, since
    // engineStatus() looks it up in both. It also ends the card's object name.
    const QString backend = LocalEngineScreen::meta(e.provider).backend;
    // Copied out because the tap handler outlives both the loop variable and the local array it
    // refers to.
    const OnDeviceProvider provider = e.provider;
    l->addWidget(hubEngineCard(QString::fromLatin1(e.glyph), QString::fromLatin1(e.title), e.blurb, statusText(backend),
                               engineStatus(backend).present(), [self, provider] {
                                 if (self) fireAndForget(self->openEngine(provider), QStringLiteral("llm_hub.open_engine"));
                               }, QStringLiteral("llm-hub-engine-") + backend));
  }
}
