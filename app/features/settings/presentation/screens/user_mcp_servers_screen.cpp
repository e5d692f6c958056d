/*
 * Shows the user's MCP servers as cards and redraws the list from the controller's state each time
 * that state changes. The controller's signal schedules render(), which picks between loading,
 * error and content. Switches and disconnect buttons hand their server to the controller, while
 * adding and editing open the editor in a bottom sheet and reload the list only after a save. Work
 * that can outlast the page or the controller holds a QPointer and checks it before use.
 */
#include "features/settings/presentation/screens/user_mcp_servers_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_page_state.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/settings/presentation/controller/user_mcp_servers_controller.h"
#include "features/settings/presentation/screens/user_mcp_server_editor.h"
#include "features/settings/presentation/widgets/ai_access_parts.h"
#include "l10n/keys/mcp.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using AiAccessParts::text;

namespace {

// The name serves both as object name and as the style sheet's selector, so the border applies to
// the chip and not to the icon and label inside it. For example, "mcp-chip-status" yields the rule
// "#mcp-chip-status { ... }". A flagged chip takes the alert colour for icon and text, but its
// border stays the same.
QWidget* mcpServerChip(const QString& label, const QString& iconName, bool flagged, const HalvixColors& c,
                       const QString& name) {
  auto* chip = new QWidget;
  chip->setObjectName(name);
  // A plain QWidget needs this attribute to paint the border from its style sheet.
  chip->setAttribute(Qt::WA_StyledBackground);
  const QColor tone = flagged ? c.alert : c.textMuted;
  // HexArgb keeps the colour's transparency: black at alpha 128 becomes "#80000000", where the
  // default format would give an opaque "#000000".
  chip->setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; border-radius: 11px; }").arg(name, c.border.name(QColor::HexArgb)));
  auto* row = new QHBoxLayout(chip);
  row->setContentsMargins(8, 2, 8, 2);
  row->setSpacing(4);
  row->addWidget(AiAccessParts::icon(iconName, 12, tone, chip));
  auto* label_ = text(label, tone, 11, 500, chip);
  label_->setObjectName(QStringLiteral("mcp-chip-label"));
  label_->setWordWrap(false);
  row->addWidget(label_);
  return chip;
}

// The switch has no default, so a compiler can warn when a new policy is not handled. A value
// outside the enum falls through to the always label.
QString mcpApprovalLabel(McpApproval policy, const AppLocalizations& t) {
  switch (policy) {
    case McpApproval::always: return t.text(tx::mcpSrvApprovalAlways);
    case McpApproval::writes: return t.text(tx::mcpSrvApprovalWrites);
    case McpApproval::never: return t.text(tx::mcpSrvApprovalNever);
  }
  return t.text(tx::mcpSrvApprovalAlways);
}

}  // namespace

UserMcpServersScreen::UserMcpServersScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("mcp-servers"));
  QPointer<UserMcpServersScreen> self(this);
  UserMcpServersPorts ports;
  // Answers whether the user agreed to disconnect the server. A page that is already gone counts
  // as no.
  ports.confirmDelete = [self](UserMcpServer server) -> QCoro::Task<bool> {
    if (!self) co_return false;
    const AppLocalizations& t = AppLocalizations::of(self);
    auto* content = text(t.text(tx::mcpSrvDisconnectBody), hv(self).textMuted, 14);
    HalvixDialogOptions options;
    options.confirmVariant = HalvixButtonVariant::danger;
    options.cancelLabel = t.text(tx::mcpSrvCancel);
    const QString title = t.text(tx::mcpSrvDisconnectTitle, server.name);
    const QString confirm = t.text(tx::mcpSrvDisconnect);
    // A dialog closed without an answer yields an empty optional, which also counts as no. After
    // the wait only the answer is read, since the page may have been destroyed meanwhile.
    const std::optional<bool> yes = co_await HalvixDialog::show<bool>(self.data(), title, content, confirm, options);
    co_return yes.value_or(false);
  };
  ports.showError = [self](const QString& message) {
    if (self) HalvixSnackbar::show(self, message, HalvixTone::alert);
  };
  m_controller = new UserMcpServersController(std::move(ports), this);
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_state = new HalvixPageState(QStringLiteral("mcp-servers"));
  auto* fab = new HalvixButton(t.text(tx::mcpSrvAdd), [this] { openEditor(std::nullopt); }, HalvixButtonVariant::primary,
                               HalvixButtonSize::md);
  fab->setObjectName(QStringLiteral("mcp-servers-add"));
  fab->setIcon(AiAccessParts::iconOf(QStringLiteral("plus"), 16, hv(this).onPrimary));
  // Stays hidden until render() knows that the list has loaded and has room for another server.
  fab->hide();
  m_fab = fab;
  DashboardScaffoldOptions options;
  options.titleText = tx::mcpSrvTitle;
  options.body = m_state;
  options.showBack = true;
  options.hideDrawer = true;
  options.hideBottomNav = true;
  options.floatingActionButton = fab;
  // The refresh callback is handed over to the scaffold, so it holds a guarded pointer instead of
  // relying on the controller still being there.
  QPointer<UserMcpServersController> controller(m_controller);
  options.onRefresh = [controller] {
    if (controller) fireAndForget(controller->load(), QStringLiteral("mcp_servers.refresh"));
  };
  layout->addWidget(new DashboardScaffold(std::move(options)));
  // The state widget, the button and this rebuild helper must exist before the first render and
  // the first load, because render() uses the first two and the changed signal goes through the
  // third.
  m_rebuild = new QueuedRebuild(this, [this] { render(); });
  connect(m_controller, &UserMcpServersController::changed, this, [this] { m_rebuild->schedule(); });
  // Draws the controller's present state straight away, so the page is not blank before the load
  // reports its first change.
  render();
  fireAndForget(m_controller->load(), QStringLiteral("mcp_servers.load"));
}

// The builder ignores the route's target: a new screen needs no arguments, as its constructor
// starts loading the list itself.
void UserMcpServersScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName),
                              [](const RouteTarget&, Route&) -> QWidget* { return new UserMcpServersScreen; });
}

// An empty optional opens the editor for a new server, a filled one for editing that server.
void UserMcpServersScreen::openEditor(const std::optional<UserMcpServer>& server) {
  QPointer<UserMcpServersScreen> self(this);
  const std::optional<UserMcpServer> editing = server;
  // The page and the server are passed as parameters so that they live in the coroutine's frame
  // for as long as the sheet is open. The lambda itself is a temporary and could not keep captures
  // alive that long.
  fireAndForget(
      [](QPointer<UserMcpServersScreen> page, std::optional<UserMcpServer> existing) -> QCoro::Task<> {
        if (!page) co_return;
        // The editor reports a plain bool; it is wrapped in a QVariant for the overlay's close
        // function and comes back as the bool that show() returns.
        auto build = [existing](const HalvixOverlayPresenter::Close& close) -> QWidget* {
          return new UserMcpServerEditor(existing, [close](bool saved) { close(QVariant(saved)); });
        };
        const QString title;
        const std::optional<bool> saved = co_await HalvixBottomSheet::show<bool>(page.data(), build, title, true);
        // Cancelling or dismissing the sheet leaves the list as it is. The page is checked again
        // because it may have been closed while the sheet was open.
        if (page && saved.value_or(false)) co_await page->m_controller->load();
      }(self, editing),
      QStringLiteral("mcp_servers.editor"));
}

// Rebuilds the content from scratch and keeps no card between calls, so whatever a card shows must
// come from the controller.
void UserMcpServersScreen::render() {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  // Adding is offered only with a loaded list, no error and room below the limit, so the button
  // also disappears during a reload.
  m_fab->setVisible(!m_controller->loading() && !m_controller->error() && m_controller->canAdd());
  QPointer<UserMcpServersController> controller(m_controller);
  // Loading is tested before the error, so a retry shows progress even if the previous error is
  // still set.
  if (m_controller->loading()) {
    m_state->showLoading();
    return;
  }
  // The error is read only after this test, and the retry action runs the same load as the first
  // one.
  if (m_controller->error()) {
    m_state->showError(HalvixPageState::Failure{t.text(tx::mcpSrvLoadFailed), *m_controller->error(), QIcon(),
                                                t.text(tx::mcpSrvTryAgain), [controller] {
                                                  if (controller)
                                                    fireAndForget(controller->load(), QStringLiteral("mcp_servers.retry"));
                                                }});
    return;
  }
  QVBoxLayout* column = nullptr;
  // column is an output argument: it is null until this call sets it to the layout inside the
  // scroll area.
  QScrollArea* scroll = AiAccessParts::scrollingColumn(column);
  column->setSpacing(12);
  scroll->setObjectName(QStringLiteral("mcp-servers-list"));
  column->addWidget(text(t.text(tx::mcpSrvIntro), c.textMuted, 13));
  // With no servers this panel stands in for the cards, and the loop below adds nothing.
  if (m_controller->servers().isEmpty()) {
    auto* inner = new QWidget;
    auto* box = new QVBoxLayout(inner);
    box->setSpacing(10);
    box->addWidget(AiAccessParts::icon(QStringLiteral("extension"), 48, c.textMuted, inner), 0, Qt::AlignHCenter);
    auto* title = text(t.text(tx::mcpSrvEmptyTitle), c.text, 16, 700, inner);
    title->setAlignment(Qt::AlignCenter);
    box->addWidget(title);
    auto* message = text(t.text(tx::mcpSrvEmptyBody), c.textMuted, 13, 400, inner);
    message->setAlignment(Qt::AlignCenter);
    box->addWidget(message);
    auto* add = new HalvixButton(t.text(tx::mcpSrvAdd), [this] { openEditor(std::nullopt); }, HalvixButtonVariant::primary,
                                 HalvixButtonSize::md, inner);
    add->setObjectName(QStringLiteral("mcp-servers-empty-add"));
    box->addWidget(add, 0, Qt::AlignHCenter);
    auto* panel = new HvSurface(inner);
    panel->setObjectName(QStringLiteral("mcp-servers-empty"));
    column->addWidget(panel);
  }
  for (const UserMcpServer& server : m_controller->servers()) column->addWidget(serverCard(server));
  // Explains why the add button is missing, and names the maximum the controller reports.
  if (!m_controller->canAdd()) {
    auto* limit = text(t.text(tx::mcpSrvLimit, m_controller->max()), c.textMuted, 12);
    limit->setObjectName(QStringLiteral("mcp-servers-limit"));
    column->addWidget(limit);
  }
  column->addSpacing(72);
  // Takes up the spare height, so a short list stays at the top instead of spreading over the
  // page.
  column->addStretch(1);
  // The new list is put in place before the page switches to content, so leaving the loading or
  // error state does not reveal the previous one.
  m_state->setContent(scroll);
  m_state->showContent();
}

// Builds one card from a server. The button callbacks copy the server, because the reference
// points into the controller's list, which a reload may replace while the card is still on screen.
QWidget* UserMcpServersScreen::serverCard(const UserMcpServer& server) {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  QPointer<UserMcpServersController> controller(m_controller);
  // A failed check counts only while the server is enabled: with enabled false and lastCheckOk
  // false this is false, and the card shows no alert.
  const bool inError = server.enabled && server.lastCheckOk == false;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* top = new QHBoxLayout;
  auto* name = text(server.name, c.text, 15, 700, content);
  name->setObjectName(QStringLiteral("mcp-server-name"));
  top->addWidget(name, 1);
  // Starts from the server's stored state and passes the new position to the controller together
  // with the server as it was when the card was drawn.
  auto* toggle = new HalvixSwitch(server.enabled, [controller, server](bool on) {
    if (controller) fireAndForget(controller->toggle(server, on), QStringLiteral("mcp_servers.toggle"));
  });
  toggle->setObjectName(QStringLiteral("mcp-server-switch"));
  top->addWidget(toggle);
  column->addLayout(top);
  column->addWidget(text(server.url, c.textMuted, 12, 400, content));
  auto* chips = new QWidget(content);
  auto* flow = new HalvixFlowLayout(6, 6, chips);
  // The prefix is shown as a pattern: "lab" appears as "lab_*".
  flow->addWidget(mcpServerChip(server.toolPrefix + QStringLiteral("_*"), QStringLiteral("grid"), false, c,
                                QStringLiteral("mcp-chip-prefix")));
  // The failing state changes the icon as well as the colour, so it does not depend on colour
  // alone.
  flow->addWidget(mcpServerChip(server.localizedStatusLabel(t), inError ? QStringLiteral("error") : QStringLiteral("check"),
                                inError, c, QStringLiteral("mcp-chip-status")));
  // Tells only that a secret is stored; the card has a flag to go by, not the secret.
  if (server.hasSecret)
    flow->addWidget(mcpServerChip(t.text(tx::mcpSrvSecretStored), QStringLiteral("lock"), false, c, QStringLiteral("mcp-chip-secret")));
  flow->addWidget(mcpServerChip(mcpApprovalLabel(server.approvalPolicy, t), QStringLiteral("check"), false, c,
                                QStringLiteral("mcp-chip-approval")));
  column->addWidget(chips);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* edit = new HalvixButton(t.text(tx::mcpSrvEdit), [this, server] { openEditor(server); }, HalvixButtonVariant::ghost,
                                HalvixButtonSize::sm, content);
  edit->setObjectName(QStringLiteral("mcp-server-edit"));
  actions->addWidget(edit);
  auto* remove = new HalvixButton(t.text(tx::mcpSrvDisconnect), [controller, server] {
    if (controller) fireAndForget(controller->remove(server), QStringLiteral("mcp_servers.remove"));
  }, HalvixButtonVariant::danger, HalvixButtonSize::sm, content);
  remove->setObjectName(QStringLiteral("mcp-server-disconnect"));
  actions->addWidget(remove);
  column->addLayout(actions);
  auto* card = new HvSurface(content);
  // The id makes each card's name distinct, for example "mcp-server-7" for id "7", while the names
  // of the parts inside repeat from card to card.
  card->setObjectName(QStringLiteral("mcp-server-") + server.id);
  // Exposes the failing state as a property, so it can be read from the widget without comparing
  // border colours.
  card->setProperty("inError", inError);
  if (inError) card->setBorderColor(c.alert);
  return card;
}
