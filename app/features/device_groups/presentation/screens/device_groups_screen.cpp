/*
 * Builds the page by nesting: the standalone manager goes into a scroll area, which becomes the
 * body of the dashboard frame, which fills the screen. A pull on the frame comes back through
 * onRefresh to the manager's controller, which reloads the groups. registerRoute() has to run
 * before the route can build this screen by its name.
 */
#include "features/device_groups/presentation/screens/device_groups_screen.h"

#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/device_groups/presentation/controller/device_groups_manager_controller.h"
#include "features/device_groups/presentation/widgets/device_groups_manager.h"
#include "l10n/keys/ext.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

void DeviceGroupsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("DeviceGroupsScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new DeviceGroupsScreen(); });
}

DeviceGroupsScreen::DeviceGroupsScreen(std::shared_ptr<DeviceGroupsPrompt> prompt, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("device-groups-screen"));
  m_manager = new DeviceGroupsManager(true, std::move(prompt));
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("device-groups-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The scroll area takes ownership here, which is why the manager was made without a parent.
  scroll->setWidget(m_manager);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  DashboardScaffoldOptions options;
  options.titleText = tx::extGroupsSectionTitle;
  options.currentRoute = QStringLiteral("/dashboard/device-groups");
  options.body = scroll;
  QPointer<DeviceGroupsManager> manager(m_manager);
  // The callback is kept by the frame and is no coroutine, so it checks that the manager still
  // exists and starts the reload without waiting for it.
  options.onRefresh = [manager] {
    if (manager) fireAndForget(manager->controller()->pulled(), QStringLiteral("device_groups.pull"));
  };
  auto* frame = new DashboardScaffold(std::move(options), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
}
