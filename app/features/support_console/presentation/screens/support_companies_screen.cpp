/*
 * Draws the companies tab as two stacked scrolling pages, the list of tenants and the detail of
 * the selected one. Clicks and typing go to the controller as detached coroutines; its change
 * signal queues a rebuild, which reads the controller's state and makes the widgets again. The
 * free functions at the top turn one record each into a card, chip row or banner and keep no
 * state. Two detail cards hold typed text, so they outlive a rebuild: each is stored with a key
 * naming what it was made for and is replaced only when that key differs. A language change clears
 * the keys, so both are made anew.
 */
#include "features/support_console/presentation/screens/support_companies_screen.h"

#include "core/design_system/halvix_card.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_page_state.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/plan_names.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "features/support_console/presentation/controller/support_companies_controller.h"
#include "features/support_console/presentation/controller/support_console_session.h"
#include "features/support_console/presentation/widgets/support_company_config_card.h"
#include "features/support_console/presentation/widgets/support_console_views.h"
#include "features/support_console/presentation/widgets/support_tenant_list.h"
#include "core/i18n/locale_controller.h"
#include "l10n/keys/support.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Any tone but neutral also sets the chip's third argument, the one the kind filter chips use to
// show which is chosen. The icon's colour is read from the theme once, when the chip is made.
HalvixChip* tenantChip(QWidget* parent, const QString& name, const QString& text, HalvixTone tone,
                       const QString& glyph = {}) {
  auto* chip = new HalvixChip(text, tone, tone != HalvixTone::neutral, {}, parent);
  if (!name.isEmpty()) chip->setObjectName(name);
  if (!glyph.isEmpty()) chip->setIcon(NavGlyphs::icon(glyph, 15, hv(parent).text));
  return chip;
}

// Font and colour are set only inside the theme callback, so a change of theme styles the label
// again without a rebuild.
QLabel* tenantLine(QWidget* parent, const QString& name, const QString& text, bool muted, int weight = 400,
                   int size = 13) {
  auto* label = new QLabel(parent);
  if (!name.isEmpty()) label->setObjectName(name);
  // Server wording is plain text: no markup or links of a customer's making.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(text);
  HalvixContext::onThemeChanged(label, [label, muted, weight, size] {
    HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), weight, size),
                            muted ? hv(label).textMuted : hv(label).text);
  });
  return label;
}

// Callers add chips through the row's own layout. The parent may be null, as in rebuildList, where
// the row then gets its parent on being added to the list header.
QWidget* tenantFlow(QWidget* parent, const QString& name = {}) {
  auto* row = new QWidget(parent);
  if (!name.isEmpty()) row->setObjectName(name);
  new HalvixFlowLayout(8, 8, row);
  return row;
}

HalvixBanner* tenantBanner(QWidget* parent, const QString& name, HalvixTone tone, const std::optional<QString>& title,
                           const QString& text, const QString& glyph = {}) {
  auto* banner = new HalvixBanner(text, tone, title, parent);
  banner->setObjectName(name);
  if (!glyph.isEmpty()) banner->setIcon(NavGlyphs::icon(glyph, 20, halvixToneColor(hv(parent), tone)));
  return banner;
}

// A titled card whose body is a column; returns the card, its column through `column`.
HalvixCard* tenantCard(QWidget* parent, const QString& name, const QString& title, QVBoxLayout** column) {
  // The body has no parent here; it is handed to the card just below. The column belongs to the
  // body, so the pointer given back is good only while the card lives.
  auto* body = new QWidget;
  auto* c = new QVBoxLayout(body);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(10);
  auto* card = new HalvixCard(body, parent);
  card->setObjectName(name);
  if (!title.isEmpty()) card->setTitle(title);
  *column = c;
  return card;
}

// Suspends an active tenant or restores a suspended one, with the reason
// that stands as the only record of why.
class TenantSuspensionCard final : public QWidget {
public:
  using Apply = std::function<QCoro::Task<SupportSuspensionResult>(bool isActive, QString reason)>;

  // The direction is fixed when the card is made: m_active never changes afterwards, and a tenant
  // whose state flips gets a new card from rebuildDetail. refresh() uses the reason field, the
  // message column and the button, so it may first run at the end, when all three exist.
  TenantSuspensionCard(const SupportTenantSummary& tenant, Apply apply, QWidget* parent)
      : QWidget(parent), m_active(tenant.isActive), m_apply(std::move(apply)) {
    setObjectName(QStringLiteral("support-company-suspension"));
    const AppLocalizations& t = AppLocalizations::of(parent);
    QVBoxLayout* column = nullptr;
    auto* card = tenantCard(this, {}, m_active ? t.text(tx::supportConsoleSuspendCompany) : t.text(tx::supportConsoleRestoreCompany),
                            &column);
    if (m_active)
      column->addWidget(tenantBanner(this, QStringLiteral("support-company-suspend-warning"), HalvixTone::alert,
                                     std::nullopt, t.text(tx::supportConsoleSuspendWarning), QStringLiteral("sync_problem")));
    HalvixTextFieldOptions options;
    options.label = t.text(tx::supportConsoleSuspendReasonLabel);
    m_reason = new HalvixTextField(options, this);
    m_reason->setObjectName(QStringLiteral("support-company-suspend-reason"));
    // This connection is what lets the button follow the typing. The button does not exist yet at
    // this point, which is fine as nothing changes the text before it is made.
    if (auto* edit = qobject_cast<QLineEdit*>(m_reason->editor()))
      QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString&) { refresh(); });
    column->addWidget(m_reason);
    // A column of its own, so that a message added later appears between the reason field and the
    // button and not at the end of the card.
    m_messages = new QVBoxLayout;
    m_messages->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_messages);
    // Written with this-> because the constructor's parameter of the same name hides the method,
    // and that parameter has already been moved from.
    m_button = new HalvixButton(m_active ? t.text(tx::supportConsoleSuspendConfirm) : t.text(tx::supportConsoleRestoreConfirm),
                                [this] { this->apply(); },
                                m_active ? HalvixButtonVariant::danger : HalvixButtonVariant::primary,
                                HalvixButtonSize::sm, this);
    m_button->setObjectName(QStringLiteral("support-company-suspend"));
    m_button->setIcon(NavGlyphs::icon(m_active ? QStringLiteral("close") : QStringLiteral("refresh"), 16,
                                      hv(this).onPrimary));
    column->addWidget(m_button, 0, Qt::AlignLeading);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    refresh();
  }

  const std::optional<QString>& notice() const { return m_notice; }
  // The outcome of the change that made this card: a card for the other
  // direction replaces the one that acted, and says what it did.
  void carryNotice(const std::optional<QString>& notice) {
    m_notice = notice;
    refresh();
  }

private:
  // Brings the button and the message in line with the fields; called after every change to them
  // and on each edit of the reason. A reason of spaces alone trims to nothing and leaves the
  // button disabled.
  void refresh() {
    m_button->setEnabled(!m_busy && !m_reason->text().trimmed().isEmpty());
    m_button->setLoading(m_busy);
    // deleteLater() waits for the event loop, so the old banner is hidden first; otherwise it
    // would stand beside its replacement for a moment.
    if (m_message) {
      m_message->hide();
      m_message->deleteLater();
    }
    m_message = nullptr;
    // An error wins over a notice. Neither is cleared by typing: the message is made again as it
    // was until the next attempt resets both.
    if (m_error)
      m_message = tenantBanner(this, QStringLiteral("support-company-suspend-error"), HalvixTone::alert, std::nullopt, *m_error);
    else if (m_notice)
      m_message =
          tenantBanner(this, QStringLiteral("support-company-suspend-notice"), HalvixTone::success, std::nullopt, *m_notice);
    if (m_message) m_messages->addWidget(m_message);
  }

  // Starts the change and returns without waiting for its outcome. The checks repeat the button's
  // own conditions, so a second call while one change is under way does nothing.
  void apply() {
    const QString reason = m_reason->text().trimmed();
    if (reason.isEmpty() || m_busy) return;
    // The lambda captures nothing on purpose: a coroutine keeps copies of its parameters, but
    // captures would live in this local closure, which is gone when apply() returns while the
    // coroutine still waits. The card is a QPointer because it may be deleted during that wait.
    auto run = [](QPointer<TenantSuspensionCard> card, bool isActive, QString given) -> QCoro::Task<> {
      // A QCoro task runs at once up to its first suspension, so these lines execute inside the
      // apply() call. The card surely exists here, and the busy state is shown before the request
      // goes out.
      card->m_busy = true;
      card->m_error.reset();
      card->m_notice.reset();
      card->refresh();
      // A copy, not a reference to the member. The action is itself a coroutine lambda with
      // captures, and those must stay alive while it is suspended even if this card, and m_apply
      // with it, is deleted.
      const Apply action = card->m_apply;
      // Past the try block exactly one of these two is set, so testing the result is enough to
      // tell success from refusal. Both are locals, so the outcome can be stored before it is
      // known whether the card still exists.
      std::optional<SupportSuspensionResult> result;
      std::optional<QString> failure;
      try {
        result = co_await action(isActive, given);
      } catch (const SupportConsoleFailure& e) {
        failure = e.toString();
      }
      // rebuildDetail may have dropped or replaced this card during the wait. Nothing above this
      // check since the co_await touches the card, and nothing below may move ahead of it.
      if (!card) co_return;
      const AppLocalizations& t = AppLocalizations::of(card);
      if (result) {
        // Only a success clears the reason; a refused change leaves it in place for another try.
        // The busy flag is still set here, so a refresh set off by the clearing cannot enable the
        // button early.
        card->m_reason->setText(QString());
        // A request that succeeds may still have changed nothing: 3 changed spaces give the done
        // text with the number 3, while 0 gives the separate no-change text.
        card->m_notice = result->spacesChanged != 0 ? t.text(tx::supportConsoleSuspendDone, int(result->spacesChanged))
                                                    : t.text(tx::supportConsoleSuspendNoChange);
      } else {
        card->m_error = failure;
      }
      card->m_busy = false;
      card->refresh();
    };
    // The target state is the opposite of the present one: a card made for an active tenant sends
    // false, a card for a suspended one sends true.
    fireAndForget(run(QPointer<TenantSuspensionCard>(this), !m_active, reason),
                  QStringLiteral("support_companies.suspension"));
  }

  bool m_active;
  Apply m_apply;
  HalvixTextField* m_reason = nullptr;
  HalvixButton* m_button = nullptr;
  QVBoxLayout* m_messages = nullptr;
  // A QPointer, so it reads as null once the banner has been destroyed, also when that happens
  // from outside refresh().
  QPointer<QWidget> m_message;
  bool m_busy = false;
  std::optional<QString> m_error;
  std::optional<QString> m_notice;
};

QWidget* tenantHeader(QWidget* parent, const SupportTenantDetail& d, const AppLocalizations& t) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("support-company-header"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(tenantLine(box, QStringLiteral("support-company-title"), d.tenant.title(), false, 700, 20));
  column->addWidget(tenantLine(box, QStringLiteral("support-company-id"), d.tenant.tenantRootId, true, 400, 12));
  QWidget* chips = tenantFlow(box);
  chips->layout()->addWidget(d.tenant.isActive
                                 ? tenantChip(chips, QStringLiteral("support-company-state"), t.text(tx::supportConsoleCompanyActive),
                                              HalvixTone::success)
                                 : tenantChip(chips, QStringLiteral("support-company-state"),
                                              t.text(tx::supportConsoleCompanySuspended), HalvixTone::alert));
  chips->layout()->addWidget(tenantChip(chips, {}, t.text(tx::supportConsoleCompanySpaces, int(d.tenant.spaceCount)), HalvixTone::neutral));
  chips->layout()->addWidget(tenantChip(chips, {}, t.text(tx::supportConsoleCompanyRoles, int(d.roleCount)), HalvixTone::neutral,
                                        QStringLiteral("shield")));
  column->addWidget(chips);
  // Without any counts the row is left out altogether, so no empty gap appears in the column. The
  // status name is put into the chip's text just as it came.
  if (!d.membersByStatus.isEmpty()) {
    QWidget* statuses = tenantFlow(box, QStringLiteral("support-company-members-by-status"));
    for (auto it = d.membersByStatus.begin(); it != d.membersByStatus.end(); ++it)
      statuses->layout()->addWidget(
          tenantChip(statuses, {}, t.text(tx::supportConsoleMembersByStatus, int(it.value()), it.key()), HalvixTone::neutral));
    column->addWidget(statuses);
  }
  return box;
}

// Returns either a warning banner or the card. When the figures do not count as trustworthy, the
// banner stands in for the whole card, so neither plan nor seats are shown.
QWidget* tenantCommercials(QWidget* parent, const SupportTenantCommercials& c, const AppLocalizations& t) {
  if (!c.isTrustworthy()) {
    // Only the source "mismatched" has wording of its own; whatever else arrives here gets the
    // unlinked text.
    return tenantBanner(parent, QStringLiteral("support-company-commercials-inferred"), HalvixTone::warning,
                        t.text(tx::supportConsoleCommercialsInferredTitle),
                        c.source == u"mismatched" ? t.text(tx::supportConsoleCommercialsMismatched)
                                                  : t.text(tx::supportConsoleCommercialsUnlinked),
                        QStringLiteral("sync_problem"));
  }
  QVBoxLayout* column = nullptr;
  auto* card = tenantCard(parent, QStringLiteral("support-company-commercials"), t.text(tx::supportConsoleCommercialsTitle), &column);
  QWidget* chips = tenantFlow(card);
  // A missing plan and one made of spaces both end up as an empty string, and then there is no
  // plan chip.
  const QString plan = c.planKey.value_or(QString()).trimmed();
  if (!plan.isEmpty()) chips->layout()->addWidget(tenantChip(chips, {}, t.text(tx::supportConsoleCompanyPlan, PlanNames::name(t, plan)), HalvixTone::neutral));
  // Needs both numbers, and a zero counts as a number: 0 of 5 still makes a chip. A full plan is
  // not an alert: 10 used of 10 stays neutral, 11 of 10 turns to the alert tone.
  if (c.seats && c.seatsUsed)
    chips->layout()->addWidget(tenantChip(chips, QStringLiteral("support-company-seats"),
                                          t.text(tx::supportConsoleCompanySeats, int(*c.seatsUsed), int(*c.seats)),
                                          *c.seatsUsed > *c.seats ? HalvixTone::alert : HalvixTone::neutral));
  // Always shown, with the source as sent. Tone and icon depend on governsEnforcement alone:
  // neutral with a check when set, a warning when not.
  chips->layout()->addWidget(tenantChip(chips, QStringLiteral("support-company-pairing"),
                                        t.text(tx::supportConsoleCommercialsPairing, c.source),
                                        c.governsEnforcement ? HalvixTone::neutral : HalvixTone::warning,
                                        c.governsEnforcement ? QStringLiteral("check") : QStringLiteral("sync_problem")));
  if (c.organizationIsActive == false)
    chips->layout()->addWidget(tenantChip(chips, QStringLiteral("support-company-billing-inactive"),
                                          t.text(tx::supportConsoleCommercialsOrgInactive), HalvixTone::warning));
  column->addWidget(chips);
  return card;
}

// The number in the banner is handed in, not counted from the rows here. The warning chip of a row
// follows that member's own isEffective, so a change to one does not alter the other.
QWidget* tenantRoster(QWidget* parent, const QList<SupportSpaceMember>& members, int ineffective,
                      const AppLocalizations& t) {
  QVBoxLayout* column = nullptr;
  auto* card = tenantCard(parent, QStringLiteral("support-company-roster"), t.text(tx::supportConsoleCompanyRosterTitle), &column);
  if (ineffective > 0)
    column->addWidget(tenantBanner(card, QStringLiteral("support-company-ineffective"), HalvixTone::warning, std::nullopt,
                                   t.text(tx::supportConsoleMembersIneffectiveHint, ineffective), QStringLiteral("history")));
  if (members.isEmpty()) column->addWidget(tenantLine(card, {}, t.text(tx::supportConsoleCompanyRosterEmpty), true));
  for (const SupportSpaceMember& m : members) {
    auto* row = new QWidget(card);
    auto* line = new QVBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addWidget(tenantLine(row, {}, m.label(), false, 600, 14));
    // Joins what is known of space and role: "Berlin" and "Editor" give "Berlin · Editor",
    // "Berlin" without a role gives just "Berlin", and with neither the line is left out.
    QStringList where;
    for (const auto& part : {m.spaceName, m.roleName}) {
      const QString text = part.value_or(QString()).trimmed();
      if (!text.isEmpty()) where.append(text);
    }
    if (!where.isEmpty()) line->addWidget(tenantLine(row, {}, where.join(QStringLiteral(" · ")), true, 400, 12));
    QWidget* chips = tenantFlow(row);
    chips->layout()->addWidget(tenantChip(chips, {}, m.status, m.isEffective ? HalvixTone::success : HalvixTone::neutral));
    if (!m.isEffective)
      chips->layout()->addWidget(tenantChip(chips, QStringLiteral("support-company-member-ineffective"),
                                            t.text(tx::supportConsoleMemberIneffective), HalvixTone::warning));
    line->addWidget(chips);
    column->addWidget(row);
  }
  return card;
}

// Roles have no row widget of their own: name, chips and permissions go one after another straight
// into the card's column, so their order of adding is what groups them. A role without permissions
// gets no third line.
QWidget* tenantRoles(QWidget* parent, const QList<SupportSpaceRole>& roles, const AppLocalizations& t) {
  QVBoxLayout* column = nullptr;
  auto* card = tenantCard(parent, QStringLiteral("support-company-roles"), t.text(tx::supportConsoleCompanyRolesTitle), &column);
  if (roles.isEmpty()) column->addWidget(tenantLine(card, {}, t.text(tx::supportConsoleCompanyRolesEmpty), true));
  for (const SupportSpaceRole& r : roles) {
    column->addWidget(tenantLine(card, {}, r.name, false, 600, 14));
    QWidget* chips = tenantFlow(card);
    if (r.isBuiltIn) chips->layout()->addWidget(tenantChip(chips, {}, t.text(tx::supportConsoleRoleBuiltIn), HalvixTone::neutral));
    chips->layout()->addWidget(tenantChip(chips, {}, t.text(tx::supportConsoleRoleHolders, int(r.memberCount)), HalvixTone::neutral));
    column->addWidget(chips);
    if (!r.permissions.isEmpty()) column->addWidget(tenantLine(card, {}, r.permissions.join(QStringLiteral(", ")), true, 400, 12));
  }
  return card;
}

// No value means that the grants were not read, which is not the same as having none. A summary
// with zeros shows its chips with 0, while an absent one shows the unread line instead.
QWidget* tenantGrants(QWidget* parent, const std::optional<SupportGrantSummary>& grants, const AppLocalizations& t) {
  QVBoxLayout* column = nullptr;
  auto* card = tenantCard(parent, QStringLiteral("support-company-grants"), t.text(tx::supportConsoleCompanyGrantsTitle), &column);
  if (!grants) {
    column->addWidget(tenantLine(card, {}, t.text(tx::supportConsoleCompanyGrantsUnread), true));
    return card;
  }
  QWidget* chips = tenantFlow(card);
  chips->layout()->addWidget(tenantChip(chips, {}, t.text(tx::supportConsoleGrantsTotal, int(grants->totalGrants)), HalvixTone::neutral));
  // Turns to a warning from the first deny grant on: 0 is neutral, 1 is a warning.
  chips->layout()->addWidget(tenantChip(chips, {}, t.text(tx::supportConsoleGrantsDeny, int(grants->denyGrants)),
                                        grants->denyGrants < 1 ? HalvixTone::neutral : HalvixTone::warning));
  column->addWidget(chips);
  column->addWidget(tenantLine(card, {}, t.text(tx::supportConsoleCompanyGrantsExplainNote), true, 400, 12));
  return card;
}

}  // namespace

// The controller must exist before build(), which connects to it, draws from it and starts its
// first read. As a child of the screen it is destroyed along with it.
SupportCompaniesScreen::SupportCompaniesScreen(SupportConsoleSession* session, QWidget* parent)
    : QWidget(parent), m_session(session) {
  m_controller = new SupportCompaniesController(HttpSupportConsoleGateway::shared(), this);
  build();
}

SupportCompaniesScreen::SupportCompaniesScreen(SupportConsoleSession* session, const SupportConsoleGateway& gateway,
                                               QWidget* parent)
    : QWidget(parent), m_session(session) {
  m_controller = new SupportCompaniesController(gateway, this);
  build();
}

// Runs once, from either constructor. The change signal is connected before the first read starts,
// so no change that the read reports is missed, and rebuild() comes before it so that the tab has
// something to show while the answer is awaited.
void SupportCompaniesScreen::build() {
  setObjectName(QStringLiteral("support-companies-screen"));
  const AppLocalizations& t = AppLocalizations::of(this);
  m_views = new QStackedWidget(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_views);

  // The list side is one scrolling page: banner, search and chips scroll away with the cards.
  auto* listScroll = new QScrollArea;
  listScroll->setObjectName(QStringLiteral("support-company-list-scroll"));
  // The page takes the width of the viewport, and with the horizontal bar off nothing scrolls
  // sideways: the chip rows have to wrap.
  listScroll->setWidgetResizable(true);
  listScroll->setFrameShape(QFrame::NoFrame);
  listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_listScroll = listScroll;
  m_listPage = new QWidget;
  auto* column = new QVBoxLayout(m_listPage);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto* header = new QWidget(m_listPage);
  // Holds the search field, which stays, and the parts rebuildList makes again around it. Because
  // the field is never remade, the typed text and the focus survive each rebuild.
  m_listHeader = new QVBoxLayout(header);
  m_listHeader->setContentsMargins(0, 0, 0, 0);
  m_listHeader->setSpacing(12);
  m_search = new HalvixSearchField(t.text(tx::supportConsoleCompaniesSearchHint), header);
  m_search->setObjectName(QStringLiteral("support-company-search"));
  // The handlers below hold this guarded pointer and do nothing once the controller is gone.
  QPointer<SupportCompaniesController> controller(m_controller);
  connect(m_search->editor(), &QLineEdit::textChanged, this, [controller](const QString& text) {
    if (controller) fireAndForget(controller->search(text), QStringLiteral("support_companies.search"));
  });
  m_listHeader->addWidget(m_search);
  column->addWidget(header);
  m_list = new SupportTenantListView;
  m_list->setAccessibleName(AppLocalizations::of(this).text(tx::supportConsoleTabCompanies));
  // Its views' names stay clear of a company's own parts ("support-company-state" is its active chip).
  m_listBody = new HalvixPageState(QStringLiteral("support-companies"), m_list, m_listPage);
  m_listBody->setSizedToShown(true);
  // Needs both the search field and the list body, so it cannot move further up.
  makeListStates();
  column->addWidget(m_listBody);
  column->addStretch(1);
  listScroll->setWidget(m_listPage);
  m_views->addWidget(listScroll);
  connect(m_list, &SupportTenantListView::tenantActivated, this, [controller](const QString& id) {
    if (controller) fireAndForget(controller->open(id), QStringLiteral("support_companies.open"));
  });

  m_detailScroll = new QScrollArea;
  m_detailScroll->setObjectName(QStringLiteral("support-company-detail"));
  m_detailScroll->setWidgetResizable(true);
  m_detailScroll->setFrameShape(QFrame::NoFrame);
  m_views->addWidget(m_detailScroll);

  // Queued rather than done in place: the signal may come out of a handler of a button or chip
  // that the rebuild is about to replace.
  connect(m_controller, &ChangeNotifier::changed, this, [this] { scheduleRebuild(); });
  // After the catalogue of the new language is in place.
  connect(&LocaleController::instance(), &LocaleController::localeChanged, this,
          [this] { QMetaObject::invokeMethod(this, [this] { retranslate(); }, Qt::QueuedConnection); });
  // The session may be null. Its changes matter here because both tier banners show a consent
  // taken from it.
  if (m_session) connect(m_session, &ChangeNotifier::changed, this, [this] { scheduleRebuild(); });
  rebuild();
  fireAndForget(m_controller->load(), QStringLiteral("support_companies.load"));
}

// Called while building and again on each change of language, so it may set only what can be set
// repeatedly.
void SupportCompaniesScreen::makeListStates() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_search->editor()->setPlaceholderText(t.text(tx::supportConsoleCompaniesSearchHint));
  m_listBody->setLoadingCaption(t.text(tx::supportConsoleCompaniesLoading));
  // A view of no companies shown now is made again in the new language.
  m_noneMade = false;
  if (m_listBody->state() == HalvixPageState::State::empty) showNoTenants(m_noneRead);
}

// With read set, the view says that there are no companies; without it, that they have not been
// read.
void SupportCompaniesScreen::showNoTenants(bool read) {
  // Every rebuild of an empty list comes through here, so a view that already says the right thing
  // is kept. m_noneMade breaks that rule after a language change, when the state and the flag
  // still match but the wording is old.
  if (m_listBody->state() == HalvixPageState::State::empty && m_noneRead == read && m_noneMade) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const QIcon icon = NavGlyphs::icon(QStringLiteral("business"), 32, hv(this).textMuted);
  auto* view = read ? new HalvixEmptyState(t.text(tx::supportConsoleCompaniesEmptyTitle), t.text(tx::supportConsoleCompaniesEmptyBody), icon)
                    : new HalvixEmptyState(t.text(tx::supportConsoleCompaniesUnreadTitle), t.text(tx::supportConsoleCompaniesUnreadBody), icon);
  view->setObjectName(read ? QStringLiteral("support-company-empty") : QStringLiteral("support-company-unread"));
  m_noneRead = read;
  m_noneMade = true;
  m_listBody->showEmpty(view);
}

void SupportCompaniesScreen::retranslate() {
  if (!m_listBody) return;
  makeListStates();
  // The cards with state are made again in the new language.
  m_configKey.clear();
  // An empty key also keeps the old card's notice from being carried over, since it no longer
  // matches the tenant's id. The new card therefore starts without text in the previous language;
  // a reason typed so far is not taken along either.
  m_suspensionKey.clear();
  m_list->fitToRows();
  m_list->viewport()->update();
  rebuild();
}

QString SupportCompaniesScreen::shownView() const {
  return m_views->currentWidget() == m_detailScroll ? QStringLiteral("detail") : QStringLiteral("list");
}

// Error and content both give "tenants". rebuildList never puts the body into its error state: a
// failed read is shown in the header, above whatever the body holds.
QString SupportCompaniesScreen::shownListState() const {
  switch (m_listBody->state()) {
  case HalvixPageState::State::loading: return QStringLiteral("loading");
  case HalvixPageState::State::empty: return m_noneRead ? QStringLiteral("empty") : QStringLiteral("unread");
  case HalvixPageState::State::error:
  case HalvixPageState::State::content: break;
  }
  return QStringLiteral("tenants");
}

// Folds a burst of changes into one rebuild: if the controller signals five times before the event
// loop runs again, the first call queues it and the other four return here.
void SupportCompaniesScreen::scheduleRebuild() {
  if (m_rebuildPending) return;
  m_rebuildPending = true;
  QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void SupportCompaniesScreen::rebuild() {
  // Cleared before the work starts, so a change signalled during the rebuild queues another one
  // and is not swallowed.
  m_rebuildPending = false;
  // The list is brought up to date even while a detail is open, so going back shows the current
  // state at once. Which page is on top depends only on whether a tenant is selected.
  rebuildList();
  if (m_controller->selectedId()) {
    rebuildDetail();
    m_views->setCurrentWidget(m_detailScroll);
  } else {
    m_views->setCurrentWidget(m_listScroll);
  }
}

void SupportCompaniesScreen::rebuildList() {
  const AppLocalizations& t = AppLocalizations::of(this);
  // The old widgets are hidden because their deletion waits for the event loop, and a hidden
  // widget takes no room in the layout. Each pointer is then set to null, so a part that is not
  // made again this time, such as the failure view, does not linger.
  for (QPointer<QWidget>* old : {&m_tierBanner, &m_kinds, &m_listFailure, &m_counts}) {
    if (*old) {
      (*old)->hide();
      (*old)->deleteLater();
    }
    *old = nullptr;
  }
  // Without a session no consent is asked for. The list uses tier t0, the detail page t1.
  const SupportConsent consent = m_session ? m_session->consentFor(SupportTier::t0) : SupportConsent::notRequired();
  m_tierBanner = new SupportTierBanner(SupportTier::t0, consent, {});
  // Position 0 puts the banner above the search field. The parts below are appended, so the order
  // of the code that follows is their order on screen: kinds, failure, counts.
  m_listHeader->insertWidget(0, m_tierBanner);
  QPointer<SupportCompaniesController> controller(m_controller);
  auto* kinds = tenantFlow(nullptr, QStringLiteral("support-company-kinds"));
  // An empty kind stands for all and "org" for companies only; each chip is lit by its own test,
  // so any other value would light neither.
  const bool companies = m_controller->kind() == u"org";
  auto* org = new HalvixChip(t.text(tx::supportConsoleCompaniesKindCompanies), HalvixTone::primary, companies, [controller] {
    if (controller) fireAndForget(controller->setKind(QStringLiteral("org")), QStringLiteral("support_companies.kind"));
  });
  org->setObjectName(QStringLiteral("support-company-kind-org"));
  auto* all = new HalvixChip(t.text(tx::supportConsoleCompaniesKindAll), HalvixTone::primary, m_controller->kind().isEmpty(),
                             [controller] {
                               if (controller)
                                 fireAndForget(controller->setKind(QString()), QStringLiteral("support_companies.kind"));
                             });
  all->setObjectName(QStringLiteral("support-company-kind-all"));
  kinds->layout()->addWidget(org);
  kinds->layout()->addWidget(all);
  m_kinds = kinds;
  m_listHeader->addWidget(m_kinds);
  // The failure does not replace the list: tenants read earlier stay visible below it, and retry
  // runs the same read again.
  if (const auto& error = m_controller->error()) {
    SupportFailureActions actions;
    actions.retry = [controller] {
      if (controller) fireAndForget(controller->load(), QStringLiteral("support_companies.retry"));
    };
    m_listFailure = new SupportFailureView(SupportShownError::of(*error), actions);
    m_listFailure->setObjectName(QStringLiteral("support-company-failure"));
    m_listHeader->addWidget(m_listFailure);
  }
  const auto& tenants = m_controller->tenants();
  // The loading view appears only when there is nothing to show. During a later read the cards
  // already there stay up until the controller holds a new list.
  if (m_controller->loading() && tenants.isEmpty()) {
    m_listBody->showLoading();
  } else if (tenants.isEmpty()) {
    showNoTenants(m_controller->loaded());
  } else {
    auto* counts = tenantFlow(nullptr, QStringLiteral("support-company-counts"));
    counts->layout()->addWidget(tenantChip(counts, QStringLiteral("support-company-count"),
                                           t.text(tx::supportConsoleCompaniesCount, int(tenants.size())), HalvixTone::neutral,
                                           QStringLiteral("business")));
    if (const int suspended = m_controller->suspendedCount(); suspended > 0)
      counts->layout()->addWidget(tenantChip(counts, QStringLiteral("support-company-suspended-count"),
                                             t.text(tx::supportConsoleCompaniesSuspendedCount, suspended), HalvixTone::alert,
                                             QStringLiteral("close")));
    m_counts = counts;
    m_listHeader->addWidget(m_counts);
    // QList shares its data between copies, so equal pointers mean the view already has this very
    // list and need not be filled again. A list read anew has its own storage and is passed on,
    // even if its contents are the same.
    if (tenants.constData() != m_list->tenants().constData()) m_list->setTenants(tenants);
    m_listBody->showContent();
  }
}

// Makes a whole new page on each call and swaps it in at the end. Only the configuration and
// suspension cards are taken over from the old page, when their keys still match.
void SupportCompaniesScreen::rebuildDetail() {
  const AppLocalizations& t = AppLocalizations::of(this);
  QPointer<SupportCompaniesController> controller(m_controller);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto* back = new HalvixButton(t.text(tx::supportConsoleBack), [controller] {
    if (controller) controller->close();
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm, content);
  back->setObjectName(QStringLiteral("support-company-back"));
  back->setIcon(NavGlyphs::icon(QStringLiteral("back"), 16, hv(this).text, layoutDirection()));
  column->addWidget(back, 0, Qt::AlignLeading);
  const SupportConsent consent = m_session ? m_session->consentFor(SupportTier::t1) : SupportConsent::notRequired();
  column->addWidget(new SupportTierBanner(SupportTier::t1, consent, {}, content));

  const auto& detail = m_controller->detail();
  // The order of the tests matters: a read under way hides an earlier error, and either of them
  // hides a detail the controller may still hold. The clean-up further down tests the same three
  // conditions.
  if (m_controller->detailLoading()) {
    auto* loading = new HalvixLoadingState(t.text(tx::supportConsoleCompanyLoading), content);
    loading->setObjectName(QStringLiteral("support-company-detail-loading"));
    column->addWidget(loading);
  } else if (const auto& error = m_controller->detailError()) {
    // Copied into the retry action, so pressing it opens the tenant this failure belongs to even
    // if the selection has changed by then.
    const QString id = m_controller->selectedId().value_or(QString());
    SupportFailureActions actions;
    actions.retry = [controller, id] {
      if (controller) fireAndForget(controller->open(id), QStringLiteral("support_companies.reopen"));
    };
    auto* failure = new SupportFailureView(SupportShownError::of(*error), actions, content);
    failure->setObjectName(QStringLiteral("support-company-detail-failure"));
    column->addWidget(failure);
  } else if (detail) {
    const SupportTenantDetail d = *detail;
    const QString id = d.tenant.tenantRootId;
    column->addWidget(tenantHeader(content, d, t));
    column->addWidget(tenantCommercials(content, d.commercials, t));
    // The card for the same figures keeps what was typed and its notice.
    const QString configKey = SupportCompanyConfigCard::identityKey(d.tenant, d.commercials);
    if (!m_configCard || m_configKey != configKey) {
      if (m_configCard) m_configCard->deleteLater();
      // Fixed when the card is made, so a save goes to the company the card was opened for and not
      // to whichever is selected when the button is pressed.
      const QString selected = m_controller->selectedId().value_or(id);
      m_configCard = new SupportCompanyConfigCard(
          d.tenant.name, d.tenant.isActive, d.commercials, m_controller->plans(),
          [controller, selected](SupportCompanyConfigChange change) -> QCoro::Task<SupportCompanyConfigResult> {
            if (!controller) throw SupportConsoleFailure(QStringLiteral("The companies tab has closed."));
            // Copied into the coroutine's own frame before the first suspension, so the string
            // passed on lives through the wait whatever becomes of the closure.
            const QString target = selected;
            const SupportCompanyConfigResult result = co_await controller->saveCompanyConfig(target, change);
            co_return result;
          });
      m_configKey = configKey;
    }
    column->addWidget(m_configCard);
    // The state is part of the key, so a suspension calls for a new card: "t-42/true" becomes
    // "t-42/false". While id and state stay the same, the card and the reason typed into it are
    // kept.
    const QString suspensionKey = id + (d.tenant.isActive ? QStringLiteral("/true") : QStringLiteral("/false"));
    if (!m_suspensionCard || m_suspensionKey != suspensionKey) {
      std::optional<QString> carried;
      if (m_suspensionCard) {
        // Cuts off the last part to get the id back: "t-42/true" gives "t-42", and an id that
        // itself holds a slash, "a/b/true", gives "a/b". The notice is carried only between cards
        // of the same tenant. The static cast holds because nothing but a TenantSuspensionCard is
        // ever stored in this pointer.
        if (m_suspensionKey.section(u'/', 0, -2) == id)
          carried = static_cast<TenantSuspensionCard*>(m_suspensionCard.data())->notice();
        m_suspensionCard->deleteLater();
      }
      const QString selected = m_controller->selectedId().value_or(id);
      m_suspensionCard = new TenantSuspensionCard(
          d.tenant,
          [controller, selected](bool isActive, QString reason) -> QCoro::Task<SupportSuspensionResult> {
            // Reaches the card through its co_await, where apply() catches this type and shows the
            // text as its error.
            if (!controller) throw SupportConsoleFailure(QStringLiteral("The companies tab has closed."));
            const QString target = selected;
            const SupportSuspensionResult result = co_await controller->setSuspension(isActive, reason, target);
            co_return result;
          },
          this);
      if (carried) static_cast<TenantSuspensionCard*>(m_suspensionCard.data())->carryNotice(carried);
      m_suspensionKey = suspensionKey;
    }
    // Adding the card to the new column also moves it out of its former parent, the old page or,
    // for a new card, the screen.
    column->addWidget(m_suspensionCard);
    column->addWidget(tenantRoster(content, m_controller->members(), m_controller->ineffectiveActiveMembers(), t));
    column->addWidget(tenantRoles(content, m_controller->roles(), t));
    column->addWidget(tenantGrants(content, m_controller->grants(), t));
  }
  column->addStretch(1);
  // The kept cards move to the new page before the old one goes.
  if (m_detailContent) {
    // Taken out first because setWidget() would delete the previous page on the spot. This way it
    // is only hidden, and goes when control is back in the event loop.
    QWidget* old = m_detailScroll->takeWidget();
    if (old) {
      old->hide();
      old->deleteLater();
    }
  }
  // In these cases the cards were not moved and are still on the old page, which is about to go.
  // The pointers must be set to null by hand: a QPointer clears itself only on the actual
  // destruction, and until then another rebuild would take up a dying card. The keys may stay, as
  // a null pointer is enough to have a new card made.
  if (!detail || m_controller->detailLoading() || m_controller->detailError()) {
    if (m_configCard) m_configCard->deleteLater();
    if (m_suspensionCard) m_suspensionCard->deleteLater();
    m_configCard = nullptr;
    m_suspensionCard = nullptr;
  }
  m_detailContent = content;
  // Comes last, when the page has its layout and contents. The scroll area owns the page from here
  // on.
  m_detailScroll->setWidget(content);
}
