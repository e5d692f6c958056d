// The camera pages offscreen, reached the way a user reaches them: the
// cameras screen's card menu opens the viewer, its add action opens the add
// camera page, and an address with the camera's id opens the viewer too.

#include "cameras_world.h"

#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/dashboard/dashboard_shell.h"
#include "features/cameras/presentation/screens/camera_viewer_screen.h"
#include "features/cameras/presentation/screens/cameras_add_screen.h"
#include "features/cameras/presentation/screens/cameras_screen.h"
#include "l10n/keys/cameras.h"
#include "l10n/keys/settings.h"
#include "shell/navigation/app_route_table.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QTabBar>
#include <QToolButton>

// Pushes route names into a real Navigator and checks the page that comes up. SetUp registers the
// builders before it makes the navigator, then installs a factory that turns a pushed name into a
// route. A test sets its backend reply first, pushes, and polls with waitFor until the wanted
// widget exists, since pages arrive and load over several turns of the event loop. The
// registrations go through static functions, so TearDown empties them again.
class CameraPagesRoutes : public CamerasWorld {
protected:
  void SetUp() override {
    CamerasWorld::SetUp();
    CamerasScreen::registerRoutes();
    CameraViewerPage::registerRoutes();
    AddCameraScreen::registerRoutes();
    nav = new Navigator(window.get());
    // The named lookup is asked first and the generating one only when it finds nothing. A name
    // that neither knows gives a null route.
    nav->setRouteFactory([](const RouteSettings& s) -> std::unique_ptr<Route> {
      if (auto t = AppRouteTable::named(s)) return AppRoutes::build(*t);
      if (auto t = AppRouteTable::generate(s)) return AppRoutes::build(*t);
      return nullptr;
    });
    nav->resize(window->size());
    window->show();
  }
  void TearDown() override {
    // Without this the builders would outlive the fixture and be there for the next test in the
    // same process.
    for (const char* s : {"CamerasScreen", "CameraViewerScreen", "AddCameraScreen"})
      AppRoutes::setScreenBuilder(QString::fromLatin1(s), {});
    DashboardShell::setTabBuilder("/dashboard/cameras", {});
    CamerasWorld::TearDown();
  }
  template <typename T>
  T* waitFor() {
    T* found = nullptr;
    // EXPECT and not ASSERT, because ASSERT returns void and this function returns a value. On a
    // timeout the caller gets null and has to check for it.
    EXPECT_TRUE(driveUntil(clock, [&] {
      auto* page = nav->currentRoute() ? nav->currentRoute()->page() : nullptr;
      // The page may be the wanted widget or just hold it. findChild looks at descendants and
      // never at the object itself, so the cast is tried first.
      found = page ? (qobject_cast<T*>(page) ? qobject_cast<T*>(page) : page->findChild<T*>()) : nullptr;
      return found != nullptr;
    }));
    return found;
  }

  Navigator* nav = nullptr;
};

TEST_F(CameraPagesRoutes, TheCardMenuOpensTheViewerAndTheAddActionTheAddPage) {
  backend.on("GET", "/cameras", listReply({camera("c1", "Porch")}));
  nav->pushNamed("/cameras");
  CamerasScreen* cameras = waitFor<CamerasScreen>();
  ASSERT_NE(cameras, nullptr);
  // The screen is there before its list has loaded, so the card needs a wait of its own.
  ASSERT_TRUE(driveUntil(clock, [&] { return cameras->cardFor("c1") != nullptr; }));
  auto* button = cameras->cardFor("c1")->findChild<QToolButton*>("camera-card-menu");
  ASSERT_NE(button, nullptr);
  {
    // The dots say that it opens a menu: no arrow of the style's under them,
    // so it looks as the same button without a menu does.
    QToolButton plain;
    plain.setIcon(button->icon());
    plain.setIconSize(button->iconSize());
    // Fixed to true and not copied from the button, so the comparison also fails if the card's
    // button loses its flat look.
    plain.setAutoRaise(true);
    plain.setLayoutDirection(button->layoutDirection());
    plain.resize(button->size());
    // grab() draws a widget that was never shown. Both images are brought to one format because
    // images of different formats compare as unequal.
    const auto drawn = [](QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); };
    EXPECT_EQ(drawn(button), drawn(&plain));
  }
  QMenu* menu = button->menu();
  ASSERT_NE(menu, nullptr);
  QAction* openEntry = nullptr;
  // Found by object name, since the text is translated and is itself checked next.
  for (QAction* a : menu->actions())
    if (a->objectName() == "open") openEntry = a;
  ASSERT_NE(openEntry, nullptr);
  EXPECT_EQ(openEntry->text(), texts().text(tx::camerasMenuOpenViewer));
  openEntry->trigger();

  CameraViewerPage* viewer = waitFor<CameraViewerPage>();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->objectName(), "camera-viewer-screen");
  EXPECT_EQ(viewer->state().cameraId(), "c1");
  EXPECT_EQ(viewer->findChild<DashboardScaffold*>()->pageTitle(), "Porch");
  // An IP camera opened with its record has the settings action.
  ASSERT_NE(viewer->settingsAction(), nullptr);
  EXPECT_EQ(viewer->settingsAction()->toolTip(), texts().text(tx::camerasViewerCameraSettings));
  // Its load runs once the page shows, and ends somewhere.
  ASSERT_TRUE(driveUntil(clock, [&] { return !viewer->state().loading(); }, 30000));
  nav->pop();

  // The popped route can stay in the list for a while. One route left means that the cameras
  // screen, which was never popped, is on top again and its pointer still holds.
  ASSERT_TRUE(driveUntil(clock, [&] { return nav->routes().size() == 1; }));
  auto* add = cameras->window()->findChild<QToolButton*>("cameras-add");
  ASSERT_NE(add, nullptr);
  add->click();
  AddCameraScreen* adding = waitFor<AddCameraScreen>();
  ASSERT_NE(adding, nullptr);
  EXPECT_EQ(adding->tabs()->count(), 3);
  EXPECT_EQ(adding->tabs()->tabText(2), texts().text(tx::camerasTabIpCamera));
}

TEST_F(CameraPagesRoutes, AnAddressWithTheIdOpensTheViewerWithoutItsSettings) {
  // The address brings an id but no camera record: there is no name for the title, which falls
  // back to the general device text, and no settings action.
  nav->pushNamed("/dashboard/camera/c9");
  CameraViewerPage* viewer = waitFor<CameraViewerPage>();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->state().cameraId(), "c9");
  EXPECT_EQ(viewer->settingsAction(), nullptr);
  EXPECT_EQ(viewer->findChild<DashboardScaffold*>()->pageTitle(), texts().text(tx::settingsDeviceTypeCamera));
}
