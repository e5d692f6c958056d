/*
 * Builds the AI provider page as one scrolling column and keeps it in step with its controller. A
 * spinner stands there until the first load ends; the changed() that follows builds the sections
 * once, and later ones update texts, marks and the refillable parts of the cards. A choice made on
 * the page goes through saveChoice() to the controller, whose signals bring the result back as a
 * refresh or a snack bar. modelsChanged() takes a separate path and replaces just the on-device
 * models card.
 */
#include "features/settings/presentation/screens/use_ai_provider_screen.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/route.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/shared/widgets/provider_health_view.h"
#include "core/shared/widgets/token_usage_section.h"
#include "core/widgets/pages/page_opener.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/ai_host/services/ai_host_service.h"
#include "features/settings/presentation/engine/engine_control_section.h"
#include "features/settings/presentation/engine/test_model_dialog.h"
#include "features/settings/presentation/screens/edge_ai_models_screen.h"
#include "features/settings/presentation/screens/local_engine_screen.h"
#include "features/settings/presentation/screens/on_device_llm_hub_screen.h"
#include "features/settings/presentation/screens/use_ai_provider_controller.h"
#include "features/settings/presentation/widgets/hub_device_token_box.h"
#include "features/settings/presentation/widgets/my_computers_card.h"
#include "features/settings/presentation/widgets/on_device_models_status.h"
#include "features/settings/presentation/widgets/settings_sub_page.h"
#include "features/settings/presentation/widgets/use_ai_parts.h"
#include "features/settings/presentation/widgets/use_ai_provider_boxes.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// One own-key card. The id is saved as the provider and compared with the active one, so changing
// it changes which provider the card stands for; label and hint are display texts.
struct ByoEntry {
  const char* id;
  const char* label;
  const char* hint;
};
const ByoEntry byoEntries[] = {
    {"openai", "OpenAI", "e.g. gpt-4o-mini"},
    {"anthropic", "Claude (Anthropic)", "e.g. claude-sonnet-4-6"},
    {"gemini", "Google Gemini", "e.g. gemini-2.0-flash"},
    {"deepseek", "DeepSeek", "e.g. deepseek-chat"},
    {"custom", "Custom (OpenAI-compatible)", "model name"},
};

// A host Den with os linux reads "Den · linux"; one without name or os shows its device id alone,
// with no separator.
QString hubRowName(const AiHost& host) {
  QString text = host.name.isEmpty() ? host.deviceId : host.name;
  if (!host.os.isEmpty()) text += QStringLiteral(" · ") + host.os;
  return text;
}

// The arguments are taken by value because they must live in the coroutine while the save runs.
// The result is dropped: the controller reports it through message() and changed(). A controller
// already gone ends the call with nothing saved.
QCoro::Task<> saveChoice(QPointer<UseAiProviderController> controller, QString provider, UseAiChoice choice) {
  if (!controller) co_return;
  (void)co_await controller->use(provider, choice);
}

// Empties the layout of w, which must have one. Deletion is put off because the widget may be the
// very button being clicked: its click runs use(), the controller emits changed() before the
// request, and the refresh comes here while the button's callback is still on the stack.
void clearBody(QWidget* w) {
  QLayout* l = w->layout();
  while (QLayoutItem* item = l->takeAt(0)) {
    if (QWidget* child = item->widget()) {
      // The child keeps its parent until it is deleted, so without this it would stay visible
      // beside the new content.
      child->hide();
      child->deleteLater();
    }
    delete item;
  }
}

}  // namespace

// Shows just the spinner. Nothing is requested until start(), so the connections made here are in
// place before the first answer.
UseAiProviderScreen::UseAiProviderScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("use-ai-provider-screen"));
  m_controller = new UseAiProviderController(this);
  const settings_sub_page::Scrolling page =
      settings_sub_page::scrolling(this, AppLocalizations::of(this).text(tx::settingsUseAiProviderTitle), 10);
  m_column = page.column;
  m_spinner = new HalvixSpinner(28);
  m_spinner->setObjectName(QStringLiteral("use-ai-loading"));
  m_column->addStretch(1);
  m_column->addWidget(m_spinner, 0, Qt::AlignCenter);
  m_column->addStretch(1);
  connect(m_controller, &UseAiProviderController::changed, this, [this] { refresh(); });
  connect(m_controller, &UseAiProviderController::modelsChanged, this, [this] { renewModelsStatus(); });
  connect(m_controller, &UseAiProviderController::message, this, [this](const QString& text) {
    HalvixSnackbar::show(this, text);
  });
}

UseAiProviderScreen::~UseAiProviderScreen() = default;

void UseAiProviderScreen::start() { m_controller->start(); }

QStringList UseAiProviderScreen::ollamaModels() { return EngineControlSection::ollamaSuggestions(); }

// Saves a provider without key, model, host or engine; those texts stay empty and are not sent.
void UseAiProviderScreen::use(const QString& provider, bool deviceControl) {
  UseAiChoice choice;
  choice.deviceControl = deviceControl;
  fireAndForget(saveChoice(m_controller, provider, choice), QStringLiteral("use_ai_provider.use"));
}

// Makes the button that chooses a provider, or a check mark row when that provider is already
// active. The caller must put the widget in a layout, which gives it a parent.
QWidget* UseAiProviderScreen::useButton(const QString& label, const QString& provider, bool deviceControl) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  if (m_controller->isActive(provider))
    return use_ai_parts::row({use_ai_parts::icon(QStringLiteral("check_circle"), 16, c.success),
                              use_ai_parts::text(t.text(tx::settingsUseAiInUse), 12.5, 600, c.text, QStringLiteral("use-ai-in-use-text"))},
                             QStringLiteral("use-ai-in-use-") + provider);
  const QPointer<UseAiProviderScreen> self(this);
  auto* b = new HalvixButton(label, [self, provider, deviceControl] {
    if (self) self->use(provider, deviceControl);
  }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  b->setObjectName(QStringLiteral("use-ai-use-") + provider);
  // A save of this provider locks its own button against a second click; other providers' buttons
  // stay usable.
  const bool busy = m_controller->isBusy(provider);
  b->setLoading(busy);
  b->setEnabled(!busy);
  return b;
}

// Runs once, from the first refresh() after loading, and makes the fixed frame of the page. The
// order of the addWidget calls is the order on the page.
void UseAiProviderScreen::buildSections() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  while (QLayoutItem* item = m_column->takeAt(0)) delete item;
  // The loop above frees the layout items but not the widget in them, so the spinner is removed by
  // itself.
  m_spinner->hide();
  m_spinner->deleteLater();
  m_spinner = nullptr;
  const QPointer<UseAiProviderScreen> self(this);

  // 1. Intro.
  auto* introInner = new QWidget;
  auto* introLine = new QHBoxLayout(introInner);
  introLine->setContentsMargins(0, 0, 0, 0);
  introLine->setSpacing(10);
  introLine->addWidget(use_ai_parts::icon(QStringLiteral("info"), 18, c.primary), 0, Qt::AlignTop);
  // Left empty here; refresh() puts in the sentence with the current provider's name.
  m_intro = use_ai_parts::text(QString(), 13, 400, c.textMuted, QStringLiteral("use-ai-intro-text"));
  introLine->addWidget(m_intro, 1);
  auto* intro = new HvSurface(introInner);
  intro->setObjectName(QStringLiteral("use-ai-intro"));
  m_column->addWidget(intro);
  // 2. The providers' health.
  auto* health = new QWidget;
  health->setObjectName(QStringLiteral("use-ai-health-slot"));
  (void)new QVBoxLayout(health);
  health->layout()->setContentsMargins(0, 0, 0, 0);
  health->layout()->addWidget(new ProviderHealthView(health));
  m_column->addWidget(health);
  // 3-4. Managed AI.
  m_column->addWidget(use_ai_parts::sectionLabel(t.text(tx::settingsUseAiLanguageModels), QStringLiteral("use-ai-section-models")));
  m_halvixCard = new UseAiProviderCard(QStringLiteral("auto_awesome"), QStringLiteral("Halvix AI"), t.text(tx::settingsUseAiHalvixSubtitle),
                                       QStringLiteral("use-ai-card-halvix"));
  // The body is made by this callback, so m_halvixButtons is not set until it has run. refresh()
  // therefore asks bodyPending() first, and the maker fills the buttons itself to start with the
  // current state.
  m_halvixCard->setBodyMaker([this] {
    m_halvixButtons = new QWidget;
    (void)new QVBoxLayout(m_halvixButtons);
    m_halvixButtons->layout()->setContentsMargins(0, 0, 0, 0);
    m_halvixCard->body()->addWidget(m_halvixButtons);
    // The test box sits beside m_halvixButtons, not in it, so a refill that clears the buttons
    // leaves the box and what it shows alone.
    m_halvixCard->body()->addWidget(new UseAiTestBox(QStringLiteral("halvix")));
    fillHalvix();
  });
  m_column->addWidget(m_halvixCard);
  // 5-6. On-device pages.
  m_column->addWidget(use_ai_parts::cardRow(QStringLiteral("computer"), t.text(tx::settingsUseAiLanguageModelsOnDevice),
                                            t.text(tx::settingsUseAiLanguageModelsOnDeviceSubtitle), [self] {
                                              if (self) fireAndForget(self->openAndRefresh(), QStringLiteral("use_ai_provider.llm_hub"));
                                            }, QStringLiteral("use-ai-on-device-row")));
  m_column->addWidget(use_ai_parts::cardRow(QStringLiteral("travel_explore"), t.text(tx::settingsUseAiSearchLiveHuggingface),
                                            t.text(tx::settingsUseAiBrowseDownloadModels), [self] {
                                              if (self)
                                                fireAndForget(self->openOnDeviceAndRefresh(), QStringLiteral("use_ai_provider.picker"));
                                            }, QStringLiteral("use-ai-hf-row")));
  // 7. This computer's engines.
  m_column->addWidget(use_ai_parts::sectionLabel(t.text(tx::settingsUseAiEnginesOnComputer), QStringLiteral("use-ai-section-engines")));
  if (AccountSession::currentIfAny()) {
    struct EngineEntry {
      const char* id;
      QString title;
      QString blurb;
      bool link;
      bool cli;
    };
    const EngineEntry engines[] = {
        {"ollama", t.text(tx::settingsUseAiOllamaTitle), t.text(tx::settingsUseAiOllamaBlurb), true, false},
        {"lmstudio", t.text(tx::settingsUseAiLmStudioTitle), t.text(tx::settingsUseAiLmStudioBlurb), true, false},
        {"vllm", t.text(tx::settingsUseAiVllmTitle), t.text(tx::settingsUseAiVllmBlurb), false, false},
        {"claude-cli", QStringLiteral("Claude CLI"), t.text(tx::settingsUseAiClaudeCliBlurb), true, true},
        {"codex-cli", QStringLiteral("Codex CLI"), t.text(tx::settingsUseAiCodexCliBlurb), true, true},
    };
    for (const EngineEntry& e : engines) {
      EngineControlOptions options;
      options.backend = QString::fromLatin1(e.id);
      options.title = e.title;
      options.subtitle = e.blurb;
      if (e.link) options.downloadUrl = AiHostService::engineDownloadUrl(options.backend);
      if (options.backend == u"ollama") options.suggestedModels = ollamaModels();
      options.isCli = e.cli;
      // A change to an engine can alter which models are there, so it renews the models card. The
      // pointer covers a callback that comes after the controller is gone.
      const QPointer<UseAiProviderController> controller(m_controller);
      options.onChanged = [controller] {
        if (controller) controller->bumpModels();
      };
      auto* section = new EngineControlSection(std::move(options));
      // The id is read from the entry because options has been moved from.
      section->setObjectName(QStringLiteral("use-ai-engine-") + QString::fromLatin1(e.id));
      m_column->addWidget(section);
    }
  }
  // 8. My computers.
  m_column->addWidget(use_ai_parts::sectionLabel(t.text(tx::settingsUseAiMyComputers), QStringLiteral("use-ai-section-computers")));
  m_localCard = new UseAiProviderCard(QStringLiteral("computer"), t.text(tx::settingsUseAiMyComputerTitle), t.text(tx::settingsUseAiMyComputerSubtitle),
                                      QStringLiteral("use-ai-card-local"));
  m_localCard->setBodyMaker([this] { fillComputers(); });
  m_column->addWidget(m_localCard);
  // 9. Hub.
  m_column->addWidget(use_ai_parts::sectionLabel(QStringLiteral("Hub"), QStringLiteral("use-ai-section-hub")));
  m_hubCard = new UseAiProviderCard(QStringLiteral("router"), QStringLiteral("Halvix Hub"), t.text(tx::settingsUseAiHubSubtitle),
                                    QStringLiteral("use-ai-card-hub"));
  // The order matters: fillHub() writes into the widgets that makeHubBody() creates.
  m_hubCard->setBodyMaker([this] {
    makeHubBody();
    fillHub();
  });
  m_column->addWidget(m_hubCard);
  // 10. Own keys.
  m_column->addWidget(use_ai_parts::sectionLabel(t.text(tx::settingsUseAiBringYourOwn), QStringLiteral("use-ai-section-byo")));
  for (const ByoEntry& e : byoEntries) {
    const QString id = QString::fromLatin1(e.id);
    auto* card = new UseAiByoCard(id, QString::fromLatin1(e.label), QString::fromLatin1(e.hint),
                                  [self, id](const QString& key, const QString& model) {
                                    if (!self) return;
                                    // deviceControl stays false for an own-key provider. An empty
                                    // key or model is left out of what is sent, so saving with
                                    // just a model typed sends no key.
                                    UseAiChoice choice;
                                    choice.apiKey = key;
                                    choice.model = model;
                                    fireAndForget(saveChoice(self->m_controller, id, choice),
                                                  QStringLiteral("use_ai_provider.byo"));
                                  });
    m_byoCards << card;
    m_column->addWidget(card);
  }
  // 11. Fallback order.
  m_column->addWidget(use_ai_parts::sectionLabel(t.text(tx::settingsUseAiPriorityFallback), QStringLiteral("use-ai-section-priority")));
  m_column->addWidget(use_ai_parts::cardRow(QStringLiteral("low_priority"), t.text(tx::settingsAiFallbackOrderTitle),
                                            t.text(tx::settingsUseAiFallbackOrderSubtitle), [self] {
                                              if (self)
                                                PageOpener::screen(self, QStringLiteral("AiFallbackOrderScreen"),
                                                                   QStringLiteral("AiFallbackOrderScreen"));
                                            }, QStringLiteral("use-ai-fallback-row")));
  // 12. On-device models, then the own-key token usage.
  m_modelsSlot = new QWidget;
  // The slot holds the place in the column: the card inside is replaced when models change, and
  // the new one comes up at the same spot.
  m_modelsSlot->setObjectName(QStringLiteral("use-ai-on-device-slot"));
  (void)new QVBoxLayout(m_modelsSlot);
  m_modelsSlot->layout()->setContentsMargins(0, 0, 0, 0);
  m_column->addWidget(m_modelsSlot);
  renewModelsStatus();
  auto* usage = new QWidget;
  usage->setObjectName(QStringLiteral("use-ai-token-usage-slot"));
  (void)new QVBoxLayout(usage);
  usage->layout()->setContentsMargins(0, 0, 0, 0);
  usage->layout()->addWidget(new TokenUsageSection(usage));
  m_column->addWidget(usage);
  m_column->addStretch(1);
  m_built = true;
}

// Replaces the on-device models card with a fresh one. A modelsChanged() that arrives before the
// sections are built finds no slot and is skipped; buildSections() makes the card later with the
// epoch reached by then.
void UseAiProviderScreen::renewModelsStatus() {
  if (!m_modelsSlot) return;
  if (m_modelsStatus) {
    m_modelsStatus->hide();
    m_modelsStatus->deleteLater();
  }
  m_modelsStatus = new OnDeviceModelsStatus(std::nullopt, m_modelsSources);
  m_modelsStatus->setProperty("modelsKey", QStringLiteral("on_device_") + QString::number(m_controller->modelsEpoch()));
  m_modelsSlot->layout()->addWidget(m_modelsStatus);
}

// Runs on each changed(), the regular host refresh included. While the first load runs it returns,
// which keeps the spinner. A card whose body is pending gets its active mark but no fill, because
// the widgets to fill do not exist yet.
void UseAiProviderScreen::refresh() {
  if (m_controller->loading()) return;
  if (!m_built) buildSections();
  const AppLocalizations& t = AppLocalizations::of(this);
  const UseAiProviderController& ctl = *m_controller;
  m_intro->setText(t.text(tx::settingsUseAiProviderIntro, ctl.currentProviderName()));
  // Managed AI.
  m_halvixCard->setActive(ctl.isActive(QStringLiteral("halvix")));
  if (!m_halvixCard->bodyPending()) fillHalvix();
  // My computers and the hub.
  m_localCard->setActive(ctl.isActive(QStringLiteral("local")));
  if (!m_localCard->bodyPending()) fillComputers();
  m_hubCard->setActive(ctl.isActive(QStringLiteral("hub")));
  if (!m_hubCard->bodyPending()) fillHub();
  // Own keys.
  for (UseAiByoCard* card : m_byoCards) card->setState(ctl.isActive(card->id()), ctl.isBusy(card->id()));
}

void UseAiProviderScreen::fillHalvix() {
  clearBody(m_halvixButtons);
  m_halvixButtons->layout()->addWidget(
      useButton(AppLocalizations::of(this).text(tx::settingsUseAiUseHalvix), QStringLiteral("halvix"), false));
}

// The hosts are copied at this moment, so a later change in the controller needs another fill to
// show.
void UseAiProviderScreen::fillComputers() {
  const UseAiProviderController& ctl = *m_controller;
  MyComputersInput in;
  in.hosts = ctl.computers();
  in.thisDeviceId = ctl.thisDeviceId();
  in.config = ctl.config();
  in.active = ctl.isActive(QStringLiteral("local"));
  in.busy = ctl.isBusy(QStringLiteral("local"));
  if (AccountSession::currentIfAny()) in.liveLoaded = AiHostService::instance().status().value().loadedModels;
  const QPointer<UseAiProviderScreen> self(this);
  in.manage = [self] {
    if (self) PageOpener::screen(self, QStringLiteral("AiHostScreen"), QStringLiteral("AiHostScreen"));
  };
  in.use = [self] {
    if (self) self->use(QStringLiteral("local"), true);
  };
  // Use of one model on one host: with host pc-1, engine ollama and model m the saved provider is
  // still local, and the three texts go along as hostDeviceId, backend and model.
  in.useModel = [self](QString hostId, QString engine, QString model) {
    if (!self) return;
    UseAiChoice choice;
    choice.deviceControl = true;
    choice.hostDeviceId = hostId;
    choice.backend = engine;
    choice.model = model;
    fireAndForget(saveChoice(self->m_controller, QStringLiteral("local"), choice),
                  QStringLiteral("use_ai_provider.use_model"));
  };
  in.test = [self](QString engine, QString label, QString model, QString hostId, bool local) {
    if (self)
      fireAndForget(TestModelDialog::show(self, engine, label, model, hostId, local), QStringLiteral("use_ai_provider.test_model"));
  };
  // Made once and passed to each fill, so the same test box serves across refreshes.
  if (!m_localTest) m_localTest = new UseAiTestBox(QStringLiteral("local"));
  my_computers::fill(m_localCard, in, m_localTest);
}

// Makes the parts of the hub card once. m_hubTop comes first and is the part that fillHub()
// clears; the install, token and test boxes below it are kept, so a host refresh does not replace
// them while they are in use.
void UseAiProviderScreen::makeHubBody() {
  m_hubTop = new QWidget;
  (void)new QVBoxLayout(m_hubTop);
  m_hubTop->layout()->setContentsMargins(0, 0, 0, 0);
  m_hubTop->layout()->setSpacing(8);
  m_hubCard->body()->addWidget(m_hubTop);
  m_hubInstall = new UseAiHubInstallBox;
  m_hubCard->body()->addWidget(m_hubInstall);
  m_hubTokens = new HubDeviceTokenBox;
  m_hubCard->body()->addWidget(m_hubTokens);
  m_hubCard->body()->addWidget(new UseAiTestBox(QStringLiteral("hub")));
}

// Rebuilds the top of the hub card from the current hosts; makeHubBody() must have run.
void UseAiProviderScreen::fillHub() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const UseAiProviderController& ctl = *m_controller;
  clearBody(m_hubTop);
  m_hubTop->layout()->addWidget(use_ai_parts::text(t.text(tx::settingsUseAiHubBlurb), 12.5, 400, c.textMuted, QStringLiteral("use-ai-hub-blurb")));
  for (const AiHost& host : ctl.hubHosts()) {
    // This device counts as online even when the listing says otherwise. The test for an empty id
    // matters without an account: thisDeviceId() is then empty and would match a host that has no
    // device id.
    const bool on = host.online || (!ctl.thisDeviceId().isEmpty() && host.deviceId == ctl.thisDeviceId());
    QLabel* name = use_ai_parts::text(hubRowName(host), 13, 500, c.text, QStringLiteral("use-ai-hub-host-name"));
    name->setWordWrap(false);
    m_hubTop->layout()->addWidget(use_ai_parts::row(
        {use_ai_parts::icon(on ? QStringLiteral("circle") : QStringLiteral("circle_outlined"), 10, on ? c.success : c.textMuted),
         name, use_ai_badge::online(on, QStringLiteral("use-ai-hub-online:") + host.deviceId)},
        QStringLiteral("use-ai-hub-host:") + host.deviceId));
  }
  const QPointer<UseAiProviderScreen> self(this);
  auto* manage = new HalvixButton(t.text(tx::settingsUseAiSetupManageHub), [self] {
    if (self) PageOpener::screen(self, QStringLiteral("AiHostScreen"), QStringLiteral("AiHostScreen"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  manage->setIcon(use_ai_parts::buttonIcon(QStringLiteral("settings"), 16, c.text));
  manage->setObjectName(QStringLiteral("use-ai-hub-manage"));
  m_hubTop->layout()->addWidget(use_ai_parts::row({manage, useButton(t.text(tx::settingsUseAiUseHub), QStringLiteral("hub"), true)}));
  // hubHost() can name a host that has no row above. With a single host called desk and no hub in
  // its name, os or id, no row is made, yet both boxes get desk. With no hosts they get no value.
  const std::optional<AiHost> hub = ctl.hubHost();
  m_hubInstall->setHubHost(hub);
  m_hubTokens->setHubHost(hub);
}

// Renews the models card when the wait ends, since models may have changed on the opened page.
// This page can be closed in the meantime, hence the test after the await. Screen and input are
// locals that live in the coroutine frame during the wait.
QCoro::Task<> UseAiProviderScreen::openAndRefresh() {
  const QPointer<UseAiProviderScreen> self(this);
  const QString screen = QStringLiteral("OnDeviceLlmHubScreen");
  const QVariant input;
  co_await use_ai_parts::openAndWait(this, screen, input);
  if (self) self->m_controller->bumpModels();
}

// The same pattern for the model picker, opened for the chat task and the chat slot with no extra
// tasks.
QCoro::Task<> UseAiProviderScreen::openOnDeviceAndRefresh() {
  const QPointer<UseAiProviderScreen> self(this);
  const QString slot = QStringLiteral("chat");
  const QList<ModelTask> extra;
  const OnDeviceModelPicker picker;
  co_await openOnDeviceModels(this, ModelTask::chat, slot, extra, picker);
  if (self) self->m_controller->bumpModels();
}

void UseAiProviderScreen::registerRoutes() {
  AppRoutes::setScreenBuilder(QStringLiteral("UseAiProviderScreen"), [](const RouteTarget&, Route&) -> QWidget* {
    auto* page = new UseAiProviderScreen;
    // The constructor does not load anything, so without this call the page would stay on its
    // spinner.
    page->start();
    return page;
  });
  AppRoutes::setScreenBuilder(QStringLiteral("OnDeviceLlmHubScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new OnDeviceLlmHubScreen; });
  AppRoutes::setScreenBuilder(QStringLiteral("EdgeAiModelsScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new EdgeAiModelsScreen; });
  AppRoutes::setScreenBuilder(QStringLiteral("LocalEngineScreen"), [](const RouteTarget& target, Route& r) -> QWidget* {
    const QString key = target.input.value_or(r.arguments()).toString();
    // Also the answer for an empty or unknown key: vllm gives vllm, while a key such as other
    // leaves ollama.
    OnDeviceProvider provider = OnDeviceProvider::ollama;
    if (key == u"edge") provider = OnDeviceProvider::edge;
    if (key == u"lmstudio") provider = OnDeviceProvider::lmstudio;
    if (key == u"vllm") provider = OnDeviceProvider::vllm;
    return new LocalEngineScreen(provider);
  });
}
