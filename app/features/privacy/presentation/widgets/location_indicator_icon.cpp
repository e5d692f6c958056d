/*
 * Draws a location icon that exists for the user only while tracking is on, and opens the sharing
 * settings when clicked. The constructor ties the widget to the tracking notifier of
 * UserLocationService for each account session. Every change runs follow(), which reads the
 * notifier's current value and shows or hides the widget; painting and clicks hold no state of
 * their own.
 */
#include "features/privacy/presentation/widgets/location_indicator_icon.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/runtime/async.h"
#include "core/services/location/user_location_service.h"
#include "features/privacy/presentation/screens/location_sharing_settings_screen.h"
#include "l10n/keys/comm.h"

#include <QMouseEvent>
#include <QPainter>

LocationIndicatorIcon::LocationIndicatorIcon(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("location-indicator"));
  setCursor(Qt::PointingHandCursor);
  setToolTip(AppLocalizations::of(this).text(tx::commPresenceLocTrackingTooltip));
  AccountSession::forEachSession(this, [this](AccountSession&) {
    // The signal tells only of later changes, so follow() is also called at once to pick up the
    // present value.
    connect(&UserLocationService::instance().isTracking(), &ChangeNotifier::changed, this, [this] { follow(); });
    follow();
  });
}

void LocationIndicatorIcon::follow() {
  // Hidden, it takes no space in the bar.
  setVisible(UserLocationService::instance().isTracking().value());
}

QSize LocationIndicatorIcon::sizeHint() const { return {36, 36}; }

void LocationIndicatorIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int size = 22;
  p.drawPixmap((width() - size) / 2, (height() - size) / 2,
               HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/location.svg"), size, hv(this).success, devicePixelRatioF()));
}

void LocationIndicatorIcon::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the icon before release does nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    fireAndForget(LocationSharingSettingsScreen::open(this), QStringLiteral("location.indicator"));
}
