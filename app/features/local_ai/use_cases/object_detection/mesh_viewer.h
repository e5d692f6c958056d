#pragma once

// Shows the mesh file of an image-to-3D result: the file is read and
// converted on a worker, then drawn in a scene of its own that the user
// turns and zooms. A file without triangles, or one that cannot be read,
// shows why instead. Another path gives a fresh scene; the same path is
// not read again. The file itself belongs to the vision service.

#include "core/local_ai/use_cases/mesh/colored_obj_mesh.h"
#include "core/services/vision/vision_results.h"
#include "features/local_ai/use_cases/object_detection/mesh_scene.h"

#include <QWidget>

#include <memory>
#include <optional>

class HalvixSpinner;
class QLabel;
class QVBoxLayout;

namespace localai {

// Reads the whole file and converts it; throws with the reason when the
// file cannot be read.
ColoredMesh readColoredObjFile(const QString& path);

class MeshViewer : public QWidget {
  Q_OBJECT
public:
  enum class LoadError { unreadable, loadFailed };

  explicit MeshViewer(Mesh3DResult mesh, QWidget* parent = nullptr);
  ~MeshViewer() override;

  void setMesh(const Mesh3DResult& mesh);
  const Mesh3DResult& mesh() const { return m_mesh; }
  bool hasLoadedMesh() const { return m_loadedMesh.has_value(); }
  const std::optional<ColoredMesh>& loadedMesh() const { return m_loadedMesh; }
  std::optional<LoadError> loadError() const { return m_loadError; }
  const std::optional<QString>& loadErrorText() const { return m_loadErrorText; }
  // How many times a file was read, for the tests.
  int reads() const { return m_reads; }
  MeshScene* scene() const { return m_scene.get(); }

Q_SIGNALS:
  void loaded();

private:
  QCoro::Task<> load();
  void render();

  Mesh3DResult m_mesh;
  std::optional<ColoredMesh> m_loadedMesh;
  std::optional<LoadError> m_loadError;
  std::optional<QString> m_loadErrorText;
  int m_reads = 0;
  int m_generation = 0;
  std::unique_ptr<MeshScene> m_scene;
  QVBoxLayout* m_layout = nullptr;
  HalvixSpinner* m_spinner = nullptr;
  QLabel* m_message = nullptr;
};

}  // namespace localai
