// The 3D scene drawn with Qt 3D, in a module of its own that the app loads
// when a mesh is first shown: a start, and every run that shows no mesh, load
// none of Qt 3D.

#include "features/local_ai/use_cases/object_detection/mesh_scene.h"

#include <QByteArray>
#include <QVector3D>
#include <QWidget>

#include <Qt3DCore/QAttribute>
#include <Qt3DCore/QBuffer>
#include <Qt3DCore/QEntity>
#include <Qt3DCore/QGeometry>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QForwardRenderer>
#include <Qt3DExtras/QOrbitCameraController>
#include <Qt3DExtras/QPerVertexColorMaterial>
#include <Qt3DExtras/Qt3DWindow>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QCullFace>
#include <Qt3DRender/QEffect>
#include <Qt3DRender/QGeometryRenderer>
#include <Qt3DRender/QRenderCapture>
#include <Qt3DRender/QRenderPass>
#include <Qt3DRender/QRenderSettings>
#include <Qt3DRender/QTechnique>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace localai {
namespace {

// Describes one packed array of three floats per vertex. The stride of three floats must match how
// the constructor fills the positions and colours. Both arrays are given the same count, so one
// index picks the position and the colour of the same vertex.
Qt3DCore::QAttribute* meshAttribute(Qt3DCore::QGeometry* geometry, Qt3DCore::QBuffer* buffer, const QString& name,
                                    uint count) {
  auto* attribute = new Qt3DCore::QAttribute(geometry);
  attribute->setName(name);
  attribute->setAttributeType(Qt3DCore::QAttribute::VertexAttribute);
  attribute->setVertexBaseType(Qt3DCore::QAttribute::Float);
  attribute->setVertexSize(3);
  attribute->setBuffer(buffer);
  attribute->setByteStride(3 * sizeof(float));
  attribute->setCount(count);
  geometry->addAttribute(attribute);
  return attribute;
}

// The constructor builds the whole scene; afterwards only the rotation changes here. The window
// goes with the container, and the container belongs to whoever shows it, so turn() and capture()
// must not be called once the widget has been deleted.
class Qt3dMeshScene final : public MeshScene {
public:
  explicit Qt3dMeshScene(const ColoredMesh& mesh) : m_window(new Qt3DExtras::Qt3DWindow) {
    m_window->defaultFrameGraph()->setClearColor(QColor(0x20, 0x22, 0x26));
    // The capture sits above the renderer in the frame graph.
    m_capture = new Qt3DRender::QRenderCapture;
    m_window->activeFrameGraph()->setParent(m_capture);
    // The old graph has to hang under the capture before this call. Otherwise the active graph
    // would hold no renderer and nothing would be drawn.
    m_window->setActiveFrameGraph(m_capture);
    // Frames are drawn continuously instead of on change, so a capture gets its next frame even
    // while the mesh stands still.
    m_window->renderSettings()->setRenderPolicy(Qt3DRender::QRenderSettings::Always);

    auto* root = new Qt3DCore::QEntity;
    auto* object = new Qt3DCore::QEntity(root);
    auto* geometry = new Qt3DCore::QGeometry(object);

    // Centred on the origin and scaled to a radius of 1.
    QVector3D low(0, 0, 0), high(0, 0, 0);
    // The box starts at the first vertex, not at the origin, so a mesh lying far from the origin
    // does not get a box stretched back to it. An empty mesh keeps both corners at zero.
    if (!mesh.vertices.empty()) {
      low = high = QVector3D(mesh.vertices[0][0], mesh.vertices[0][1], mesh.vertices[0][2]);
      for (const auto& v : mesh.vertices)
        for (int k = 0; k < 3; ++k) {
          // A coordinate that is not finite does not widen the box; the other axes of the same
          // vertex still count.
          if (std::isfinite(v[std::size_t(k)])) {
            low[k] = std::min(low[k], v[std::size_t(k)]);
            high[k] = std::max(high[k], v[std::size_t(k)]);
          }
        }
    }
    const QVector3D centre = (low + high) / 2;
    // Half the diagonal of the box. From (0, 0, 0) to (2, 4, 4) the diagonal is 6, so the radius
    // is 3 around the centre (1, 2, 2), and the corner (2, 4, 4) lands at (1/3, 2/3, 2/3), at
    // distance 1. The lower bound keeps the division below defined for a mesh of a single point.
    const float radius = std::max(1e-6f, (high - low).length() / 2);

    // Both arrays can start uninitialised because the loop below writes each of their floats.
    QByteArray positions(int(mesh.vertices.size() * 3 * sizeof(float)), Qt::Uninitialized);
    QByteArray colours(positions.size(), Qt::Uninitialized);
    auto* p = reinterpret_cast<float*>(positions.data());
    auto* c = reinterpret_cast<float*>(colours.data());
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
      for (std::size_t k = 0; k < 3; ++k) p[i * 3 + k] = (mesh.vertices[i][k] - centre[int(k)]) / radius;
      // Colours are read by vertex index, so there must be one for each vertex. They are packed as
      // 0xRRGGBB: 0xFF8000 gives 1, about 0.502 and 0.
      const std::uint32_t rgb = mesh.colors[i];
      c[i * 3] = float((rgb >> 16) & 0xFF) / 255.f;
      c[i * 3 + 1] = float((rgb >> 8) & 0xFF) / 255.f;
      c[i * 3 + 2] = float(rgb & 0xFF) / 255.f;
    }
    QByteArray indices(int(mesh.triangles.size() * 3 * sizeof(std::uint32_t)), Qt::Uninitialized);
    // A raw copy, which relies on a triangle being three adjacent 32-bit indices without padding.
    std::memcpy(indices.data(), mesh.triangles.data(), std::size_t(indices.size()));

    auto* positionBuffer = new Qt3DCore::QBuffer(geometry);
    positionBuffer->setData(positions);
    auto* colourBuffer = new Qt3DCore::QBuffer(geometry);
    colourBuffer->setData(colours);
    auto* indexBuffer = new Qt3DCore::QBuffer(geometry);
    indexBuffer->setData(indices);
    const auto count = uint(mesh.vertices.size());
    geometry->setBoundingVolumePositionAttribute(
        meshAttribute(geometry, positionBuffer, Qt3DCore::QAttribute::defaultPositionAttributeName(), count));
    // The default attribute names are what the material's shaders read; under another name the
    // vertex colours would not reach them.
    meshAttribute(geometry, colourBuffer, Qt3DCore::QAttribute::defaultColorAttributeName(), count);
    auto* indexAttribute = new Qt3DCore::QAttribute(geometry);
    indexAttribute->setAttributeType(Qt3DCore::QAttribute::IndexAttribute);
    indexAttribute->setVertexBaseType(Qt3DCore::QAttribute::UnsignedInt);
    indexAttribute->setBuffer(indexBuffer);
    // Counts indices, not triangles: two triangles give 6.
    indexAttribute->setCount(uint(mesh.triangles.size() * 3));
    geometry->addAttribute(indexAttribute);

    auto* renderer = new Qt3DRender::QGeometryRenderer(object);
    renderer->setGeometry(geometry);
    renderer->setPrimitiveType(Qt3DRender::QGeometryRenderer::Triangles);
    auto* material = new Qt3DExtras::QPerVertexColorMaterial(object);
    // The relief is open at the back: draw both sides.
    for (Qt3DRender::QTechnique* technique : material->effect()->techniques())
      for (Qt3DRender::QRenderPass* pass : technique->renderPasses()) {
        // Each pass of each technique gets the state, because Qt 3D chooses the technique to suit
        // the graphics API it runs on.
        auto* cull = new Qt3DRender::QCullFace(pass);
        cull->setMode(Qt3DRender::QCullFace::NoCulling);
        pass->addRenderState(cull);
      }
    m_transform = new Qt3DCore::QTransform(object);
    object->addComponent(renderer);
    object->addComponent(material);
    object->addComponent(m_transform);

    // The zoom sets how close the camera stands: at 8, three radii away.
    Qt3DRender::QCamera* camera = m_window->camera();
    // At distance 3, a 45 degree view reaches about 1.24 above and below the centre, so a mesh
    // scaled to radius 1 fits with a margin.
    camera->lens()->setPerspectiveProjection(45.0f, 1.0f, 0.01f, 100.0f);
    camera->setPosition(QVector3D(0, 0, 24.0f / kZoom));
    camera->setViewCenter(QVector3D(0, 0, 0));
    camera->setUpVector(QVector3D(0, 1, 0));
    // The controller is itself an entity and has to sit under the root to take part in the scene.
    auto* orbit = new Qt3DExtras::QOrbitCameraController(root);
    orbit->setCamera(camera);
    orbit->setLinearSpeed(6);
    orbit->setLookSpeed(180);
    orbit->setZoomInLimit(0.3f);

    m_window->setRootEntity(root);
    m_container = QWidget::createWindowContainer(m_window);
    m_container->setObjectName(QStringLiteral("mesh-viewer-scene"));
    m_container->setMinimumSize(160, 160);
  }

  QWidget* widget() override { return m_container; }
  bool isNull() const override { return false; }
  void turn(float degrees) override {
    // The transform takes an absolute angle, so the turns are summed here: two calls with 30 end
    // at 60. Dragging moves the camera instead and leaves this angle alone.
    m_angle += degrees;
    m_transform->setRotationY(m_angle);
  }
  QCoro::Task<QImage> capture() override {
    // The reply is filled by a later frame, so the coroutine waits for its signal before reading
    // the image.
    Qt3DRender::QRenderCaptureReply* reply = m_capture->requestCapture();
    co_await qCoro(reply, &Qt3DRender::QRenderCaptureReply::completed);
    // The renderer hands its frame over bottom row first.
    const QImage image = reply->image().mirrored(false, true);
    // The mirrored image no longer needs the reply. It is deleted later, not at once, since the
    // coroutine may have been resumed from the reply's own signal.
    reply->deleteLater();
    co_return image;
  }

private:
  Qt3DExtras::Qt3DWindow* m_window;  // owned by the container
  QWidget* m_container = nullptr;
  Qt3DRender::QRenderCapture* m_capture = nullptr;
  Qt3DCore::QTransform* m_transform = nullptr;
  float m_angle = 0;
};

}  // namespace

}  // namespace localai

// The module's one entry: the scene of `mesh`, owned by the caller.
extern "C" Q_DECL_EXPORT localai::MeshScene* halvixCreateQt3dMeshScene(const ColoredMesh* mesh) {
  // The constructor copies what it needs into buffers and keeps no reference, so the mesh may go
  // once this returns. A null mesh gives a null scene.
  return mesh ? new localai::Qt3dMeshScene(*mesh) : nullptr;
}
