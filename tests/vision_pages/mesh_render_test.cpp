// The mesh scene drawn for real (Mesa under Xvfb, on the xcb platform): a
// red triangle fills the centre of the view from the front, and from the
// back once turned half round, as back faces are drawn too.

#include "support/run_task.h"

#include "features/local_ai/use_cases/object_detection/mesh_scene.h"

#include <QDir>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

using namespace localai;

namespace {

// Mesa unloads its GL driver when the display closes at exit, before the leak
// check runs: blocks the driver still holds in its own globals would then
// count as lost. Kept loaded, the check sees only what the driver dropped.
void keepTheGlDriverLoaded() {
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        const std::string path = info->dlpi_name ? info->dlpi_name : "";
        if (path.find("/dri/") != std::string::npos) static_cast<std::vector<std::string>*>(found)->push_back(path);
        return 0;
      },
      &drivers);
  for (const std::string& path : drivers) dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

bool isRed(const QColor& c) { return c.red() > 150 && c.green() < 80 && c.blue() < 80; }

TEST(MeshRender, ARedTriangleIsRedAtTheCentreFromTheFrontAndTheBack) {
  ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
  ColoredMesh mesh;
  mesh.vertices = {{-1, -1, 0}, {1, -1, 0}, {0, 1.2f, 0}};
  mesh.colors = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
  mesh.triangles = {{0, 1, 2}};
  std::unique_ptr<MeshScene> scene = MeshScene::create(mesh);
  ASSERT_FALSE(scene->isNull());
  std::unique_ptr<QWidget> view(scene->widget());
  view->resize(400, 400);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  QTest::qWait(300);

  // Turned a quarter, the triangle is seen edge on; turned half, from the back.
  for (float turn : {0.f, 90.f, 180.f}) {
    scene->turn(turn == 0.f ? 0.f : 90.f);
    QTest::qWait(200);
    QImage frame;
    // The first frames may come before the scene is complete.
    const bool edgeOn = turn == 90.f;
    for (int attempt = 0; attempt < 5 && (frame.isNull() || isRed(frame.pixelColor(frame.rect().center())) == edgeOn); ++attempt)
      frame = runTask(scene->capture(), Millis(10000)).value_or(QImage());
    ASSERT_FALSE(frame.isNull()) << "turned " << turn;
    const QColor centre = frame.pixelColor(frame.rect().center());
    if (edgeOn) {
      EXPECT_FALSE(isRed(centre)) << centre.name().toStdString();
      continue;
    }
    EXPECT_TRUE(isRed(centre)) << "turned " << turn << ": " << centre.name().toStdString();
    // Upright: the apex is at the top, the wide side at the bottom.
    EXPECT_TRUE(isRed(frame.pixelColor(frame.width() * 3 / 10, frame.height() * 3 / 4))) << "turned " << turn;
    EXPECT_FALSE(isRed(frame.pixelColor(frame.width() * 3 / 10, frame.height() / 4))) << "turned " << turn;
    const QByteArray shots = qgetenv("HALVIX_SHOT_DIR");
    if (!shots.isEmpty() && turn == 0.f) {
      QDir().mkpath(QString::fromUtf8(shots) + "/vision_pages");
      frame.save(QString::fromUtf8(shots) + "/vision_pages/mesh_rendered.png");
    }
  }
  keepTheGlDriverLoaded();
  view.reset();
}

}  // namespace
