/*
 * Formats a subscription's money, counts and dates, builds the dialogs that confirm a plan change,
 * a renewal or a cancellation, and lays out the card that shows the current plan. The confirm
 * functions are coroutines: they hand a panel builder to the overlay presenter and wait for the
 * value given to the panel's close callback, with no value counting as a refusal. The card is
 * filled from the options it is constructed with and passes presses on to their callbacks; it
 * changes no subscription itself.
 */
#include "core/shared/widgets/subscription_manage.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/icu_locale.h"
#include "core/runtime/clock.h"
#include "core/services/ai_platform/ai_platform_credits_api.h"
#include "core/services/ai_platform/plan_names.h"
#include "core/shared/utils/money.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/shared/widgets/glyph_row.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "l10n/keys/subscription.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace SubscriptionFormat {

// The amount goes through magnitude(), so the text around it has to say whether it is charged or
// refunded, as planChangePanel() does.
QString money(const AppLocalizations& t, qint64 amountMinor, const QString& currency) {
  return Money(amountMinor, currency).magnitude().format(t.localeName());
}

QString credits(const AppLocalizations& t, qint64 count) { return formatUsageCount(t.localeName(), count); }

namespace {

// Building an ICU date format costs far more than using one (the card
// writes a few dates): one per language, kept for the process (UI thread),
// told the zone of the day it writes.
icu::DateFormat* dayFormat(QString name) {
  // The map owns the formats. A returned pointer is only borrowed and must be used at once, as
  // date() does, because a later call may empty the map.
  static std::unordered_map<std::string, std::unique_ptr<icu::DateFormat>> kept;
  // ICU writes its locale ids with underscores, so "pt-BR" becomes "pt_BR" before it serves as the
  // key and as the locale name.
  name.replace(u'-', u'_');
  const std::string key = name.toStdString();
  auto it = kept.find(key);
  if (it == kept.end()) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString("yMMMMd"), appIcuLocale(name, true), status));
    if (U_FAILURE(status) || !format) {
      // The status is reset because ICU functions do nothing when they are handed a failed one.
      // The default locale's format is then kept under the name asked for, so the fallback is not
      // repeated on each call.
      status = U_ZERO_ERROR;
      format.reset(icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString("yMMMMd"), icu::Locale::getDefault(), status));
    }
    if (U_FAILURE(status) || !format) return nullptr;
    // Bounds the cache: the size is tested before the insert, so at most 65 formats are held and
    // the next new language empties the map first. The new format is still owned outside the map
    // here and survives the clearing.
    if (kept.size() > 64) kept.clear();
    it = kept.emplace(key, std::move(format)).first;
  }
  // The default zone is compared on each call, so a kept format follows a change of zone without
  // being built again. createDefault() hands over a new object, which the unique_ptr releases.
  const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  if (zone && *zone != it->second->getTimeZone()) it->second->setTimeZone(*zone);
  return it->second.get();
}

}  // namespace

// A missing or invalid date gives a dash. Without any ICU format the local day is written in ISO
// form, so a valid date still shows.
QString date(const AppLocalizations& t, const std::optional<QDateTime>& at) {
  if (!at || !at->isValid()) return QStringLiteral("—");
  icu::DateFormat* format = dayFormat(t.localeName());
  if (!format) return at->toLocalTime().date().toString(Qt::ISODate);
  icu::UnicodeString out;
  // ICU's UDate and Qt's value both count milliseconds from the same UTC epoch, so no conversion
  // is needed. The format's zone decides the day: 23:30 UTC on the 31st reads as the 1st in a zone
  // two hours ahead.
  format->format(static_cast<UDate>(at->toMSecsSinceEpoch()), out);
  // Both libraries hold UTF-16, so the units are copied as they stand. The length is passed
  // because getBuffer() does not promise a terminating zero.
  return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

}  // namespace SubscriptionFormat

namespace {

namespace sf = SubscriptionFormat;

// One line of a dialog. `icon` is a bare pointer to a glyph name and must outlive the row, which
// the string literals used below do. `strong` gives bold text in the full text colour, and without
// a `tint` the glyph takes the muted text colour.
struct DialogRow {
  const char* icon;
  QString text;
  bool strong = false;
  std::optional<QColor> tint;
};

// Adds to the layout that `into` already has, or gives it one, so cancellationPanel() can fill the
// same box again after clearRows(). Without `into` the rows come in a new widget that has no
// parent yet, and the caller has to place it.
QWidget* dialogRows(const QList<DialogRow>& rows, QWidget* into = nullptr) {
  auto* box = into ? into : new QWidget;
  auto* column = qobject_cast<QVBoxLayout*>(box->layout());
  if (!column) {
    column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
  }
  for (const DialogRow& row : rows) {
    auto* line = new QWidget;
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("subscription-dialog-row-icon"));
    auto* text = new HalvixTextLabel(row.text);
    text->setObjectName(QStringLiteral("subscription-dialog-row"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    // These are copied out because the callback below outlives `row`, which refers to an element
    // of the caller's list.
    const std::optional<QColor> tint = row.tint;
    const bool strong = row.strong;
    const QString glyph = QString::fromLatin1(row.icon);
    HalvixContext::onThemeChanged(text, [text, icon, tint, strong, glyph] {
      // The colours are looked up inside the callback so that a theme change brings the new ones.
      // A tint given with the row keeps the colour it was made with.
      const HalvixColors c = hv(text);
      icon->setPixmap(NavGlyphs::pixmap(glyph, 16, tint.value_or(c.textMuted), text->devicePixelRatioF()));
      HalvixPaint::styleLabel(text, HalvixPaint::font(QStringLiteral("Inter"), strong ? 700 : 400, 13),
                              strong ? c.text : c.textMuted);
    });
    h->addWidget(icon, 0, Qt::AlignTop);
    h->addWidget(text, 1);
    column->addWidget(line);
  }
  return box;
}

// The old rows are deleted at once and not from the event loop, so rowTexts() never finds them
// next to their replacements. takeAt() gives up the layout item but not the widget it places, so
// both need deleting. The layout itself stays for dialogRows() to fill again.
void clearRows(QWidget* box) {
  if (!box->layout()) return;
  while (QLayoutItem* item = box->layout()->takeAt(0)) {
    delete item->widget();
    delete item;
  }
}

// The shared frame: title, rows, "Not now" and the confirm button under `confirmKey`.
QWidget* subscriptionPanel(const AppLocalizations& t, const QString& title, QWidget* content,
                           const QString& confirmLabel, HalvixButtonVariant variant, const QString& keepLabel,
                           const char* confirmKey, int maxWidth, const std::function<void(bool)>& close) {
  // Spare height goes below the rows, never into them.
  if (auto* column = qobject_cast<QVBoxLayout*>(content->layout())) column->addStretch(1);
  // Rows that do not fit a small window scroll; the usual few stand as they are.
  QWidget* body = content;
  if (content->sizeHint().height() > 420) {
    QScrollArea* scroll = clearScrollArea(content);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setObjectName(QStringLiteral("subscription-dialog-scroll"));
    // The rows no longer set a minimum height once they scroll, so without this floor the layout
    // could squeeze them to almost nothing.
    scroll->setMinimumHeight(360);
    body = scroll;
  }
  HalvixDialogOptions options;
  options.confirmVariant = variant;
  // An empty keepLabel stands for the usual wording.
  options.cancelLabel = keepLabel.isEmpty() ? t.text(tx::subscriptionDialogKeep) : keepLabel;
  QWidget* panel = HalvixDialog::buildPanel(title, body, confirmLabel, options, close);
  panel->setMaximumWidth(maxWidth);
  // The button is found by the name the shared dialog gives it and then renamed.
  // cancellationPanel() looks it up under the new name afterwards, so the key passed in and the
  // one searched for there must agree.
  if (auto* confirm = panel->findChild<QWidget*>(QStringLiteral("halvix-dialog-confirm")))
    confirm->setObjectName(QString::fromLatin1(confirmKey));
  return panel;
}

QString joinedLimits(const QStringList& changes) { return changes.join(QStringLiteral(" · ")); }

// Both ways of ending are described from the same quote, so the rows can be made again whenever
// the choice changes. With 12 paid days left, ending at the period's end says that 12 days are
// kept and ending now says that 12 are forfeited; with 0 left that row is dropped. The rows on
// refund and on reversing are the same in both.
QList<DialogRow> cancellationRows(const AppLocalizations& t, const CancellationQuote& q, bool immediate,
                                  const HalvixColors& c) {
  QList<DialogRow> rows;
  rows.append({"close", immediate ? t.text(tx::subscriptionCancelEndsNow) : t.text(tx::subscriptionCancelEndsOn, sf::date(t, q.accessEndsAt)),
               true});
  if (q.paidDaysRemaining > 0) {
    if (immediate)
      rows.append({"sync_problem", t.text(tx::subscriptionCancelForfeitsDays, q.paidDaysRemaining), true, c.warning});
    else
      rows.append({"shield", t.text(tx::subscriptionCancelKeepsDays, q.paidDaysRemaining)});
  }
  rows.append({"wallet", t.text(tx::subscriptionCancelNoRefund)});
  if (q.purchasedCredits > 0)
    rows.append({"wallet", t.text(tx::subscriptionCancelCreditKept, sf::credits(t, q.purchasedCredits)), true, c.success});
  if (q.discardsPendingChange)
    rows.append({"alarm", t.text(tx::subscriptionCancelDiscardsChange, PlanNames::name(t, q.pendingPlanKey.value_or(QString())))});
  if (!q.limitChanges.isEmpty()) rows.append({"close", t.text(tx::subscriptionCancelYouWillLose, joinedLimits(q.limitChanges))});
  rows.append({"refresh", t.text(tx::subscriptionCancelReversible)});
  return rows;
}

// An invalid QVariant means that the dialog went away without a choice, so callers test the answer
// before converting it.
QCoro::Task<QVariant> presentSubscriptionDialog(QWidget* context, HalvixOverlayPresenter::Builder build) {
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::dialog;
  request.name = QStringLiteral("SubscriptionDialog");
  request.build = std::move(build);
  const QVariant answer = co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
  co_return answer;
}

}  // namespace

namespace SubscriptionDialogs {

QWidget* planChangePanel(const AppLocalizations& t, const PlanChangeQuote& q, const QString& planName,
                         const std::function<void(bool)>& close) {
  const QString amount = sf::money(t, q.netMinor, q.currencyISO);
  QList<DialogRow> rows;
  // The order of the cases matters. A scheduled change is caught first, so its net amount is never
  // shown as due today. After that the sign decides: 1250 is charged now, -300 is refunded now,
  // and 0 says that nothing is paid today.
  if (q.isScheduled()) {
    rows.append({"alarm", t.text(tx::subscriptionConfirmTakesEffect, sf::date(t, q.effectiveAt)), true});
    rows.append({"wallet", t.text(tx::subscriptionConfirmNothingToday), true});
    rows.append({"shield", t.text(tx::subscriptionConfirmKeepUntilThen)});
  } else if (q.netMinor >= 1) {
    rows.append({"wallet", t.text(tx::subscriptionConfirmChargedNow, amount), true});
    rows.append({"bolt", t.text(tx::subscriptionConfirmEffectiveNow)});
  } else if (q.netMinor < 0) {
    rows.append({"wallet", t.text(tx::subscriptionConfirmRefundedNow, amount), true});
    rows.append({"bolt", t.text(tx::subscriptionConfirmEffectiveNow)});
  } else {
    rows.append({"wallet", t.text(tx::subscriptionConfirmNothingToday), true});
  }
  // An unchanged allowance gets no row, so the dialog never lists a change from a number to
  // itself.
  if (q.allowanceBefore != q.allowanceAfter)
    rows.append({"chart", t.text(tx::subscriptionConfirmAllowanceChange, sf::credits(t, q.allowanceBefore),
                                                               sf::credits(t, q.allowanceAfter))});
  rows.append({"wallet", t.text(tx::subscriptionConfirmCreditUntouched)});
  if (!q.limitChanges.isEmpty()) rows.append({"tune", t.text(tx::subscriptionConfirmLimitChanges, joinedLimits(q.limitChanges))});
  // Whatever the quote does not call a downgrade takes the upgrade title, and below it the primary
  // button.
  const QString title = q.isDowngrade() ? t.text(tx::subscriptionConfirmDowngradeTitle, planName) : t.text(tx::subscriptionConfirmUpgradeTitle, planName);
  // This follows the same split as the rows, so the button names a payment only when one is due
  // now: 1250 gives the pay label with the amount, while 0 and -300 both give the switch label.
  const QString label = q.isScheduled()   ? t.text(tx::subscriptionConfirmScheduleCta)
                        : q.netMinor < 1 ? t.text(tx::subscriptionConfirmSwitchCta)
                                         : t.text(tx::subscriptionConfirmPayCta, amount);
  return subscriptionPanel(t, title, dialogRows(rows), label,
                           q.isDowngrade() ? HalvixButtonVariant::secondary : HalvixButtonVariant::primary, QString(),
                           "subscription-dialog-confirm", 460, close);
}

QWidget* renewalPanel(const AppLocalizations& t, const RenewalQuote& q, const QString& planName,
                      const std::function<void(bool)>& close) {
  // Formatted once and used both in the first row and on the button, so the two cannot differ.
  const QString amount = sf::money(t, q.amountMinor, q.currencyISO);
  QList<DialogRow> rows;
  rows.append({"wallet", t.text(tx::subscriptionConfirmAmount, amount), true});
  rows.append({"history", t.text(tx::subscriptionConfirmNewExpiry, sf::date(t, q.expiresAfter)), true});
  // Carried days are mentioned only when there are some; the new expiry above is taken from the
  // quote and not computed here.
  if (q.unusedDaysCarried > 0) rows.append({"add", t.text(tx::subscriptionConfirmDaysCarried, q.unusedDaysCarried)});
  rows.append({"wallet", t.text(tx::subscriptionConfirmCreditUntouched)});
  if (!q.limitChanges.isEmpty()) rows.append({"tune", t.text(tx::subscriptionConfirmLimitChanges, joinedLimits(q.limitChanges))});
  return subscriptionPanel(t, t.text(tx::subscriptionConfirmRenewTitle, planName), dialogRows(rows),
                           t.text(tx::subscriptionConfirmRenewCta, amount), HalvixButtonVariant::primary, QString(),
                           "subscription-dialog-confirm", 460, close);
}

QWidget* cancellationPanel(const AppLocalizations& t, const CancellationQuote& q, const QString& planName,
                           const std::function<void(CancelChoice)>& close) {
  // Shared by the toggle and the answer callback, which both outlive this function. It starts as
  // false, so confirming without touching the checkbox cancels at the period's end.
  auto immediate = std::make_shared<bool>(false);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  // The rows get a box of their own, so a toggle can replace them without disturbing the checkbox
  // that follows.
  auto* rowsBox = new QWidget;
  rowsBox->setObjectName(QStringLiteral("subscription-cancel-rows"));
  column->addWidget(rowsBox);
  dialogRows(cancellationRows(t, q, false, hv(content)), rowsBox);
  HalvixCheckbox* box = nullptr;
  // The checkbox needs its callback before the panel and its confirm button exist. It therefore
  // gets a shared slot that is empty for now and is filled at the end; a toggle before that does
  // nothing.
  auto onToggle = std::make_shared<std::function<void(bool)>>();
  // Without paid days left there is no checkbox, so `immediate` stays false and the answer is
  // either to keep the plan or to end it with the period.
  if (q.paidDaysRemaining > 0) {
    box = new HalvixCheckbox(false, [onToggle](bool on) {
      if (*onToggle) (*onToggle)(on);
    }, t.text(tx::subscriptionCancelImmediateOption, q.paidDaysRemaining));
    box->setObjectName(QStringLiteral("subscription-cancel-immediate"));
    column->addWidget(box);
  }
  // Refusing wins over the checkbox: ticking it and then choosing to keep the plan still answers
  // keep.
  const auto answer = [close, immediate](bool confirmed) {
    close(!confirmed ? CancelChoice::keep : *immediate ? CancelChoice::immediately : CancelChoice::atPeriodEnd);
  };
  QWidget* panel = subscriptionPanel(t, t.text(tx::subscriptionCancelTitle, planName), content,
                                     t.text(tx::subscriptionCancelConfirmCta, sf::date(t, q.accessEndsAt)),
                                     HalvixButtonVariant::danger, t.text(tx::subscriptionCancelKeepCta),
                                     "subscription-cancel-confirm", 470, answer);
  if (box) {
    // The callback in the slot does not own the widgets it updates and may be held longer than
    // they live, so it reaches them through guarded pointers and tests each one.
    QPointer<QWidget> rows(rowsBox);
    QPointer<HalvixButton> confirm(panel->findChild<HalvixButton*>(QStringLiteral("subscription-cancel-confirm")));
    // Kept by address, so the texts must outlive the panel.
    const AppLocalizations* texts = &t;
    QPointer<HalvixCheckbox> toggle(box);
    *onToggle = [rows, confirm, toggle, immediate, texts, q](bool on) {
      *immediate = on;
      // The value is written back to the checkbox so that its mark agrees with the rows and the
      // button label set here.
      if (toggle) toggle->setValue(on);
      if (rows) {
        // The old rows have to go first, since dialogRows() appends to whatever the layout holds.
        clearRows(rows);
        dialogRows(cancellationRows(*texts, q, on, hv(rows)), rows);
      }
      if (confirm)
        confirm->setLabel(on ? texts->text(tx::subscriptionCancelEndNowCta)
                             : texts->text(tx::subscriptionCancelConfirmCta, sf::date(*texts, q.accessEndsAt)));
    };
  }
  return panel;
}

// Finds the labels by the object name that dialogRows() gives them, so the two names must stay the
// same. The title, the checkbox and the buttons are not included, and a null panel gives an empty
// list.
QStringList rowTexts(const QWidget* panel) {
  QStringList out;
  if (!panel) return out;
  for (const QLabel* l : panel->findChildren<QLabel*>(QStringLiteral("subscription-dialog-row"))) out.append(l->text());
  return out;
}

}  // namespace SubscriptionDialogs

// The quote and the name come by value because the coroutine is suspended while the dialog is
// open, when the caller's own objects may already be gone. The texts are held by address and must
// last until the answer.
QCoro::Task<bool> confirmPlanChange(QWidget* context, PlanChangeQuote quote, QString planName) {
  const AppLocalizations* t = &AppLocalizations::of(context);
  // The builder copies what it captures, so it does not depend on when the presenter calls it. The
  // panel's bool is wrapped in a QVariant, which keeps a "no" distinct from no answer at all,
  // though both return false here.
  const HalvixOverlayPresenter::Builder build = [=](const HalvixOverlayPresenter::Close& close) {
    return SubscriptionDialogs::planChangePanel(*t, quote, planName, [close](bool yes) { close(QVariant(yes)); });
  };
  const QVariant answer = co_await presentSubscriptionDialog(context, build);
  co_return answer.isValid() && answer.toBool();
}

QCoro::Task<bool> confirmRenewal(QWidget* context, RenewalQuote quote, QString planName) {
  const AppLocalizations* t = &AppLocalizations::of(context);
  // Built like the plan change: the captured quote is a copy, and the panel's bool travels back
  // inside a QVariant.
  const HalvixOverlayPresenter::Builder build = [=](const HalvixOverlayPresenter::Close& close) {
    return SubscriptionDialogs::renewalPanel(*t, quote, planName, [close](bool yes) { close(QVariant(yes)); });
  };
  const QVariant answer = co_await presentSubscriptionDialog(context, build);
  co_return answer.isValid() && answer.toBool();
}

QCoro::Task<CancelChoice> confirmCancellation(QWidget* context, CancellationQuote quote, QString planName) {
  const AppLocalizations* t = &AppLocalizations::of(context);
  const HalvixOverlayPresenter::Builder build = [=](const HalvixOverlayPresenter::Close& close) {
    // The choice travels through the presenter as an int and is cast back after the wait.
    return SubscriptionDialogs::cancellationPanel(*t, quote, planName,
                                                  [close](CancelChoice c) { close(QVariant(int(c))); });
  };
  const QVariant answer = co_await presentSubscriptionDialog(context, build);
  // Tested before the conversion, because an invalid answer converts to 0 and would pass for
  // whichever choice has that number.
  if (!answer.isValid()) co_return CancelChoice::keep;
  co_return static_cast<CancelChoice>(answer.toInt());
}

// The card.

SubscriptionManageCard::SubscriptionManageCard(SubscriptionManageCardOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("subscription-manage-card"));
  const QString key = m_options.subscription.planKey;
  // No plan key, or the free plan in any letter case, leaves nothing to manage. The card then
  // hides, gives up its claim to space and returns before build(), so it has neither a layout nor
  // child widgets.
  m_empty = key.isEmpty() || key.compare(u"free", Qt::CaseInsensitive) == 0;
  if (m_empty) {
    setVisible(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return;
  }
  build();
}

// A name given in the options wins, then one derived from the plan key, and a dash stands in when
// both are empty.
QString SubscriptionManageCard::planName() const {
  if (m_options.planName && !m_options.planName->isEmpty()) return *m_options.planName;
  if (!m_options.subscription.planKey.isEmpty())
    return PlanNames::name(AppLocalizations::of(this), m_options.subscription.planKey);
  return QStringLiteral("—");
}

// The order of the checks decides the wording. A plan set to end with its period reads as ending
// even if autoRenew is on, and a renewing plan whose date has just passed still reads as renewing
// and not as expired. Without an expiry date the text is empty, and build() then leaves the row
// out.
QString SubscriptionManageCard::dateLine() const {
  const SubscriptionState& s = m_options.subscription;
  if (!s.expiresAt) return QString();
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString d = SubscriptionFormat::date(t, s.expiresAt);
  if (s.cancelAtPeriodEnd) return t.text(tx::subscriptionAccessEndsOn, d);
  if (s.autoRenew) return t.text(tx::subscriptionRenewsOn, d);
  if (*s.expiresAt < Clock::instance().nowUtc()) return t.text(tx::subscriptionExpiredOn, d);
  return t.text(tx::subscriptionExpiresOn, d);
}

namespace {


// Each part is made in its place: under the application's style sheet a
// part put into another widget is styled again with all it holds.
HalvixTextLabel* manageLabel(QWidget* parent, const QString& text, int weight, int size, const QColor& color,
                             const char* name = nullptr) {
  // The parent is given at construction and the name is set before styling, so the label is
  // complete when the caller adds it to a layout.
  auto* l = new HalvixTextLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  if (name) l->setObjectName(QString::fromLatin1(name));
  HalvixPaint::styleLabel(l, HalvixPaint::font(QStringLiteral("Inter"), weight, size), color);
  return l;
}

// A row of `parent`: the glyph at its top and what `body` makes in the row beside it.
QWidget* manageIconRow(QWidget* parent, const char* glyph, const QColor& tint,
                       const std::function<QWidget*(QWidget* row)>& body, const char* name = nullptr) {
  auto* row = new GlyphRow(NavGlyphs::pixmap(QString::fromLatin1(glyph), 18, tint), 8, Qt::AlignTop, parent);
  if (name) row->setObjectName(QString::fromLatin1(name));
  QHBoxLayout* h = row->row();
  h->setSpacing(8);
  // `body` is called here and not kept, which is why build() may capture its locals by reference.
  // It gets the row so that it can create its part as a child of it.
  h->addWidget(body(row), 1);
  return row;
}

HalvixButton* manageButton(QWidget* parent, const QString& label, const char* key, const char* glyph,
                           HalvixButtonVariant variant, std::function<void()> onPressed, bool busy,
                           const QColor& iconColor) {
  // A busy button is given no callback as well as being disabled, so a press would have nothing to
  // run.
  auto* b = new HalvixButton(label, busy ? std::function<void()>() : std::move(onPressed), variant, HalvixButtonSize::sm,
                             parent);
  b->setObjectName(QString::fromLatin1(key));
  b->setIcon(NavGlyphs::icon(QString::fromLatin1(glyph), 16, iconColor));
  b->setEnabled(!busy);
  return b;
}

}  // namespace

// Turns the options into widgets from top to bottom: header, date, allowance, credits, banners,
// actions and the renewal switch. A widget accepts only one layout, so this is to run once for a
// card.
void SubscriptionManageCard::build() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const SubscriptionState& s = m_options.subscription;
  const bool busy = m_options.busy;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Made from the panel inwards, each part in its place.
  auto* panel = new HvSurface(nullptr, this);
  panel->setObjectName(QStringLiteral("subscription-card-panel"));
  panel->setHighlighted(true);
  panel->setPadding(QMargins(18, 18, 18, 18));
  outer->addWidget(panel);
  auto* body = new QWidget(panel);
  panel->setChild(body);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  // Header: the plan and its status.
  // (A row that only places its parts is a layout, its parts made in the
  // body: a widget of its own would draw nothing.)
  auto* hh = new QHBoxLayout;
  hh->setContentsMargins(0, 0, 0, 0);
  hh->setSpacing(10);
  hh->addWidget(manageLabel(body, t.text(tx::subscriptionYourPlan, planName()), 700, 17, c.text, "subscription-plan-name"), 1);
  HalvixChip* status = nullptr;
  // Ending is tested before active, since a plan can be both until its period is over and the chip
  // has to show the ending.
  if (s.cancelAtPeriodEnd) {
    status = new HalvixChip(t.text(tx::subscriptionStatusEnding), HalvixTone::warning, false, {}, body);
    status->setIcon(NavGlyphs::icon(QStringLiteral("alarm"), 14, c.warning));
  } else if (s.active) {
    status = new HalvixChip(t.text(tx::subscriptionStatusActive), HalvixTone::success, false, {}, body);
    status->setIcon(NavGlyphs::icon(QStringLiteral("check"), 14, c.success));
  } else {
    status = new HalvixChip(t.text(tx::subscriptionStatusInactive), HalvixTone::neutral, false, {}, body);
    status->setIcon(NavGlyphs::icon(QStringLiteral("close"), 14, c.textMuted));
  }
  status->setObjectName(QStringLiteral("subscription-status"));
  hh->addWidget(status, 0, Qt::AlignTop);
  column->addLayout(hh);

  const QString line = dateLine();
  if (!line.isEmpty())
    column->addWidget(manageIconRow(body, "history", c.textMuted, [&](QWidget* row) {
      return manageLabel(row, line, 500, 13, c.textMuted, "subscription-date-line");
    }));

  // Allowance.
  column->addWidget(manageIconRow(body, "chart", c.textMuted, [&](QWidget* row) {
    auto* allowance = new QWidget(row);
    auto* av = new QVBoxLayout(allowance);
    av->setContentsMargins(0, 0, 0, 0);
    av->setSpacing(6);
    // A negative allowance means unlimited. There is no share to draw then, so this part ends
    // without the chip and the bar.
    if (s.allowanceCredits < 0) {
      av->addWidget(manageLabel(allowance, t.text(tx::subscriptionAllowanceUnlimited), 500, 13, c.text, "subscription-allowance"));
      return allowance;
    }
    // Spent means that there was an allowance of at least 1 and less than 1 remains. An allowance
    // of 0 does not count as spent.
    const bool spent = s.allowanceCredits >= 1 && s.allowanceRemaining < 1;
    auto* top = new QWidget(allowance);
    auto* th = new QHBoxLayout(top);
    th->setContentsMargins(0, 0, 0, 0);
    th->addWidget(manageLabel(top, t.text(tx::subscriptionAllowanceUsed, SubscriptionFormat::credits(t, s.allowanceUsed),
                                          SubscriptionFormat::credits(t, s.allowanceCredits)),
                              500, 13, c.text, "subscription-allowance"),
                  1);
    if (spent) {
      auto* chip = new HalvixChip(t.text(tx::subscriptionAllowanceSpent), HalvixTone::warning, false, {}, top);
      chip->setObjectName(QStringLiteral("subscription-allowance-spent"));
      th->addWidget(chip);
    }
    av->addWidget(top);
    // Avoids a division by zero and keeps the share between 0 and 1: 50 of 200 gives 0.25, 230 of
    // 200 gives 1.0, and an allowance of 0 gives 0.0.
    const qreal fill = s.allowanceCredits <= 0
                           ? 0.0
                           : qBound(0.0, double(s.allowanceUsed) / double(s.allowanceCredits), 1.0);
    auto* bar = new HalvixProgressBar(fill, QString(), allowance);
    bar->setObjectName(QStringLiteral("subscription-allowance-bar"));
    bar->setProperty("fill", fill);
    bar->setProperty("warning", spent);
    av->addWidget(bar);
    return allowance;
  }));

  if (s.purchasedCredits >= 1)
    column->addWidget(manageIconRow(
        body, "wallet", c.success,
        [&](QWidget* row) {
          return manageLabel(row, t.text(tx::subscriptionPurchasedCreditKept, SubscriptionFormat::credits(t, s.purchasedCredits)),
                             400, 13, c.text);
        },
        "subscription-purchased-credit"));

  if (s.cancelAtPeriodEnd) {
    // The date may be missing here, in which case the title carries the dash that date() returns.
    auto* banner = new HalvixBanner(t.text(tx::subscriptionEndsOnBody), HalvixTone::warning,
                                    t.text(tx::subscriptionEndsOnTitle, SubscriptionFormat::date(t, s.expiresAt)), body);
    banner->setObjectName(QStringLiteral("subscription-ending-banner"));
    banner->setIcon(NavGlyphs::icon(QStringLiteral("alarm"), 18, c.warning));
    banner->setAction(manageButton(banner, t.text(tx::subscriptionKeepMyPlan), "subscription-resume", "refresh",
                                   HalvixButtonVariant::secondary, m_options.onResume, busy, c.text));
    column->addWidget(banner);
  }
  // Independent of the banner above, so both can show at once. The plan key is read below without
  // a check of its own, so hasPendingChange() has to imply that it is set.
  if (s.hasPendingChange()) {
    auto* banner = new HalvixBanner(t.text(tx::subscriptionScheduledChangeBody), HalvixTone::info,
                                    t.text(tx::subscriptionScheduledChangeTitle, PlanNames::name(t, *s.pendingPlanKey),
                                                                       SubscriptionFormat::date(t, s.pendingEffectiveAt)),
                                    body);
    banner->setObjectName(QStringLiteral("subscription-scheduled-banner"));
    banner->setIcon(NavGlyphs::icon(QStringLiteral("alarm"), 18, c.info));
    banner->setAction(manageButton(banner, t.text(tx::subscriptionUndoScheduledChange), "subscription-undo-change", "refresh",
                                   HalvixButtonVariant::secondary, m_options.onUndoScheduledChange, busy, c.text));
    column->addWidget(banner);
  }

  auto* actions = new QWidget(body);
  auto* flow = new HalvixFlowLayout(8, 8, actions);
  // Renewing needs purchases to be allowed as well as the subscription's own permission.
  // Cancelling below depends on the subscription alone, and changing the plan is always listed.
  if (m_options.purchasesAllowed && s.canRenew) {
    HalvixButton* renew = manageButton(actions, t.text(tx::subscriptionRenewNow), "subscription-renew", "refresh",
                                       HalvixButtonVariant::primary, m_options.onRenew, busy, c.onPrimary);
    // The busy flag does not tell which action is running: the renew button shows it as loading,
    // while the other buttons are only disabled.
    renew->setLoading(busy);
    flow->addWidget(renew);
  }
  flow->addWidget(manageButton(actions, t.text(tx::subscriptionChangePlan), "subscription-change", "tune",
                               HalvixButtonVariant::secondary, m_options.onChangePlan, busy, c.text));
  if (s.canCancel)
    flow->addWidget(manageButton(actions, t.text(tx::subscriptionCancelPlan), "subscription-cancel", "close",
                                 HalvixButtonVariant::ghost, m_options.onCancel, busy, c.text));
  column->addWidget(actions);

  // When isOrgManaged() holds, the whole row is left out, hint included.
  if (!s.isOrgManaged()) {
    auto* row = new QWidget(body);
    row->setObjectName(QStringLiteral("subscription-auto-renew-row"));
    auto* rh = new QHBoxLayout(row);
    rh->setContentsMargins(0, 0, 0, 0);
    auto* tv = new QVBoxLayout;
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(2);
    tv->addWidget(manageLabel(row, t.text(tx::subscriptionAutoRenewLabel), 600, 14, c.text));
    tv->addWidget(manageLabel(row,
                              s.autoRenew ? t.text(tx::subscriptionAutoRenewOnHint, SubscriptionFormat::date(t, s.expiresAt))
                                          : t.text(tx::subscriptionAutoRenewOffHint),
                              400, 12, c.textMuted, "subscription-auto-renew-hint"));
    rh->addLayout(tv, 1);
    // Copied out of the options so that the switch holds its own callback. It is tested when used,
    // because calling an empty std::function throws.
    auto onToggle = m_options.onToggleAutoRenew;
    auto* toggle = new HalvixSwitch(s.autoRenew, [onToggle](bool on) {
      if (onToggle) onToggle(on);
    }, std::nullopt, row);
    toggle->setObjectName(QStringLiteral("subscription-auto-renew"));
    toggle->setAccessibleName(t.text(tx::subscriptionAutoRenewLabel));
    // Off without purchases: it can be turned off but not on.
    toggle->setEnabled(!busy && (m_options.purchasesAllowed || s.autoRenew));
    rh->addWidget(toggle, 0, Qt::AlignVCenter);
    column->addWidget(row);
  }
}
