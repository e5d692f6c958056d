/*
 * Builds the widgets that show a support tier with the consent behind it, a consent in force, and
 * a failed request. The work is done in constructors, which read the values passed in once, so a
 * changed consent or failure is shown by building the widget again. The tier banner chooses its
 * look from the tier, then lets the consent state decide what goes beneath: a plain banner or, for
 * an active grant, the consent summary. Nothing here talks to a server; buttons, chips and the
 * expiry timer run the callbacks handed in, and an empty callback leaves its control or timer out.
 */
#include "features/support_console/presentation/widgets/support_console_views.h"

#include "core/design_system/halvix_card.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "l10n/keys/dashboard.h"
#include "l10n/keys/support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Neutral leaves the switch by break, so it and any value without a case end in the muted text
// colour. The colours come from the theme of `w`, so the widget passed in decides which palette
// applies.
QColor supportToneColor(const QWidget* w, HalvixTone tone) {
  const HalvixColors c = hv(w);
  switch (tone) {
    case HalvixTone::warning: return c.warning;
    case HalvixTone::alert: return c.alert;
    case HalvixTone::success: return c.success;
    case HalvixTone::info: return c.info;
    case HalvixTone::primary: return c.primary;
    case HalvixTone::neutral: break;
  }
  return c.textMuted;
}

HalvixBanner* supportBanner(QWidget* parent, const QString& name, HalvixTone tone, const QString& glyph,
                            const std::optional<QString>& title, const QString& text) {
  auto* banner = new HalvixBanner(text, tone, title, parent);
  banner->setObjectName(name);
  banner->setIcon(NavGlyphs::icon(glyph, 20, supportToneColor(parent, tone)));
  return banner;
}

// An empty `glyph` gives a button without an icon. `run` is not tested here; callers check their
// callback first, so that no button appears that does nothing.
HalvixButton* supportSmallAction(QWidget* parent, const QString& name, const QString& label, const QString& glyph,
                                 std::function<void()> run) {
  auto* button = new HalvixButton(label, std::move(run), HalvixButtonVariant::secondary, HalvixButtonSize::sm, parent);
  button->setObjectName(name);
  if (!glyph.isEmpty()) button->setIcon(NavGlyphs::icon(glyph, 16, hv(parent).text));
  return button;
}

// Plain text format keeps markup in `text` from being interpreted, which matters for the failure
// detail shown through this helper. Long text wraps instead of widening the card.
QLabel* supportMutedLine(QWidget* parent, const QString& name, const QString& text) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(text);
  // Font and colour are set inside the theme callback rather than once, so the line follows a
  // later theme change.
  HalvixContext::onThemeChanged(label, [label] {
    HalvixPaint::styleLabel(label, HalvixContext::textTheme().bodySmall.font(), hv(label).textMuted);
  });
  return label;
}

// Filled by position in supportTierLook, so the field order matters: glyph, tone, label, body.
// Swapping `label` and `body` would still compile, as both are strings, and would show the long
// text as the heading.
struct SupportTierLook {
  QString glyph;
  HalvixTone tone;
  QString label;
  QString body;
};

// The tone rises with the tier: t0 and t1 are neutral, t2 is a warning, t3 an alert. The internal
// tier, and any value without a case, take the neutral look after the switch.
SupportTierLook supportTierLook(SupportTier tier, const AppLocalizations& t) {
  switch (tier) {
    case SupportTier::t0: return {"business", HalvixTone::neutral, t.text(tx::supportConsoleTierT0Label), t.text(tx::supportConsoleTierT0Body)};
    case SupportTier::t1: return {"hub", HalvixTone::neutral, t.text(tx::supportConsoleTierT1Label), t.text(tx::supportConsoleTierT1Body)};
    case SupportTier::t2: return {"person", HalvixTone::warning, t.text(tx::supportConsoleTierT2Label), t.text(tx::supportConsoleTierT2Body)};
    case SupportTier::t3: return {"mic", HalvixTone::alert, t.text(tx::supportConsoleTierT3Label), t.text(tx::supportConsoleTierT3Body)};
    case SupportTier::internal: break;
  }
  return {"support", HalvixTone::neutral, t.text(tx::supportConsoleTierInternalLabel), t.text(tx::supportConsoleTierInternalBody)};
}

// The consent a tier banner rests on, with the actions its state allows.
QWidget* supportConsentLine(QWidget* parent, const SupportConsent& consent, const SupportConsentActions& actions) {
  const AppLocalizations& t = AppLocalizations::of(parent);
  // Each state either returns its own widget or breaks to the unknown banner at the end, so the
  // caller gets a widget to add to its column in every case.
  switch (consent.state) {
    case SupportConsentState::notRequired:
      return supportBanner(parent, "support-consent-not-required", HalvixTone::neutral, "info", std::nullopt,
                           t.text(tx::supportConsoleConsentNotRequired));
    case SupportConsentState::none: {
      auto* banner = supportBanner(parent, "support-consent-none", HalvixTone::warning, "shield",
                                   t.text(tx::supportConsoleConsentNoneTitle), t.text(tx::supportConsoleConsentNoneBody));
      // The request button is offered in this state alone; the insufficient scope banner below has
      // no button, even when `requestAccess` is set.
      if (actions.requestAccess)
        banner->setAction(supportSmallAction(banner, "support-consent-request", t.text(tx::supportConsoleRequestTitle), {},
                                             actions.requestAccess));
      return banner;
    }
    case SupportConsentState::active:
      // An active state that carries no grant has nothing to summarise, so it breaks out and is
      // shown as unknown, with a retry if one was given. The check also guards the dereference of
      // the optional.
      if (consent.grant) return new SupportConsentSummary(*consent.grant, actions.revoke, actions.expired, parent);
      break;
    case SupportConsentState::scopeInsufficient:
    case SupportConsentState::authorityNotDelegated:
      return supportBanner(parent, "support-consent-scope-insufficient", HalvixTone::warning, "close",
                           t.text(tx::supportConsoleConsentScopeInsufficientTitle),
                           t.text(tx::supportConsoleConsentScopeInsufficientBody));
    case SupportConsentState::unknown: break;
  }
  auto* banner = supportBanner(parent, "support-consent-unknown", HalvixTone::info, "info",
                               t.text(tx::supportConsoleConsentUnknownTitle), t.text(tx::supportConsoleConsentUnknownBody));
  if (actions.retry)
    banner->setAction(supportSmallAction(banner, "support-consent-retry", t.text(tx::dashboardTryAgain), "refresh", actions.retry));
  return banner;
}

}  // namespace

// `consent` is used only during construction, while the callbacks in `actions` are passed on to
// the consent line, which puts them into its buttons, chips or timer.
SupportTierBanner::SupportTierBanner(SupportTier tier, const SupportConsent& consent, SupportConsentActions actions,
                                     QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("support-tier-banner"));
  const AppLocalizations& t = AppLocalizations::of(parent ? parent : this);
  const SupportTierLook look = supportTierLook(tier, t);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(8);
  auto* icon = new QLabel(content);
  icon->setObjectName(QStringLiteral("support-tier-icon"));
  icon->setFixedSize(20, 20);
  auto* label = new QLabel(look.label, content);
  label->setObjectName(QStringLiteral("support-tier-label"));
  label->setTextFormat(Qt::PlainText);
  heading->addWidget(icon);
  heading->addWidget(label, 1);
  column->addLayout(heading);
  column->addWidget(supportMutedLine(content, QStringLiteral("support-tier-body"), look.body));
  column->addWidget(supportConsentLine(content, consent, actions));
  // One callback registered on `label` restyles both widgets, which are created under the same
  // `content`. Tone and glyph are copied out of `look`, because that local is gone by the time a
  // later theme change runs this. The pixmap is made for the icon's device pixel ratio so that it
  // stays sharp on dense screens.
  HalvixContext::onThemeChanged(label, [icon, label, tone = look.tone, glyph = look.glyph] {
    icon->setPixmap(NavGlyphs::pixmap(glyph, 20, supportToneColor(icon, tone), icon->devicePixelRatioF()));
    HalvixPaint::styleLabel(label, HalvixContext::textTheme().titleSmall.font(), hv(label).text);
  });
  auto* card = new HalvixCard(content, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card);
}

// Whole minutes, rounded down but never below 1: 299,999 ms gives 4, and 59,999 ms divides to 0
// and is raised to 1. A consent in its last minute therefore doesn't read as zero minutes left.
int SupportConsentSummary::minutesOf(Millis remaining) {
  const qint64 minutes = remaining.count() / 60000;
  return int(std::max<qint64>(1, minutes));
}

// Shows who the grant is for, its scope, the time left and what is known about missing consent.
// `revoke` and `expired` may both be empty; the first then drops its chip and the second its
// timer.
SupportConsentSummary::SupportConsentSummary(const SupportGrant& grant, std::function<void()> revoke,
                                             std::function<void()> expired, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("support-consent-summary"));
  const AppLocalizations& t = AppLocalizations::of(parent ? parent : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // Only the exact value "ai-models" gets the narrower wording; any other scope, an empty one
  // included, is described as full.
  const QString scope = grant.scope == u"ai-models" ? t.text(tx::supportConsoleConsentScopeAiModels)
                                                     : t.text(tx::supportConsoleConsentScopeFull);
  column->addWidget(supportBanner(this, "support-consent-active", HalvixTone::success, "check",
                                  t.text(tx::supportConsoleConsentActiveTitle, grant.targetUserId), scope));
  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  // Without a remaining time there is neither a minutes chip nor a timer, so `expired` is not
  // called from here. The revoke chip below doesn't depend on this and can still appear.
  if (const auto remaining = grant.remainingAt(Clock::instance().nowUtc())) {
    const int minutes = minutesOf(*remaining);
    // Warns below five whole minutes: 300,000 ms divides to 5 and stays neutral, 299,999 ms
    // divides to 4 and turns to warning.
    const HalvixTone tone = remaining->count() / 60000 < 5 ? HalvixTone::warning : HalvixTone::neutral;
    auto* chip = new HalvixChip(t.text(tx::supportConsoleConsentExpiresIn, minutes), tone, false, {}, this);
    chip->setObjectName(QStringLiteral("support-consent-minutes"));
    chip->setProperty("tone", tone == HalvixTone::warning ? QStringLiteral("warning") : QStringLiteral("neutral"));
    chip->setIcon(NavGlyphs::icon(QStringLiteral("alarm"), 14, supportToneColor(this, tone)));
    chips->addWidget(chip);
    // The summary does not tick; when the consent ends its opener reads again.
    if (expired) m_expiry = Clock::instance().startTimer(Millis(remaining->count() + 1), false, this, expired);
  }
  if (revoke) {
    auto* chip = new HalvixChip(t.text(tx::supportConsoleConsentRevoke), HalvixTone::neutral, false, revoke, this);
    chip->setObjectName(QStringLiteral("support-consent-revoke"));
    chip->setIcon(NavGlyphs::icon(QStringLiteral("logout"), 14, hv(this).text));
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  column->addLayout(chips);
  // Only an explicit true raises the alert; an absent value and false both lead to the muted line.
  if (grant.noConsent.value_or(false))
    column->addWidget(supportBanner(this, "support-consent-no-consent", HalvixTone::alert, "shield",
                                    t.text(tx::supportConsoleConsentNoConsentTitle), t.text(tx::supportConsoleConsentNoConsentBody)));
  else
    column->addWidget(supportMutedLine(this, QStringLiteral("support-consent-not-reported"),
                                       t.text(tx::supportConsoleConsentNotReported)));
}

// Turns an error into one banner, an optional detail line and at most one button, each kind of
// failure having its own remedy.
SupportFailureView::SupportFailureView(const SupportShownError& error, SupportFailureActions actions, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("support-failure-view"));
  const AppLocalizations& t = AppLocalizations::of(parent ? parent : this);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  const std::optional<SupportConsoleFailure>& f = error.failure;
  HalvixBanner* banner = nullptr;
  HalvixButton* action = nullptr;
  // The first match wins, from the specific remedies to the general case. The 403 test must stay
  // after the step-up and grant tests: a failure with that status that also needs one of them
  // would otherwise be shown as a refusal without a button.
  if (f && f->needsStepUp()) {
    banner = supportBanner(content, "support-failure-step-up", HalvixTone::warning, "shield",
                           t.text(tx::supportConsoleStepUpNeededTitle), t.text(tx::supportConsoleStepUpNeededBody));
    if (actions.stepUp)
      action = supportSmallAction(content, "support-failure-confirm", t.text(tx::supportConsoleStepUpAction), "shield",
                                  actions.stepUp);
  } else if (f && f->needsGrant()) {
    banner = supportBanner(content, "support-failure-grant", HalvixTone::warning, "shield",
                           t.text(tx::supportConsoleConsentNoneTitle), t.text(tx::supportConsoleConsentNoneBody));
    if (actions.requestAccess)
      action = supportSmallAction(content, "support-failure-request", t.text(tx::supportConsoleRequestTitle), {},
                                  actions.requestAccess);
  } else if (f && f->status() == 403) {
    banner = supportBanner(content, "support-failure-forbidden", HalvixTone::neutral, "close",
                           t.text(tx::supportConsoleErrorForbiddenTitle), t.text(tx::supportConsoleErrorForbiddenBody));
  } else {
    // Catches everything left, including an error with no `failure` at all and statuses other than
    // 403, for which trying again is the one remedy offered.
    banner = supportBanner(content, "support-failure-offline", HalvixTone::warning, "cloud_off",
                           t.text(tx::supportConsoleErrorOfflineTitle), t.text(tx::supportConsoleErrorOfflineBody));
    if (actions.retry)
      action = supportSmallAction(content, "support-failure-retry", t.text(tx::dashboardTryAgain), "refresh", actions.retry);
  }
  column->addWidget(banner);
  if (error.detail) column->addWidget(supportMutedLine(content, QStringLiteral("support-failure-detail"), *error.detail));
  // `action` is still null for a 403 or when the matching callback is empty. The leading alignment
  // keeps the button at its own width instead of stretching it across the card.
  if (action) column->addWidget(action, 0, Qt::AlignLeading);
  auto* card = new HalvixCard(content, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card);
}
