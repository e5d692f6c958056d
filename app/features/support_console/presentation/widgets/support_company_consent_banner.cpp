/*
 * Shows how consent stands for one authority, and separately lists redacted fields with their
 * reasons. The consent banner is put together in its constructor: a fixed heading and body, then
 * one widget chosen by state(), which hands a live grant on to active(). User actions leave
 * through the callbacks for selecting, refreshing and revoking, and the banner does not change its
 * own consent. When a grant with an end time runs out, a timer calls the refresh callback. The
 * redaction notice shares no state with it.
 */
#include "features/support_console/presentation/widgets/support_company_consent_banner.h"

#include "features/support_console/presentation/widgets/support_company_ui.h"
#include "features/support_console/presentation/widgets/support_console_views.h"
#include "l10n/keys/dashboard.h"
#include "l10n/keys/support.h"

#include <QHBoxLayout>

namespace scui = SupportCompanyUi;

// Matching is exact, and any key other than the three named ones gets the restricted-read label.
// "supervise" has its own label, while "Supervise" falls through to the last line. The text is for
// display, so different keys can share it.
QString SupportCompanyConsentBanner::authorityLabel(const AppLocalizations& t, const QString& authority) {
  if (authority == u"telephony.view") return t.text(tx::supportConsoleAuthorityTelephonyView);
  if (authority == u"connector.view") return t.text(tx::supportConsoleAuthorityConnectorView);
  if (authority == u"supervise") return t.text(tx::supportConsoleAuthoritySupervise);
  return t.text(tx::supportConsoleAuthorityReadRestricted);
}

SupportCompanyConsentBanner::SupportCompanyConsentBanner(SupportConsent consent, QList<SupportGrant> companyGrants,
                                                         std::function<void(QString)> onSelect, QString authority,
                                                         std::function<void()> onRefresh,
                                                         std::function<void()> onRevoke, QWidget* parent)
    : QWidget(parent), m_consent(std::move(consent)), m_companyGrants(std::move(companyGrants)),
      m_onSelect(std::move(onSelect)), m_authority(std::move(authority)), m_onRefresh(std::move(onRefresh)),
      m_onRevoke(std::move(onRevoke)) {
  // The authority is part of the object name, so banners for different authorities can be told
  // apart. It is read from the member because the parameter has already been moved from.
  setObjectName(QStringLiteral("support-company-consent-") + m_authority);
  const AppLocalizations& t = AppLocalizations::of(parent ? parent : this);
  // scui::card() fills this pointer with the layout inside the card; the rows below go there,
  // while the card itself goes into the outer layout at the end.
  QVBoxLayout* column = nullptr;
  HalvixCard* box = scui::card(this, QStringLiteral("support-company-consent-card"), &column);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(scui::icon(this, QStringLiteral("business"), HalvixTone::warning));
  head->addWidget(scui::text(this, QStringLiteral("support-company-consent-title"), t.text(tx::supportConsoleCompanyConsentTitle),
                       scui::TextRole::title),
                  1);
  head->addWidget(scui::chip(this, QStringLiteral("support-company-consent-authority"), authorityLabel(t, m_authority),
                       HalvixTone::neutral));
  column->addLayout(head);
  column->addWidget(scui::text(this, QStringLiteral("support-company-consent-body"), t.text(tx::supportConsoleCompanyConsentBody),
                         scui::TextRole::muted));
  // The one row that depends on the consent state; the rows above are the same in each state.
  column->addWidget(state(t));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(box);
}

// Gives back one widget for the state. Cases that return are complete in themselves, and those
// that break share the fallback below the switch, which offers a retry.
QWidget* SupportCompanyConsentBanner::state(const AppLocalizations& t) {
  switch (m_consent.state) {
    case SupportConsentState::notRequired:
      return scui::banner(this, QStringLiteral("support-company-consent-not-required"), HalvixTone::neutral,
                    QStringLiteral("info"), std::nullopt, t.text(tx::supportConsoleConsentNotRequired));
    case SupportConsentState::none: {
      // Without company grants there is nothing to pick, so a warning is shown. Otherwise the user
      // gets one chip per grant: three grants give the prompt with the number 3 and three chips.
      if (m_companyGrants.isEmpty())
        return scui::banner(this, QStringLiteral("support-company-consent-none"), HalvixTone::warning,
                      QStringLiteral("shield"), t.text(tx::supportConsoleCompanyConsentNoneTitle),
                      t.text(tx::supportConsoleCompanyConsentNoneBody));
      auto* holder = new QWidget(this);
      auto* column = new QVBoxLayout(holder);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(8);
      column->addWidget(scui::banner(holder, QStringLiteral("support-company-consent-choose"), HalvixTone::info,
                               QStringLiteral("workspaces"), t.text(tx::supportConsoleCompanyConsentChooseTitle),
                               t.text(tx::supportConsoleCompanyConsentChooseBody, int(m_companyGrants.size()))));
      HalvixFlowLayout* chips = scui::chipRow(column);
      for (const SupportGrant& g : m_companyGrants) {
        // The id and the callback are copied because the click comes long after the loop variable
        // is gone. The chip shows the tenant, but it is the grant's id that is passed on, and an
        // empty callback makes the click do nothing.
        const QString id = g.id;
        auto select = m_onSelect;
        chips->addWidget(scui::chip(holder, QStringLiteral("support-company-grant-") + id, g.tenantRootId,
                              HalvixTone::neutral, QStringLiteral("business"), [select, id] {
                                if (select) select(id);
                              }));
      }
      return holder;
    }
    case SupportConsentState::active:
      // An active state that carries no grant has nothing to display, so it is treated like the
      // unknown state.
      if (m_consent.grant) return active(t, *m_consent.grant);
      break;
    case SupportConsentState::scopeInsufficient:
      return scui::banner(this, QStringLiteral("support-company-consent-scope"), HalvixTone::warning, QStringLiteral("close"),
                    t.text(tx::supportConsoleConsentScopeInsufficientTitle), t.text(tx::supportConsoleConsentScopeInsufficientBody));
    case SupportConsentState::authorityNotDelegated:
      // The raw key is passed along with its label, since the label alone does not identify a key
      // that fell back to the restricted-read text.
      return scui::banner(this, QStringLiteral("support-company-consent-missing"), HalvixTone::warning,
                    QStringLiteral("shield"), t.text(tx::supportConsoleCompanyConsentMissingAuthorityTitle),
                    t.text(tx::supportConsoleCompanyConsentMissingAuthorityBody, authorityLabel(t, m_authority), m_authority));
    case SupportConsentState::unknown: break;
  }
  // Reached for the unknown state and for an active state without a grant. It does not claim that
  // consent is missing, only that it could not be told, and lets the user ask again.
  auto* holder = new QWidget(this);
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(scui::banner(holder, QStringLiteral("support-company-consent-unknown"), HalvixTone::info,
                           QStringLiteral("info"), t.text(tx::supportConsoleConsentUnknownTitle),
                           t.text(tx::supportConsoleConsentUnknownBody)));
  // Copied into the handler and tested on click, so the button is shown even without a refresh
  // callback and then does nothing.
  auto refresh = m_onRefresh;
  column->addWidget(scui::smallButton(holder, QStringLiteral("support-company-consent-refresh"), t.text(tx::dashboardTryAgain),
                                QStringLiteral("refresh"),
                                [refresh] {
                                  if (refresh) refresh();
                                }),
                    0, Qt::AlignLeading);
  return holder;
}

// Lays out a live grant: who gave it, what it delegates, how long it lasts and, where possible, a
// way to end it. The expiry timer is started here too, so building this widget has an effect
// beyond display.
QWidget* SupportCompanyConsentBanner::active(const AppLocalizations& t, const SupportGrant& grant) {
  auto* holder = new QWidget(this);
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // Trimmed so that an id of blanks counts as missing and gets the unattributed wording, not an
  // empty name.
  const QString by = grant.grantedByUserId.trimmed();
  column->addWidget(scui::banner(holder, QStringLiteral("support-company-consent-active"), HalvixTone::success,
                           QStringLiteral("check"), t.text(tx::supportConsoleCompanyConsentActiveTitle, grant.tenantRootId),
                           by.isEmpty() ? t.text(tx::supportConsoleCompanyConsentActiveUnattributed)
                                        : t.text(tx::supportConsoleCompanyConsentActiveBy, by)));
  HalvixFlowLayout* chips = scui::chipRow(column);
  // Each permission goes through authorityLabel(), so unlisted ones share a caption but keep
  // distinct object names.
  for (const QString& permission : grant.delegatedPermissions)
    chips->addWidget(scui::chip(holder, QStringLiteral("support-company-permission-") + permission,
                          authorityLabel(t, permission), HalvixTone::neutral, QStringLiteral("check")));
  // A grant with no remaining time to report gets neither the minutes chip nor a timer. The timer
  // is set one millisecond past the remaining time, so the grant has ended when the refresh runs:
  // 120000 ms left means a wait of 120001 ms.
  if (const auto remaining = grant.remainingAt(Clock::instance().nowUtc())) {
    // The division drops the fraction, so the warning tone starts just below five full minutes:
    // 300000 ms gives 5 and stays neutral, 299999 ms gives 4 and warns. The tone is worked out
    // once and does not change while the banner stays up.
    const HalvixTone tone = remaining->count() / 60000 < 5 ? HalvixTone::warning : HalvixTone::neutral;
    chips->addWidget(scui::chip(holder, QStringLiteral("support-company-consent-minutes"),
                          t.text(tx::supportConsoleConsentExpiresIn, SupportConsentSummary::minutesOf(*remaining)), tone,
                          QStringLiteral("alarm")));
    // An ended consent is gone: the grants are read again when its time is up.
    if (m_onRefresh) m_expiry = Clock::instance().startTimer(Millis(remaining->count() + 1), false, this, m_onRefresh);
  }
  // The chip exists only when there is a callback, so that callback is passed straight on without
  // the test the other handlers make.
  if (m_onRevoke)
    chips->addWidget(scui::chip(holder, QStringLiteral("support-company-consent-revoke"), t.text(tx::supportConsoleConsentRevoke),
                          HalvixTone::neutral, QStringLiteral("logout"), m_onRevoke));
  column->addWidget(scui::text(holder, QStringLiteral("support-company-consent-audited"),
                         t.text(tx::supportConsoleCompanyConsentAudited), scui::TextRole::muted));
  return holder;
}

// Builds a card with a heading and a field and reason pair for each redaction, in the order of the
// list.
SupportRedactionNotice::SupportRedactionNotice(const QList<SupportRedaction>& redactions, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("support-redaction-notice"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // With nothing redacted the notice hides itself and builds no card. Being hidden explicitly, it
  // stays out of sight when its parent is shown, so callers can add it without checking the list
  // first.
  if (redactions.isEmpty()) {
    hide();
    return;
  }
  const AppLocalizations& t = AppLocalizations::of(parent ? parent : this);
  QVBoxLayout* column = nullptr;
  HalvixCard* box = scui::card(this, QStringLiteral("support-redaction-card"), &column);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(scui::icon(this, QStringLiteral("close"), HalvixTone::neutral));
  head->addWidget(scui::text(this, QStringLiteral("support-redaction-title"), t.text(tx::supportConsoleRedactionsTitle), scui::TextRole::title), 1);
  column->addLayout(head);
  column->addWidget(scui::text(this, QStringLiteral("support-redaction-body"), t.text(tx::supportConsoleRedactionsBody), scui::TextRole::muted));
  for (const SupportRedaction& r : redactions) {
    // The object names repeat for each entry, so a lookup by name has to collect all matches and
    // pair fields with reasons by position.
    column->addWidget(scui::text(this, QStringLiteral("support-redaction-field"), r.field, scui::TextRole::strong));
    column->addWidget(scui::text(this, QStringLiteral("support-redaction-reason"), r.reason, scui::TextRole::muted));
  }
  outer->addWidget(box);
}
