#include "features/ai_provider/presentation/screens/ai_provider_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/ai_host/presentation/ai_host_screen.h"
#include "features/ai_host/presentation/widgets/ai_host_remote_list.h"
#include "features/ai_host/presentation/widgets/engine_control_section.h"
#include "features/ai_host/presentation/widgets/system_resource_panel.h"
#include "features/ai_host/services/ai_host_service.h"
#include "core/app_root/account_session.h"
#include "features/ai_usage/presentation/ai_share_controls_screen.h"
#include "l10n/app_localizations.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

AiProviderScreen::AiProviderScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ai-provider-screen"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 16);
  auto* section = new HalvixSettingsSection(t.commShareAdminShareYourAi(), body);
  auto* share = new HalvixSettingsRow(
      t.commShareAdminShareAiPeople(),
      QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/person-add.svg"), 20, hv(this).primary, 2.0)));
  share->setObjectName(QStringLiteral("ai-provider-share-ai"));
  share->setSubtitle(t.commShareAdminShareAiPeopleSub());
  share->setShowChevron(true);
  QPointer<AiProviderScreen> self(this);
  share->setOnTap([self] {
    if (self) fireAndForget(AiShareControlsScreen::open(self), QStringLiteral("ai_provider.share"));
  });
  section->addRow(share);
  auto* host = new HalvixSettingsRow(
      t.aiHostScreenTitle(), QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/monitor.svg"), 20, hv(this).primary, 2.0)));
  host->setObjectName(QStringLiteral("ai-provider-local-host"));
  host->setSubtitle(t.aiHostShareSubtitle());
  host->setShowChevron(true);
  host->setOnTap([self] {
    if (self) fireAndForget(AiHostScreen::open(self), QStringLiteral("ai_provider.host"));
  });
  section->addRow(host);
  // On-device AI on this computer: its switch, use cases and settings.
  auto* edge = new HalvixSettingsRow(
      t.aiEdgeTitle(), QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/robot.svg"), 20, hv(this).primary, 2.0)));
  edge->setObjectName(QStringLiteral("ai-provider-edge-ai"));
  edge->setSubtitle(t.aiEdgeRunOnDevice());
  edge->setShowChevron(true);
  edge->setOnTap([self] {
    if (Navigator* navigator = self ? Navigator::of(self) : nullptr) navigator->pushNamed(QStringLiteral("/dashboard/edge-ai"));
  });
  section->addRow(edge);
  column->addWidget(section);
  // The account's hosts, each with its direct test, and their jobs.
  auto* hosts = new AiHostRemoteList(body);
  column->addWidget(hosts);
  fireAndForget(hosts->load(), QStringLiteral("ai_provider.hosts"));
  // This computer's engines: its live figures first.
  auto* resources = new SystemResourcePanel(body);
  column->addSpacing(12);
  column->addWidget(resources);
  if (AccountSession::currentIfAny()) {
    // The five engines of this computer, each on its own card.
    struct Engine {
      const char* id;
      QString title;
      QString subtitle;
      bool cli;
    };
    const QList<Engine> engines{{"ollama", QStringLiteral("Ollama"), t.aiHostSetupEngineIntro(), false},
                                {"lmstudio", QStringLiteral("LM Studio"), t.aiHostLmStudioBlurb(), false},
                                {"vllm", QStringLiteral("vLLM"), t.aiHostVllmBlurb(), false},
                                {"claude-cli", QStringLiteral("Claude CLI"), t.aiHostClaudeBlurb(), true},
                                {"codex-cli", QStringLiteral("Codex CLI"), t.aiHostCodexBlurb(), true}};
    for (const Engine& e : engines) {
      EngineControlOptions o;
      o.backend = QString::fromLatin1(e.id);
      o.title = e.title;
      o.subtitle = e.subtitle;
      const QString address = AiHostService::engineDownloadUrl(o.backend);
      if (!address.isEmpty()) o.downloadUrl = address;
      o.isCli = e.cli;
      o.initiallyExpanded = o.backend == u"ollama";
      if (o.backend == u"ollama") o.suggestedModels = EngineControlSection::ollamaSuggestions();
      column->addSpacing(8);
      column->addWidget(new EngineControlSection(std::move(o), body));
    }
  }
  column->addStretch(1);
  // The cards are taller than a window: the page scrolls, each card keeps its height.
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("ai-provider-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  body->setAutoFillBackground(false);
  scroll->setWidget(body);
  DashboardScaffoldOptions options;
  options.title = t.dashboardAiChooseProvider();
  options.body = scroll;
  options.showBack = true;
  layout->addWidget(new DashboardScaffold(std::move(options)));
}

void AiProviderScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName),
                              [](const RouteTarget&, Route&) -> QWidget* { return new AiProviderScreen; });
  // Until the AI hub is built, its page lists this screen.
  ComingSoonEntry entry;
  entry.key = QStringLiteral("ai-provider");
  entry.icon = QStringLiteral("tune");
  entry.title = [](const AppLocalizations& t) { return t.dashboardAiChooseProvider(); };
  entry.open = [](QWidget* from) { fireAndForget(AiProviderScreen::open(from), QStringLiteral("ai_hub.provider")); };
  PlaceholderScreen::addEntry(QStringLiteral("/dashboard/ai"), std::move(entry));
}

QCoro::Task<> AiProviderScreen::open(QWidget* from) {
  Navigator* navigator = Navigator::of(from);
  if (!navigator) co_return;
  auto route = std::make_unique<Route>(RouteSettings{QString::fromLatin1(routeName), {}},
                                       [](Route&) -> QWidget* { return new AiProviderScreen(); });
  (void)co_await navigator->pushRoute(std::move(route));
}
