#include "features/local_ai/use_cases/object_detection/mesh_scene.h"

#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QWidget>

#ifndef _WIN32
#include <dlfcn.h>
#endif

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

// The Qt 3D module, beside the library that holds this code (the app's
// library, or a test that holds the app's code); loaded once, kept loaded.
CreateQt3dScene qt3dSceneFactory() {
  static const CreateQt3dScene factory = []() -> CreateQt3dScene {
    QString folder;
#ifndef _WIN32
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&qt3dSceneFactory), &info) && info.dli_fname)
      folder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
    QLibrary module(folder.isEmpty() ? QStringLiteral("halvix_mesh_scene") : folder + QStringLiteral("/halvix_mesh_scene"));
    auto create = reinterpret_cast<CreateQt3dScene>(module.resolve("halvixCreateQt3dMeshScene"));
    if (!create) qDebug().noquote() << "[MeshScene] the 3D module is not available:" << module.errorString();
    return create;
  }();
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
