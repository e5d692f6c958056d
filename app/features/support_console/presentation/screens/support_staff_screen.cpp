/*
 * Lays out the staff tab as one scrolling page and keeps it in step with SupportStaffController.
 * build() makes the lasting pieces and starts the first load; from then on the controller's
 * changed signal queues a rebuild(), which replaces the counters, filter chips and failure view
 * and picks what the body shows. Input runs the other way: search text, chips, retry buttons and
 * roster actions start controller coroutines, and the page redraws from the controller's state,
 * not from the widgets'. A language change goes through retranslate(), which renews the texts that
 * rebuild() leaves alone.
 */
#include "features/support_console/presentation/screens/support_staff_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_page_state.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "features/support_console/presentation/controller/support_staff_controller.h"
#include "features/support_console/presentation/widgets/support_console_views.h"
#include "features/support_console/presentation/widgets/support_reason_dialog.h"
#include "features/support_console/presentation/widgets/support_staff_roster.h"
#include "core/i18n/locale_controller.h"
#include "l10n/keys/support.h"

#include <QLineEdit>
#include <QMetaObject>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// An empty `glyph` leaves the chip without an icon. The icon is drawn in the text colour in effect
// when the chip is made.
HalvixChip* staffToneChip(QWidget* parent, const QString& name, const QString& text, HalvixTone tone,
                          const QString& glyph = {}) {
  // A toned chip shows its tone as selected; a neutral one stays plain.
  auto* chip = new HalvixChip(text, tone, tone != HalvixTone::neutral, {}, parent);
  chip->setObjectName(name);
  if (!glyph.isEmpty()) chip->setIcon(NavGlyphs::icon(glyph, 15, hv(parent).text));
  return chip;
}

}  // namespace

// The controller is a child of the screen and goes with it. It must exist before build(), which
// connects to it and starts its first load.
SupportStaffScreen::SupportStaffScreen(QWidget* parent) : QWidget(parent) {
  m_controller = new SupportStaffController(HttpSupportConsoleGateway::shared(), this);
  build();
}

SupportStaffScreen::SupportStaffScreen(const SupportConsoleGateway& gateway, QWidget* parent) : QWidget(parent) {
  m_controller = new SupportStaffController(gateway, this);
  build();
}

// Runs once, from either constructor. The order matters: makeStates() writes to the header, the
// search field and the body, so all three must be there first.
void SupportStaffScreen::build() {
  setObjectName(QStringLiteral("support-staff-screen"));
  const AppLocalizations& t = AppLocalizations::of(this);
  // One scrolling page: the counters, search and filters scroll away with the roster.
  m_scroller = new QScrollArea(this);
  m_scroller->setObjectName(QStringLiteral("support-staff-scroll"));
  m_scroller->setWidgetResizable(true);
  m_scroller->setFrameShape(QFrame::NoFrame);
  m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_scroller);
  // Made without a parent: the scroll area takes ownership at setWidget(), once the column is
  // filled.
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);

  // The header's order is kept by position: the tier banner goes in at 0 and the counters at 1,
  // while the filters and the failure view are appended after the search field.
  auto* header = new QWidget(page);
  m_header = new QVBoxLayout(header);
  m_header->setContentsMargins(0, 0, 0, 0);
  m_header->setSpacing(12);
  m_search = new HalvixSearchField(t.text(tx::supportConsoleStaffSearchHint), header);
  m_search->setObjectName(QStringLiteral("support-staff-search"));
  QPointer<SupportStaffController> controller(m_controller);
  // Every change starts a read when the trimmed text changed.
  connect(m_search->editor(), &QLineEdit::textChanged, this, [controller](const QString& text) {
    if (controller) fireAndForget(controller->setSearch(text), QStringLiteral("support_staff.search"));
  });
  m_header->addWidget(m_search);
  column->addWidget(header);

  m_roster = new SupportStaffRosterView;
  m_body = new HalvixPageState(QStringLiteral("support-staff"), m_roster, page);
  m_body->setSizedToShown(true);
  makeStates();
  column->addWidget(m_body);
  column->addStretch(1);
  m_scroller->setWidget(page);

  // The header only forward declares the roster view and cannot name its nested Action, so the
  // action travels as an int and act() casts it back.
  connect(m_roster, &SupportStaffRosterView::actionRequested, this,
          [this](const SupportStaffMember& member, SupportStaffRosterView::Action action) { act(member, int(action)); });
  connect(m_controller, &ChangeNotifier::changed, this, [this] { scheduleRebuild(); });
  // After the catalogue of the new language is in place.
  connect(&LocaleController::instance(), &LocaleController::localeChanged, this,
          [this] { QMetaObject::invokeMethod(this, [this] { retranslate(); }, Qt::QueuedConnection); });
  // Called directly so that the filters and a body state are in place before the first read
  // starts; what load() changes then arrives through the changed signal.
  rebuild();
  fireAndForget(m_controller->load(), QStringLiteral("support_staff.load"));
}

// Called by build() and again by retranslate(). The old banner is hidden before deleteLater(),
// which only takes effect back in the event loop; until then it would show next to the new one.
void SupportStaffScreen::makeStates() {
  const AppLocalizations& t = AppLocalizations::of(this);
  if (m_tier) {
    m_tier->hide();
    m_tier->deleteLater();
  }
  m_tier = new SupportTierBanner(SupportTier::internal, SupportConsent::notRequired(), {});
  m_tier->setObjectName(QStringLiteral("support-staff-tier"));
  // Position 0 keeps the banner on top; rebuild() counts on that when it inserts the counters at
  // 1.
  m_header->insertWidget(0, m_tier);
  m_search->editor()->setPlaceholderText(t.text(tx::supportConsoleStaffSearchHint));
  m_body->setLoadingCaption(t.text(tx::supportConsoleStaffLoading));
  // A view of no members shown now is made again in the new language.
  m_noneMade = false;
  if (m_body->state() == HalvixPageState::State::empty) showNoMembers(m_noneRead);
}

// `read` chooses the text: true says that the list was read and holds nobody, false that it could
// not be read. The early return keeps a view that already says the right thing, since rebuild()
// asks again on every change. m_noneMade is what makeStates() clears to get past it, because a
// language change alters neither the state nor `read`.
void SupportStaffScreen::showNoMembers(bool read) {
  if (m_body->state() == HalvixPageState::State::empty && m_noneRead == read && m_noneMade) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* view = read ? new HalvixEmptyState(t.text(tx::supportConsoleStaffEmptyTitle), t.text(tx::supportConsoleStaffEmptyBody),
                                           NavGlyphs::icon(QStringLiteral("shield"), 32, hv(this).textMuted))
                    : new HalvixEmptyState(t.text(tx::supportConsoleStaffUnreadTitle), t.text(tx::supportConsoleStaffUnreadBody),
                                           NavGlyphs::icon(QStringLiteral("shield"), 32, hv(this).textMuted));
  view->setObjectName(read ? QStringLiteral("support-staff-empty") : QStringLiteral("support-staff-unread"));
  m_noneRead = read;
  m_noneMade = true;
  m_body->showEmpty(view);
}

// The members stay the same on a language change, so rebuild() will not hand them to the roster
// again; its rows are fitted and repainted here instead. The counters, filters and failure view
// get their new texts from the queued rebuild().
void SupportStaffScreen::retranslate() {
  if (!m_body) return;
  makeStates();
  m_roster->fitToRows();
  m_roster->viewport()->update();
  scheduleRebuild();
}

// The body's empty state stands for two answers, told apart by m_noneRead. Error counts as
// "roster" along with content: this screen shows a failed read in the header, not through the
// body's error state.
QString SupportStaffScreen::shownState() const {
  switch (m_body->state()) {
  case HalvixPageState::State::loading: return QStringLiteral("loading");
  case HalvixPageState::State::empty: return m_noneRead ? QStringLiteral("empty") : QStringLiteral("unread");
  case HalvixPageState::State::error:
  case HalvixPageState::State::content: break;
  }
  return QStringLiteral("roster");
}

// Joins changes that come in a burst: three signals before the event loop runs again give one
// rebuild(). Queuing also means that a chip whose click caused the change is not replaced while
// that click is still being handled.
void SupportStaffScreen::scheduleRebuild() {
  if (m_rebuildPending) return;
  m_rebuildPending = true;
  QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

// Returns null while there are neither counters nor a failure, and the header then shows nothing
// in their place. The failure is looked at only when there are no counters, so counters at hand
// win over it.
QWidget* SupportStaffScreen::buildStats() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const auto& stats = m_controller->stats();
  if (!stats) {
    const auto& failure = m_controller->statsFailure();
    if (!failure) return nullptr;
    // Only a refusal is about the permission; anything else may pass with a retry.
    if (failure->status() == 403) {
      auto* banner = new HalvixBanner(t.text(tx::supportConsoleStaffStatsUnavailable), HalvixTone::neutral);
      banner->setObjectName(QStringLiteral("support-staff-stats-unavailable"));
      return banner;
    }
    QPointer<SupportStaffController> controller(m_controller);
    SupportFailureActions actions;
    actions.retry = [controller] {
      if (controller) fireAndForget(controller->load(), QStringLiteral("support_staff.stats_retry"));
    };
    auto* view = new SupportFailureView(SupportShownError::of(*failure), actions);
    view->setObjectName(QStringLiteral("support-staff-stats-failure"));
    return view;
  }
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("support-staff-stats"));
  auto* flow = new HalvixFlowLayout(8, 8, row);
  flow->addWidget(staffToneChip(row, QStringLiteral("support-staff-stat-total"),
                                t.text(tx::supportConsoleStaffStatTotal, int(stats->total)), HalvixTone::neutral,
                                QStringLiteral("people")));
  flow->addWidget(staffToneChip(row, QStringLiteral("support-staff-stat-online"),
                                t.text(tx::supportConsoleStaffStatOnline, int(stats->onlineNow)), HalvixTone::success));
  flow->addWidget(staffToneChip(row, QStringLiteral("support-staff-stat-on-call"),
                                t.text(tx::supportConsoleStaffStatOnCall, int(stats->onCall)), HalvixTone::info));
  // The first three chips show even at zero; this one needs a suspended member and the next a team
  // that is not empty. With 12 members, none suspended and 3 without two-factor there are four
  // chips, the last in the alert tone; with 0 missing it turns to success.
  if (stats->suspended > 0)
    flow->addWidget(staffToneChip(row, QStringLiteral("support-staff-stat-suspended"),
                                  t.text(tx::supportConsoleStaffStatSuspended, int(stats->suspended)), HalvixTone::alert));
  if (stats->total > 0)
    flow->addWidget(staffToneChip(row, QStringLiteral("support-staff-stat-2fa"),
                                  t.text(tx::supportConsoleStaffStat2faMissing, int(stats->twoFactorMissing)),
                                  stats->twoFactorMissing == 0 ? HalvixTone::success : HalvixTone::alert));
  return row;
}

// Selection is drawn from the controller's filter on each rebuild. No role means that the
// all-roles chip is selected, and that chip is also the way back: clicking a selected role sets
// the same role again.
QWidget* SupportStaffScreen::buildFilters() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("support-staff-filters"));
  auto* flow = new HalvixFlowLayout(8, 8, row);
  QPointer<SupportStaffController> controller(m_controller);
  const std::optional<QString> role = m_controller->role();
  auto* all = new HalvixChip(t.text(tx::supportConsoleStaffFilterAllRoles), HalvixTone::primary, !role, [controller] {
    if (controller) fireAndForget(controller->setRole(std::nullopt), QStringLiteral("support_staff.filter"));
  });
  all->setObjectName(QStringLiteral("support-staff-filter-all"));
  flow->addWidget(all);
  for (const QString& r : SupportStaffController::roles()) {
    auto* chip = new HalvixChip(SupportStaffController::roleName(r, t), HalvixTone::primary, role == r, [controller, r] {
      if (controller) fireAndForget(controller->setRole(r), QStringLiteral("support_staff.filter"));
    });
    chip->setObjectName(QStringLiteral("support-staff-filter-") + r.toLower());
    flow->addWidget(chip);
  }
  // The chip asks for the opposite of the value it was drawn with: drawn with false, it sets true,
  // and the rebuild that follows makes a new chip holding true.
  const bool only = m_controller->twoFactorMissingOnly();
  auto* twoFactor = new HalvixChip(t.text(tx::supportConsoleStaffFilter2fa), HalvixTone::warning, only, [controller, only] {
    if (controller) fireAndForget(controller->setTwoFactorMissingOnly(!only), QStringLiteral("support_staff.filter"));
  });
  twoFactor->setObjectName(QStringLiteral("support-staff-filter-2fa"));
  flow->addWidget(twoFactor);
  return row;
}

// The flag is cleared first, so that a change signalled while this runs queues another rebuild
// instead of being lost.
void SupportStaffScreen::rebuild() {
  m_rebuildPending = false;
  // A QPointer turns null only when its widget is destroyed, which deleteLater() puts off, so each
  // one is cleared by hand. Otherwise m_failure would still point to the old view when there is no
  // new failure.
  for (QPointer<QWidget>* old : {&m_stats, &m_filters, &m_failure}) {
    if (*old) {
      (*old)->hide();
      (*old)->deleteLater();
    }
    *old = nullptr;
  }
  // Banner, counters, search, filters, failure: in that order.
  m_stats = buildStats();
  if (m_stats) m_header->insertWidget(1, m_stats);
  m_filters = buildFilters();
  m_header->addWidget(m_filters);
  if (const auto& failure = m_controller->failure()) {
    QPointer<SupportStaffController> controller(m_controller);
    SupportFailureActions actions;
    actions.retry = [controller] {
      if (controller) fireAndForget(controller->load(), QStringLiteral("support_staff.retry"));
    };
    m_failure = new SupportFailureView(SupportShownError::of(*failure), actions);
    m_failure->setObjectName(QStringLiteral("support-staff-failure"));
    m_header->addWidget(m_failure);
  }
  // The roster is filled again only when this list's buffer has another address than the one it
  // holds. Changes that touch only the counters or the loading flag so leave the cards alone.
  const auto& members = m_controller->members();
  if (m_controller->loading() && members.isEmpty()) {
    m_body->showLoading();
  } else if (members.isEmpty()) {
    // Nobody to show and no read running: loaded() tells a list that came back empty from one that
    // never came.
    showNoMembers(m_controller->loaded());
  } else {
    // While a new read runs the cards of the last one stay.
    if (members.constData() != m_roster->members().constData()) m_roster->setMembers(members);
    m_body->showContent();
  }
}

// `run` captures nothing and takes its arguments by value. The lambda dies when act() returns,
// while its coroutine may still wait on a dialog, and `member` is a reference that may be gone by
// then.
void SupportStaffScreen::act(const SupportStaffMember& member, int action) {
  auto run = [](QPointer<SupportStaffScreen> screen, SupportStaffMember m, int a) -> QCoro::Task<> {
    if (!screen) co_return;
    const AppLocalizations& t = AppLocalizations::of(screen);
    QPointer<SupportStaffController> controller(screen->m_controller);
    std::optional<QString> failure;
    try {
      switch (SupportStaffRosterView::Action(a)) {
        case SupportStaffRosterView::Action::suspend: {
          // One action serves both ways, decided by the member as it was when clicked. A suspended
          // member gets the restore title, no warning and suspend = false; any other gets the
          // warning and suspend = true.
          const bool suspended = m.isSuspended();
          const QString title = suspended ? t.text(tx::supportConsoleStaffRestoreAction) : t.text(tx::supportConsoleStaffSuspendAction);
          const std::optional<QString> warning =
              suspended ? std::nullopt : std::optional<QString>(t.text(tx::supportConsoleStaffSuspendWarning));
          const QString label = t.text(tx::supportConsoleSuspendReasonLabel);
          const std::optional<QString> reason = co_await SupportReasonDialog::ask(screen, label, title, warning);
          // No reason means that the dialog was given up, and nothing is sent. The controller is
          // checked again because the screen may have closed while the dialog was open.
          if (!reason || !controller) co_return;
          const QString given = *reason;
          const bool suspend = !suspended;
          const QString id = m.id;
          co_await controller->setSuspended(given, suspend, id);
          break;
        }
        case SupportStaffRosterView::Action::killSessions: {
          const QString title = t.text(tx::supportConsoleStaffKillSessions);
          const std::optional<QString> warning = t.text(tx::supportConsoleStaffKillSessionsWarning);
          const QString label = t.text(tx::supportConsoleSuspendReasonLabel);
          const std::optional<QString> reason = co_await SupportReasonDialog::ask(screen, label, title, warning);
          if (!reason || !controller) co_return;
          const QString given = *reason;
          const QString id = m.id;
          co_await controller->killSessions(id, given);
          break;
        }
        case SupportStaffRosterView::Action::onCall: {
          if (!controller) co_return;
          const QString id = m.id;
          // No dialog here: a member now on call is taken off, any other is put on.
          const bool onCall = !m.onCall;
          co_await controller->setOnCall(id, onCall);
          break;
        }
      }
    } catch (const SupportConsoleFailure& f) {
      // Only a console failure becomes a message for the user; other exceptions pass on to
      // fireAndForget().
      failure = f.message();
    }
    // The change did not happen: say why, and read nothing again.
    if (failure && screen && screen->isVisible()) HalvixSnackbar::show(screen, *failure, HalvixTone::alert);
  };
  fireAndForget(run(QPointer<SupportStaffScreen>(this), member, action), QStringLiteral("support_staff.action"));
}
