/*
 * Keeps at most one live warning banner in step with the shared push permission outcome. A change
 * of that outcome schedules a queued rebuild, which drops the old banner and builds a new one only
 * while the value is blocked. The banner's button starts a new registration and leaves the banner
 * alone; it goes or changes when a later rebuild runs.
 */
#include "features/settings/presentation/widgets/push_blocked_notice.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/runtime/async.h"
#include "core/services/notifications/push_permission_outcome.h"
#include "core/shared/services/push/push_token_service.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "l10n/keys/settings.h"

#include <QVBoxLayout>

PushBlockedNotice::PushBlockedNotice(QString userId, QWidget* parent) : QWidget(parent), m_userId(std::move(userId)) {
  setObjectName(QStringLiteral("push-blocked-notice"));
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  auto* rebuilds = new QueuedRebuild(this, [this] { rebuild(); });
  connect(&pushPermissionOutcome(), &ChangeNotifier::changed, this, [rebuilds] { rebuilds->schedule(); });
  // The signal reports later changes only, so the state at creation is drawn here.
  rebuild();
}

void PushBlockedNotice::askAgain() {
  if (m_userId.isEmpty()) return;
  fireAndForget(PushTokenService::registerPushToken(m_userId), QStringLiteral("settings.push_ask_again"));
}

void PushBlockedNotice::rebuild() {
  // Hidden at once, deleted from the event loop. The pointer must be cleared here: when the
  // outcome isn't blocked the method returns early, and the next rebuild would otherwise reach a
  // deleted widget.
  if (m_banner) {
    m_banner->hide();
    m_banner->deleteLater();
    m_banner = nullptr;
  }
  const bool blocked = pushPermissionOutcome().value() == PushPermissionOutcome::blocked;
  setVisible(blocked);
  if (!blocked) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* banner = new HalvixBanner(t.text(tx::settingsPushBlockedBody), HalvixTone::warning, t.text(tx::settingsPushBlockedTitle), this);
  banner->setObjectName(QStringLiteral("push-blocked-banner"));
  banner->setIcon(NavGlyphs::icon(QStringLiteral("bell"), 20, hv(this).warning));
  // This platform has no page of the system's notification settings to open.
  auto* again = new HalvixButton(t.text(tx::settingsPushAskAgain), [this] { askAgain(); }, HalvixButtonVariant::secondary,
                                 HalvixButtonSize::sm);
  again->setObjectName(QStringLiteral("push-ask-again"));
  banner->setAction(again);
  m_column->addWidget(banner);
  m_banner = banner;
}
