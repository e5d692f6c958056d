/*
 * Builds the agents, connectors and lines sections of a company, each gated by the session's
 * consent for one authority. A session change first passes through maybeLoad(), which starts one
 * load per grant or clears the controller, while a controller change goes straight to the look.
 * Both end in a queued rebuild() that replaces the whole content: the consent banner, then
 * whatever the subclass's fillArea() draws from the controller's state. Long lists go through
 * addCard(), which builds cards near the viewport and leaves spacers for the rest.
 * realizeVisible() swaps those spacers for cards as scrolling, showing or resizing brings them
 * near. Subclass constructors must end with start(), since loading and filling are theirs.
 */
#include "features/support_console/presentation/widgets/support_company_sections.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "features/support_console/presentation/controller/support_company_controller.h"
#include "features/support_console/presentation/controller/support_console_session.h"
#include "features/support_console/presentation/widgets/support_company_consent_banner.h"
#include "features/support_console/presentation/widgets/support_company_ui.h"
#include "features/support_console/presentation/widgets/support_console_views.h"
#include "l10n/keys/support.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QScrollArea>
#include <QScrollBar>

namespace scui = SupportCompanyUi;

namespace {

// Stricter than sectionShowsArea(): a grant must be present as well, which is what lets
// maybeLoad() read consent.grant->id. With notRequired and no grant, the area is shown but nothing
// is loaded, so fillArea() falls through to its "unread" state.
bool sectionConsentInForce(const SupportConsent& c) {
  return (c.state == SupportConsentState::notRequired || c.state == SupportConsentState::active) && c.grant;
}

bool sectionShowsArea(const SupportConsent& c) {
  return c.state == SupportConsentState::notRequired || c.state == SupportConsentState::active;
}

// Only the retry action is filled in. Failures of a section's main list pass a real handler;
// failures of details opened under a card pass an empty one.
QWidget* sectionFailure(QWidget* parent, const SupportConsoleFailure& failure, std::function<void()> retry) {
  SupportFailureActions actions;
  actions.retry = std::move(retry);
  return new SupportFailureView(SupportShownError::of(failure), actions, parent);
}

QWidget* sectionEmpty(QWidget* parent, const QString& name, const QString& glyph, const QString& title,
                      const QString& body) {
  auto* empty = new HalvixEmptyState(title, body, NavGlyphs::icon(glyph, 32, hv(parent).textMuted), nullptr, parent);
  empty->setObjectName(name);
  return empty;
}

QWidget* sectionLoading(QWidget* parent, const QString& name, const QString& message) {
  auto* loading = new HalvixLoadingState(message, parent);
  loading->setObjectName(name);
  return loading;
}

// The property that names a built card of a section's list.
constexpr char kSectionCardKey[] = "supportCardKey";

// The visible part of the viewport and half a screen below it: cards in it are built.
QRect sectionNearRect(const QWidget* viewport) { return viewport->rect().adjusted(0, 0, 0, viewport->height() / 2); }

// A name of blanks only counts as missing, so "  " gives the id. Any other name is returned as it
// is, outer spaces included.
QString sectionTitleOr(const QString& name, const QString& id) { return name.trimmed().isEmpty() ? id : name; }

// Header row of a card: an icon, a title and a status chip.
void sectionHeader(QWidget* parent, QVBoxLayout* column, const QString& glyph, HalvixTone iconTone,
                   const QString& title, QWidget* chipWidget) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addWidget(scui::icon(parent, glyph, iconTone));
  // The stretch of 1 gives the title all the spare width, which pushes the chip to the far end of
  // the row.
  row->addWidget(scui::text(parent, QStringLiteral("support-card-title"), title, scui::TextRole::title), 1);
  // Null is a valid chip: connector and line cards pass it when the backend sent no status.
  if (chipWidget) row->addWidget(chipWidget);
  column->addLayout(row);
}

}  // namespace

// ---- The shared section ----

SupportCompanySection::SupportCompanySection(SupportConsoleSession* session, QString authority, QWidget* parent)
    : QWidget(parent), m_session(session), m_authority(std::move(authority)) {
  // The controller is a child of the section, so its loaded content lives no longer than the
  // section. Without a session the shared gateway is used, though maybeLoad() then never starts a
  // load.
  m_controller = new SupportCompanyController(session ? session->gateway() : HttpSupportConsoleGateway::shared(), this);
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(0);
  // The controller's news changes only what is drawn. It must not lead to maybeLoad(), because
  // grants are the session's matter.
  connect(m_controller, &ChangeNotifier::changed, this, [this] { scheduleRebuild(); });
  if (m_session)
    connect(m_session, &ChangeNotifier::changed, this, [this] {
      // A session change may bring another grant or end the consent, so the content is loaded or
      // cleared first. The rebuild is queued and therefore draws the state after that step.
      maybeLoad();
      scheduleRebuild();
    });
}

SupportCompanySection::~SupportCompanySection() = default;

// Called by the subclass constructors, not by the base: during the base constructor, calls to
// load() and fillArea() would not reach the subclass. The first rebuild is direct, so the section
// already has its content when the constructor returns.
void SupportCompanySection::start() {
  maybeLoad();
  rebuild();
}

// The grant selected in the session, without regard to this section's authority. The cards' open
// buttons use it, while load() is given the grant found in the consent.
std::optional<QString> SupportCompanySection::selectedCompanyGrantId() const {
  if (!m_session) return std::nullopt;
  const auto grant = m_session->selectedCompanyGrant();
  return grant ? std::optional<QString>(grant->id) : std::nullopt;
}

// m_loadedGrantId holds the grant whose load was last started. For example, consent under grant A
// loads A, further session changes with A do nothing, choosing B loads B, and the end of the
// consent clears the controller.
void SupportCompanySection::maybeLoad() {
  if (!m_session) return;
  const SupportConsent consent = m_session->companyConsentFor(m_authority);
  if (sectionConsentInForce(consent)) {
    if (m_loadedGrantId != consent.grant->id) {
      // Noted before load() runs, so a session change that arrives while the answer is on its way
      // does not start the same load twice. It also means a failed load is not repeated until
      // retry() is called.
      m_loadedGrantId = consent.grant->id;
      load(consent.grant->id);
    }
    return;
  }
  // The consent is no longer in force: what was read under it must leave the screen. The reset
  // also makes a later consent under the same grant load afresh.
  if (m_loadedGrantId) {
    m_loadedGrantId.reset();
    m_controller->clear();
  }
}

// Forgetting the grant makes maybeLoad() treat the same one as new. The consent is checked again
// on the way, so nothing is sent if it has ended in the meantime.
void SupportCompanySection::retry() {
  m_loadedGrantId.reset();
  maybeLoad();
}

// The session and controller notify from inside the section's own buttons:
// the look is replaced after the event that caused it.
void SupportCompanySection::scheduleRebuild() {
  // Several notifications in one turn of the event loop give one rebuild, which draws the latest
  // state.
  if (m_rebuildPending) return;
  m_rebuildPending = true;
  // With the section as context object, Qt drops the queued call if the section is destroyed
  // first.
  QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void SupportCompanySection::rebuild() {
  // Cleared at the start, so a change that arrives during the rebuild can queue the next one.
  m_rebuildPending = false;
  // Must come before the old content is hidden, because it measures the old cards and only visible
  // ones count.
  rememberCards();
  // The keys are spacers owned by the old layout and would dangle once that layout is deleted. It
  // must also be empty before addCard() starts to fill it again.
  m_later.clear();
  if (m_content) {
    m_column->removeWidget(m_content);
    // Deletion waits for the event loop, so the old content is hidden now to keep it from being
    // seen beside the new one.
    m_content->hide();
    m_content->deleteLater();
  }
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  if (m_session) {
    const SupportConsent consent = m_session->companyConsentFor(m_authority);
    // The banner keeps these callbacks, so they hold a guarded pointer and do nothing once the
    // session is gone.
    QPointer<SupportConsoleSession> session = m_session;
    auto select = [session](QString id) {
      if (session) session->selectCompanyGrant(id);
    };
    auto refresh = [session] {
      if (session) fireAndForget(session->refreshGrants(), QStringLiteral("support_console.company_grants"));
    };
    // Ending access is offered only where the area is shown; otherwise the banner gets an empty
    // function.
    std::function<void()> revoke = sectionShowsArea(consent) ? revokeAction() : std::function<void()>();
    column->addWidget(new SupportCompanyConsentBanner(consent, m_session->companyGrants(), select, m_authority, refresh,
                                                      revoke, content));
    // Without consent the section consists of the banner alone, and no company content is drawn
    // even if the controller still holds some.
    if (sectionShowsArea(consent)) fillArea(column);
  }
  m_content = content;
  m_column->addWidget(content);
  // A child added to a visible parent is not shown at once. Without this, realizeVisible() below
  // would find the content hidden and put the work off to a later turn.
  if (isVisible()) content->show();
  // No spacers were left, so there is nothing to build later.
  if (m_later.isEmpty()) return;
  // A first answer in sight is built before the section is next painted;
  // otherwise the cards in sight were built above and the rest can follow.
  QScrollArea* area = scrollArea();
  // True when some part of the section lies in the near area, or when no scroll area exists. A
  // section far down the page need not build its cards before the next paint.
  const bool nearSight = !area || QRect(mapTo(area->viewport(), QPoint(0, 0)), size()).intersects(sectionNearRect(area->viewport()));
  // An empty m_inSight means addCard() has built nothing, so a section near sight would show only
  // blank space where its cards belong. The direct call prevents that flash.
  if (m_inSight.isEmpty() && nearSight)
    realizeVisible();
  else
    realizeSoon();
}

// The key must be unique in the section and stay the same across rebuilds, because remembered
// heights and the in-sight set are looked up by it. The builder may run long after fillArea() has
// returned, so it must hold copies of its data and no references into the controller.
void SupportCompanySection::addCard(QVBoxLayout* column, const QString& key, int estimatedHeight, CardBuilder build) {
  if (m_inSight.contains(key)) {
    QWidget* card = build(column->parentWidget());
    // rememberCards() recognises a card by this property; a widget without it is neither measured
    // nor kept in sight.
    card->setProperty(kSectionCardKey, key);
    column->addWidget(card);
    return;
  }
  // Space only, not a widget: a long list costs what is built of it.
  auto* later = new QSpacerItem(0, m_cardHeights.value(key, estimatedHeight), QSizePolicy::Minimum, QSizePolicy::Fixed);
  // The layout owns the spacer from here on; m_later only points to it.
  column->addItem(later);
  // The estimate counts only until the card has been seen. An agent card estimated at 150 and
  // measured at 212 leaves a spacer of 212 on the next rebuild, so the page length stays steady.
  m_later.insert(later, LaterCard{key, std::move(build)});
}

// The in-sight set is made anew each time, while the measured heights are kept and updated, so a
// card that has scrolled away still leaves a gap of the right size.
void SupportCompanySection::rememberCards() {
  m_inSight.clear();
  // The first rebuild has no old cards to measure.
  if (!m_content) return;
  QScrollArea* area = scrollArea();
  QWidget* viewport = area ? area->viewport() : nullptr;
  // Without a scroll area no card is marked as in sight. All of them become spacers first, and
  // realizeVisible() then builds the whole list.
  const QRect near = viewport ? sectionNearRect(viewport) : QRect();
  // Cards are direct children of the content, so one level is enough. The banner and the loading,
  // empty and detail widgets carry no key and are passed over.
  for (QObject* child : m_content->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    // A hidden widget may never have been laid out, and its height would spoil the remembered one.
    if (!w || !w->isVisible()) continue;
    const QString key = w->property(kSectionCardKey).toString();
    if (key.isEmpty()) continue;
    m_cardHeights.insert(key, w->height());
    // Cards in sight are built again at once, so the page keeps its place.
    if (viewport && QRect(w->mapTo(viewport, QPoint(0, 0)), w->size()).intersects(near)) m_inSight.insert(key);
  }
}

// Finds the nearest scroll area above the section. The search runs on each call because the
// section may be placed in its page only after its constructor has run.
QScrollArea* SupportCompanySection::scrollArea() {
  QScrollArea* area = nullptr;
  for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget()) area = qobject_cast<QScrollArea*>(w);
  // Connects once per area: without the comparison, each call would add another pair of
  // connections.
  if (area && area != m_watchedArea) {
    m_watchedArea = area;
    // Scrolling builds at once, so a card is in place as soon as its gap comes near.
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
      if (!m_later.isEmpty()) realizeVisible();
    });
    // The page grew or shrank under the visible part: other cards may have come near.
    connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
      // Queued and not direct: realizeVisible() delivers layout requests itself, which can change
      // the range, and a direct call would enter it again from within.
      if (!m_later.isEmpty()) realizeSoon();
    });
  }
  return area;
}

// realizeVisible() gives up while the section is hidden and leaves the spacers as they are.
// Becoming visible is what starts the work again.
void SupportCompanySection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_later.isEmpty()) realizeSoon();
}

// A new size can rewrap text and move spacers into the near area without any scrolling.
void SupportCompanySection::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!m_later.isEmpty()) realizeSoon();
}

// At most one pass is waiting at a time, however many scroll, show and resize events ask for it.
void SupportCompanySection::realizeSoon() {
  if (m_realizeQueued) return;
  m_realizeQueued = true;
  QMetaObject::invokeMethod(this, [this] {
    // Must be cleared before the pass, which may itself need to queue the next one.
    m_realizeQueued = false;
    realizeVisible();
  }, Qt::QueuedConnection);
}

// Replaces each spacer near the visible part by its card at the same place in the layout. Cards
// once built stay until the next rebuild.
void SupportCompanySection::realizeVisible() {
  if (m_later.isEmpty() || !m_content || !isVisible()) return;
  // Cards just put in place have no place to measure until they are shown.
  if (!m_content->isVisible()) {
    // The section is visible but its content is not shown yet, so try again on the next turn.
    realizeSoon();
    return;
  }
  QList<QSpacerItem*> due;
  if (QScrollArea* area = scrollArea()) {
    // The scroll area sizes its page to the page's new height first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* viewport = area->viewport();
    const QRect near = sectionNearRect(viewport);
    // Spacers are placed in the content's coordinates, the near area in the viewport's. With a
    // viewport 600 high the near area is 900 high. When the content is scrolled to y = -400, a
    // spacer at 1200 with height 150 lands at 800 to 950 and is due; one at 1350 lands at 950 and
    // waits.
    const QPoint origin = m_content->mapTo(viewport, QPoint(0, 0));
    // The due spacers are only collected here, because taking entries out of m_later during the
    // walk would upset the iterator.
    for (auto it = m_later.cbegin(); it != m_later.cend(); ++it)
      if (it.key()->geometry().translated(origin).intersects(near)) due.append(it.key());
  } else {
    // Outside a scroll area everything is in sight.
    due = m_later.keys();
  }
  // This ends the chain of passes: another is queued below only after a pass that has built
  // something.
  if (due.isEmpty()) return;
  // The cast holds because rebuild() gives the content a QVBoxLayout; change both together.
  auto* layout = static_cast<QVBoxLayout*>(m_content->layout());
  for (QSpacerItem* later : due) {
    // The entry leaves the map before its spacer is deleted, so no key points to freed memory.
    const LaterCard entry = m_later.take(later);
    // Looked up for each spacer just before the swap, so the card takes exactly its place, ahead
    // of any details that follow it.
    const int at = layout->indexOf(later);
    // takeAt() hands the item over to the caller, who must delete it.
    delete layout->takeAt(at);
    QWidget* card = entry.build(m_content);
    card->setProperty(kSectionCardKey, entry.key);
    layout->insertWidget(at, card);
    // Shown at once, so that the next rememberCards() finds it visible and can measure it.
    card->show();
  }
  // The built cards moved what follows them: look again once laid out.
  if (!m_later.isEmpty()) realizeSoon();
}

// ---- Agents ----

namespace {

// `expanded` changes only the button's label; the opened instructions are a separate widget after
// the card. An empty onInstructions leaves the button out.
QWidget* agentCard(QWidget* parent, const AppLocalizations& t, const SupportCompanyAgent& agent, bool expanded,
                   std::function<void()> onInstructions) {
  QVBoxLayout* column = nullptr;
  HalvixCard* box = scui::card(parent, QStringLiteral("support-company-agent-") + agent.agentId, &column);
  sectionHeader(box, column, QStringLiteral("sparkle"), agent.isEnabled ? HalvixTone::success : HalvixTone::neutral,
                sectionTitleOr(agent.name, agent.agentId),
                agent.isEnabled ? scui::chip(box, QStringLiteral("support-agent-on"), t.text(tx::supportConsoleCompanyAgentOn), HalvixTone::success)
                                : scui::chip(box, QStringLiteral("support-agent-off"), t.text(tx::supportConsoleCompanyAgentOff), HalvixTone::warning));
  if (agent.description && !agent.description->trimmed().isEmpty())
    column->addWidget(scui::text(box, QStringLiteral("support-agent-description"), agent.description->trimmed(), scui::TextRole::small));
  HalvixFlowLayout* chips = scui::chipRow(column);
  // An agent without a published version gets an alert chip instead of a number.
  if (agent.publishedVersionNumber)
    chips->addWidget(scui::chip(box, QStringLiteral("support-agent-published"),
                          t.text(tx::supportConsoleCompanyAgentPublished, *agent.publishedVersionNumber), HalvixTone::neutral,
                          QStringLiteral("send")));
  else
    chips->addWidget(scui::chip(box, QStringLiteral("support-agent-unpublished"), t.text(tx::supportConsoleCompanyAgentNoPublished),
                          HalvixTone::alert, QStringLiteral("send")));
  // Shown whether or not a version is published, so a card with published 3 and current 5 tells
  // staff that the two differ.
  chips->addWidget(scui::chip(box, QStringLiteral("support-agent-latest"),
                        t.text(tx::supportConsoleCompanyAgentDraft, agent.currentVersionNumber), HalvixTone::neutral));
  if (onInstructions)
    column->addWidget(scui::smallButton(box, QStringLiteral("support-company-instructions-") + agent.agentId,
                                  expanded ? t.text(tx::supportConsoleCompanyInstructionsHide)
                                           : t.text(tx::supportConsoleCompanyInstructionsShow),
                                  QStringLiteral("book"), std::move(onInstructions)),
                      0, Qt::AlignLeading);
  return box;
}

QWidget* instructionsCard(QWidget* parent, const AppLocalizations& t, const SupportCompanyAgentInstructions& i) {
  QVBoxLayout* column = nullptr;
  HalvixCard* box = scui::card(parent, QStringLiteral("support-company-instructions-card"), &column);
  sectionHeader(box, column, QStringLiteral("book"), HalvixTone::neutral,
                t.text(tx::supportConsoleCompanyInstructionsVersion, i.versionNumber),
                i.isPublished ? scui::chip(box, QStringLiteral("support-instructions-live"),
                                     t.text(tx::supportConsoleCompanyInstructionsLive), HalvixTone::success)
                              : scui::chip(box, QStringLiteral("support-instructions-draft"),
                                     t.text(tx::supportConsoleCompanyInstructionsDraft), HalvixTone::neutral));
  QLabel* body = scui::text(box, QStringLiteral("support-company-instructions-text"), i.instructions, scui::TextRole::body);
  // Labels are not selectable by default; this lets staff mark and copy the text by mouse or
  // keyboard.
  body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  column->addWidget(body);
  // One selection is enough for the line: two tools and no connectors are shown as 2 and 0.
  if (!i.selectedToolIds.isEmpty() || !i.selectedConnectorIds.isEmpty())
    column->addWidget(scui::text(box, QStringLiteral("support-instructions-selections"),
                           t.text(tx::supportConsoleCompanyInstructionsSelections, int(i.selectedToolIds.size()),
                                                                         int(i.selectedConnectorIds.size())),
                           scui::TextRole::muted));
  return box;
}

}  // namespace

// The authority given here decides which consent the base class asks the session for. start()
// comes last, when the section is fully set up.
SupportCompanyAgentsSection::SupportCompanyAgentsSection(SupportConsoleSession* session, QWidget* parent)
    : SupportCompanySection(session, QStringLiteral("read.restricted"), parent) {
  setObjectName(QStringLiteral("support-company-agents-section"));
  start();
}

// Nobody waits for the result: the answer or failure is kept by the controller, whose change
// notice leads to a rebuild.
void SupportCompanyAgentsSection::load(const QString& grantId) {
  fireAndForget(controller()->loadAgents(grantId), QStringLiteral("support_console.company_agents"));
}

// The order of the branches matters: loading hides an earlier failure, and a failure hides an
// earlier list. The last branch is reached when nothing was ever asked for, for example when no
// consent is required but no grant is there.
void SupportCompanyAgentsSection::fillArea(QVBoxLayout* column) {
  QWidget* host = column->parentWidget();
  const AppLocalizations& t = AppLocalizations::of(this);
  SupportCompanyController* c = controller();
  QPointer<SupportCompanyAgentsSection> self(this);
  if (c->agentsLoading()) {
    column->addWidget(sectionLoading(host, QStringLiteral("support-company-agents-loading"),
                                     t.text(tx::supportConsoleCompanyAgentsLoading)));
  } else if (c->agentsFailure()) {
    column->addWidget(sectionFailure(host, *c->agentsFailure(), [self] {
      if (self) self->retry();
    }));
  } else if (c->agentsLoaded() && c->agents().isEmpty()) {
    column->addWidget(sectionEmpty(host, QStringLiteral("support-company-agents-empty"), QStringLiteral("sparkle"),
                                   t.text(tx::supportConsoleCompanyAgentsEmptyTitle), t.text(tx::supportConsoleCompanyAgentsEmptyBody)));
  } else if (c->agentsLoaded()) {
    // Without a selected grant `open` stays empty and the cards are drawn without their button.
    const std::optional<QString> grantId = selectedCompanyGrantId();
    for (const SupportCompanyAgent& agent : c->agents()) {
      // The controller holds a single agent id, so opening one agent's instructions closes those
      // of another.
      const bool expanded = c->instructionsAgentId() == agent.agentId;
      std::function<void()> open;
      if (grantId) {
        const QString agentId = agent.agentId;
        const QString grant = *grantId;
        // The same call is made whether the button reads show or hide. The ids are copied, because
        // the list may have been replaced by the time the button is pressed.
        open = [self, agentId, grant] {
          if (self)
            fireAndForget(self->controller()->openInstructions(agentId, grant),
                          QStringLiteral("support_console.agent_instructions"));
        };
      }
      // The agent is captured by value because the builder may run after the controller's list has
      // changed. Plain `this` is enough, as the builder is kept only in the section's own m_later.
      addCard(column, QStringLiteral("support-company-agent-") + agent.agentId, 150,
              [this, agent, expanded, open](QWidget* parent) {
                return agentCard(parent, AppLocalizations::of(this), agent, expanded, open);
              });
      if (!expanded) continue;
      // Details go straight into the column and are not put off like cards. They keep their place
      // below the card even while it is a spacer, since the swap is one for one.
      if (c->instructionsLoading())
        column->addWidget(sectionLoading(host, QStringLiteral("support-company-instructions-loading"),
                                         t.text(tx::supportConsoleCompanyInstructionsLoading)));
      else if (c->instructionsFailure())
        column->addWidget(sectionFailure(host, *c->instructionsFailure(), {}));
      else if (c->instructions())
        column->addWidget(instructionsCard(host, t, *c->instructions()));
    }
  } else {
    // Says that the agents have not been read, which must not look like an empty list.
    column->addWidget(sectionEmpty(host, QStringLiteral("support-company-agents-unread"), QStringLiteral("alarm"),
                                   t.text(tx::supportConsoleCompanyAgentsUnreadTitle), t.text(tx::supportConsoleCompanyAgentsUnreadBody)));
  }
}

// ---- Connectors ----

namespace {

// isUsable sets the colour of both the icon and the status chip; the status text itself is shown
// as sent and not interpreted.
QWidget* connectorCard(QWidget* parent, const AppLocalizations& t, const SupportCompanyConnector& c, bool expanded,
                       std::function<void()> onTools) {
  QVBoxLayout* column = nullptr;
  HalvixCard* box = scui::card(parent, QStringLiteral("support-company-connector-") + c.connectorId, &column);
  const HalvixTone health = c.isUsable ? HalvixTone::success : HalvixTone::warning;
  sectionHeader(box, column, QStringLiteral("link"), health, sectionTitleOr(c.name, c.connectorId),
                c.status.isEmpty() ? nullptr : scui::chip(box, QStringLiteral("support-connector-status"), c.status, health));
  HalvixFlowLayout* chips = scui::chipRow(column);
  if (!c.kind.isEmpty()) chips->addWidget(scui::chip(box, QStringLiteral("support-connector-kind"), c.kind, HalvixTone::neutral));
  if (!c.scope.isEmpty()) chips->addWidget(scui::chip(box, QStringLiteral("support-connector-scope"), c.scope, HalvixTone::neutral));
  chips->addWidget(scui::chip(box, QStringLiteral("support-connector-reach"),
                        c.isOnPremises() ? t.text(tx::supportConsoleCompanyConnectorOnPremises)
                                         : t.text(tx::supportConsoleCompanyConnectorPlatformDialled),
                        HalvixTone::neutral, QStringLiteral("hub")));
  // Only the lack of an endpoint gets a chip; its presence is not mentioned.
  if (!c.hasEndpoint)
    chips->addWidget(scui::chip(box, QStringLiteral("support-connector-no-endpoint"), t.text(tx::supportConsoleCompanyConnectorNoEndpoint),
                          HalvixTone::alert, QStringLiteral("link")));
  // Tells only whether a credential exists, in either case; no part of it is shown.
  chips->addWidget(scui::chip(box, QStringLiteral("support-connector-credential"),
                        c.hasCredential ? t.text(tx::supportConsoleCompanyConnectorHasCredential)
                                        : t.text(tx::supportConsoleCompanyConnectorNoCredential),
                        HalvixTone::neutral, QStringLiteral("shield")));
  // A missing time of last health is read as "never reached", so a connector that worked once and
  // fails now does not get this chip.
  if (!c.lastHealthyAt)
    chips->addWidget(scui::chip(box, QStringLiteral("support-connector-never-reached"),
                          t.text(tx::supportConsoleCompanyConnectorNeverReached), HalvixTone::warning, QStringLiteral("cloud_off")));
  // The banner gets the error's class and a number about its text, not the text itself.
  if (c.lastErrorClass)
    column->addWidget(scui::banner(box, QStringLiteral("support-connector-last-failure"), HalvixTone::warning,
                             QStringLiteral("sync_problem"), t.text(tx::supportConsoleCompanyConnectorErrorTitle, *c.lastErrorClass),
                             t.text(tx::supportConsoleCompanyConnectorErrorBody, c.lastErrorChars)));
  HalvixFlowLayout* counts = scui::chipRow(column);
  const SupportConnectorToolCounts& n = c.toolCounts;
  // Usable out of total is shown even at zero; the chips below appear only above zero. With 12
  // tools, 9 usable, 2 drifted, 1 pending and none unclassified, the row has three chips.
  counts->addWidget(scui::chip(box, QStringLiteral("support-connector-tools-usable"),
                         t.text(tx::supportConsoleCompanyToolsUsable, n.usable, n.total), HalvixTone::neutral,
                         QStringLiteral("settings")));
  if (n.drifted > 0)
    counts->addWidget(scui::chip(box, QStringLiteral("support-connector-tools-drifted"), t.text(tx::supportConsoleCompanyToolsDrifted, n.drifted),
                           HalvixTone::alert, QStringLiteral("sync_problem")));
  if (n.unclassified > 0)
    counts->addWidget(scui::chip(box, QStringLiteral("support-connector-tools-unclassified"),
                           t.text(tx::supportConsoleCompanyToolsUnclassified, n.unclassified), HalvixTone::warning));
  if (n.pending > 0)
    counts->addWidget(scui::chip(box, QStringLiteral("support-connector-tools-pending"), t.text(tx::supportConsoleCompanyToolsPending, n.pending),
                           HalvixTone::warning));
  // A connector that reports no tools has nothing to open, so the button needs both a positive
  // total and a handler.
  if (n.total > 0 && onTools)
    column->addWidget(scui::smallButton(box, QStringLiteral("support-connector-tools-") + c.connectorId,
                                  expanded ? t.text(tx::supportConsoleCompanyToolsHide) : t.text(tx::supportConsoleCompanyToolsShow),
                                  QStringLiteral("settings"), std::move(onTools)),
                      0, Qt::AlignLeading);
  return box;
}

QWidget* toolsCard(QWidget* parent, const AppLocalizations& t, const SupportConnectorTools& tools) {
  QVBoxLayout* column = nullptr;
  HalvixCard* box = scui::card(parent, QStringLiteral("support-connector-tools-card"), &column);
  for (const SupportConnectorTool& tool : tools.tools) {
    auto* row = new QWidget(box);
    row->setObjectName(QStringLiteral("support-connector-tool-") + tool.toolId);
    auto* rc = new QVBoxLayout(row);
    rc->setContentsMargins(0, 0, 0, 0);
    rc->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->addWidget(scui::text(row, QStringLiteral("support-tool-name"), sectionTitleOr(tool.name, tool.toolId), scui::TextRole::strong), 1);
    // The colour follows isUsable, not the wording of the approval, so a new status text from the
    // backend needs no change here.
    if (!tool.approvalStatus.isEmpty())
      head->addWidget(scui::chip(row, QStringLiteral("support-tool-approval"), tool.approvalStatus,
                                 tool.isUsable ? HalvixTone::success : HalvixTone::warning));
    rc->addLayout(head);
    HalvixFlowLayout* chips = scui::chipRow(rc);
    // Sensitivity and effect are joined only for a classified tool; otherwise one warning chip
    // takes their place.
    if (tool.isClassified())
      chips->addWidget(scui::chip(row, QStringLiteral("support-tool-class"), tool.sensitivity + QStringLiteral(" · ") + tool.effect,
                            HalvixTone::neutral));
    else
      chips->addWidget(scui::chip(row, QStringLiteral("support-tool-unclassified"), t.text(tx::supportConsoleCompanyToolUnclassified),
                            HalvixTone::warning));
    // Drift and revocation are independent of approval and of each other, so one tool can show all
    // of these chips.
    if (tool.hasDrifted)
      chips->addWidget(scui::chip(row, QStringLiteral("support-tool-drifted"), t.text(tx::supportConsoleCompanyToolDrifted), HalvixTone::alert,
                            QStringLiteral("sync_problem")));
    if (tool.revocationReason)
      chips->addWidget(scui::chip(row, QStringLiteral("support-tool-revoked"), *tool.revocationReason, HalvixTone::neutral));
    column->addWidget(row);
  }
  return box;
}

}  // namespace

SupportCompanyConnectorsSection::SupportCompanyConnectorsSection(SupportConsoleSession* session, QWidget* parent)
    : SupportCompanySection(session, QStringLiteral("connector.view"), parent) {
  setObjectName(QStringLiteral("support-company-connectors-section"));
  start();
}

void SupportCompanyConnectorsSection::load(const QString& grantId) {
  fireAndForget(controller()->loadConnectors(grantId), QStringLiteral("support_console.company_connectors"));
}

// Follows the same order of states as the agents' section, but the list comes inside an answer
// that also carries redactions.
void SupportCompanyConnectorsSection::fillArea(QVBoxLayout* column) {
  QWidget* host = column->parentWidget();
  const AppLocalizations& t = AppLocalizations::of(this);
  SupportCompanyController* c = controller();
  QPointer<SupportCompanyConnectorsSection> self(this);
  if (c->connectorsLoading()) {
    column->addWidget(sectionLoading(host, QStringLiteral("support-company-connectors-loading"),
                                     t.text(tx::supportConsoleCompanyConnectorsLoading)));
  } else if (c->connectorsFailure()) {
    column->addWidget(sectionFailure(host, *c->connectorsFailure(), [self] {
      if (self) self->retry();
    }));
  } else if (c->connectorsLoaded() && c->connectors()) {
    // A reference into the controller, good for this call only; whatever a builder needs later is
    // copied into its capture.
    const SupportCompanyConnectors& answer = *c->connectors();
    // There is no return here: the loop below simply does nothing, and withheld fields are still
    // reported under an empty list.
    if (answer.connectors.isEmpty())
      column->addWidget(sectionEmpty(host, QStringLiteral("support-company-connectors-empty"), QStringLiteral("link"),
                                     t.text(tx::supportConsoleCompanyConnectorsEmptyTitle),
                                     t.text(tx::supportConsoleCompanyConnectorsEmptyBody)));
    const std::optional<QString> grantId = selectedCompanyGrantId();
    for (const SupportCompanyConnector& connector : answer.connectors) {
      const bool expanded = c->toolsConnectorId() == connector.connectorId;
      std::function<void()> open;
      if (grantId) {
        const QString id = connector.connectorId;
        const QString grant = *grantId;
        open = [self, id, grant] {
          if (self) fireAndForget(self->controller()->openTools(id, grant), QStringLiteral("support_console.connector_tools"));
        };
      }
      addCard(column, QStringLiteral("support-company-connector-") + connector.connectorId, 170,
              [this, connector, expanded, open](QWidget* parent) {
                return connectorCard(parent, AppLocalizations::of(this), connector, expanded, open);
              });
      if (!expanded) continue;
      // An empty tool list has its own branch, because the connector's count and the list come
      // from separate answers and may disagree.
      if (c->toolsLoading())
        column->addWidget(sectionLoading(host, QStringLiteral("support-connector-tools-loading"),
                                         t.text(tx::supportConsoleCompanyToolsLoading)));
      else if (c->toolsFailure())
        column->addWidget(sectionFailure(host, *c->toolsFailure(), {}));
      else if (c->tools() && c->tools()->tools.isEmpty())
        column->addWidget(sectionEmpty(host, QStringLiteral("support-connector-tools-empty"), QStringLiteral("settings"),
                                       t.text(tx::supportConsoleCompanyToolsEmptyTitle), t.text(tx::supportConsoleCompanyToolsEmptyBody)));
      else if (c->tools())
        column->addWidget(toolsCard(host, t, *c->tools()));
    }
    if (!answer.redactions.isEmpty()) column->addWidget(new SupportRedactionNotice(answer.redactions, host));
  } else {
    column->addWidget(sectionEmpty(host, QStringLiteral("support-company-connectors-unread"), QStringLiteral("alarm"),
                                   t.text(tx::supportConsoleCompanyConnectorsUnreadTitle),
                                   t.text(tx::supportConsoleCompanyConnectorsUnreadBody)));
  }
}

// ---- Lines ----

namespace {

QWidget* lineCard(QWidget* parent, const AppLocalizations& t, const SupportCompanyLine& line, bool expanded,
                  std::function<void()> onRouting) {
  QVBoxLayout* column = nullptr;
  HalvixCard* box = scui::card(parent, QStringLiteral("support-company-line-") + line.lineId, &column);
  const HalvixTone health = line.isActive() ? HalvixTone::success : HalvixTone::warning;
  // The icon tells how calls arrive: a hub for a line delivered through a gateway, a phone for the
  // others.
  sectionHeader(box, column, line.isGatewayDelivered ? QStringLiteral("hub") : QStringLiteral("phone"), health,
                sectionTitleOr(line.name, line.lineId),
                line.status.isEmpty() ? nullptr : scui::chip(box, QStringLiteral("support-line-status"), line.status, health));
  if (line.number && !line.number->trimmed().isEmpty())
    column->addWidget(scui::text(box, QStringLiteral("support-line-number"), line.number->trimmed(), scui::TextRole::small));
  HalvixFlowLayout* chips = scui::chipRow(column);
  if (!line.kind.isEmpty()) chips->addWidget(scui::chip(box, QStringLiteral("support-line-kind"), line.kind, HalvixTone::neutral));
  chips->addWidget(scui::chip(box, QStringLiteral("support-line-provider"), t.text(tx::supportConsoleCompanyLineProvider, line.provider),
                        HalvixTone::neutral));
  // Unmetered is tested first and wins over any capacity. A known capacity of 30 is shown as that
  // number; an unknown one gets its own text, so that a meaningless channelCapacity is never shown
  // as a limit.
  const QString limit = line.isUnmetered      ? t.text(tx::supportConsoleCompanyLineUnmetered)
                        : line.capacityKnown ? t.text(tx::supportConsoleCompanyLineCapacity, line.channelCapacity)
                                             : t.text(tx::supportConsoleCompanyLineCapacityUnknown);
  chips->addWidget(scui::chip(box, QStringLiteral("support-line-limit"), limit,
                        line.capacityKnown ? HalvixTone::neutral : HalvixTone::warning, QStringLiteral("sync_problem")));
  // Unlike the connector card, this one says nothing when there is no credential.
  if (line.hasProviderCredential)
    chips->addWidget(scui::chip(box, QStringLiteral("support-line-credential"), t.text(tx::supportConsoleCompanyLineHasCredential),
                          HalvixTone::neutral, QStringLiteral("shield")));
  if (line.hasPublishedPlan)
    chips->addWidget(scui::chip(box, QStringLiteral("support-line-published"), t.text(tx::supportConsoleCompanyLinePublished),
                          HalvixTone::neutral, QStringLiteral("check")));
  else
    chips->addWidget(scui::chip(box, QStringLiteral("support-line-unpublished"), t.text(tx::supportConsoleCompanyLineUnpublished),
                          HalvixTone::alert, QStringLiteral("close")));
  // Routing can be opened only where a plan is published and a grant is selected.
  if (line.hasPublishedPlan && onRouting)
    column->addWidget(scui::smallButton(box, QStringLiteral("support-line-routing-") + line.lineId,
                                  expanded ? t.text(tx::supportConsoleCompanyRoutingHide) : t.text(tx::supportConsoleCompanyRoutingShow),
                                  QStringLiteral("hub"), std::move(onRouting)),
                      0, Qt::AlignLeading);
  return box;
}

// Draws one step of the plan as a flat row. Depth is not worked out: a step three levels down has
// the same indent of 16 as one directly below the root.
QWidget* routingNodeRow(QWidget* parent, const AppLocalizations& t, const SupportCompanyRoutingNode& node, bool isRoot) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("support-routing-node-") + node.nodeId);
  // Repeats the margin set below as a property that can be read from outside; keep the two values
  // equal.
  row->setProperty("indent", isRoot ? 0 : 16);
  auto* column = new QVBoxLayout(row);
  // Only the root stands at the start; every other step is indented.
  column->setContentsMargins(isRoot ? 0 : 16, 0, 0, 0);
  column->setSpacing(4);
  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  if (node.digit) head->addWidget(scui::chip(row, QStringLiteral("support-node-digit"), *node.digit, HalvixTone::neutral));
  // A step without a name shows its kind here, not its id, so the kind can appear both as title
  // and as chip.
  head->addWidget(scui::text(row, QStringLiteral("support-node-name"), sectionTitleOr(node.name, node.kind), scui::TextRole::strong), 1);
  if (!node.kind.isEmpty())
    head->addWidget(scui::chip(row, QStringLiteral("support-node-kind"), node.kind, node.usesAi ? HalvixTone::info : HalvixTone::neutral));
  column->addLayout(head);
  HalvixFlowLayout* chips = scui::chipRow(column);
  if (node.targetCount > 0)
    chips->addWidget(scui::chip(row, QStringLiteral("support-node-rings"), t.text(tx::supportConsoleCompanyRoutingRings, node.targetCount),
                          HalvixTone::neutral, QStringLiteral("people")));
  // Zero targets matter only for a ring group, where a call would ring nobody. Any other kind with
  // zero targets shows neither this chip nor the one above.
  if (node.kind == u"ringGroup" && node.targetCount == 0)
    chips->addWidget(scui::chip(row, QStringLiteral("support-node-rings-nobody"), t.text(tx::supportConsoleCompanyRoutingRingsNobody),
                          HalvixTone::alert, QStringLiteral("person")));
  if (node.extensionCode)
    chips->addWidget(scui::chip(row, QStringLiteral("support-node-extension"), t.text(tx::supportConsoleCompanyRoutingExtension, *node.extensionCode),
                          HalvixTone::neutral));
  // Warns only about an AI router that has nobody to hand a call to; other steps that use AI are
  // not marked.
  if (node.usesAi && node.transferTargetCount == 0 && node.kind == u"aiRouter")
    chips->addWidget(scui::chip(row, QStringLiteral("support-node-no-transfers"), t.text(tx::supportConsoleCompanyRoutingNoTransfers),
                          HalvixTone::warning, QStringLiteral("close")));
  if (!node.overflowNodeId)
    chips->addWidget(scui::chip(row, QStringLiteral("support-node-no-overflow"), t.text(tx::supportConsoleCompanyRoutingNoOverflow),
                          HalvixTone::neutral));
  return row;
}

// Rows follow the order of plan.nodes; links between steps are not walked. If no node matches
// rootNodeId, every row is indented.
QWidget* routingCard(QWidget* parent, const AppLocalizations& t, const SupportCompanyRoutingPlan& plan) {
  // The holder lets the caller add one widget while the redaction notice stands below the card and
  // not inside it.
  auto* holder = new QWidget(parent);
  auto* outer = new QVBoxLayout(holder);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(10);
  QVBoxLayout* column = nullptr;
  HalvixCard* box = scui::card(holder, QStringLiteral("support-company-routing-card"), &column);
  column->addWidget(scui::text(box, QStringLiteral("support-routing-version"), t.text(tx::supportConsoleCompanyRoutingVersion, plan.version),
                         scui::TextRole::title));
  for (const SupportCompanyRoutingNode& node : plan.nodes)
    column->addWidget(routingNodeRow(box, t, node, node.nodeId == plan.rootNodeId));
  outer->addWidget(box);
  if (!plan.redactions.isEmpty()) outer->addWidget(new SupportRedactionNotice(plan.redactions, holder));
  return holder;
}

}  // namespace

SupportCompanyLinesSection::SupportCompanyLinesSection(SupportConsoleSession* session, QWidget* parent)
    : SupportCompanySection(session, QStringLiteral("telephony.view"), parent) {
  setObjectName(QStringLiteral("support-company-lines-section"));
  start();
}

void SupportCompanyLinesSection::load(const QString& grantId) {
  fireAndForget(controller()->loadLines(grantId), QStringLiteral("support_console.company_lines"));
}

// Returns a function that is never empty, which is what makes the banner offer the end-access chip
// in this section.
std::function<void()> SupportCompanyLinesSection::revokeAction() {
  QPointer<SupportCompanyLinesSection> self(this);
  return [self] {
    if (self) self->revoke();
  };
}

// Ends the grant selected at the moment of the press. Its id is copied into the coroutine, so a
// later change of selection cannot redirect the request.
void SupportCompanyLinesSection::revoke() {
  if (!session()) return;
  const auto grant = session()->selectedCompanyGrant();
  if (!grant) return;
  // The lambda captures nothing on purpose: `run` is gone when revoke() returns, while the
  // coroutine may still be waiting, and captures would then dangle. Parameters are copied into the
  // coroutine's frame and stay valid.
  auto run = [](QPointer<SupportCompanyLinesSection> section, QString id) -> QCoro::Task<> {
    if (!section || !section->session()) co_return;
    QPointer<SupportConsoleSession> s = section->session();
    std::optional<QString> failure;
    // Both kinds of exception are turned into text here, so that success and failure go on through
    // the same check of the section below.
    try {
      co_await s->revokeAccess(id);
    } catch (const SupportConsoleFailure& f) {
      failure = f.message();
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    }
    // The section may have been closed while the request was under way, so it is checked again
    // before any use.
    if (!section) co_return;
    if (failure) {
      // The access is still there: say why it did not end.
      if (section->isVisible()) HalvixSnackbar::show(section, *failure, HalvixTone::alert);
      // After a failure the loaded lines stay on screen, since the grant still holds.
      co_return;
    }
    // The lines and routing were read under the ended grant, so they are removed here without
    // waiting for the session to report the change.
    section->controller()->clear();
    section->forgetLoadedGrant();
  };
  fireAndForget(run(QPointer<SupportCompanyLinesSection>(this), grant->id), QStringLiteral("support_console.company_revoke"));
}

void SupportCompanyLinesSection::fillArea(QVBoxLayout* column) {
  QWidget* host = column->parentWidget();
  const AppLocalizations& t = AppLocalizations::of(this);
  SupportCompanyController* c = controller();
  QPointer<SupportCompanyLinesSection> self(this);
  if (c->linesLoading()) {
    column->addWidget(sectionLoading(host, QStringLiteral("support-company-lines-loading"), t.text(tx::supportConsoleCompanyLinesLoading)));
  } else if (c->linesFailure()) {
    column->addWidget(sectionFailure(host, *c->linesFailure(), [self] {
      if (self) self->retry();
    }));
  } else if (c->linesLoaded() && c->lines().isEmpty()) {
    column->addWidget(sectionEmpty(host, QStringLiteral("support-company-lines-empty"), QStringLiteral("phone"),
                                   t.text(tx::supportConsoleCompanyLinesEmptyTitle), t.text(tx::supportConsoleCompanyLinesEmptyBody)));
  } else if (c->linesLoaded()) {
    const std::optional<QString> grantId = selectedCompanyGrantId();
    for (const SupportCompanyLine& line : c->lines()) {
      // One line id in the controller means at most one routing plan is open at a time.
      const bool expanded = c->routingLineId() == line.lineId;
      std::function<void()> open;
      if (grantId) {
        const QString id = line.lineId;
        const QString grant = *grantId;
        open = [self, id, grant] {
          if (self) fireAndForget(self->controller()->openRouting(grant, id), QStringLiteral("support_console.line_routing"));
        };
      }
      addCard(column, QStringLiteral("support-company-line-") + line.lineId, 150,
              [this, line, expanded, open](QWidget* parent) {
                return lineCard(parent, AppLocalizations::of(this), line, expanded, open);
              });
      if (!expanded) continue;
      // Status 404 means that there is no published plan and is shown as a notice, not as an
      // error. It must be tested before the general failure, which would otherwise catch it. This
      // can happen although the card offered the button, since the list was read earlier.
      if (c->routingLoading())
        column->addWidget(sectionLoading(host, QStringLiteral("support-company-routing-loading"),
                                         t.text(tx::supportConsoleCompanyRoutingLoading)));
      else if (c->routingFailure() && c->routingFailure()->status() == 404)
        column->addWidget(scui::banner(host, QStringLiteral("support-company-routing-unpublished"), HalvixTone::warning,
                                 QStringLiteral("workspaces"), t.text(tx::supportConsoleCompanyRoutingUnpublishedTitle),
                                 t.text(tx::supportConsoleCompanyRoutingUnpublishedBody)));
      else if (c->routingFailure())
        column->addWidget(sectionFailure(host, *c->routingFailure(), {}));
      else if (c->routing())
        column->addWidget(routingCard(host, t, *c->routing()));
    }
  } else {
    // Reached when no lines were asked for, so staff can tell "not read" from "the company has
    // none".
    column->addWidget(sectionEmpty(host, QStringLiteral("support-company-lines-unread"), QStringLiteral("alarm"),
                                   t.text(tx::supportConsoleCompanyLinesUnreadTitle), t.text(tx::supportConsoleCompanyLinesUnreadBody)));
  }
}
