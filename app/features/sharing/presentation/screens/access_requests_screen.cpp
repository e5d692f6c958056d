/*
 * Builds the access requests page from the controller's lists and turns button presses into API
 * calls. render() replaces the shown widgets with new ones built from AccessRequestsController,
 * and it runs on the controller's changed signal and on theme and language changes. Row buttons
 * hand an API call and a success text to runAction(), which passes both to the controller's run().
 * The busy flag read during a build decides whether buttons respond. openRequestSheet() works
 * apart from the lists: it sends one request from a bottom sheet, and requestAccess() reloads the
 * controller afterwards if that succeeded.
 */
#include "features/sharing/presentation/screens/access_requests_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/message_service.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/sharing/access/advanced_access_api.h"
#include "features/sharing/presentation/controller/access_requests_controller.h"
#include "features/sharing/presentation/widgets/access_page_parts.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Falls back from the name to the id and then to a localized text, so a panel is not left with a
// blank heading. An empty name with id "dev-7" gives "dev-7".
QString requestsResourceLabel(const AppLocalizations& t, const QString& name, const QString& id) {
  if (!name.isEmpty()) return name;
  if (!id.isEmpty()) return id;
  return t.text(tx::commCallDevice);
}

// Names a failed list for the banner in content(). The keys are the ones inbox() and sent() use as
// section titles, so the banner speaks of a section as the user sees it; change a title in both
// places. The switch has no default, which lets a compiler warn when an enumerator is added
// without a case.
QString requestsListTitle(const AppLocalizations& t, AccessList list) {
  switch (list) {
    case AccessList::incomingRequests: return t.text(tx::commShareAdminSecRequestsForDevices);
    case AccessList::outgoingRequests: return t.text(tx::commShareAdminSecYourRequests);
    case AccessList::incomingTransfers: return t.text(tx::commShareAdminSecOwnershipToYou);
    case AccessList::outgoingTransfers: return t.text(tx::commShareAdminSecTransfersSent);
    case AccessList::emergency: return t.text(tx::commShareAdminSecActiveEmergency);
  }
  return {};
}

}  // namespace

// The builder ignores the route target and uses the default arguments, so a screen opened by route
// starts loading at once. It is created without a parent, so the caller has to place or own it.
void AccessRequestsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("AccessRequestsScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new AccessRequestsScreen; });
}

// Connects the handlers before the first render() and before load(), so a change reported during
// loading reaches the page. m_scroll has to exist before both, because render() reads its scroll
// bar straight away.
AccessRequestsScreen::AccessRequestsScreen(bool loadNow, QWidget* parent)
    : QWidget(parent), m_controller(new AccessRequestsController(this)) {
  setObjectName(QStringLiteral("access-requests-screen"));
  // Handed to the scaffold as its body below, while m_scroll stays a plain pointer that render()
  // uses each time. The scroll area must therefore live as long as the screen does.
  m_scroll = new QScrollArea;
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setObjectName(QStringLiteral("access-requests-scroll"));
  DashboardScaffoldOptions options;
  options.titleText = tx::commShareAdminAccessRequests;
  options.currentRoute = QStringLiteral("/dashboard/access-requests");
  options.body = m_scroll;
  auto* scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(scaffold);
  // With this as the context object, Qt drops the connection when the screen is destroyed, so the
  // bare this in the lambda is not used after that.
  connect(m_controller, &AccessRequestsController::changed, this, [this] { render(); });
  // content() copies colors and texts into the widgets it builds, so a new theme or language is
  // applied by building the page again.
  HalvixContext::onThemeChanged(this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { render(); });
  // Shows the controller's present state even when loadNow is false and no signal follows.
  render();
  if (loadNow) fireAndForget(m_controller->load(), QStringLiteral("access_requests.load"));
}

// QScrollArea::setWidget() deletes the widget it held before, so pointers to rows, banners or
// buttons do not survive a render(). Look such widgets up again afterwards rather than storing
// them.
void AccessRequestsScreen::render() {
  // Read before the page is swapped, because setWidget() puts the scroll bar back to 0. An offset
  // of 240 is set again after the rebuild, and the scroll bar limits it to the range of the new
  // page.
  const int scrolled = m_scroll->verticalScrollBar()->value();
  // The spinner takes the place of the whole page, so this branch returns before the lists are
  // read and does not put the offset back.
  if (m_controller->loading()) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* spinner = new HalvixSpinner(28);
    spinner->setObjectName(QStringLiteral("access-loading"));
    column->addWidget(spinner, 0, Qt::AlignCenter);
    m_scroll->setWidget(page);
    return;
  }
  m_scroll->setWidget(content());
  m_scroll->verticalScrollBar()->setValue(scrolled);
}

QWidget* AccessRequestsScreen::sectionTitle(const QString& text) {
  return AccessParts::text(text, hv(this).text, 12, 700);
}

// Lays out headings, banners, tabs and the body of the chosen tab. The general error and the
// failed lists have separate banners that can appear together; neither hides the body, so whatever
// the controller does hold stays visible below them.
QWidget* AccessRequestsScreen::content() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // A callback may be run after the screen is gone. The QPointer turns null when the widget is
  // destroyed, so the callbacks test it before use.
  QPointer<AccessRequestsScreen> self(this);
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("access-requests-content"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  column->addWidget(AccessParts::text(t.text(tx::commShareAdminReqTransfersHeading), c.text, 16, 700));
  column->addWidget(AccessParts::text(t.text(tx::commShareAdminReqSubtitle), c.textMuted, 11));
  if (m_controller->error()) {
    auto* banner = new HalvixBanner(*m_controller->error(), HalvixTone::alert);
    banner->setObjectName(QStringLiteral("access-error"));
    column->addWidget(banner);
  }
  if (!m_controller->failedLists().isEmpty()) {
    // Several failed lists share one banner: two of them give both titles joined by a comma and a
    // space.
    QStringList names;
    for (AccessList list : m_controller->failedLists()) names << requestsListTitle(t, list);
    auto* banner = new HalvixBanner(t.text(tx::commShareAdminListsFailed, names.join(QStringLiteral(", "))), HalvixTone::alert);
    banner->setObjectName(QStringLiteral("access-failed-lists"));
    column->addWidget(banner);
  }
  // A count below 1 gives the plain inbox label; a count of 3 selects the other text and is passed
  // into it.
  const int count = m_controller->inboxCount();
  auto* tabs = new HalvixSegmented(
      m_controller->tab(),
      {{QStringLiteral("inbox"), count < 1 ? t.text(tx::commShareAdminInbox) : t.text(tx::commShareAdminInboxCount, count)},
       {QStringLiteral("sent"), t.text(tx::commShareAdminSent)}},
      [self](const QString& key) {
        // The chosen tab is kept in the controller and not in the page, which is how it survives
        // the rebuild in render().
        if (self) self->m_controller->setTab(key);
      });
  tabs->setObjectName(QStringLiteral("access-tabs"));
  column->addWidget(tabs);
  // A tab value other than "sent" falls back to the inbox, so the page has a body whatever the key
  // is.
  column->addWidget(m_controller->tab() == QLatin1String("sent") ? sent() : inbox());
  column->addStretch(1);
  return page;
}

// Common path of the row buttons. It takes a callable rather than a task, so the API call has not
// begun before the controller's run() invokes it. The task from run() is started without being
// awaited, and site labels both the run and the detached task.
void AccessRequestsScreen::runAction(std::function<QCoro::Task<>()> action, const QString& success,
                                     const QString& site) {
  fireAndForget(m_controller->run(std::move(action), success, site), site);
}

// Puts received transfers above received requests. Rows that are no longer pending keep their
// panel and badge but get no buttons, so a list can have rows and still nothing to answer; the
// empty state appears just when both lists have no rows.
QWidget* AccessRequestsScreen::inbox() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // A snapshot for this build. The buttons keep it until the next render(), so a change of the
  // busy state has to be followed by the changed signal to reach them.
  const bool busy = m_controller->busy();
  QPointer<AccessRequestsScreen> self(this);
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("access-inbox"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  const auto& requests = m_controller->incomingRequests();
  const auto& transfers = m_controller->incomingTransfers();
  if (requests.isEmpty() && transfers.isEmpty()) {
    auto* empty = new HalvixEmptyState(t.text(tx::commShareAdminNothingReview), t.text(tx::commShareAdminNothingReviewBody));
    empty->setObjectName(QStringLiteral("access-nothing-review"));
    column->addWidget(empty);
    return box;
  }
  if (!transfers.isEmpty()) {
    column->addWidget(sectionTitle(t.text(tx::commShareAdminSecOwnershipToYou)));
    for (const OwnershipTransfer& x : transfers) {
      const QString resource = requestsResourceLabel(t, x.resourceName, x.resourceId);
      const QString from =
          t.text(tx::commShareAdminXferFrom, x.fromUser.isEmpty() ? t.text(tx::commShareAdminAnotherUser) : x.fromUser);
      QList<QWidget*> parts{
          AccessParts::row({AccessParts::line(resource, c.text, 12, 600),
                            AccessParts::statusBadge(t, x.status, QStringLiteral("access-status-") + x.id)},
                           0),
          AccessParts::line(from, c.textMuted, 11)};
      if (x.isPending()) {
        // x refers to an element of the controller's list, which may be replaced before the button
        // is pressed, so the handler gets its own copy of the id.
        const QString id = x.id;
        // t is captured as a pointer, since capturing it by value would copy the localizations
        // object. The object returned by of() must therefore outlive the button. The success text
        // is looked up at the press, with the resource name from this build.
        auto* accept = new HalvixButton(t.text(tx::commCallAccept), [self, id, resource, t = &t] {
          if (self) self->runAction([id] { return AdvancedAccessApi::acceptTransfer(id); }, t->text(tx::commShareAdminNowOwn, resource),
                                    QStringLiteral("access_requests.accept_transfer"));
        }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
        accept->setObjectName(QStringLiteral("access-accept-") + id);
        // A reader hears which transfer each button answers.
        const QString transfer = t.text(tx::a11yDevicePart, resource, from);
        accept->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::commCallAccept), transfer));
        // busy covers the whole page: while it is true, the buttons of each pending row are
        // disabled and each accept button shows loading, not just the pressed one.
        accept->setEnabled(!busy);
        accept->setLoading(busy);
        auto* decline = new HalvixButton(t.text(tx::commCallDecline), [self, id, t = &t] {
          if (self) self->runAction([id] { return AdvancedAccessApi::declineTransfer(id); }, t->text(tx::commShareAdminTransferDeclined),
                                    QStringLiteral("access_requests.decline_transfer"));
        }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
        decline->setObjectName(QStringLiteral("access-decline-") + id);
        decline->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::commCallDecline), transfer));
        decline->setEnabled(!busy);
        parts << AccessParts::row({accept, decline});
      }
      column->addWidget(AccessParts::panel(parts, QStringLiteral("access-transfer-in-") + x.id));
    }
  }
  if (!requests.isEmpty()) {
    column->addWidget(sectionTitle(t.text(tx::commShareAdminSecRequestsForDevices)));
    // Requests follow the pattern of the transfers above, with a copied id and buttons for pending
    // rows. The heading is the requester instead of the resource, since the answer depends first
    // on who is asking.
    for (const AccessRequest& r : requests) {
      const QString resource = requestsResourceLabel(t, r.resourceName, r.resourceId);
      const QString requester = r.requester.isEmpty() ? t.text(tx::commShareAdminSomeone) : r.requester;
      QList<QWidget*> parts{
          AccessParts::row({AccessParts::line(requester, c.accent, 12, 600),
                            AccessParts::statusBadge(t, r.status, QStringLiteral("access-status-") + r.id)},
                           0),
          AccessParts::line(t.text(tx::commShareAdminWantsAccess, RequestedAccess::label(t, r.requestedAccess), resource),
                            c.textMuted, 11)};
      if (r.isPending()) {
        const QString id = r.id;
        auto* approve = new HalvixButton(t.text(tx::commShareAdminApprove), [self, id, t = &t] {
          if (self) self->runAction([id] { return AdvancedAccessApi::approveRequest(id); }, t->text(tx::commShareAdminAccessApproved),
                                    QStringLiteral("access_requests.approve"));
        }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
        approve->setObjectName(QStringLiteral("access-approve-") + id);
        // A reader hears whose request each button answers.
        const QString request = t.text(tx::a11yDevicePart, requester, resource);
        approve->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::commShareAdminApprove), request));
        approve->setEnabled(!busy);
        approve->setLoading(busy);
        auto* reject = new HalvixButton(t.text(tx::commShareAdminReject), [self, id, t = &t] {
          if (self) self->runAction([id] { return AdvancedAccessApi::rejectRequest(id); }, t->text(tx::commShareAdminRequestRejected),
                                    QStringLiteral("access_requests.reject"));
        }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
        reject->setObjectName(QStringLiteral("access-reject-") + id);
        reject->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::commShareAdminReject), request));
        reject->setEnabled(!busy);
        parts << AccessParts::row({approve, reject});
      }
      column->addWidget(AccessParts::panel(parts, QStringLiteral("access-request-in-") + r.id));
    }
  }
  return box;
}

// Stacks the request button, emergency grants, own requests and own transfers. The emergency
// section vanishes when there are no grants, while the two lists below it keep their titles and
// show a line of text when empty.
QWidget* AccessRequestsScreen::sent() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const bool busy = m_controller->busy();
  QPointer<AccessRequestsScreen> self(this);
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("access-sent"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  // The press starts requestAccess(), which waits for the sheet. The screen is tested here before
  // the coroutine begins, and again inside it once the sheet has closed.
  auto* ask = new HalvixButton(t.text(tx::commShareAdminRequestAccess), [self] {
    if (self) fireAndForget(self->requestAccess(), QStringLiteral("access_requests.request_sheet"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  ask->setObjectName(QStringLiteral("access-request-open"));
  ask->setEnabled(!busy);
  column->addWidget(AccessParts::panel({AccessParts::text(t.text(tx::commShareAdminRequestAccessTitle), c.text, 12, 600),
                                        AccessParts::text(t.text(tx::commShareAdminRequestAccessSubtitle), c.textMuted, 11),
                                        AccessParts::row({ask})}));

  // Shared by the request and transfer rows. It captures the locals of sent() by reference, so it
  // must not be stored or called after sent() returns; the handlers passed in do live on and so
  // capture by value.
  auto cancelButton = [&](const QString& name, std::function<void()> onPressed) {
    HalvixIconButtonOptions o;
    o.asset = QStringLiteral("assets/icons/close.svg");
    o.color = c.alert;
    o.size = 32;
    o.tooltip = t.text(tx::commonCancel);
    // While busy the handler is left empty besides the button being disabled, so a press has
    // nothing to run. A later render() with busy false builds the button with its handler again.
    o.onPressed = busy ? std::function<void()>() : std::move(onPressed);
    auto* b = new HalvixIconButton(o);
    b->setObjectName(name);
    b->setEnabled(!busy);
    return b;
  };

  if (!m_controller->emergencyGrants().isEmpty()) {
    column->addWidget(sectionTitle(t.text(tx::commShareAdminSecActiveEmergency)));
    for (const EmergencyGrant& g : m_controller->emergencyGrants()) {
      QString who = g.grantee.isEmpty() ? t.text(tx::commShareAdminUser) : g.grantee;
      // The expiry is optional: a grantee shown as "Guest" becomes "Guest · " plus the until text
      // when there is one, and stays "Guest" otherwise.
      if (g.expiresAt) who += QStringLiteral(" · ") + t.text(tx::commShareAdminUntil, AccessParts::localStamp(*g.expiresAt, true));
      QList<QWidget*> parts{AccessParts::line(requestsResourceLabel(t, g.resourceName, g.resourceId), c.alert, 12, 600),
                            AccessParts::line(who, c.textMuted, 11)};
      if (!g.reason.isEmpty()) parts << AccessParts::line(g.reason, c.text, 11);
      // Revoking takes both ids, so a grant that lacks either one is listed without a button.
      if (!g.granteeUserId.isEmpty() && !g.resourceId.isEmpty()) {
        const QString grantee = g.granteeUserId;
        const QString device = g.resourceId;
        auto* revoke = new HalvixButton(t.text(tx::commPrivacyRevoke), [self, grantee, device, t = &t] {
          if (self)
            self->runAction([grantee, device] { return AdvancedAccessApi::revokeEmergency(grantee, device); },
                            t->text(tx::commShareAdminEmergRevoked), QStringLiteral("access_requests.revoke_emergency"));
        }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
        // Using both ids keeps the buttons of two grantees of one device apart: grantee "u1" on
        // device "d7" gives "access-revoke-u1-d7".
        revoke->setObjectName(QStringLiteral("access-revoke-") + grantee + QLatin1Char('-') + device);
        revoke->setEnabled(!busy);
        parts << AccessParts::row({revoke});
      }
      column->addWidget(AccessParts::panel(parts, QStringLiteral("access-emergency-") + g.resourceId));
    }
  }

  column->addWidget(sectionTitle(t.text(tx::commShareAdminSecYourRequests)));
  if (m_controller->outgoingRequests().isEmpty())
    column->addWidget(AccessParts::line(t.text(tx::commShareAdminNoRequests), c.textMuted, 11, 400, QStringLiteral("access-no-requests")));
  for (const AccessRequest& r : m_controller->outgoingRequests()) {
    auto* texts = new QWidget;
    auto* tc = new QVBoxLayout(texts);
    tc->setContentsMargins(0, 0, 0, 0);
    tc->addWidget(AccessParts::line(requestsResourceLabel(t, r.resourceName, r.resourceId), c.text, 12, 600));
    tc->addWidget(AccessParts::line(t.text(tx::commShareAdminAccessRequested, RequestedAccess::label(t, r.requestedAccess)),
                                    c.textMuted, 11));
    QList<QWidget*> line{texts, AccessParts::statusBadge(t, r.status, QStringLiteral("access-status-") + r.id)};
    // The cancel icon is added for pending requests; other rows end at the status badge.
    if (r.isPending()) {
      const QString id = r.id;
      line << cancelButton(QStringLiteral("access-cancel-") + id, [self, id, t = &t] {
        if (self) self->runAction([id] { return AdvancedAccessApi::cancelRequest(id); }, t->text(tx::commShareAdminRequestCancelled),
                                  QStringLiteral("access_requests.cancel_request"));
      });
    }
    column->addWidget(AccessParts::panel({AccessParts::row(line, 0)}, QStringLiteral("access-request-out-") + r.id));
  }

  column->addWidget(sectionTitle(t.text(tx::commShareAdminSecTransfersSent)));
  if (m_controller->outgoingTransfers().isEmpty())
    column->addWidget(AccessParts::line(t.text(tx::commShareAdminNoTransfers), c.textMuted, 11, 400, QStringLiteral("access-no-transfers")));
  for (const OwnershipTransfer& x : m_controller->outgoingTransfers()) {
    auto* texts = new QWidget;
    auto* tc = new QVBoxLayout(texts);
    tc->setContentsMargins(0, 0, 0, 0);
    tc->addWidget(AccessParts::line(requestsResourceLabel(t, x.resourceName, x.resourceId), c.text, 12, 600));
    tc->addWidget(AccessParts::line(t.text(tx::commShareAdminXferTo, x.toUser.isEmpty() ? t.text(tx::commShareAdminAnotherUser) : x.toUser),
                                    c.textMuted, 11));
    QList<QWidget*> line{texts, AccessParts::statusBadge(t, x.status, QStringLiteral("access-status-") + x.id)};
    if (x.isPending()) {
      const QString id = x.id;
      // The longer prefix keeps this name apart from the request buttons: id "5" gives
      // "access-cancel-transfer-5" here and "access-cancel-5" for a request.
      line << cancelButton(QStringLiteral("access-cancel-transfer-") + id, [self, id, t = &t] {
        if (self) self->runAction([id] { return AdvancedAccessApi::cancelTransfer(id); }, t->text(tx::commShareAdminTransferCancelled),
                                  QStringLiteral("access_requests.cancel_transfer"));
      });
    }
    column->addWidget(AccessParts::panel({AccessParts::row(line, 0)}, QStringLiteral("access-transfer-out-") + x.id));
  }
  return box;
}

// Reloads after a sent request so that the new entry can show up in the list. The screen may be
// destroyed while the sheet is open, so self is tested after the wait and before the controller is
// touched.
QCoro::Task<> AccessRequestsScreen::requestAccess() {
  QPointer<AccessRequestsScreen> self(this);
  const bool sentOne = co_await openRequestSheet(this);
  if (sentOne && self) co_await self->m_controller->load();
}

// Static and free of the controller: it needs just a context widget and reports through its
// result, leaving a reload to the caller. The sheet closes with true after the API call succeeds,
// while a failed call leaves it open for another try.
QCoro::Task<bool> AccessRequestsScreen::openRequestSheet(QWidget* context) {
  const AppLocalizations& t = AppLocalizations::of(context);
  auto build = [&t](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("access-request-sheet"));
    auto* column = new QVBoxLayout(sheet);
    column->setSpacing(10);
    HalvixTextFieldOptions fo;
    fo.label = t.text(tx::commShareAdminDeviceIdLabel);
    fo.hint = t.text(tx::commShareAdminDeviceIdHint);
    // An id is not a dictionary word, so correction could change what the user typed.
    fo.autocorrect = false;
    fo.enableSuggestions = false;
    auto* field = new HalvixTextField(fo);
    field->setObjectName(QStringLiteral("access-request-device"));
    column->addWidget(field);
    column->addWidget(AccessParts::text(t.text(tx::commShareAdminAccess), hv(sheet).textMuted, 11));
    // Shared by two callbacks that outlive build(): the level control writes it and the send
    // handler reads it at the press. It starts at the value the control shows, so sending without
    // touching the control asks for "view".
    auto level = std::make_shared<QString>(QStringLiteral("view"));
    auto* levels = new HalvixSegmented(
        *level, {{QStringLiteral("view"), t.text(tx::commShareAdminViewOnly)}, {QStringLiteral("control"), t.text(tx::commShareAdminFullControl)}},
        [level](const QString& key) { *level = key; });
    levels->setObjectName(QStringLiteral("access-request-level"));
    column->addWidget(levels);
    // Created without a handler, because the handler needs a pointer to this same button;
    // setOnPressed() adds it below.
    auto* send = new HalvixButton(t.text(tx::commShareAdminSendRequest), {}, HalvixButtonVariant::primary, HalvixButtonSize::md);
    send->setObjectName(QStringLiteral("access-request-send"));
    send->setFullWidth(true);
    QPointer<HalvixButton> sendPtr(send);
    QPointer<HalvixTextField> fieldPtr(field);
    send->setOnPressed([sendPtr, fieldPtr, level, close, t = &t] {
      if (!fieldPtr || !sendPtr) return;
      // Blank input counts as no id: two spaces trim to nothing and bring up the message, while "
      // dev-7 " is sent as "dev-7". That check returns before the loading state is set, so the
      // button stays as it was.
      const QString deviceId = fieldPtr->text().trimmed();
      if (deviceId.isEmpty()) {
        MessageService::show(t->text(tx::commShareAdminEnterDeviceId));
        return;
      }
      sendPtr->setLoading(true);
      // The coroutine lambda captures nothing and takes its data as by-value parameters.
      // Parameters are copied into the coroutine frame, whereas captures would live in a temporary
      // closure that is gone at the end of this statement, while the request may still be
      // suspended.
      fireAndForget(
          [](QString deviceId, QString level, QPointer<HalvixButton> button, HalvixOverlayPresenter::Close close,
             const AppLocalizations* t) -> QCoro::Task<> {
            try {
              const AccessRequest made = co_await AdvancedAccessApi::requestAccess(level, deviceId);
              (void)made;
              MessageService::show(t->text(tx::commShareAdminRequestSent));
              // Success leaves the coroutine with the loading state still on, since the sheet is
              // being closed; failures continue below the catch blocks.
              close(QVariant(true));
              co_return;
            } catch (const ApiException& e) {
              AppErrors::reportCaught(QStringLiteral("access_requests.request"));
              MessageService::show(e.message());
            } catch (const std::exception& e) {
              AppErrors::reportCaught(QStringLiteral("access_requests.request"));
              MessageService::show(QString::fromUtf8(e.what()));
            }
            // Reached after either catch. The sheet may have gone during the request, so the
            // button is tested first.
            if (button) button->setLoading(false);
          }(deviceId, *level, sendPtr, close, t),
          QStringLiteral("access_requests.request"));
    });
    column->addWidget(send);
    return sheet;
  };
  auto sheet = HalvixBottomSheet::show<bool>(context, build, t.text(tx::commShareAdminReqDeviceAccessTitle), true);
  const std::optional<bool> closed = co_await std::move(sheet);
  // A sheet that ends without a value gives an empty optional, which counts as nothing sent.
  co_return closed.value_or(false);
}
