/*
 * Lists the user's connections as cards, each with an outbound and an inbound permission row that
 * can be granted, edited or revoked. The whole list is rebuilt from state on each change: the
 * controller's changed signal, an edit of the search field or an arriving search answer all end in
 * rebuild(). m_searching and m_results choose between spinner, no-match notice, found people and
 * all connections. Button presses start coroutines that may outlive the widgets, so these carry
 * guarded pointers and copies.
 */
#include "features/agent_relay/presentation/widgets/relay_permissions_tab.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/runtime/async.h"
#include "core/shared/services/message_service.h"
#include "features/agent_relay/presentation/controller/agent_relay_controller.h"
#include "features/agent_relay/presentation/widgets/grant_editor_sheet.h"
#include "features/agent_relay/presentation/widgets/relay_ui.h"
#include "l10n/keys/comm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

RelayPermissionsTab::RelayPermissionsTab(AgentRelayController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("relay-permissions-tab"));
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  m_list = new QVBoxLayout(content);
  m_list->setContentsMargins(0, 0, 0, 24);
  m_list->setSpacing(10);
  scroll->setWidget(content);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);

  // Made once and kept for the tab's life, while everything else in the list is remade by
  // rebuild(). It has to exist before the first rebuild(), which moves it in the layout.
  m_search = new HalvixSearchField(t.text(tx::commRelaySearchPeopleHint), content);
  m_search->setObjectName(QStringLiteral("relay-search"));
  m_search->setOnChanged([this](const QString&) { onQueryChanged(); });
  connect(controller, &AgentRelayController::changed, this, [this] { rebuild(); });
  rebuild();
}

// Each edit cancels the waiting timer, so typing "an" and then "ann" within searchDelay runs one
// search, for "ann". The spinner shows at once, before the delay is over. Spaces around the text
// do not count.
void RelayPermissionsTab::onQueryChanged() {
  m_debounce.cancel();
  const QString query = m_search->text().trimmed();
  if (query.isEmpty()) {
    // No results at all means "not searching by name", which brings back the full connection list;
    // an empty result list would mean "no matches". An answer still on its way is dropped by
    // runSearch(), as its query no longer equals the field.
    m_results.reset();
    m_searching = false;
    rebuild();
    return;
  }
  m_searching = true;
  rebuild();
  QPointer<RelayPermissionsTab> self(this);
  m_debounce = Clock::instance().startTimer(searchDelay, false, this, [self, query] {
    if (self) fireAndForget(self->runSearch(query), QStringLiteral("agent_relay.search"));
  });
}

// The query is taken by value because the coroutine's frame must own it across the wait; a
// reference could point to a string that is gone by then.
QCoro::Task<> RelayPermissionsTab::runSearch(QString query) {
  if (!m_controller) co_return;
  QPointer<RelayPermissionsTab> self(this);
  QList<ConnectionListItem> found = co_await m_controller->searchConnections(query);
  // An answer for a query that is no longer in the field is dropped.
  if (!self || self->m_search->text().trimmed() != query) co_return;
  m_results = std::move(found);
  m_searching = false;
  rebuild();
}

// Throws away and remakes everything but the search field. Found people stay as the search
// returned them, but their grants are read anew in buildRow(), so a change of permission also
// shows up in search results.
void RelayPermissionsTab::rebuild() {
  if (!m_controller) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // Taken out of the layout before it is cleared, so that the clearing does not reach the field
  // and the text being typed survives.
  m_list->removeWidget(m_search);
  RelayUi::clear(m_list);
  if (!m_controller->hasConnections()) {
    // Outside the layout the field is still a child of the content widget, so it has to be hidden
    // or it would float over the empty notice.
    m_search->setVisible(false);
    auto* empty = new HalvixEmptyState(t.text(tx::commRelayNoConnectionsTitle), t.text(tx::commRelayPermsNoConnectionsBody),
                                       RelayUi::iconOf("groups", c.textMuted));
    empty->setObjectName(QStringLiteral("relay-perms-empty"));
    m_list->addWidget(empty);
    m_list->addStretch(1);
    return;
  }
  auto* banner = new HalvixBanner(t.text(tx::commRelayOffByDefaultBody), HalvixTone::info, t.text(tx::commRelayOffByDefaultTitle));
  banner->setIcon(RelayUi::iconOf("lock", c.info));
  m_list->addWidget(banner);
  m_list->addWidget(RelayUi::text(t.text(tx::commRelayYourConnections), c.textMuted, 10, true));
  m_list->addWidget(m_search);
  m_search->setVisible(true);

  // Checked before the results, because those of the previous query are still stored while a new
  // one is running.
  if (m_searching) {
    auto* spinner = new HalvixSpinner(24);
    spinner->setObjectName(QStringLiteral("relay-search-spinner"));
    m_list->addWidget(spinner, 0, Qt::AlignHCenter);
  } else if (m_results && m_results->isEmpty()) {
    auto* empty = new HalvixEmptyState(t.text(tx::commRelayNoMatchesTitle), t.text(tx::commRelayNoMatchesBody, m_search->text().trimmed()),
                                       QIcon(HalvixGlyphs::pixmap(HalvixGlyph::search, 40, c.textMuted)));
    empty->setObjectName(QStringLiteral("relay-no-matches"));
    m_list->addWidget(empty);
  } else {
    const QList<ConnectionListItem> people = m_results ? *m_results : m_controller->connections();
    for (const ConnectionListItem& item : people) m_list->addWidget(buildCard(item.user));
  }
  m_list->addStretch(1);
}

// Stacks both directions of one person, outbound above inbound. The rows look up their grants
// separately, so one can be allowed while the other is not.
QWidget* RelayPermissionsTab::buildCard(const ConnectionUser& user) {
  const HalvixColors c = hv(this);
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  head->addWidget(new HalvixAvatar(RelayUi::initials(user.displayName()), QImage(), 40));
  auto* names = new QVBoxLayout;
  names->setSpacing(0);
  names->addWidget(RelayUi::text(user.displayName(), c.text, 11, true));
  if (const std::optional<QString> handle = user.atHandle()) names->addWidget(RelayUi::text(*handle, c.textMuted, 9.5));
  head->addLayout(names, 1);
  col->addLayout(head);
  col->addWidget(buildRow(user, RelayDirection::outbound));
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: %1;").arg(c.border.name(QColor::HexArgb)));
  col->addWidget(divider);
  col->addWidget(buildRow(user, RelayDirection::inbound));
  auto* card = new HvSurface(body);
  card->setObjectName(QStringLiteral("relay-card-") + user.userId);
  card->setPadding(QMargins(14, 12, 14, 12));
  return card;
}

// Relies on rebuild() having checked m_controller, and uses it without a check of its own. Without
// an active grant the row offers just a grant button; with one it shows a summary and the edit and
// revoke buttons.
QWidget* RelayPermissionsTab::buildRow(const ConnectionUser& user, RelayDirection direction) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const std::optional<RelayGrant> grant = m_controller->activeGrant(user.userId, direction);
  // Person and direction together keep the object names of a card's two rows apart.
  const QString key = user.userId + QLatin1Char('-') + RelayWire::direction(direction);
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("relay-row-") + key);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  const char* arrow = direction == RelayDirection::outbound ? "call-made" : "call-received";
  line->addWidget(RelayUi::icon(RelayUi::glyph(arrow, 18, grant ? c.primary : c.textMuted)), 0, Qt::AlignTop);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  words->addWidget(RelayUi::text(RelayUi::label(t, direction), c.text, 10.5, true));

  QPointer<RelayPermissionsTab> self(this);
  // A copy for the callback: user refers to an entry of a list that is gone once rebuild()
  // returns, long before a press.
  const ConnectionUserLike person = ConnectionUserLike::from(user);
  // Shared by the grant button and the edit button, so both open the same editor for this person
  // and direction.
  const auto edit = [self, person, direction] {
    if (!self || !self->m_controller) return;
    QPointer<AgentRelayController> controller(self->m_controller);
    // The lambda captures nothing and gets its values as parameters, since a coroutine copies
    // parameters into its frame but not captures. The closure is a temporary that is gone after
    // this statement, so captures would dangle once the editor is waited for.
    fireAndForget([](QPointer<RelayPermissionsTab> tab, ConnectionUserLike who, QPointer<AgentRelayController> owner,
                     RelayDirection dir) -> QCoro::Task<> {
      if (!tab || !owner) co_return;
      (void)co_await GrantEditorSheet::show(tab, who, owner, dir);
    }(self, person, controller, direction), QStringLiteral("agent_relay.grant_editor"));
  };
  if (grant) {
    QStringList parts;
    // The all capability stands for the whole set, so any others listed beside it are not spelled
    // out.
    if (grant->capabilities.contains(RelayCapability::all)) {
      parts.append(t.text(tx::commRelayAllCapabilities));
    } else {
      QStringList caps;
      for (RelayCapability cap : grant->capabilities) caps.append(RelayUi::label(t, cap));
      parts.append(caps.join(QStringLiteral(", ")));
    }
    // Autonomy is named for outbound grants only. With two capabilities and an expiry date, an
    // outbound summary has three parts and an inbound one has two.
    if (direction == RelayDirection::outbound) parts.append(RelayUi::label(t, grant->autonomy));
    if (grant->expiresUtc) {
      const QString date = RelayUi::dateOf(*grant->expiresUtc);
      // A date that formats to nothing is left out, so the summary does not end in a bare "until".
      if (!date.isEmpty()) parts.append(t.text(tx::commRelayUntil, date));
    }
    QLabel* summary = RelayUi::text(parts.join(QStringLiteral(" · ")), c.textMuted, 9.5);
    summary->setObjectName(QStringLiteral("relay-summary-") + key);
    words->addWidget(summary);
    line->addLayout(words, 1);
    HalvixIconButtonOptions editOptions;
    editOptions.icon = HalvixGlyphs::icon(HalvixGlyph::edit);
    editOptions.tooltip = t.text(tx::commRelayEditTooltip);
    editOptions.size = 32;
    editOptions.onPressed = edit;
    auto* editButton = new HalvixIconButton(editOptions);
    // The same name as the grant button in the other branch; a row has one or the other, so the
    // name stays unique.
    editButton->setObjectName(QStringLiteral("relay-grant-") + key);
    line->addWidget(editButton);
    HalvixIconButtonOptions revokeOptions;
    revokeOptions.asset = QStringLiteral("assets/icons/block.svg");
    revokeOptions.color = c.alert;
    revokeOptions.tooltip = t.text(tx::commRelayRevokeTooltip);
    revokeOptions.size = 32;
    // Copied because the button outlives the local grant.
    const QString grantId = grant->id;
    revokeOptions.onPressed = [self, grantId] {
      if (!self || !self->m_controller) return;
      fireAndForget([](QPointer<AgentRelayController> owner, QString id) -> QCoro::Task<> {
        if (!owner) co_return;
        const std::optional<QString> error = co_await owner->revokeGrant(id);
        // Only a failure is reported here; the row itself is redrawn when the controller signals a
        // change. Nothing after the wait touches the tab, so the message appears even if the tab
        // has been closed meanwhile.
        if (error) MessageService::show(*error);
      }(self->m_controller, grantId), QStringLiteral("agent_relay.revoke"));
    };
    auto* revoke = new HalvixIconButton(revokeOptions);
    revoke->setObjectName(QStringLiteral("relay-revoke-") + key);
    line->addWidget(revoke);
  } else {
    words->addWidget(RelayUi::text(t.text(tx::commRelayNotAllowed), c.textMuted, 9.5));
    line->addLayout(words, 1);
    auto* grantButton = new HalvixButton(t.text(tx::commRelayGrant), edit, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
    grantButton->setObjectName(QStringLiteral("relay-grant-") + key);
    line->addWidget(grantButton);
  }
  return row;
}
