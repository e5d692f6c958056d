#include "features/support_console/presentation/screens/support_customer_tabs.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "features/support_console/presentation/controller/support_console_session.h"
#include "features/support_console/presentation/widgets/support_access_sheets.h"
#include "features/support_console/presentation/widgets/support_console_views.h"
#include "l10n/app_localizations.h"

#include <QLabel>
#include <QMetaObject>
#include <QScrollArea>
#include <QVBoxLayout>

SupportCustomerTab::SupportCustomerTab(SupportConsoleSession* session, QString heading, QString capability,
                                       QString requestScope, QWidget* parent)
    : QWidget(parent), m_session(session), m_capability(std::move(capability)), m_requestScope(std::move(requestScope)) {
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget;
  m_column = new QVBoxLayout(page);
  m_column->setContentsMargins(16, 16, 16, 16);
  m_column->setSpacing(12);
  auto* title = new QLabel(heading, page);
  title->setObjectName(QStringLiteral("support-tab-heading"));
  title->setTextFormat(Qt::PlainText);
  title->setWordWrap(true);
  HalvixContext::onThemeChanged(title, [title] {
    HalvixPaint::styleLabel(title, HalvixContext::textTheme().titleMedium.font(), hv(title).text);
  });
  m_column->addWidget(title);
  m_column->addStretch(1);
  scroll->setWidget(page);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
  if (m_session) connect(m_session, &ChangeNotifier::changed, this, [this] { scheduleRebuild(); });
  rebuild();
}

// The session notifies from inside the banner's own actions: the banner is
// replaced after the event that caused it, never under its own click.
void SupportCustomerTab::scheduleRebuild() {
  if (m_rebuildPending) return;
  m_rebuildPending = true;
  QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void SupportCustomerTab::rebuild() {
  m_rebuildPending = false;
  if (!m_session) return;
  if (m_banner) {
    m_banner->hide();
    m_banner->deleteLater();
  }
  QPointer<SupportCustomerTab> self(this);
  SupportConsentActions actions;
  actions.requestAccess = [self] {
    if (!self || !self->m_session) return;
    auto open = [](QPointer<SupportCustomerTab> tab) -> QCoro::Task<> {
      if (!tab) co_return;
      const QString scope = tab->m_requestScope;
      (void)co_await SupportAccessRequestSheet::show(tab, tab->m_session, scope);
    };
    fireAndForget(open(self), QStringLiteral("support_console.request_access"));
  };
  actions.retry = [self] {
    if (self && self->m_session) fireAndForget(self->m_session->refreshGrants(), QStringLiteral("support_console.retry_grants"));
  };
  actions.expired = actions.retry;
  const SupportConsent consent = m_session->consentFor(SupportTier::t2, m_capability);
  if (consent.grant) {
    const QString grantId = consent.grant->id;
    actions.revoke = [self, grantId] {
      if (self) self->revoke(grantId);
    };
  }
  auto* banner = new SupportTierBanner(SupportTier::t2, consent, actions, this);
  m_banner = banner;
  m_column->insertWidget(1, banner);
}

void SupportCustomerTab::revoke(QString grantId) {
  auto run = [](QPointer<SupportCustomerTab> tab, QString id) -> QCoro::Task<> {
    if (!tab || !tab->m_session) co_return;
    QPointer<SupportConsoleSession> session = tab->m_session;
    std::optional<QString> failure;
    try {
      co_await session->revokeAccess(id);
    } catch (const SupportConsoleFailure& f) {
      failure = f.message();
    }
    // The access is still there: say why it did not end.
    if (failure && tab && tab->isVisible()) HalvixSnackbar::show(tab, *failure, HalvixTone::alert);
  };
  fireAndForget(run(QPointer<SupportCustomerTab>(this), grantId), QStringLiteral("support_console.revoke"));
}

SupportLinesScreen::SupportLinesScreen(SupportConsoleSession* session, QWidget* parent)
    : SupportCustomerTab(session, AppLocalizations::of(parent).supportConsoleCustomerCallsHeading(),
                         QStringLiteral("account"), QStringLiteral("full"), parent) {
  setObjectName(QStringLiteral("support-lines-screen"));
}

SupportAiScreen::SupportAiScreen(SupportConsoleSession* session, QWidget* parent)
    : SupportCustomerTab(session, AppLocalizations::of(parent).supportConsoleCustomerAiHeading(),
                         QStringLiteral("ai"), QStringLiteral("ai-models"), parent) {
  setObjectName(QStringLiteral("support-ai-screen"));
}
