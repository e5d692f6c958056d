/*
 * Builds the page once, then redraws its body from the controller's state whenever that state
 * changes. The constructor hands the controller two callbacks, one that asks before a revoke and
 * one that shows a message, so the controller needs no widgets of its own. Its changed signal
 * schedules a queued rebuild, which runs render(); render() picks loading, error, empty or list,
 * and builds a fresh card for each app. Buttons only start tasks on the controller, and what they
 * alter comes back through the same signal.
 */
#include "features/settings/presentation/screens/connected_apps_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_page_state.h"
#include "core/i18n/message_format.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/utils/oauth_scope_text.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/settings/presentation/controller/connected_apps_controller.h"
#include "features/settings/presentation/widgets/ai_access_parts.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/common.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using AiAccessParts::text;

// The order matters: render() dereferences the controller, m_state and m_refresh without checks,
// so all three are set before it first runs. The signal is connected before load() starts, so
// changes made from the first step of the load reach the page.
ConnectedAppsScreen::ConnectedAppsScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("connected-apps"));
  QPointer<ConnectedAppsScreen> self(this);
  ConnectedAppsPorts ports;
  // A coroutine that runs while the dialog is open. The app comes by value and so lives in the
  // coroutine's frame, but self is a capture and lives in the closure given to the controller.
  // Nothing after the co_await reads a capture; keep it so, because the page may have closed by
  // then.
  ports.confirmRevoke = [self](ConnectedApp app) -> QCoro::Task<bool> {
    if (!self) co_return false;
    const AppLocalizations& t = AppLocalizations::of(self);
    auto* content = text(t.text(tx::settingsConnectedAppsRevokeConfirm, app.clientName), hv(self).textMuted, 14);
    content->setObjectName(QStringLiteral("connected-apps-revoke-text"));
    HalvixDialogOptions options;
    options.confirmVariant = HalvixButtonVariant::danger;
    options.cancelLabel = t.text(tx::commonCancel);
    const QString title = t.text(tx::settingsConnectedAppsRevokeTitle);
    const QString confirm = t.text(tx::settingsConnectedAppsRevoke);
    // The answer is optional: a dialog that ends without one counts as a refusal, so only an
    // explicit yes leads to a revoke.
    const std::optional<bool> yes = co_await HalvixDialog::show<bool>(self.data(), title, content, confirm, options);
    co_return yes.value_or(false);
  };
  ports.showMessage = [self](const QString& message) {
    if (self) HalvixSnackbar::show(self, message);
  };
  m_controller = new ConnectedAppsController(std::move(ports), this);
  const AppLocalizations& t = AppLocalizations::of(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_state = new HalvixPageState(QStringLiteral("connected-apps"));
  QPointer<ConnectedAppsController> controller(m_controller);
  // Shared by the toolbar button and the scaffold's own refresh. The loading() check turns a
  // second request into a no-op while a load is under way, which the disabled button alone could
  // not do for the scaffold's path.
  auto reload = [controller] {
    if (controller && !controller->loading()) fireAndForget(controller->load(), QStringLiteral("connected_apps.refresh"));
  };
  auto* refresh = new QToolButton;
  refresh->setObjectName(QStringLiteral("connected-apps-refresh"));
  refresh->setAutoRaise(true);
  refresh->setIcon(AiAccessParts::iconOf(QStringLiteral("refresh"), 20, hv(this).text));
  refresh->setToolTip(t.text(tx::settingsRefresh));
  refresh->setAccessibleName(t.text(tx::settingsRefresh));
  connect(refresh, &QToolButton::clicked, this, reload);
  m_refresh = refresh;
  DashboardScaffoldOptions options;
  options.titleText = tx::settingsConnectedAppsTitle;
  options.currentRoute = QStringLiteral("/dashboard/connected-apps");
  options.body = m_state;
  options.actions = {refresh};
  options.onRefresh = reload;
  layout->addWidget(new DashboardScaffold(std::move(options)));
  // Changes go through the queue rather than straight to render(), so the cards, including the one
  // whose button was just clicked, are not replaced from inside the controller's signal.
  m_rebuild = new QueuedRebuild(this, [this] { render(); });
  connect(m_controller, &ConnectedAppsController::changed, this, [this] { m_rebuild->schedule(); });
  render();
  fireAndForget(m_controller->load(), QStringLiteral("connected_apps.load"));
}

// The builder captures nothing and returns a new page without a parent on each call, so every
// visit starts with its own controller and its own load.
void ConnectedAppsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName),
                              [](const RouteTarget&, Route&) -> QWidget* { return new ConnectedAppsScreen; });
}

// The states are tested in a fixed order and each of the first three returns early. Loading wins
// over an error left from before, and an error wins over an empty list, so "no apps" is shown only
// when no load is running and none has failed.
void ConnectedAppsScreen::render() {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  m_refresh->setEnabled(!m_controller->loading());
  m_state->setLoadingCaption(t.text(tx::settingsConnectedAppsLoading));
  if (m_controller->loading()) {
    m_state->showLoading();
    return;
  }
  if (m_controller->error()) {
    QPointer<ConnectedAppsController> controller(m_controller);
    // Retry needs no loading() check of its own, unlike reload, because this state is drawn only
    // when no load is running. The guarded pointer covers a click that outlives the controller.
    m_state->showError(HalvixPageState::Failure{t.text(tx::settingsConnectedAppsLoadErrorTitle), *m_controller->error(),
                                                AiAccessParts::iconOf(QStringLiteral("cloud-off"), 48, c.textMuted),
                                                t.text(tx::settingsRetry), [controller] {
                                                  if (controller)
                                                    fireAndForget(controller->load(), QStringLiteral("connected_apps.retry"));
                                                }});
    return;
  }
  if (m_controller->apps().isEmpty()) {
    m_state->showEmpty(new HalvixEmptyState(t.text(tx::settingsConnectedAppsEmpty),
                                            t.text(tx::settingsConnectedAppsEmptyMessage),
                                            AiAccessParts::iconOf(QStringLiteral("grid"), 48, c.textMuted)));
    return;
  }
  // Filled in by scrollingColumn(), which takes it by reference and returns the scroll area around
  // it.
  QVBoxLayout* column = nullptr;
  QScrollArea* scroll = AiAccessParts::scrollingColumn(column);
  scroll->setObjectName(QStringLiteral("connected-apps-list"));
  column->setSpacing(12);
  column->addWidget(text(t.text(tx::settingsConnectedAppsIntro), c.textMuted, 12));
  // Cards keep no state between renders. One that is being revoked looks different only because
  // appCard() asks the controller again.
  for (const ConnectedApp& app : m_controller->apps()) column->addWidget(appCard(app));
  column->addStretch(1);
  m_state->setContent(scroll);
  m_state->showContent();
}

QWidget* ConnectedAppsScreen::appCard(const ConnectedApp& app) {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* top = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* name = text(app.clientName, c.text, 15, 700, content);
  name->setObjectName(QStringLiteral("connected-app-name"));
  titles->addWidget(name);
  // A date kept in its order on a right-to-left page; a text the backend
  // sent in words ("yesterday") stays as it is.
  const QString usedAt = app.lastUsedDate.isEmpty() ? QString() : ConnectedAppsController::friendlyDate(app.lastUsedDate);
  // Three cases: no date gives a dash; a text that friendlyDate() returns unchanged, such as
  // "yesterday", is used as it is; a text it did change is a date, which gets the language's
  // digits and is held left to right. The comparison with the raw value is what tells the last two
  // apart.
  const QString lastUsed = app.lastUsedDate.isEmpty() ? QStringLiteral("—")
                           : usedAt == app.lastUsedDate
                               ? usedAt
                               : MessageFormat::leftToRight(MessageFormat::localDigits(t.localeName(), usedAt));
  auto* used = text(t.text(tx::settingsConnectedAppsLastUsed, lastUsed), c.textMuted, 12, 400, content);
  used->setObjectName(QStringLiteral("connected-app-last-used"));
  titles->addWidget(used);
  top->addLayout(titles, 1);
  // The controller names the app being revoked by id, so only the card with that id shows the busy
  // label.
  const bool revoking = m_controller->revoking() == app.id;
  QPointer<ConnectedAppsController> controller(m_controller);
  // While the revoke runs the button gets an empty callback, so it cannot start a second one.
  // Otherwise the callback holds its own copy of the app, since the controller's list can be
  // replaced by a reload while the card is still on screen.
  auto* revoke = new HalvixButton(revoking ? t.text(tx::settingsConnectedAppsRevoking) : t.text(tx::settingsConnectedAppsRevoke),
                                  revoking ? std::function<void()>() : [controller, app] {
                                    if (controller) fireAndForget(controller->revoke(app), QStringLiteral("connected_apps.revoke"));
                                  },
                                  HalvixButtonVariant::danger, HalvixButtonSize::sm, content);
  revoke->setObjectName(QStringLiteral("connected-app-revoke"));
  // Two grants of one app differ by when they were last used.
  revoke->setAccessibleName(t.text(tx::a11yControlFor, revoke->label(),
                                   t.text(tx::a11yDevicePart, app.clientName, t.text(tx::settingsConnectedAppsLastUsed, lastUsed))));
  revoke->setLoading(revoking);
  top->addWidget(revoke, 0, Qt::AlignTop);
  column->addLayout(top);
  auto* chips = new QWidget(content);
  chips->setObjectName(QStringLiteral("connected-app-chips"));
  auto* flow = new HalvixFlowLayout(6, 6, chips);
  // deviceIds is dereferenced only in the branch without full access, so the test has to come
  // first. A grant with three ids shows a count of 3.
  HalvixChip* devices = app.fullDeviceAccess()
                            ? new HalvixChip(t.text(tx::settingsConnectedAppsFullDeviceAccess), HalvixTone::primary, true)
                            : new HalvixChip(t.text(tx::settingsDeviceCount, int(app.deviceIds->size())), HalvixTone::primary, false);
  devices->setObjectName(QStringLiteral("connected-app-devices"));
  flow->addWidget(devices);
  for (const QString& scope : app.scopes) {
    auto* chip = new HalvixChip(OAuthScopeText::describe(t, scope), HalvixTone::neutral, false);
    chip->setObjectName(QStringLiteral("connected-app-scope"));
    // The chip shows a readable description; the tooltip keeps the exact scope string it was made
    // from.
    chip->setToolTip(scope);
    flow->addWidget(chip);
  }
  column->addWidget(chips);
  auto* card = new HvSurface(content);
  card->setObjectName(QStringLiteral("connected-app-") + app.id);
  return card;
}
