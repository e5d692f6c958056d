/*
 * Edits up to three token caps of one target and writes them to the backend through AiUsageApi.
 * Saving parses all fields first and starts the request only if each one is valid; removing skips
 * the fields altogether. Both mark the sheet busy before their coroutine starts, which keeps a
 * second request from overlapping the first. When the answer comes, the coroutine ends the busy
 * state and then calls the done callback or shows a failure notice.
 */
#include "features/ai_usage/presentation/limit_editor_sheet.h"

#include "features/ai_usage/presentation/controller/grant_editor_controller.h"
#include "l10n/app_localizations.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/common.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

LimitEditorSheet::LimitEditorSheet(QString targetUserId, std::optional<AiTokenLimit> current,
                                   std::function<void()> done, QWidget* parent)
    : QWidget(parent), m_target(std::move(targetUserId)), m_current(std::move(current)), m_done(std::move(done)) {
  setObjectName(QStringLiteral("ai-usage-limit-editor"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* note = new HalvixTextLabel(t.text(tx::aiUsageLeaveEmpty), this);
  note->setWordWrap(true);
  note->setObjectName(QStringLiteral("ai-usage-limit-note"));
  HalvixPaint::styleLabel(note, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), c.textMuted);
  column->addWidget(note);

  // Captures by reference, which holds because it is called just within this constructor. Each
  // call also adds the field to the column, so the order of calls is the order on screen.
  const auto field = [&](const QString& label, const char* name, const std::optional<qint64>& cap) {
    HalvixTextFieldOptions o;
    o.label = label;
    o.hint = t.text(tx::aiUsageNoLimit);
    o.keyboardType = Qt::ImhDigitsOnly;
    auto* f = new HalvixTextField(o, this);
    f->setObjectName(QString::fromLatin1(name));
    // A missing cap, or one below 1, leaves the field empty so that the no-limit hint shows. A
    // stored 2000 is filled in as "2000", without group marks.
    if (cap && *cap >= 1) f->setText(QString::number(*cap));
    column->addWidget(f);
    return f;
  };
  // Gives the reference below something to bind to when there is no current limit; both are needed
  // only while the fields are filled.
  const AiTokenLimit none;
  const AiTokenLimit& l = m_current ? *m_current : none;
  m_fiveHour = field(t.text(tx::aiUsageFiveHourTokens), "ai-usage-limit-five-hour", l.fiveHourTokenLimit);
  m_weekly = field(t.text(tx::aiUsageWeeklyTokens), "ai-usage-limit-weekly", l.weeklyTokenLimit);
  m_monthly = field(t.text(tx::aiUsageMonthlyTokens), "ai-usage-limit-monthly", l.monthlyTokenLimit);

  m_problem = new HalvixTextLabel(QString(), this);
  m_problem->setObjectName(QStringLiteral("ai-usage-limit-problem"));
  m_problem->setWordWrap(true);
  HalvixPaint::styleLabel(m_problem, HalvixPaint::font(QStringLiteral("Inter"), 500, 12), c.alert);
  m_problem->hide();
  column->addWidget(m_problem);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  // Without a cap there is nothing to remove, so m_remove stays null. Code that uses it must check
  // for that, as setBusy() does.
  if (hasCap(m_current)) {
    m_remove = new HalvixButton(t.text(tx::aiUsageRemoveLimit), [this] { remove(); }, HalvixButtonVariant::danger,
                                HalvixButtonSize::md, this);
    m_remove->setObjectName(QStringLiteral("ai-usage-limit-remove"));
    actions->addWidget(m_remove);
  }
  actions->addStretch(1);
  m_save = new HalvixButton(t.text(tx::commonSave), [this] { save(); }, HalvixButtonVariant::primary, HalvixButtonSize::md, this);
  m_save->setObjectName(QStringLiteral("ai-usage-limit-save"));
  actions->addWidget(m_save);
  column->addLayout(actions);
}

// The two layers tell three cases apart. Empty text gives an outer value with an empty inner one
// (no cap), "1500" gives 1500 in both layers, and "abc" gives no outer value (refused).
std::optional<std::optional<qint64>> LimitEditorSheet::parse(const QString& text, const QString& localeName) {
  // A person's limit reads as a share's cap does.
  static_assert(maxCap == GrantEditorController::maxCap);
  return GrantEditorController::parseCap(text, localeName);
}

bool LimitEditorSheet::hasCap(const std::optional<AiTokenLimit>& limit) {
  if (!limit) return false;
  // Zero and negative caps count as unset, in line with the fields, which leave such values blank.
  // A limit with weekly 0 and nothing else gives false.
  const auto set = [](const std::optional<qint64>& v) { return v && *v > 0; };
  return set(limit->fiveHourTokenLimit) || set(limit->weeklyTokenLimit) || set(limit->monthlyTokenLimit);
}

void LimitEditorSheet::setBusy(bool busy) {
  // This flag is what save() and remove() test. The buttons merely show it, so a direct call of
  // either method is held back too.
  m_busy = busy;
  m_save->setLoading(busy);
  if (m_remove) m_remove->setEnabled(!busy);
  m_save->setEnabled(!busy);
}

void LimitEditorSheet::save() {
  if (m_busy) return;
  const QString locale = AppLocalizations::of(this).localeName();
  const std::optional<std::optional<qint64>> fiveHour = parse(m_fiveHour->text(), locale);
  const std::optional<std::optional<qint64>> weekly = parse(m_weekly->text(), locale);
  const std::optional<std::optional<qint64>> monthly = parse(m_monthly->text(), locale);
  // Tests the outer layer only: a blank field passes as no cap, while one unreadable field stops
  // all three from being sent.
  if (!fiveHour || !weekly || !monthly) {
    // A typo must not quietly remove a cap the user meant to set.
    m_problem->setText(AppLocalizations::of(this).text(tx::aiShareCapInvalid));
    m_problem->show();
    return;
  }
  m_problem->hide();
  // Set before the coroutine starts, so a second press during the request returns at the check
  // above.
  setBusy(true);
  fireAndForget(runSave(*fiveHour, *weekly, *monthly), QStringLiteral("ai_usage.limit_save"));
}

QCoro::Task<> LimitEditorSheet::runSave(std::optional<qint64> fiveHour, std::optional<qint64> weekly,
                                        std::optional<qint64> monthly) {
  QPointer<LimitEditorSheet> self(this);
  bool ok = false;
  try {
    // The call takes month, week and five hours, the reverse of this method's own order. All three
    // have the same type, so the compiler wouldn't notice a swap.
    ok = co_await AiUsageApi::setLimit(m_target, monthly, weekly, fiveHour);
  } catch (const std::exception&) {
    // The exception is reported and ok stays false, so it ends in the same notice as a refusal by
    // the backend.
    AppErrors::reportCaught(QStringLiteral("ai_usage.limit_save"));
  }
  // The sheet may have been closed during the request. No member may be touched after the wait
  // until this check has passed.
  if (!self) co_return;
  // Ends the busy state on failure as well, so the user can try again with the text still in the
  // fields.
  setBusy(false);
  if (ok) {
    if (m_done) m_done();
  } else {
    failed();
  }
}

// Works without reading the fields, so unreadable text in them can't block a removal. It shares
// the busy flag with save(), so the two can't run together.
void LimitEditorSheet::remove() {
  if (m_busy) return;
  setBusy(true);
  fireAndForget(runRemove(), QStringLiteral("ai_usage.limit_remove"));
}

QCoro::Task<> LimitEditorSheet::runRemove() {
  QPointer<LimitEditorSheet> self(this);
  bool ok = false;
  try {
    ok = co_await AiUsageApi::clearLimit(m_target);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("ai_usage.limit_remove"));
  }
  // As in runSave(), the rest needs a living sheet.
  if (!self) co_return;
  setBusy(false);
  if (ok) {
    if (m_done) m_done();
  } else {
    failed();
  }
}

// A failed request is shown as a snackbar; m_problem is kept for input that couldn't be read.
void LimitEditorSheet::failed() {
  HalvixSnackbar::show(this, AppLocalizations::of(this).text(tx::aiUsageCouldNotSave), HalvixTone::alert);
}
