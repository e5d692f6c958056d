/*
 * Draws the AI sharing page from the state held by AiShareControlsController and sends the user's
 * actions back to it. buildFrame() makes the scaffold with an empty body, and render() fills that
 * body with a spinner, an error or the cards, so the frame has to exist before anything is
 * rendered. The controller's changed signal leads through scheduleRender() to a full redraw of the
 * body, and its notice signal to a snackbar. The sheet and dialog steps are coroutines: they wait
 * for the user, check that the page still exists, and then hand the result to the controller.
 */
#include "features/ai_usage/presentation/ai_share_controls_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/ai_usage/presentation/grant_editor_sheet.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

// Lets a grant travel inside a QVariant, which is how the editor sheet in addOrEdit() passes its
// result to close().
Q_DECLARE_METATYPE(AiShareGrant)

namespace {

// The asset is a file name with its extension, looked up under assets/icons. No widget is at hand
// here to ask for a pixel ratio, so a fixed 2.0 stands where the other svg calls on this page pass
// devicePixelRatioF().
QIcon shareIcon(const QString& asset, const QColor& color, int size = 18) {
  return QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/") + asset, size, color, 2.0));
}

// The parent may be null when the label goes straight into an HvSurface, as the notes for empty
// lists in content() do.
HalvixTextLabel* shareLabel(const QString& text, int weight, int size, const QColor& color, QWidget* parent) {
  auto* l = new HalvixTextLabel(text, parent);
  l->setWordWrap(true);
  HalvixPaint::styleLabel(l, HalvixPaint::font(QStringLiteral("Inter"), weight, size), color);
  return l;
}

}  // namespace

// Delegates to the other constructor with a controller on the current user's store and the backend
// ports, so both ways of making the page share one setup.
AiShareControlsScreen::AiShareControlsScreen(QWidget* parent)
    : AiShareControlsScreen(new AiShareControlsController(AiShareStore::forCurrentUser(), AiShareControlsPorts::backend()),
                            parent) {}

// The controller must not be null: it is given this page as its parent at once and is then
// destroyed with it, so a caller must not delete it afterwards.
AiShareControlsScreen::AiShareControlsScreen(AiShareControlsController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("ai-share-controls"));
  m_controller->setParent(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  buildFrame();
  // Changes go through the queued redraw rather than straight to render(), because they may be
  // raised from inside the handler of a button that render() would delete.
  connect(m_controller, &AiShareControlsController::changed, this, [this] { scheduleRender(); });
  connect(m_controller, &AiShareControlsController::notice, this,
          [this](AiShareControlsController::Notice kind, const QString& name) { showNotice(kind, name); });
  // A language change remakes the whole frame, scaffold included, while a theme change redraws the
  // body alone.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { buildFrame(); });
  HalvixContext::onThemeChanged(this, [this] { scheduleRender(); });
  // Started last, so that whatever load() reports through changed or notice finds the connections
  // in place. The page does not wait for it; buildFrame() has already drawn the state the
  // controller had before.
  fireAndForget(m_controller->load(), QStringLiteral("ai_share.load"));
}

void AiShareControlsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName),
                              [](const RouteTarget&, Route&) -> QWidget* { return new AiShareControlsScreen; });
}

// The screen is made by the route's builder and not here, so nothing is built when no Navigator is
// found around the given widget; the coroutine then ends at once.
QCoro::Task<> AiShareControlsScreen::open(QWidget* from) {
  Navigator* navigator = Navigator::of(from);
  if (!navigator) co_return;
  auto route = std::make_unique<Route>(RouteSettings{QString::fromLatin1(routeName), {}},
                                       [](Route&) -> QWidget* { return new AiShareControlsScreen(); });
  (void)co_await navigator->pushRoute(std::move(route));
}

// Like open(), but the page is built on the caller's controller, which passes into the page's
// ownership when the constructor runs.
QCoro::Task<> AiShareControlsScreen::openWith(QWidget* from, AiShareControlsController* controller) {
  Navigator* navigator = Navigator::of(from);
  if (!navigator) co_return;
  QPointer<AiShareControlsController> given(controller);
  auto route = std::make_unique<Route>(RouteSettings{QString::fromLatin1(routeName), {}},
                                       [given](Route&) -> QWidget* { return new AiShareControlsScreen(given.data()); });
  (void)co_await navigator->pushRoute(std::move(route));
}

// Used for the first build and again after a language change. On the first call m_scaffold is null
// and the delete does nothing. m_body and m_bodyLayout are replaced straight after it, so that a
// redraw still waiting in the queue works on the new body.
void AiShareControlsScreen::buildFrame() {
  delete m_scaffold;
  m_body = new QWidget;
  m_body->setObjectName(QStringLiteral("ai-share-body"));
  m_bodyLayout = new QVBoxLayout(m_body);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);
  DashboardScaffoldOptions options;
  options.titleText = tx::aiShareTitle;
  options.currentRoute = QStringLiteral("/dashboard/settings");
  options.body = m_body;
  options.showBack = true;
  QPointer<AiShareControlsScreen> self(this);
  // The callback is handed to the scaffold, so it holds the page by QPointer and does nothing once
  // the page is gone.
  options.onRefresh = [self] {
    if (self) fireAndForget(self->m_controller->load(), QStringLiteral("ai_share.reload"));
  };
  m_scaffold = new DashboardScaffold(options, this);
  layout()->addWidget(m_scaffold);
  render();
}

// Joins a burst of changes into one redraw: with three changes in one turn of the event loop, the
// first queues the call and the other two return at the flag. Because the call is bound to this
// object, Qt drops it if the page is destroyed first.
void AiShareControlsScreen::scheduleRender() {
  if (m_renderPending) return;
  m_renderPending = true;
  QMetaObject::invokeMethod(this, [this] {
    // Cleared before render(), so that a change raised while rendering can queue another redraw
    // instead of being lost.
    m_renderPending = false;
    render();
  }, Qt::QueuedConnection);
}

// Empties the body and builds it again from the controller's present state. Nothing is carried
// over between two redraws, so a card may keep copies of its data but no other part may hold on to
// a card.
void AiShareControlsScreen::render() {
  while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
    // The widget goes before its layout item, because the item is what leads to it. Taking an item
    // out of a layout does not delete the widget it stands for.
    delete item->widget();
    delete item;
  }
  // Loading is asked first, so a reload after a failure shows the spinner whatever loadFailed()
  // still says.
  if (m_controller->isLoading()) {
    auto* spinner = new HalvixSpinner(28);
    spinner->setObjectName(QStringLiteral("ai-share-loading"));
    m_bodyLayout->addWidget(spinner, 1, Qt::AlignCenter);
    return;
  }
  if (m_controller->loadFailed()) {
    auto* error = shareLabel(AppLocalizations::of(this).text(tx::aiShareLoadError), 500, 14, hv(this).textMuted, m_body);
    error->setObjectName(QStringLiteral("ai-share-load-error"));
    error->setAlignment(Qt::AlignCenter);
    m_bodyLayout->addWidget(error, 1, Qt::AlignCenter);
    return;
  }
  QScrollArea* scroll = clearScrollArea(content());
  scroll->setObjectName(QStringLiteral("ai-share-list"));
  m_bodyLayout->addWidget(scroll, 1);
}

// Builds the scrolled page from top to bottom: intro, outgoing grants, incoming shares, then the
// row that leads to the fallback order. Colours and texts are read once here and fixed into the
// widgets, which is why a new theme needs a redraw.
QWidget* AiShareControlsScreen::content() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 24);
  column->setSpacing(12);

  auto* intro = new QWidget;
  auto* introRow = new QHBoxLayout(intro);
  introRow->setContentsMargins(0, 0, 0, 0);
  introRow->setSpacing(12);
  auto* sparkle = new QLabel(intro);
  sparkle->setPixmap(HalvixGlyphs::svg(QStringLiteral("assets/icons/sparkle.svg"), 22, c.primary, devicePixelRatioF()));
  introRow->addWidget(sparkle, 0, Qt::AlignTop);
  introRow->addWidget(shareLabel(t.text(tx::aiShareIntro), 400, 13, c.text, intro), 1);
  auto* introPanel = new HvSurface(intro);
  introPanel->setObjectName(QStringLiteral("ai-share-intro"));
  introPanel->setPadding(QMargins(14, 14, 14, 14));
  column->addWidget(introPanel);

  // Outgoing
  auto* heading = new QHBoxLayout;
  heading->addWidget(shareLabel(t.text(tx::aiShareOutgoingTitle), 700, 16, c.text, page), 1);
  // An empty optional makes addOrEdit() start a new grant instead of editing one.
  auto* share = new HalvixButton(t.text(tx::commConnShare), [this] {
    fireAndForget(addOrEdit(std::nullopt), QStringLiteral("ai_share.new"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  share->setObjectName(QStringLiteral("ai-share-new"));
  share->setIcon(shareIcon(QStringLiteral("person-add.svg"), c.primary));
  heading->addWidget(share);
  column->addLayout(heading);
  // A reference into the controller's policy, used while the cards are being built and not after;
  // the handlers in grantCard() copy their grant.
  const QList<AiShareGrant>& grants = m_controller->policy().grants;
  if (grants.isEmpty()) {
    auto* empty = new HvSurface(shareLabel(t.text(tx::aiShareNoOutgoing), 400, 13, c.textMuted, nullptr));
    empty->setObjectName(QStringLiteral("ai-share-no-outgoing"));
    empty->setPadding(QMargins(14, 14, 14, 14));
    column->addWidget(empty);
  }
  for (const AiShareGrant& g : grants) column->addWidget(grantCard(g));

  // Incoming
  column->addSpacing(8);
  column->addWidget(shareLabel(t.text(tx::aiShareIncomingTitle), 700, 16, c.text, page));
  const QList<SharedProvider>& incoming = m_controller->incoming();
  if (incoming.isEmpty()) {
    auto* empty = new HvSurface(shareLabel(t.text(tx::aiShareNoIncoming), 400, 13, c.textMuted, nullptr));
    empty->setObjectName(QStringLiteral("ai-share-no-incoming"));
    empty->setPadding(QMargins(14, 14, 14, 14));
    column->addWidget(empty);
  }
  for (const SharedProvider& s : incoming) column->addWidget(incomingCard(s));

  // Added whether or not there are incoming shares, so the fallback order can be reached with an
  // empty list too.
  auto* rank = new HalvixSettingsRow(t.text(tx::aiShareRankFallback), shareIcon(QStringLiteral("swap.svg"), c.primary));
  rank->setObjectName(QStringLiteral("ai-share-rank-fallback"));
  rank->setShowChevron(true);
  rank->setOnTap([this] { fireAndForget(openFallbackOrder(), QStringLiteral("ai_share.fallback")); });
  column->addWidget(rank);
  column->addStretch(1);
  return page;
}

// Builds the card for one grant. Its named parts end in the grant's id, which tells the cards
// apart when a widget is looked up by name. The three buttons capture the grant by value, because
// the controller's list may have changed by the time one is pressed.
QWidget* AiShareControlsScreen::grantCard(const AiShareGrant& g) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  auto* avatar = new QLabel(box);
  avatar->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::person, 28, c.primary, devicePixelRatioF()));
  top->addWidget(avatar, 0, Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  auto* name = shareLabel(AiShareControlsController::granteeName(g), 600, 15, c.text, box);
  name->setObjectName(QStringLiteral("ai-share-grant-name-") + g.id);
  names->addWidget(name);
  auto* models = shareLabel(AiShareControlsController::modelsLine(g, t), 400, 12, c.textMuted, box);
  models->setObjectName(QStringLiteral("ai-share-grant-models-") + g.id);
  names->addWidget(models);
  top->addLayout(names, 1);
  // Paused is the one status with a badge; a grant in another status shows none.
  if (g.status == AiShareStatus::paused) {
    auto* badge = new HalvixBadge(t.text(tx::aiSharePaused), HalvixTone::warning, box);
    badge->setObjectName(QStringLiteral("ai-share-grant-paused-") + g.id);
    top->addWidget(badge, 0, Qt::AlignTop);
  }
  column->addLayout(top);

  auto* chips = new QWidget(box);
  auto* flow = new HalvixFlowLayout(6, 6, chips);
  for (AiFeature f : g.features) {
    // Two features are named outright and whatever is left is labelled as voice, so a further
    // AiFeature value would need its own branch here.
    const QString text = f == AiFeature::language ? t.text(tx::aiShareFeatureLanguage)
                         : f == AiFeature::vision ? t.text(tx::aiShareFeatureVision)
                                                  : t.text(tx::aiShareFeatureVoice);
    auto* chip = new HalvixChip(text, HalvixTone::primary, false, {}, chips);
    chip->setIcon(HalvixGlyphs::icon(HalvixGlyph::check));
    chip->setObjectName(QStringLiteral("ai-share-grant-feature-") + g.id + u'-' + aiFeatureName(f));
    flow->addWidget(chip);
  }
  column->addWidget(chips);
  auto* summary = shareLabel(AiShareControlsController::limitSummary(g, t), 400, 12, c.textMuted, box);
  summary->setObjectName(QStringLiteral("ai-share-grant-summary-") + g.id);
  column->addWidget(summary);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(4);
  QPointer<AiShareControlsScreen> self(this);
  auto* edit = new HalvixButton(t.text(tx::settingsSavedNetworksEditTooltip), [self, g] {
    if (self) fireAndForget(self->addOrEdit(g), QStringLiteral("ai_share.edit"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  edit->setIcon(HalvixGlyphs::icon(HalvixGlyph::edit));
  edit->setObjectName(QStringLiteral("ai-share-grant-edit-") + g.id);
  actions->addWidget(edit);
  // One button serves both directions: a paused grant offers Resume with the play icon, any other
  // grant offers Pause. togglePause() receives the grant as it stood when the card was drawn.
  const bool paused = g.status == AiShareStatus::paused;
  auto* pause = new HalvixButton(paused ? t.text(tx::aiShareResume) : t.text(tx::msgPause), [self, g] {
    if (self) self->m_controller->togglePause(g);
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  pause->setIcon(shareIcon(paused ? QStringLiteral("play.svg") : QStringLiteral("pause.svg"), c.primary));
  pause->setObjectName(QStringLiteral("ai-share-grant-pause-") + g.id);
  actions->addWidget(pause);
  actions->addStretch(1);
  // Goes through confirmRevoke(), so the press alone changes nothing.
  auto* revoke = new HalvixButton(t.text(tx::settingsUseAiRevoke), [self, g] {
    if (self) fireAndForget(self->confirmRevoke(g), QStringLiteral("ai_share.revoke"));
  }, HalvixButtonVariant::danger, HalvixButtonSize::sm);
  revoke->setIcon(shareIcon(QStringLiteral("block.svg"), c.onPrimary));
  revoke->setObjectName(QStringLiteral("ai-share-grant-revoke-") + g.id);
  actions->addWidget(revoke);
  column->addLayout(actions);

  auto* card = new HvSurface(box);
  card->setObjectName(QStringLiteral("ai-share-grant-") + g.id);
  card->setPadding(QMargins(14, 12, 14, 10));
  return card;
}

// Builds the card for one share from someone else. A share of kind "host" gets the monitor icon
// and an online state; the other kinds get the network icon and no state.
QWidget* AiShareControlsScreen::incomingCard(const SharedProvider& s) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  const bool host = s.kind == QLatin1String("host");
  auto* icon = new QLabel(box);
  icon->setPixmap(host ? HalvixGlyphs::svg(QStringLiteral("assets/icons/monitor.svg"), 24, c.primary, devicePixelRatioF())
                       : HalvixGlyphs::pixmap(HalvixGlyph::network, 24, c.primary, devicePixelRatioF()));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  names->addWidget(shareLabel(AiShareControlsController::incomingName(s), 600, 15, c.text, box));
  // The line is put together from the parts that apply. A host share without a model reads as
  // owner and online state; another kind of share with a model reads as owner and model.
  QString line = t.text(tx::settingsAiFallbackSharedBy, AiShareControlsController::isolated(s.ownerName));
  if (!s.model.isEmpty()) line += QStringLiteral(" · ") + AiShareControlsController::isolated(s.model);
  if (host) line += QStringLiteral(" · ") + (s.online ? t.text(tx::settingsAiProviderOnline) : t.text(tx::settingsAiProviderOffline));
  auto* by = shareLabel(line, 400, 12, c.textMuted, box);
  by->setObjectName(QStringLiteral("ai-share-incoming-line-") + s.id);
  names->addWidget(by);
  row->addLayout(names, 1);
  QPointer<AiShareControlsScreen> self(this);
  auto* use = new HalvixButton(t.text(tx::settingsModelUse), [self, s] {
    if (self) fireAndForget(self->m_controller->useIncoming(s), QStringLiteral("ai_share.use"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  use->setObjectName(QStringLiteral("ai-share-use-") + s.id);
  row->addWidget(use, 0, Qt::AlignVCenter);
  auto* card = new HvSurface(box);
  card->setObjectName(QStringLiteral("ai-share-incoming-") + s.id);
  card->setPadding(QMargins(14, 12, 14, 12));
  return card;
}

// Opens the editor sheet for a new grant when the argument is empty, or for the given one, and
// saves what comes back. The grant is taken by value because the coroutine goes on after the
// caller's own object may be gone.
QCoro::Task<> AiShareControlsScreen::addOrEdit(std::optional<AiShareGrant> grant) {
  QPointer<AiShareControlsScreen> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString title = grant ? t.text(tx::aiShareEditAccess) : t.text(tx::aiShareTitle);
  // Copied, so the open sheet keeps a steady list even if the controller loads new models
  // meanwhile.
  const QList<ShareableModel> models = m_controller->models();
  const std::optional<AiShareGrant> editing = grant;
  HalvixBottomSheet::ContentBuilder build = [editing, models](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return new ShareGrantEditorSheet(editing, models,
                                     [close](const AiShareGrant& g) { close(QVariant::fromValue(g)); });
  };
  const std::optional<AiShareGrant> result = co_await HalvixBottomSheet::show<AiShareGrant>(this, build, title, true);
  // The page can be closed while the sheet is open, so self is checked before any member is used.
  // An empty result means the sheet closed without a grant, and nothing is saved.
  if (!self || !result) co_return;
  // The second argument is true for a new grant and false for an edited one, judged by what the
  // sheet was opened with and not by its result.
  co_await m_controller->saveGrant(*result, !editing.has_value());
}

// Asks before revoking. The label is made without a parent and handed to the dialog as its
// content.
QCoro::Task<> AiShareControlsScreen::confirmRevoke(AiShareGrant grant) {
  QPointer<AiShareControlsScreen> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* text = new HalvixTextLabel(t.text(tx::aiShareRevokeConfirm, AiShareControlsController::granteeName(grant)));
  text->setWordWrap(true);
  text->setObjectName(QStringLiteral("ai-share-revoke-text"));
  HalvixDialogOptions options;
  options.confirmVariant = HalvixButtonVariant::danger;
  options.cancelLabel = t.text(tx::commonCancel);
  const QString title = t.text(tx::aiShareRevokeAccess);
  const QString confirm = t.text(tx::settingsUseAiRevoke);
  const std::optional<bool> yes = co_await HalvixDialog::show<bool>(this, title, text, confirm, options);
  // Nothing is revoked unless the answer is a clear yes: a dialog closed without an answer gives
  // an empty optional, and a refusal gives false.
  if (!self || !yes || !*yes) co_return;
  m_controller->revoke(grant);
}

// Turns the controller's outcome into one snackbar. The three failures take the alert tone and the
// rest stay neutral. The name is used in four of the texts; revoked, saveFailed and couldNotSwitch
// ignore it.
void AiShareControlsScreen::showNotice(AiShareControlsController::Notice kind, const QString& name) {
  const AppLocalizations& t = AppLocalizations::of(this);
  using N = AiShareControlsController::Notice;
  QString text;
  HalvixTone tone = HalvixTone::neutral;
  switch (kind) {
    case N::sharedWith: text = t.text(tx::aiShareSharedWithName, name); break;
    case N::updated: text = t.text(tx::aiShareUpdatedAccess, name); break;
    case N::revoked: text = t.text(tx::aiShareAccessRevoked); break;
    case N::saveFailed: text = t.text(tx::aiShareSaveFailed); tone = HalvixTone::alert; break;
    case N::revokeFailed: text = t.text(tx::aiShareRevokeFailed, name); tone = HalvixTone::alert; break;
    case N::nowUsing: text = t.text(tx::aiShareNowUsing, name); break;
    case N::couldNotSwitch: text = t.text(tx::aiShareCouldNotSwitch); tone = HalvixTone::alert; break;
  }
  HalvixSnackbar::show(this, text, tone);
}

// Reaches the page by its registered name, so this file needs no include of that screen. If no
// navigator is found or no route can be built for the name, the tap does nothing.
QCoro::Task<> AiShareControlsScreen::openFallbackOrder() {
  QPointer<Navigator> navigator = Navigator::of(this);
  if (!navigator) co_return;
  RouteTarget target;
  target.screen = QStringLiteral("AiFallbackOrderScreen");
  target.settings = RouteSettings{QStringLiteral("AiFallbackOrderScreen"), {}};
  std::unique_ptr<Route> route = AppRoutes::build(target);
  if (!route) co_return;
  (void)co_await navigator->pushRoute(std::move(route));
}
