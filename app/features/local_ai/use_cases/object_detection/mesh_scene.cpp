/*
 * Picks the scene a mesh is shown in: the offscreen platform is ruled out first, so the Qt 3D
 * module is not even looked up there, then the module's factory is asked, and an empty panel
 * stands in when the factory or the scene it makes is null.
 */
#include "features/local_ai/use_cases/object_detection/mesh_scene.h"

#include "platform/beside_app_module.h"

#include <QGuiApplication>
#include <QWidget>

namespace localai {
namespace {

class NullMeshScene final : public MeshScene {
public:
  NullMeshScene() : m_widget(new QWidget) { m_widget->setObjectName(QStringLiteral("mesh-viewer-scene")); }
  QWidget* widget() override { return m_widget; }
  bool isNull() const override { return true; }
  void turn(float) override {}
  QCoro::Task<QImage> capture() override { co_return QImage(); }

private:
  QWidget* m_widget;
};

using CreateQt3dScene = MeshScene* (*)(const ColoredMesh*);

// The Qt 3D module, loaded when the first scene is made.
CreateQt3dScene qt3dSceneFactory() {
  // A local static, so the lookup runs once and later calls reuse its result, a null one included.
  static const auto factory = reinterpret_cast<CreateQt3dScene>(
      BesideAppModule::resolve(QStringLiteral("halvix_mesh_scene"), "halvixCreateQt3dMeshScene"));
  return factory;
}

}  // namespace

std::unique_ptr<MeshScene> MeshScene::create(const ColoredMesh& mesh) {
  if (QGuiApplication::platformName() == u"offscreen") return std::make_unique<NullMeshScene>();
  if (CreateQt3dScene create = qt3dSceneFactory())
    if (MeshScene* scene = create(&mesh)) return std::unique_ptr<MeshScene>(scene);
  return std::make_unique<NullMeshScene>();
}

}  // namespace localai
