/*
 * Shows one invitation, found by its token, and lets the user accept or decline it. The controller
 * holds the state; its change signal, a theme change or a language change makes render() build a
 * new page with a spinner, a failure, the invitation or a plain notice. The two buttons start
 * coroutines that wait for the controller's outcome and then navigate away, or leave the user here
 * when there is nothing to follow up.
 */
#include "features/sharing/presentation/screens/invitation_accept_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/sharing/access/access_records.h"
#include "features/sharing/presentation/controller/invitation_controller.h"
#include "features/sharing/presentation/widgets/access_page_parts.h"
#include "l10n/keys/comm.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

void InvitationAcceptScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("InvitationAcceptScreen"), [](const RouteTarget& target, Route&) -> QWidget* {
    // The route's input goes first, and the settings' arguments are used only when there is none.
    const QVariant& input = target.input ? *target.input : target.settings.arguments;
    // Only a real string counts as a token. A number such as 42 could be converted to text, but
    // the type test turns it into an empty token, and the screen still opens.
    return new InvitationAcceptScreen(input.typeId() == QMetaType::QString ? input.toString() : QString());
  });
}

// The token moves on into the controller and the screen keeps no copy. The first render() comes
// before the load, so the scaffold has a body from the start; with loadNow false the caller has to
// start the load.
InvitationAcceptScreen::InvitationAcceptScreen(QString token, bool loadNow, QWidget* parent)
    : QWidget(parent), m_controller(new InvitationController(std::move(token), this)) {
  setObjectName(QStringLiteral("invite-screen"));
  m_scroll = new QScrollArea;
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  DashboardScaffoldOptions options;
  options.titleText = tx::commShareInvitationTitle;
  options.currentRoute = QStringLiteral("/dashboard/invite");
  options.body = m_scroll;
  auto* scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(scaffold);
  connect(m_controller, &InvitationController::changed, this, [this] { render(); });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { render(); });
  render();
  if (loadNow) fireAndForget(m_controller->load(), QStringLiteral("invitation.preview"));
}

// Builds the page anew from the controller's state and keeps nothing from the old one.
void InvitationAcceptScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  QWidget* body = nullptr;
  // The order of the tests decides what wins: loading hides an earlier failure, and a failure
  // hides an invitation that is still held. The last branch is for a controller that has none of
  // the three.
  if (m_controller->loading()) {
    body = new HalvixSpinner(28);
    body->setObjectName(QStringLiteral("invite-loading"));
  } else if (m_controller->failure()) {
    body = buildFailure();
  } else if (m_controller->invitation()) {
    body = buildInvite();
  } else {
    body = new HalvixEmptyState(t.text(tx::commShareInviteUnavailable), t.text(tx::commShareInviteNoLongerValid));
    body->setObjectName(QStringLiteral("invite-unavailable"));
  }
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  // Equal stretches above and below keep the body in the middle of the height.
  column->addStretch(1);
  column->addWidget(body);
  column->addStretch(1);
  // The scroll area deletes the previous page here, so no widget pointer from an earlier render()
  // may be kept.
  m_scroll->setWidget(page);
}

// Needs an invitation in the controller, which render() has checked; the optional is dereferenced
// without a test.
QWidget* InvitationAcceptScreen::buildInvite() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // A reference into the controller, good for this call only. The button handlers therefore
  // capture self and not the invitation.
  const Invitation& invitation = *m_controller->invitation();
  const bool company = invitation.isCompanyInvite();
  const bool busy = m_controller->busy();
  QPointer<InvitationAcceptScreen> self(this);
  QList<QWidget*> parts;
  parts << new HalvixIcon(company ? QStringLiteral("assets/icons/building.svg") : QStringLiteral("assets/icons/group-add.svg"), 48, c.accent);
  auto* title = AccessParts::text(company ? t.text(tx::commShareYouveBeenInvitedToCompany) : t.text(tx::commShareYouveBeenInvited),
                                  c.text, 16, 700, QStringLiteral("invite-title"));
  title->setAlignment(Qt::AlignCenter);
  parts << title;
  // A company invitation has a fixed text. Any other names the access level, in lower case because
  // it is passed into a sentence, and the number of resources: three entries in resourceRefs pass
  // 3.
  const QString body = company ? t.text(tx::commShareCompanyInviteBody)
                               : t.text(tx::commShareAcceptToGet, RequestedAccess::label(t, invitation.proposedAccessLevel).toLower(),
                                                        static_cast<int>(invitation.resourceRefs.size()));
  auto* text = AccessParts::text(body, c.textMuted, 11, 400, QStringLiteral("invite-body"));
  text->setAlignment(Qt::AlignCenter);
  parts << text;
  // An invitation without an end date gets no expiry line at all.
  if (invitation.expiresAt) {
    auto* expiry = AccessParts::text(t.text(tx::commShareInviteExpires, AccessParts::localStamp(*invitation.expiresAt, true)),
                                     c.textMuted, 10, 400, QStringLiteral("invite-expires"));
    expiry->setAlignment(Qt::AlignCenter);
    parts << expiry;
  }
  auto* accept = new HalvixButton(t.text(tx::commShareAccept), [self] {
    if (self) fireAndForget(self->accept(), QStringLiteral("invitation.accept"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md);
  accept->setObjectName(QStringLiteral("invite-accept"));
  accept->setFullWidth(true);
  // Both buttons are locked while either answer is under way, so a second one cannot be started
  // from here. The busy state does not tell which it is, and the accept button shows the loading
  // state in both cases.
  accept->setEnabled(!busy);
  accept->setLoading(busy);
  auto* decline = new HalvixButton(t.text(tx::commShareDecline), [self] {
    if (self) fireAndForget(self->decline(), QStringLiteral("invitation.decline"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::md);
  decline->setObjectName(QStringLiteral("invite-decline"));
  decline->setFullWidth(true);
  decline->setEnabled(!busy);
  parts << accept << decline;
  return AccessParts::panel(parts, QStringLiteral("invite-view"));
}

// Starts from the texts for an unknown failure and lets each case replace what differs. For
// expired that is everything: clock icon, own title and message, and the panel name
// "invite-failure-expired". Needs a failure in the controller, which render() has checked.
QWidget* InvitationAcceptScreen::buildFailure() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const InviteFailure failure = *m_controller->failure();
  QString icon = QStringLiteral("assets/icons/link-broken.svg");
  QString title = t.text(tx::commShareInviteUnavailable);
  QString message = t.text(tx::commShareInviteNoLongerValid);
  QString name = QStringLiteral("unknown");
  switch (failure) {
    case InviteFailure::notFound:
      message = t.text(tx::commShareInviteNotFoundBody);
      name = QStringLiteral("not-found");
      break;
    case InviteFailure::notPending:
      title = t.text(tx::commShareInviteWithdrawnTitle);
      message = t.text(tx::commShareInviteWithdrawnBody);
      name = QStringLiteral("not-pending");
      break;
    case InviteFailure::expired:
      icon = QStringLiteral("assets/icons/clock.svg");
      title = t.text(tx::commShareInviteExpiredTitle);
      message = t.text(tx::commShareInviteExpiredBody);
      name = QStringLiteral("expired");
      break;
    case InviteFailure::exhausted:
      icon = QStringLiteral("assets/icons/ticket.svg");
      title = t.text(tx::commShareInviteExhaustedTitle);
      message = t.text(tx::commShareInviteExhaustedBody);
      name = QStringLiteral("exhausted");
      break;
    case InviteFailure::ownInvitation:
      icon = QStringLiteral("assets/icons/person.svg");
      title = t.text(tx::commShareInviteOwnTitle);
      message = t.text(tx::commShareInviteOwnBody);
      name = QStringLiteral("own");
      break;
    // Replaces the message and the name but keeps the broken link and the general title, as
    // notFound does.
    case InviteFailure::noSpace:
      message = t.text(tx::commShareInviteNoSpaceBody);
      name = QStringLiteral("no-space");
      break;
    case InviteFailure::cannotBeHonoured:
      icon = QStringLiteral("assets/icons/lock.svg");
      title = t.text(tx::commShareInviteNotHonouredTitle);
      message = t.text(tx::commShareInviteNotHonouredBody);
      name = QStringLiteral("not-honoured");
      break;
    // Listed though it changes nothing: with no default label, compilers can warn when a new
    // enumerator is not handled. Such a value would fall through to the unknown texts.
    case InviteFailure::unknown: break;
  }
  QList<QWidget*> parts;
  parts << new HalvixIcon(icon, 48, c.textMuted);
  auto* head = AccessParts::text(title, c.text, 15, 700, QStringLiteral("invite-failure-title"));
  head->setAlignment(Qt::AlignCenter);
  auto* body = AccessParts::text(message, c.textMuted, 11, 400, QStringLiteral("invite-failure-message"));
  body->setAlignment(Qt::AlignCenter);
  parts << head << body;
  const QString detail = m_controller->failureDetail().value_or(QString());
  // A detail of nothing but blanks counts as none. The trimmed copy serves the test alone, and the
  // text is shown as it came.
  if (!detail.trimmed().isEmpty()) {
    auto* line = AccessParts::text(detail, c.textMuted, 9, 400, QStringLiteral("invite-failure-detail"));
    line->setAlignment(Qt::AlignCenter);
    parts << line;
  }
  auto* panel = AccessParts::panel(parts, QStringLiteral("invite-failure-") + name);
  // Keeps the icon's path readable on the panel as a dynamic property.
  panel->setProperty("icon", icon);
  // The panel's name varies with the failure, so this wrapper adds one that stays the same. The
  // view can be found by either.
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("invite-failure"));
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(panel);
  return holder;
}

// Waits for the controller and then leaves for the page that fits the outcome. The screen may be
// gone after the wait, so self is tested before this is used again.
QCoro::Task<> InvitationAcceptScreen::accept() {
  QPointer<InvitationAcceptScreen> self(this);
  const InvitationController::Outcome outcome = co_await m_controller->accept();
  // With the outcome none the user stays here, and what they see is up to the controller's state
  // and render().
  if (!self || outcome == InvitationController::Outcome::none) co_return;
  QPointer<Navigator> nav(Navigator::of(this));
  if (!nav) co_return;
  // A company invitation leads to the dashboard, and any other accepted outcome to the sharing
  // page. Nothing of the screen is used after the push, which may take it off the stack.
  const QString target = outcome == InvitationController::Outcome::acceptedCompany ? QStringLiteral("/dashboard")
                                                                                   : QStringLiteral("/dashboard/sharing");
  // Only the first page stays under the one the invitation leads to.
  nav->pushNamedAboveFirst(target);
}

// Goes back one page, and only when the controller reports the invitation as declined; any other
// outcome leaves the screen open.
QCoro::Task<> InvitationAcceptScreen::decline() {
  QPointer<InvitationAcceptScreen> self(this);
  const InvitationController::Outcome outcome = co_await m_controller->decline();
  if (!self || outcome != InvitationController::Outcome::declined) co_return;
  QPointer<Navigator> nav(Navigator::of(this));
  // When the invitation is the first page there is nothing to go back to, so the screen stays.
  if (nav && nav->canPop()) nav->pop();
}
