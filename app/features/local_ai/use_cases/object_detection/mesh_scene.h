#pragma once

// The interactive 3D view of a coloured mesh: dragging turns it, the wheel
// zooms. Back faces are drawn too, as a relief is open at the back. Under
// the offscreen platform there is no OpenGL surface to draw on, and the
// scene is an empty panel.

#include "core/local_ai/use_cases/mesh/colored_obj_mesh.h"

#include <QImage>

#include <qcoro/qcorotask.h>

#include <memory>

class QWidget;

namespace localai {

class MeshScene {
public:
  // The scene camera's zoom.
  static constexpr float kZoom = 8;

  virtual ~MeshScene() = default;
  // The view; owned by whoever the scene is shown in.
  virtual QWidget* widget() = 0;
  virtual bool isNull() const = 0;
  // Turns the mesh about the vertical axis, as a drag does.
  virtual void turn(float degrees) = 0;
  // The next frame drawn; a null picture for the null scene.
  virtual QCoro::Task<QImage> capture() = 0;

  // One object holding `mesh`, in a fresh scene.
  static std::unique_ptr<MeshScene> create(const ColoredMesh& mesh);
};

}  // namespace localai
