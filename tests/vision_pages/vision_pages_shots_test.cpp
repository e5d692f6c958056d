// Pictures of the picture pages in the light, dark and Arabic looks: faces
// boxed, objects counted, a segmented photo and the 3D page's states.

#include "vision_pages_world.h"

#include "support/look_shots.h"

#include "features/local_ai/use_cases/face_detection/face_detection_page.h"
#include "features/local_ai/use_cases/object_detection/mesh_viewer.h"
#include "features/local_ai/use_cases/object_detection/object_detection_page.h"

using namespace localai;

namespace {

// Brings pages into chosen states and hands them to LookShots with the names of the parts expected
// in each picture. One drawn photo and one set of scripted replies serve the face, object,
// segmentation and 3D shots, since the helper looks up its reply by command name. picked() takes a
// page through its pick before the shot. The order matters for the model choice: the shot without
// a 3D model has to come before that model is chosen.
class VisionPagesShots : public VisionPagesWorld {
protected:
  void SetUp() override {
    VisionPagesWorld::SetUp();
    useScriptedHelper();
    // The ellipses sit where the scripted boxes point. The first spans x 60 to 150 of 480 and y 60
    // to 170 of 320, or 0.125 to 0.3125 and 0.1875 to 0.53, just inside box(0.12, 0.18, 0.32,
    // 0.54).
    photoPath = photo("scene.png", QSize(480, 320), [](QPainter& p) {
      p.setBrush(QColor(0xF4, 0xE3, 0xD7));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QRect(60, 60, 90, 110));
      p.drawEllipse(QRect(300, 120, 80, 100));
    });
  }
  template <typename Page>
  QWidget* picked(Page* page) {
    gallery->answer = photoPath;
    page->resize(720, 760);
    page->show();
    (void)runTask(page->pick(PhotoSource::gallery), Millis(30000));
    return page;
  }
  QString photoPath;
};

TEST_F(VisionPagesShots, Pictures) {
  LookShots shots(clock);
  QImage mask(480, 320, QImage::Format_RGB32);
  // A new QImage holds undefined pixels, so the background is filled before drawing.
  mask.fill(Qt::black);
  QPainter p(&mask);
  p.setBrush(Qt::white);
  // Same rectangle as the photo's second ellipse, so the mask covers that shape.
  p.drawEllipse(QRect(300, 120, 80, 100));
  // The painter has to let go of the image before it is encoded below.
  p.end();
  // For image_to_3d the helper writes the "obj" text to obj_path and replies with mesh_path
  // instead, so the viewer gets a real file with one triangle.
  scriptReplies({{"reload_faces", QJsonObject{{"success", true}}},
                 {"detect_and_recognize",
                  QJsonObject{{"faces", QJsonArray{QJsonObject{{"bbox", box(0.12, 0.18, 0.32, 0.54)}, {"label", "Eileen"},
                                                               {"confidence", 0.873}, {"isMatch", true}},
                                                   QJsonObject{{"bbox", box(0.62, 0.37, 0.8, 0.7)}, {"label", ""},
                                                               {"confidence", 0.5}, {"isMatch", false}}}}}},
                 {"detect_objects",
                  QJsonObject{{"objects", QJsonArray{QJsonObject{{"bbox", box(0.1, 0.15, 0.34, 0.6)}, {"label", "person"}, {"confidence", 0.91}},
                                                     QJsonObject{{"bbox", box(0.6, 0.35, 0.82, 0.72)}, {"label", "dog"}, {"confidence", 0.78}},
                                                     QJsonObject{{"bbox", box(0.4, 0.2, 0.55, 0.5)}, {"label", "person"}, {"confidence", 0.66}}}}}},
                 {"segment", QJsonObject{{"mask_png", QString::fromLatin1(png(mask).toBase64())}, {"area", 0.0812}, {"iou", 0.93},
                                         {"bbox", box(0.62, 0.37, 0.8, 0.7)}}},
                 {"image_to_3d", QJsonObject{{"obj", "v -1 -1 0 1 0 0\nv 1 -1 0 0 1 0\nv 0 1 0 0 0 1\nf 1 2 3\n"},
                                             {"obj_path", dir.filePath("relief.obj")}, {"vertices", 3}, {"faces", 1},
                                             {"model", "Depth Small"}, {"model_size_mb", 63.6}, {"elapsed_ms", 4260},
                                             {"note", "2.5D relief"}}}});
  chooseModel("segmentation", "sam-tiny", "SAM Tiny");
  const QSize size(720, 760);
  // take() gets a function that builds the page, not a finished widget; the name "Eileen" comes
  // from the reply above.
  shots.take("vision_pages", "faces_boxed", [this] { return picked(new FaceDetectionPage); }, size,
             {.parts = {"halvix-app-bar-title", "face-detection-photo", "face-detection-status-text", "face-detection-pick",
                        "face-detection-camera"},
              .ownTexts = {"Eileen"}});
  const Shows objects{.parts = {"halvix-app-bar-title", "object-detection-photo", "object-detection-status-text",
                                "object-detection-pick", "object-detection-camera"}};
  shots.take("vision_pages", "objects_counted", [this] { return picked(new ObjectDetectionPage(ModelTask::objectDetection)); }, size,
             objects);
  // A copy, because the model row and its name belong to the segmentation shot; the object shot
  // has no chosen model.
  Shows segmented = objects;
  segmented.parts << "object-detection-model";
  segmented.ownTexts << "SAM Tiny";
  shots.take("vision_pages", "segmented", [this] { return picked(new ObjectDetectionPage(ModelTask::segmentation)); }, size,
             segmented);
  // No photo is picked here, which leaves the page on its intro.
  shots.take("vision_pages", "image_to_3d_intro", [] { return new ObjectDetectionPage(ModelTask::imageTo3d); }, size,
             {.parts = {"object-detection-3d-intro", "object-detection-3d-body", "object-detection-pick", "object-detection-camera"}});
  shots.take("vision_pages", "image_to_3d_no_model", [this] { return picked(new ObjectDetectionPage(ModelTask::imageTo3d)); }, size,
             {.parts = {"object-detection-3d-photo", "object-detection-3d-body", "object-detection-status-text",
                        "object-detection-pick"}});
  chooseModel("image_to_3d", "depth-small", "Depth Small");
  shots.take("vision_pages", "image_to_3d_mesh", [this] {
    auto* page = new ObjectDetectionPage(ModelTask::imageTo3d);
    // picked() returns a plain QWidget, so the typed pointer is kept for meshViewer(); the mesh
    // may finish loading after the pick.
    picked(page);
    (void)driveUntil(clock, [page] { return page->meshViewer() && page->meshViewer()->hasLoadedMesh(); });
    return page;
  }, size, {.parts = {"object-detection-model", "mesh-viewer-scene", "object-detection-mesh-info", "object-detection-status-text",
                      "object-detection-pick"},
            .ownTexts = {"Depth Small"}});
  const QString faceless = dir.filePath("faceless.obj");
  // The face names vertex 9 in a file with two vertices, so no triangle can be built from it.
  offerFile(faceless, "v 0 0 0\nv 1 0 0\nf 1 2 9\n");
  // offerFile() has just pointed the gallery at the OBJ file.
  gallery->answer = photoPath;
  // gone.obj is not written by this test, so the first path fails on its content and the second on
  // opening.
  for (const auto& [name, path] : {std::pair{QString("mesh_unreadable"), faceless},
                                   std::pair{QString("mesh_load_failed"), dir.filePath("gone.obj")}}) {
    shots.take("vision_pages", name, [this, path = path] {
      Mesh3DResult result;
      result.meshPath = path;
      auto* viewer = new MeshViewer(result);
      (void)driveUntil(clock, [viewer] { return viewer->loadError().has_value(); });
      return viewer;
    }, QSize(480, 320), {.parts = {"mesh-viewer-message"}, .unmirrored = true});
  }
}

}  // namespace
