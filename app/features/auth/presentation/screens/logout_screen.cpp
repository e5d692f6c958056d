/*
 * Shows a centred spinner and starts the sign-out as soon as it is on display. The constructor
 * gives the controller a port for replacing the route stack, then starts logout() from the event
 * loop. The user has nothing to operate here: the screen goes away when the controller calls that
 * port.
 */
#include "features/auth/presentation/screens/logout_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "features/auth/presentation/controller/logout_controller.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

void LogoutScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("LogoutScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new LogoutScreen; });
}

LogoutScreen::LogoutScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("logout-screen"));
  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  auto* spinner = new HalvixSpinner(28, this);
  spinner->setObjectName(QStringLiteral("logout-spinner"));
  column->addWidget(spinner, 0, Qt::AlignCenter);
  column->addStretch(1);

  QPointer<LogoutScreen> self(this);
  LogoutControllerPorts ports;
  ports.replaceAll = [self](const QString& route) {
    // The sign-out may finish after this screen is gone or has left its navigator; the app-wide
    // navigator then takes over, so the user still lands on the given route. The cast relies on
    // the navigator above this screen being an AppNavigator.
    Navigator* nav = self ? Navigator::of(self) : nullptr;
    AppNavigator* target = nav ? static_cast<AppNavigator*>(nav) : AppNavigator::key();
    if (target) target->pushNamedAndRemoveAll(route);
  };
  m_controller = new LogoutController(std::move(ports), this);
  // Once the route is on the stack: the sequence ends by replacing it.
  QTimer::singleShot(0, this, [this] { fireAndForget(m_controller->logout(), QStringLiteral("logout")); });
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

void LogoutScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), hv(this).bg);
}
