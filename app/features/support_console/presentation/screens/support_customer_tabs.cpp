/*
 * Two console tabs, one for a customer's AI setup and one for phone calls, share a base that shows
 * customer data only while tier-two consent is open. Each subclass constructor adds its fixed
 * headings and sections and then calls start(). From there a session change runs maybeLoad(),
 * which reads once per grant through the controller, and queues a rebuild; controller changes
 * queue one too. rebuild() replaces just the customer part: the consent banner and, with consent
 * open, whatever fillBody() draws from the controller's state. m_loadedGrantId records which grant
 * was last read for, and clearing it is what allows another read.
 */
#include "features/support_console/presentation/screens/support_customer_tabs.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "features/support_console/presentation/controller/support_console_session.h"
#include "features/support_console/presentation/controller/support_customer_controller.h"
#include "features/support_console/presentation/widgets/support_access_sheets.h"
#include "features/support_console/presentation/widgets/support_company_sections.h"
#include "features/support_console/presentation/widgets/support_company_ui.h"
#include "features/support_console/presentation/widgets/support_console_views.h"
#include "l10n/keys/support.h"

#include <QHBoxLayout>
#include <QMetaObject>
#include <QScrollArea>

namespace scui = SupportCompanyUi;
using support_console::SupportCall;

namespace {

// Open does not mean that there is a grant: notRequired may come without one, so code that needs a
// grant id has to check for it separately.
bool customerConsentOpen(const SupportConsent& c) {
  return c.state == SupportConsentState::notRequired || c.state == SupportConsentState::active;
}

QWidget* customerEmpty(QWidget* parent, const QString& name, const QString& glyph, const QString& title,
                       const QString& body) {
  auto* empty = new HalvixEmptyState(title, body, NavGlyphs::icon(glyph, 32, hv(parent).textMuted), nullptr, parent);
  empty->setObjectName(name);
  return empty;
}

}  // namespace

// ---- The shared tab ----

SupportCustomerTab::SupportCustomerTab(SupportConsoleSession* session, QString capability, QString requestScope,
                                       QWidget* parent)
    : QWidget(parent), m_session(session), m_capability(std::move(capability)), m_requestScope(std::move(requestScope)) {
  // The controller takes its gateway once, here. Without a session it gets the shared one, though
  // the tab then never loads, as maybeLoad() returns at once.
  m_controller =
      new SupportCustomerController(session ? session->gateway() : HttpSupportConsoleGateway::shared(), this);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget;
  m_column = new QVBoxLayout(page);
  m_column->setContentsMargins(16, 16, 16, 16);
  m_column->setSpacing(12);
  scroll->setWidget(page);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
}

SupportCustomerTab::~SupportCustomerTab() = default;

// Headings and sections appear in the order they are added and must be added before start(), which
// closes the column with a stretch.
void SupportCustomerTab::addHeading(const QString& heading) {
  auto* title = new QLabel(heading, m_column->parentWidget());
  title->setObjectName(QStringLiteral("support-tab-heading"));
  title->setTextFormat(Qt::PlainText);
  title->setWordWrap(true);
  HalvixContext::onThemeChanged(title, [title] {
    HalvixPaint::styleLabel(title, HalvixContext::textTheme().titleMedium.font(), hv(title).text);
  });
  m_column->addWidget(title);
}

void SupportCustomerTab::addSection(QWidget* section) { m_column->addWidget(section); }

// Must be the last call of a subclass constructor. It runs maybeLoad() and, through rebuild(),
// fillBody(), which the subclasses implement; from the base constructor those calls would not
// reach them yet.
void SupportCustomerTab::start() {
  // Stays the last item of the column for good: it pushes the content up, and rebuild() counts on
  // it when it finds its place.
  m_column->addStretch(1);
  connect(m_controller, &ChangeNotifier::changed, this, [this] { scheduleRebuild(); });
  if (m_session)
    connect(m_session, &ChangeNotifier::changed, this, [this] {
      // Loading comes first, so the queued rebuild draws the state the load has already set.
      maybeLoad();
      scheduleRebuild();
    });
  maybeLoad();
  rebuild();
}

bool SupportCustomerTab::consentInForce() const {
  return m_session && customerConsentOpen(m_session->consentFor(SupportTier::t2, m_capability));
}

// The session notifies from inside the banner's own actions: the customer
// part is replaced after the event that caused it, never under its own click.
void SupportCustomerTab::scheduleRebuild() {
  if (m_rebuildPending) return;
  m_rebuildPending = true;
  QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void SupportCustomerTab::rebuild() {
  m_rebuildPending = false;
  // Without a session there is no consent to judge, so neither banner nor customer data is drawn;
  // the fixed sections stay.
  if (!m_session) return;
  if (m_customer) {
    // Deletion waits for the event loop, so the old part is hidden at once; otherwise it would
    // show above the new one for a moment.
    m_customer->hide();
    m_customer->deleteLater();
  }
  auto* part = new QWidget(m_column->parentWidget());
  part->setObjectName(QStringLiteral("support-customer-part"));
  auto* column = new QVBoxLayout(part);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  // The banner and failure views keep these callbacks, so they hold a guarded pointer rather than
  // this.
  QPointer<SupportCustomerTab> self(this);
  SupportConsentActions actions;
  actions.requestAccess = [self] {
    if (self) self->requestAccess();
  };
  actions.retry = [self] {
    if (self && self->m_session)
      fireAndForget(self->m_session->refreshGrants(), QStringLiteral("support_console.retry_grants"));
  };
  // When an access runs out the grants are read again, and the session's change then redraws the
  // banner with the consent now in force.
  actions.expired = actions.retry;
  const SupportConsent consent = m_session->consentFor(SupportTier::t2, m_capability);
  // Ending access is offered only where there is a grant to end; consent that is open because none
  // is required has none.
  if (consent.grant)
    actions.revoke = [self] {
      if (self) self->revokeAccess();
    };
  column->addWidget(new SupportTierBanner(SupportTier::t2, consent, actions, part));
  // The gate for customer data: without open consent fillBody() is not called, even if the
  // controller still holds something.
  if (customerConsentOpen(consent)) fillBody(column);
  m_customer = part;
  // Last before the stretch.
  m_column->insertWidget(m_column->count() - 1, part);
}

void SupportCustomerTab::requestAccess() {
  // The coroutine lambda captures nothing and takes the tab as a parameter. Parameters are kept in
  // the coroutine's own frame, while captures would die with the lambda when this function
  // returns, before the sheet is closed.
  auto open = [](QPointer<SupportCustomerTab> tab) -> QCoro::Task<> {
    if (!tab || !tab->m_session) co_return;
    const QString scope = tab->m_requestScope;
    (void)co_await SupportAccessRequestSheet::show(tab, tab->m_session, scope);
  };
  fireAndForget(open(QPointer<SupportCustomerTab>(this)), QStringLiteral("support_console.request_access"));
}

// Without forgetting the grant, maybeLoad() would take it as already read and return. The read
// still starts only if consent is open and has a grant.
void SupportCustomerTab::retry() {
  m_loadedGrantId.reset();
  maybeLoad();
}

void SupportCustomerTab::revokeAccess() {
  if (!m_session) return;
  // Asks for the grant at the moment of the click; the banner that was clicked may have been drawn
  // for an earlier state.
  const auto grant = m_session->selectedGrant();
  if (!grant) return;
  auto run = [](QPointer<SupportCustomerTab> tab, QString id) -> QCoro::Task<> {
    if (!tab || !tab->m_session) co_return;
    QPointer<SupportConsoleSession> session = tab->m_session;
    std::optional<QString> failure;
    // The catch blocks only keep the message. What to do with it is decided after the wait, once
    // it is known that the tab still exists.
    try {
      co_await session->revokeAccess(id);
    } catch (const SupportConsoleFailure& f) {
      failure = f.message();
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    }
    if (!tab) co_return;
    if (failure) {
      // The access is still there: say why it did not end.
      if (tab->isVisible()) HalvixSnackbar::show(tab, *failure, HalvixTone::alert);
      co_return;
    }
    // Data read under the ended access is dropped, and the grant id with it, so that a later grant
    // is read afresh.
    tab->m_controller->clear();
    tab->m_loadedGrantId.reset();
  };
  fireAndForget(run(QPointer<SupportCustomerTab>(this), grant->id), QStringLiteral("support_console.revoke"));
}

// ---- AI ----

namespace {

// Builds a read-only card from the settings already read. For keys and the MCP address it shows
// only whether one is set, not the value.
QWidget* customerAiCard(QWidget* parent, const AppLocalizations& t, const SupportCustomerAi& ai) {
  QVBoxLayout* column = nullptr;
  HalvixCard* box = scui::card(parent, QStringLiteral("support-customer-ai-card"), &column);
  column->addWidget(scui::text(box, QStringLiteral("support-ai-title"), t.text(tx::supportConsoleCustomerAiTitle), scui::TextRole::title));
  HalvixFlowLayout* chips = scui::chipRow(column);
  chips->addWidget(scui::chip(box, QStringLiteral("support-ai-provider"), t.text(tx::supportConsoleAiProvider, ai.provider),
                        HalvixTone::neutral, QStringLiteral("sparkle")));
  // A model that is missing and one made of spaces are treated alike: no chip.
  const QString model = ai.model.value_or(QString()).trimmed();
  if (!model.isEmpty())
    chips->addWidget(scui::chip(box, QStringLiteral("support-ai-model"), t.text(tx::supportConsoleAiModel, model), HalvixTone::neutral));
  if (ai.managed)
    chips->addWidget(scui::chip(box, QStringLiteral("support-ai-managed"), t.text(tx::supportConsoleAiManaged), HalvixTone::info));
  else
    chips->addWidget(scui::chip(box, QStringLiteral("support-ai-own-provider"), t.text(tx::supportConsoleAiOwnProvider), HalvixTone::neutral));
  chips->addWidget(scui::chip(box, QStringLiteral("support-ai-hosts"), t.text(tx::supportConsoleAiHosts, ai.hostCount), HalvixTone::neutral));
  chips->addWidget(scui::chip(box, QStringLiteral("support-ai-mcp"),
                        ai.mcpUrlConfigured ? t.text(tx::supportConsoleAiMcpConfigured) : t.text(tx::supportConsoleAiMcpNotConfigured),
                        HalvixTone::neutral));
  column->addWidget(scui::text(box, QStringLiteral("support-ai-chain-title"), t.text(tx::supportConsoleAiChainTitle), scui::TextRole::strong));
  // Hops are listed in the order the chain gives them. Blank parts are left out before joining, so
  // provider "a" with model "b" gives "a · b", and a hop without a provider gives just "b" with no
  // stray dot.
  for (const SupportAiChainHop& hop : ai.chain) {
    QStringList parts;
    if (!hop.provider.trimmed().isEmpty()) parts << hop.provider.trimmed();
    if (!hop.model.value_or(QString()).trimmed().isEmpty()) parts << hop.model->trimmed();
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(scui::text(box, QStringLiteral("support-ai-hop"), parts.join(QStringLiteral(" · ")), scui::TextRole::body), 1);
    row->addWidget(hop.hasApiKey ? scui::chip(box, QStringLiteral("support-ai-hop-key"), t.text(tx::supportConsoleAiHasKey), HalvixTone::neutral)
                                 : scui::chip(box, QStringLiteral("support-ai-hop-no-key"), t.text(tx::supportConsoleAiNoKey), HalvixTone::neutral));
    column->addLayout(row);
  }
  if (ai.chain.isEmpty())
    column->addWidget(scui::text(box, QStringLiteral("support-ai-chain-empty"), t.text(tx::supportConsoleAiChainEmpty), scui::TextRole::small));
  if (ai.disableManagedFallback)
    column->addWidget(scui::banner(box, QStringLiteral("support-ai-fallback-disabled"), HalvixTone::warning,
                             QStringLiteral("sync_problem"), std::nullopt, t.text(tx::supportConsoleAiFallbackDisabled)));
  const QString stt = ai.sttProvider.value_or(QString()).trimmed();
  const QString tts = ai.ttsProvider.value_or(QString()).trimmed();
  // One of the two voice providers is enough for the line; the other then goes into the text
  // empty.
  if (!stt.isEmpty() || !tts.isEmpty())
    column->addWidget(scui::text(box, QStringLiteral("support-ai-voice"), t.text(tx::supportConsoleAiVoice, stt, tts), scui::TextRole::small));
  column->addWidget(scui::text(box, QStringLiteral("support-ai-read-only"), t.text(tx::supportConsoleAiReadOnly), scui::TextRole::muted));
  return box;
}

}  // namespace

// The two names serve different ends: "ai" is the capability whose consent is checked, "ai-models"
// the scope handed to the request sheet. The agents and connectors sections sit outside the
// customer part, so rebuilds leave them alone.
SupportAiScreen::SupportAiScreen(SupportConsoleSession* session, QWidget* parent)
    : SupportCustomerTab(session, QStringLiteral("ai"), QStringLiteral("ai-models"), parent) {
  setObjectName(QStringLiteral("support-ai-screen"));
  const AppLocalizations& t = AppLocalizations::of(parent);
  addHeading(t.text(tx::supportConsoleCompanyAgentsHeading));
  addSection(new SupportCompanyAgentsSection(session, this));
  addHeading(t.text(tx::supportConsoleCompanyConnectorsHeading));
  addSection(new SupportCompanyConnectorsSection(session, this));
  addHeading(t.text(tx::supportConsoleCustomerAiHeading));
  start();
}

// Runs on each session change, so it has to be cheap to repeat and must not start the same read
// twice.
void SupportAiScreen::maybeLoad() {
  if (!session()) return;
  const SupportConsent consent = session()->consentFor(SupportTier::t2, QStringLiteral("ai"));
  // Consent that is open without a grant loads nothing, because the read is made by grant id.
  // Forgetting the last id means that a grant which comes back is read again.
  if (!customerConsentOpen(consent) || !consent.grant) {
    m_loadedGrantId.reset();
    return;
  }
  if (m_loadedGrantId == consent.grant->id) return;
  // Marked before the read begins, so changes that arrive while it runs do not start a second one.
  // With grant A, the first change loads and later ones return above; a switch to grant B loads
  // once more. A failed read stays marked too, until retry() clears it.
  m_loadedGrantId = consent.grant->id;
  fireAndForget(controller()->loadAi(consent.grant->id), QStringLiteral("support_console.customer_ai"));
}

void SupportAiScreen::fillBody(QVBoxLayout* column) {
  QWidget* host = column->parentWidget();
  const AppLocalizations& t = AppLocalizations::of(this);
  SupportCustomerController* c = controller();
  QPointer<SupportAiScreen> self(this);
  // The order of the cases matters: a running read hides an earlier failure, and a failure comes
  // before anything read earlier. The last case is left for when nothing was read, such as open
  // consent without a grant.
  if (c->aiLoading()) {
    auto* loading = new HalvixLoadingState(t.text(tx::supportConsoleAiLoading), host);
    loading->setObjectName(QStringLiteral("support-ai-loading"));
    column->addWidget(loading);
  } else if (c->aiFailure()) {
    SupportFailureActions actions;
    actions.retry = [self] {
      if (self) self->retry();
    };
    actions.requestAccess = [self] {
      if (self) self->requestAccess();
    };
    column->addWidget(new SupportFailureView(SupportShownError::of(*c->aiFailure()), actions, host));
  } else if (c->aiLoaded() && c->ai()) {
    column->addWidget(customerAiCard(host, t, *c->ai()));
  } else {
    column->addWidget(customerEmpty(host, QStringLiteral("support-ai-unread"), QStringLiteral("alarm"),
                                    t.text(tx::supportConsoleAiUnreadTitle), t.text(tx::supportConsoleAiUnreadBody)));
  }
}

// ---- Phone lines ----

namespace {

// The values are compared exactly, case included. A missing value and one not listed here both get
// the unknown label, so a new value cannot pass for an available transcript.
QString customerTranscriptLabel(const AppLocalizations& t, const std::optional<QString>& availability) {
  const QString a = availability.value_or(QString());
  if (a == u"available") return t.text(tx::supportConsoleTranscriptAvailable);
  if (a == u"expired") return t.text(tx::supportConsoleTranscriptExpired);
  if (a == u"deletedByUser") return t.text(tx::supportConsoleTranscriptDeleted);
  if (a == u"neverExisted") return t.text(tx::supportConsoleTranscriptNever);
  return t.text(tx::supportConsoleTranscriptUnknown);
}

// An empty onSupervise means that the call cannot be listened to, and the card then has neither
// the notice nor the button. supervising tells that a seat request is running for some call, not
// necessarily this one.
QWidget* customerCallCard(QWidget* parent, const AppLocalizations& t, const SupportCall& call, bool supervising,
                          std::function<void()> onSupervise) {
  QVBoxLayout* column = nullptr;
  HalvixCard* box = scui::card(parent, QStringLiteral("support-call-") + call.id, &column);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(scui::icon(box, QStringLiteral("phone"), call.isLive ? HalvixTone::primary : HalvixTone::neutral));
  // Without a callee the call's id serves as title, so the card is never without one.
  const QString callee = call.callee.value_or(QString()).trimmed();
  head->addWidget(scui::text(box, QStringLiteral("support-call-title"), callee.isEmpty() ? call.id : callee, scui::TextRole::title), 1);
  if (call.isLive) head->addWidget(scui::chip(box, QStringLiteral("support-call-live"), t.text(tx::supportConsoleCallLive), HalvixTone::success));
  column->addLayout(head);
  HalvixFlowLayout* chips = scui::chipRow(column);
  chips->addWidget(call.wasAnswered ? scui::chip(box, QStringLiteral("support-call-answered"), t.text(tx::supportConsoleCallAnswered), HalvixTone::neutral)
                                    : scui::chip(box, QStringLiteral("support-call-unanswered"), t.text(tx::supportConsoleCallUnanswered), HalvixTone::warning));
  chips->addWidget(scui::chip(box, QStringLiteral("support-call-duration"), t.text(tx::supportConsoleCallDuration, call.seconds), HalvixTone::neutral));
  // An absent value compares unequal to "available", so it gets the warning tone, just as expired,
  // deleted and unknown ones do.
  chips->addWidget(scui::chip(box, QStringLiteral("support-call-transcript"), customerTranscriptLabel(t, call.transcriptAvailability),
                        call.transcriptAvailability == QStringLiteral("available") ? HalvixTone::neutral : HalvixTone::warning));
  const QString summary = call.summary.value_or(QString()).trimmed();
  if (!summary.isEmpty()) column->addWidget(scui::text(box, QStringLiteral("support-call-summary"), summary, scui::TextRole::small));
  if (onSupervise) {
    column->addWidget(scui::banner(box, QStringLiteral("support-call-listen-only"), HalvixTone::info, QStringLiteral("mic"),
                             t.text(tx::supportConsoleSuperviseListenOnlyTitle), t.text(tx::supportConsoleSuperviseListenOnlyBody)));
    // One seat request at a time: while one runs no card offers another.
    HalvixButton* listen = scui::smallButton(box, QStringLiteral("support-call-listen-") + call.id, t.text(tx::supportConsoleSuperviseAction),
                                       QStringLiteral("mic"), supervising ? std::function<void()>() : std::move(onSupervise));
    // Since supervising is shared, the buttons of all live calls show as loading together.
    listen->setLoading(supervising);
    column->addWidget(listen, 0, Qt::AlignLeading);
  }
  return box;
}

// Shows the seat as it was granted; the flags come from the seat itself, so the card does not
// assume that it is listen-only.
QWidget* customerSeatCard(QWidget* parent, const AppLocalizations& t, const SupportSupervisorSession& seat,
                          std::function<void()> dismiss) {
  QVBoxLayout* column = nullptr;
  HalvixCard* box = scui::card(parent, QStringLiteral("support-seat-card"), &column);
  column->addWidget(scui::banner(box, QStringLiteral("support-seat-listen-only"), HalvixTone::info, QStringLiteral("mic"),
                           t.text(tx::supportConsoleSuperviseSeatTitle), t.text(tx::supportConsoleSuperviseSeatBody)));
  // Appears only when the seat reports that the caller's number was disclosed, in the alert tone
  // because this concerns the other party.
  if (seat.callerNumberDisclosed)
    column->addWidget(scui::banner(box, QStringLiteral("support-seat-disclosed"), HalvixTone::alert, QStringLiteral("phone"),
                             t.text(tx::supportConsoleSuperviseDisclosedTitle), t.text(tx::supportConsoleSuperviseDisclosedBody)));
  HalvixFlowLayout* chips = scui::chipRow(column);
  if (!seat.role.isEmpty()) chips->addWidget(scui::chip(box, QStringLiteral("support-seat-role"), seat.role, HalvixTone::neutral));
  // Here being able to speak is the exception: it gets the alert tone, while not being able to
  // gets the success tone.
  if (seat.canPublish)
    chips->addWidget(scui::chip(box, QStringLiteral("support-seat-can-speak"), t.text(tx::supportConsoleSuperviseCanSpeak), HalvixTone::alert));
  else
    chips->addWidget(scui::chip(box, QStringLiteral("support-seat-cannot-speak"), t.text(tx::supportConsoleSuperviseCannotSpeak), HalvixTone::success));
  column->addWidget(scui::text(box, QStringLiteral("support-seat-room"), t.text(tx::supportConsoleSuperviseRoom, seat.room), scui::TextRole::small));
  column->addWidget(scui::smallButton(box, QStringLiteral("support-seat-dismiss"), t.text(tx::supportConsoleSuperviseDismiss), {},
                                std::move(dismiss), HalvixButtonVariant::ghost),
                    0, Qt::AlignLeading);
  return box;
}

}  // namespace

// Consent is checked for "account", while an access request asks for the scope "full". The company
// lines section needs no customer consent from this tab and stays through rebuilds.
SupportLinesScreen::SupportLinesScreen(SupportConsoleSession* session, QWidget* parent)
    : SupportCustomerTab(session, QStringLiteral("account"), QStringLiteral("full"), parent) {
  setObjectName(QStringLiteral("support-lines-screen"));
  const AppLocalizations& t = AppLocalizations::of(parent);
  addHeading(t.text(tx::supportConsoleCompanyLinesHeading));
  addSection(new SupportCompanyLinesSection(session, this));
  addHeading(t.text(tx::supportConsoleCustomerCallsHeading));
  start();
}

// Loads the calls once per grant and drops them when consent ends.
void SupportLinesScreen::maybeLoad() {
  if (!session()) return;
  const SupportConsent consent = session()->consentFor(SupportTier::t2, QStringLiteral("account"));
  if (customerConsentOpen(consent) && consent.grant) {
    // The same grant again means that the calls are read or being read already; the id is stored
    // before the read starts, so changes during it end here.
    if (m_loadedGrantId == consent.grant->id) return;
    m_loadedGrantId = consent.grant->id;
    fireAndForget(controller()->loadCalls(consent.grant->id, consent.grant->targetUserId),
                  QStringLiteral("support_console.customer_calls"));
    return;
  }
  // Only a tab that had loaded something is cleared, so repeated session changes without consent
  // do not clear the controller each time.
  if (m_loadedGrantId) {
    m_loadedGrantId.reset();
    controller()->clear();
  }
}

// Asks for a listening seat on one call. Two guards keep requests from overlapping: m_asking
// covers the time the disclosure dialog is open, and the controller's supervising() the request
// itself.
void SupportLinesScreen::supervise(const SupportCall& call) {
  if (!session() || m_asking || controller()->supervising()) return;
  const auto grant = session()->selectedGrant();
  if (!grant) return;
  // The call and the grant are passed as copies, since a reload may replace the controller's list
  // and the session may select another grant while the dialog is open.
  auto run = [](QPointer<SupportLinesScreen> tab, SupportCall chosen, SupportGrant g) -> QCoro::Task<> {
    if (!tab) co_return;
    // Only inbound calls need a yes first; for others the request goes out at once.
    if (chosen.isInbound()) {
      const AppLocalizations& t = AppLocalizations::of(tab);
      tab->m_asking = true;
      auto* body = scui::text(nullptr, QStringLiteral("support-inbound-disclosure-body"), t.text(tx::supportConsoleSuperviseInboundWarningBody));
      HalvixDialog::Options options;
      options.cancelLabel = t.text(tx::supportConsoleRequestCancel);
      const std::optional<bool> yes = co_await HalvixDialog::show<bool>(
          tab, t.text(tx::supportConsoleSuperviseInboundWarningTitle), body, t.text(tx::supportConsoleSuperviseAction), options);
      // The tab may have been closed while the dialog was open, so this check must come before
      // m_asking is written.
      if (!tab) co_return;
      // Reset before the answer is looked at; otherwise a cancelled dialog would block each later
      // request.
      tab->m_asking = false;
      // Cancelled or dismissed: nothing is sent.
      if (!yes.value_or(false)) co_return;
    }
    // Stored only after any warning was accepted, so stepUp() repeats a request that was really
    // made and not one that was cancelled.
    tab->m_lastChosen = chosen;
    const QString callId = chosen.id;
    const QString grantId = g.id;
    const QString userId = g.targetUserId;
    (void)co_await tab->controller()->supervise(callId, grantId, userId);
  };
  fireAndForget(run(QPointer<SupportLinesScreen>(this), call, *grant), QStringLiteral("support_console.supervise"));
}

// Offered on a failed seat request: the identity is confirmed once more and, if that succeeds, the
// last request is repeated.
void SupportLinesScreen::stepUp() {
  auto run = [](QPointer<SupportLinesScreen> tab) -> QCoro::Task<> {
    if (!tab || !tab->session()) co_return;
    const bool confirmed = co_await SupportStepUpSheet::show(tab, tab->session());
    // The same call again; an inbound one asks again too.
    if (confirmed && tab && tab->m_lastChosen) tab->supervise(*tab->m_lastChosen);
  };
  fireAndForget(run(QPointer<SupportLinesScreen>(this)), QStringLiteral("support_console.step_up"));
}

// Draws one of five states: loading, failure, no calls, the list, or unread. A failure to read the
// calls replaces the list, while a failed seat request is shown above it, because the calls are
// still valid.
void SupportLinesScreen::fillBody(QVBoxLayout* column) {
  QWidget* host = column->parentWidget();
  const AppLocalizations& t = AppLocalizations::of(this);
  SupportCustomerController* c = controller();
  QPointer<SupportLinesScreen> self(this);
  if (c->callsLoading()) {
    auto* loading = new HalvixLoadingState(t.text(tx::supportConsoleCallsLoading), host);
    loading->setObjectName(QStringLiteral("support-calls-loading"));
    column->addWidget(loading);
  } else if (c->callsFailure()) {
    SupportFailureActions actions;
    actions.retry = [self] {
      if (self) self->retry();
    };
    actions.requestAccess = [self] {
      if (self) self->requestAccess();
    };
    // A read that succeeded with no calls has its own view, so it is not mistaken for calls that
    // were never read.
    column->addWidget(new SupportFailureView(SupportShownError::of(*c->callsFailure()), actions, host));
  } else if (c->callsLoaded() && c->calls().isEmpty()) {
    column->addWidget(customerEmpty(host, QStringLiteral("support-calls-empty"), QStringLiteral("phone"),
                                    t.text(tx::supportConsoleCallsEmptyTitle), t.text(tx::supportConsoleCallsEmptyBody)));
  } else if (c->callsLoaded()) {
    // The seat stands above the calls and stays through rebuilds until the controller no longer
    // holds it.
    if (c->supervisorSession())
      column->addWidget(customerSeatCard(host, t, *c->supervisorSession(), [self] {
        if (self) self->controller()->dismissSupervisorSession();
      }));
    // An old failure is hidden while a new request runs. It has no retry of its own, as pressing
    // the button on the call does the same; a step-up is offered instead.
    if (c->superviseFailure() && !c->supervising()) {
      SupportFailureActions actions;
      actions.requestAccess = [self] {
        if (self) self->requestAccess();
      };
      actions.stepUp = [self] {
        if (self) self->stepUp();
      };
      auto* failure = new SupportFailureView(SupportShownError::of(*c->superviseFailure()), actions, host);
      // Tells this failure view apart from the one for reading the calls, which is of the same
      // class.
      failure->setProperty("supervise", true);
      column->addWidget(failure);
    }
    for (const SupportCall& call : c->calls()) {
      std::function<void()> onSupervise;
      // Only live calls get the action, so ended ones are drawn without a button. The call is
      // captured by value, as the loop's reference would not outlive this function.
      if (call.isLive)
        onSupervise = [self, call] {
          if (self) self->supervise(call);
        };
      column->addWidget(customerCallCard(host, t, call, c->supervising(), onSupervise));
    }
  } else {
    // Reached when consent is open but no read has been made, for instance because there is no
    // grant to read with.
    column->addWidget(customerEmpty(host, QStringLiteral("support-calls-unread"), QStringLiteral("alarm"),
                                    t.text(tx::supportConsoleCallsUnreadTitle), t.text(tx::supportConsoleCallsUnreadBody)));
  }
}
