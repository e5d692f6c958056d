/*
 * Builds the access audit page, where an admin can query a ledger by subject, resource and dates
 * and simulate an access decision, while a reader known not to be an admin gets a notice and a way
 * back to sharing. The state lives in the controller: field callbacks write into it, buttons start
 * its coroutines, and its changed signal calls render(), which builds a new page from that state.
 * Widgets inside the scroll area therefore last only until the next render, and callbacks reach
 * the screen and the controller through QPointer.
 */
#include "features/sharing/presentation/screens/access_audit_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_pickers.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/sharing/presentation/controller/access_audit_controller.h"
#include "features/sharing/presentation/widgets/access_page_parts.h"
#include "features/sharing/presentation/widgets/audit_ledger_view.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

// The builder ignores the route's target and details, so a page opened this way takes no
// parameters and runs with the constructor's defaults.
void AccessAuditScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("AccessAuditScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new AccessAuditScreen; });
}

// Sets up the frame that stays for the screen's lifetime; render() only swaps the page inside
// m_scroll. The controller is a child of the screen, so a callback that finds the screen alive can
// use m_controller too. With resolveNow false, no role lookup is started here.
AccessAuditScreen::AccessAuditScreen(bool resolveNow, QWidget* parent)
    : QWidget(parent), m_controller(new AccessAuditController(this)) {
  setObjectName(QStringLiteral("access-audit-screen"));
  m_scroll = new QScrollArea;
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setObjectName(QStringLiteral("audit-scroll"));
  DashboardScaffoldOptions options;
  options.titleText = tx::commShareAdminAuditTitle;
  options.currentRoute = QStringLiteral("/dashboard/access-audit");
  options.body = m_scroll;
  auto* scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(scaffold);
  // Texts and colours are read once while the widgets are built, so a theme or language change
  // needs a full render just as new controller state does. Passing this as the context ends the
  // connection with the screen.
  connect(m_controller, &AccessAuditController::changed, this, [this] { render(); });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { render(); });
  // Gives the page something to show before the role is known. The lookup comes last because a
  // QCoro task runs at once up to its first suspension, so a changed signal sent that early
  // already finds its connection.
  render();
  if (resolveNow) fireAndForget(m_controller->resolveRole(), QStringLiteral("access_audit.role"));
}

// Replaces the whole page from the controller's current state. QScrollArea::setWidget deletes the
// page it held before, so no pointer to a widget of the old page may be kept across this call.
void AccessAuditScreen::render() {
  // The list belongs to the page about to be deleted. It is cleared up front because just one
  // path, ledgerCard() with entries to show, sets it again; on the others it has to stay null.
  m_ledger = nullptr;
  // Read before setWidget, while the old page still defines the position, so that a rebuild caused
  // by a query or a date does not throw the reader back to the top.
  const int scrolled = m_scroll->verticalScrollBar()->value();
  const std::optional<bool>& admin = m_controller->isAdmin();
  // Tests whether the role is known, not what it is. A stored false passes this check and reaches
  // adminsOnly() below through *admin; an empty optional shows the spinner.
  if (!admin) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* spinner = new HalvixSpinner(28);
    spinner->setObjectName(QStringLiteral("audit-role-loading"));
    column->addWidget(spinner, 0, Qt::AlignCenter);
    m_scroll->setWidget(page);
    return;
  }
  m_scroll->setWidget(*admin ? content() : adminsOnly());
  // The scroll bar bounds the value to its current range, so an offset from a longer page cannot
  // point past the end.
  m_scroll->verticalScrollBar()->setValue(scrolled);
}

// The page for a known role that is not admin. It builds neither the simulator nor the ledger, so
// no control that starts a query exists here.
QWidget* AccessAuditScreen::adminsOnly() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QPointer<AccessAuditScreen> self(this);
  auto* back = new HalvixButton(t.text(tx::commShareAdminBackToSharing), [self] {
    // The navigator is passed to the coroutine as a parameter rather than captured. Parameters are
    // copied into the coroutine's frame, while captures stay in the lambda object, which is
    // destroyed at the end of this statement even if the push is still waiting.
    if (auto* nav = self ? Navigator::of(self) : nullptr)
      fireAndForget([](QPointer<Navigator> n) -> QCoro::Task<> {
        if (n) co_await n->pushReplacement(QStringLiteral("/dashboard/sharing"));
      }(QPointer<Navigator>(nav)), QStringLiteral("access_audit.back"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  back->setObjectName(QStringLiteral("audit-back-to-sharing"));
  auto* title = AccessParts::text(t.text(tx::commShareAdminAdminsOnly), c.text, 14, 700, QStringLiteral("audit-admins-only"));
  auto* body = AccessParts::text(t.text(tx::commShareAdminAdminsOnlyBody), c.textMuted, 11);
  title->setAlignment(Qt::AlignCenter);
  body->setAlignment(Qt::AlignCenter);
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 24);
  // Equal stretches above and below share the spare height, which keeps the icon and panel in the
  // middle of the page.
  column->addStretch(1);
  column->addWidget(new HalvixIcon(QStringLiteral("assets/icons/lock.svg"), 40, c.textMuted), 0, Qt::AlignHCenter);
  column->addWidget(AccessParts::panel({title, body, AccessParts::row({back})}, QStringLiteral("audit-admins-panel")));
  column->addStretch(1);
  return page;
}

// Built only when the role is known to be admin. The call to ledgerCard() also sets m_ledger when
// there are entries, so it relies on render() having cleared the old pointer.
QWidget* AccessAuditScreen::content() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("audit-content"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  column->addWidget(AccessParts::text(t.text(tx::commShareAdminAuditTitle), c.text, 16, 700));
  column->addWidget(AccessParts::text(t.text(tx::commShareAdminAuditSubtitle), c.textMuted, 11));
  column->addWidget(simulatorCard());
  column->addWidget(ledgerCard());
  // Takes up the height left over in a tall window, so the cards stay at the top instead of
  // spreading out.
  column->addStretch(1);
  return page;
}

QWidget* AccessAuditScreen::cardHeader(const QString& title, const QString& subtitle) {
  const HalvixColors c = hv(this);
  auto* texts = new QWidget;
  auto* column = new QVBoxLayout(texts);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(AccessParts::text(title, c.text, 13, 700));
  column->addWidget(AccessParts::text(subtitle, c.textMuted, 10));
  return texts;
}

// Builds one end of the date range; from selects the start, otherwise the end. With a start of
// 2024-03-05 the button reads "2024-03-05" and a clear button named "audit-from-clear" follows;
// with no date it reads the "any" text and there is nothing to clear.
QWidget* AccessAuditScreen::dateField(bool from) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QPointer<AccessAuditScreen> self(this);
  const std::optional<QDateTime>& at = from ? m_controller->since() : m_controller->until();
  const QString name = from ? QStringLiteral("audit-from") : QStringLiteral("audit-to");
  auto* pick = new HalvixButton(at ? at->date().toString(QStringLiteral("yyyy-MM-dd")) : t.text(tx::commShareAdminAny), [self, from] {
    if (self) fireAndForget(self->pickDate(from), QStringLiteral("access_audit.pick_date"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  pick->setObjectName(name);
  const QString label = from ? t.text(tx::commShareAdminFrom2) : t.text(tx::commShareAdminTo);
  // Read with its label: the two fields may show the same value.
  pick->setAccessibleName(t.text(tx::a11yControlFor, label, pick->label()));
  QList<QWidget*> line{pick};
  if (at) {
    HalvixIconButtonOptions o;
    o.asset = QStringLiteral("assets/icons/close.svg");
    o.size = 28;
    o.tooltip = t.text(tx::commShareAdminClear);
    // An empty day removes this end of the range and leaves the other as it is.
    o.onPressed = [self, from] {
      if (!self) return;
      if (from)
        self->m_controller->setSinceDay(std::nullopt);
      else
        self->m_controller->setUntilDay(std::nullopt);
    };
    auto* clear = new HalvixIconButton(o);
    clear->setObjectName(name + QStringLiteral("-clear"));
    clear->setAccessibleName(t.text(tx::a11yControlFor, o.tooltip.value_or(QString()), label));
    line << clear;
  }
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(AccessParts::text(label, c.textMuted, 10));
  column->addWidget(AccessParts::row(line));
  return box;
}

// Lets the reader pick one end of the range. Everything taken from the controller and the
// localization is read before the await, because the screen may be closed while the picker is
// open.
QCoro::Task<> AccessAuditScreen::pickDate(bool from) {
  QPointer<AccessAuditScreen> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  // Converted to local time before the date is taken, so the day is the reader's own: at 23:30
  // UTC, a reader two hours ahead already gets the next day.
  const QDate today = Clock::instance().nowUtc().toLocalTime().date();
  HalvixPickers::DayPick pick;
  pick.title = from ? t.text(tx::commShareAdminFrom2) : t.text(tx::commShareAdminTo);
  pick.confirm = t.text(tx::commonSave);
  pick.first = AccessAuditController::firstPickableDay();
  pick.last = AccessAuditController::lastPickableDay();
  const std::optional<QDateTime>& shown = from ? m_controller->since() : m_controller->until();
  // Opens on the day already set for this end, or on today when there is none.
  pick.initial = shown ? shown->date() : today;
  pick.objectName = QStringLiteral("audit-date-picker");
  const std::optional<QDate> chosen = co_await HalvixPickers::pickDay(this, pick);
  // Checked before any member is touched: self is null when the screen went away during the wait.
  // An empty choice leaves the date as it was, since clearing has its own button.
  if (!self || !chosen) co_return;
  if (from)
    m_controller->setSinceDay(*chosen);
  else
    m_controller->setUntilDay(*chosen);
}

// Builds the query form and, below it, whatever the last query left: an error, a spinner, a note
// or the entries. These are tested separately, so more than one can show at once.
QWidget* AccessAuditScreen::ledgerCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QPointer<AccessAuditScreen> self(this);
  AccessAuditController* ctl = m_controller;
  QList<QWidget*> parts{cardHeader(t.text(tx::commShareAdminLedgerTitle), t.text(tx::commShareAdminLedgerSub))};

  auto field = [&](const QString& label, const QString& hint, const QString& value, const QString& name,
                   std::function<void(const QString&)> onChanged) {
    HalvixTextFieldOptions o;
    o.label = label;
    o.hint = hint;
    auto* f = new HalvixTextField(o);
    f->setText(value);
    f->setObjectName(name);
    // Set after setText, so filling in the stored value cannot call back into the controller while
    // the page is being built.
    f->setOnChanged(std::move(onChanged));
    return f;
  };
  QPointer<AccessAuditController> c2(ctl);
  // Typing only stores the text and asks for no render, so the field is not replaced under the
  // cursor. When something else rebuilds the page, the new field is filled from this stored value.
  parts << field(t.text(tx::commShareAdminSubject), t.text(tx::commShareAdminUserIdOrEmailHint), ctl->subject, "audit-subject",
                 [c2](const QString& v) { if (c2) c2->subject = v; });
  parts << field(t.text(tx::commShareAdminResource), t.text(tx::commShareAdminDeviceIdHint2), ctl->resource, "audit-resource",
                 [c2](const QString& v) { if (c2) c2->resource = v; });
  parts << AccessParts::row({dateField(true), dateField(false)});
  if (ctl->rangeRefused()) {
    QLabel* refused = AccessParts::text(t.text(tx::commonDateRangeReversed), c.alert, 11);
    refused->setObjectName(QStringLiteral("audit-dates-refused"));
    refused->setWordWrap(true);
    parts << refused;
  }

  auto* query = new HalvixButton(t.text(tx::commShareAdminQuery), [c2] {
    if (c2) fireAndForget(c2->runAudit(), QStringLiteral("access_audit.query"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  query->setObjectName(QStringLiteral("audit-query"));
  // Query and reset are both off while a query runs, so neither can be started on top of it from
  // this card.
  query->setEnabled(!ctl->querying());
  query->setLoading(ctl->querying());
  auto* reset = new HalvixButton(t.text(tx::commShareAdminReset), [c2] {
    if (c2) fireAndForget(c2->resetAudit(), QStringLiteral("access_audit.reset"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  reset->setObjectName(QStringLiteral("audit-reset"));
  reset->setEnabled(!ctl->querying());
  parts << AccessParts::row({query, reset});

  if (ctl->auditError()) {
    auto* banner = new HalvixBanner(*ctl->auditError(), HalvixTone::alert);
    banner->setObjectName(QStringLiteral("audit-error"));
    parts << banner;
  }
  if (ctl->querying()) {
    auto* spinner = new HalvixSpinner(28);
    spinner->setObjectName(QStringLiteral("audit-querying"));
    parts << spinner;
  }
  // Separates a ledger with no entries from one where none match the filters. This card is built
  // only for an admin, so notPermitted covers a refusal despite that role. There is no default,
  // which lets the compiler warn when a new value is not handled.
  switch (ctl->ledgerNote()) {
    case AccessAuditController::LedgerNote::none: break;
    case AccessAuditController::LedgerNote::noEntries:
      parts << AccessParts::text(t.text(tx::commShareAdminNoEntries), c.textMuted, 11, 400, QStringLiteral("audit-note"));
      break;
    case AccessAuditController::LedgerNote::noneMatch:
      parts << AccessParts::text(t.text(tx::commShareAdminNoEntriesFiltered), c.textMuted, 11, 400, QStringLiteral("audit-note"));
      break;
    case AccessAuditController::LedgerNote::notPermitted:
      parts << AccessParts::text(t.text(tx::commShareAdminAdminsOnlyBody), c.alert, 11, 400, QStringLiteral("audit-note"));
      break;
  }
  // Left out while a query runs, so earlier rows do not stand beside the spinner as if they
  // answered the new filters.
  if (!ctl->querying() && !ctl->entries().isEmpty()) {
    // One list for the entries: a long ledger paints only the rows in view.
    auto* list = new AuditLedgerView;
    list->setAccessibleName(t.text(tx::commShareAdminLedgerTitle));
    list->ledger()->setEntries(ctl->entries());
    const int rows = static_cast<int>(ctl->entries().size());
    // The list grows with its entries up to six rows, then scrolls inside itself: 3 entries give 3
    // * rowHeight + 4, and 40 give 6 * rowHeight + 4. Without the cap a long ledger would stretch
    // the page.
    list->setFixedHeight(qMin(rows, 6) * AuditLedgerView::rowHeight + 4);
    m_ledger = list;
    parts << list;
  }
  return AccessParts::panel(parts, QStringLiteral("audit-ledger"));
}

// Builds the simulator form and its last outcome. It uses its own controller fields and flags, so
// a ledger query neither disables it nor changes its inputs.
QWidget* AccessAuditScreen::simulatorCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QPointer<AccessAuditController> ctl(m_controller);
  QList<QWidget*> parts{cardHeader(t.text(tx::commShareAdminSimTitle), t.text(tx::commShareAdminSimSub))};
  auto field = [&](const QString& label, const QString& hint, const QString& value, const QString& name,
                   std::function<void(const QString&)> onChanged) {
    HalvixTextFieldOptions o;
    o.label = label;
    o.hint = hint;
    auto* f = new HalvixTextField(o);
    f->setText(value);
    f->setObjectName(name);
    f->setOnChanged(std::move(onChanged));
    return f;
  };
  // The labels name what each field takes; a field's own name is no hint.
  parts << field(t.text(tx::commShareAdminSubjectUserId), QString(), m_controller->simSubject, "audit-sim-subject",
                 [ctl](const QString& v) { if (ctl) ctl->simSubject = v; });
  // Kept in a variable because the chips below write into this field. The hint is the literal
  // action code, not a translated word, since the code is what the field takes.
  auto* action = field(t.text(tx::commShareAdminAction), QStringLiteral("control"), m_controller->simAction, "audit-sim-action",
                       [ctl](const QString& v) { if (ctl) ctl->simAction = v; });
  parts << action;
  auto* chips = new QWidget;
  auto* flow = new HalvixFlowLayout(6, 6, chips);
  QPointer<HalvixTextField> actionField(action);
  // Each chip names its action in the reader's words and fills in its code.
  const std::pair<const char*, QString> actions[] = {
      {"view", t.text(tx::commShareAdminActionView)},           {"control", t.text(tx::commShareAdminActionControl)},
      {"share", t.text(tx::commShareAdminActionShare)},         {"configure", t.text(tx::commShareAdminActionConfigure)},
      {"delete", t.text(tx::commShareAdminActionDelete)}};
  for (const auto& [word, label] : actions) {
    const QString w = QString::fromLatin1(word);
    // A tap on the control chip stores "control" and shows it in the field. The controller is set
    // directly, so the value is right whether or not setText reports a change. The code is
    // captured by value because the handler runs long after this loop.
    auto* chip = new HalvixChip(label, HalvixTone::primary, false, [ctl, actionField, w] {
      if (ctl) ctl->simAction = w;
      if (actionField) actionField->setText(w);
    });
    chip->setObjectName(QStringLiteral("audit-sim-chip-") + w);
    flow->addWidget(chip);
  }
  parts << chips;
  parts << field(t.text(tx::commShareAdminDeviceIdField), QString(), m_controller->simDevice, "audit-sim-device",
                 [ctl](const QString& v) { if (ctl) ctl->simDevice = v; });
  auto* simulate = new HalvixButton(t.text(tx::commShareAdminSimulate), [ctl] {
    if (ctl) fireAndForget(ctl->simulate(), QStringLiteral("access_audit.simulate"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  simulate->setObjectName(QStringLiteral("audit-simulate"));
  // Off while a simulation runs, so a second press cannot start another beside it.
  simulate->setEnabled(!m_controller->simulating());
  simulate->setLoading(m_controller->simulating());
  parts << AccessParts::row({simulate});
  if (m_controller->simError()) {
    auto* banner = new HalvixBanner(*m_controller->simError(), HalvixTone::alert);
    banner->setObjectName(QStringLiteral("audit-sim-error"));
    parts << banner;
  }
  // Tests that a result exists, whatever its effect, so a denial is shown like any other outcome.
  // Before the first simulation there is none and the box is left out.
  if (const auto& result = m_controller->simResult()) {
    QList<QWidget*> box{AccessParts::row(
        {AccessParts::effectPill(t, result->effect, this),
         AccessParts::text(result->reason.isEmpty() ? t.text(tx::commShareAdminNoReason) : result->reason, c.text, 11, 700,
                           QStringLiteral("audit-sim-reason"))},
        1)};
    // The heading appears only with at least one obligation under it. The rows share one object
    // name, so a lookup by name has to expect several.
    if (!result->obligations.isEmpty()) {
      box << AccessParts::text(t.text(tx::commShareAdminObligations), c.textMuted, 9);
      for (const QString& o : result->obligations)
        box << AccessParts::text(QStringLiteral("• ") + o, c.text, 10, 400, QStringLiteral("audit-sim-obligation"));
    }
    parts << AccessParts::panel(box, QStringLiteral("audit-sim-result"));
  }
  return AccessParts::panel(parts, QStringLiteral("audit-simulator"));
}
