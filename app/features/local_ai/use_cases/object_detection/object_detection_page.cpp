/*
 * Runs one of three vision tasks on a photo: finding objects, segmenting, or building a 3D mesh.
 * pick() stores the photo, clears earlier results and awaits run() or run3d(), which call
 * FaceRecognitionService, put the outcome and a status text in members and then call render() to
 * bring the widgets in line with them. A tap on the photo repeats the segmentation at that point.
 * While m_busy is set, the buttons are disabled and taps are ignored. The coroutines test a
 * QPointer after waiting, because the page may be closed meanwhile.
 */
#include "features/local_ai/use_cases/object_detection/object_detection_page.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/runtime/async.h"
#include "core/services/vision/face_recognition_service.h"
#include "features/local_ai/services/local_ai_scope.h"
#include "features/local_ai/use_cases/object_detection/mask_tint.h"
#include "features/local_ai/use_cases/object_detection/mesh_viewer.h"
#include "features/local_ai/use_cases/vision/vision_page_parts.h"
#include "l10n/keys/local.h"
#include "core/runtime/background_pool.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>

namespace localai {
namespace {

// Applies the orientation stored in the photo, so the ratio taken from the result is that of the
// upright picture. The reader opens the buffer itself, and bytes that cannot be decoded give a
// null image.
QImage decodedPhoto(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  return reader.read();
}

// Plain text is forced because texts such as model names end up in these labels, and markup in
// them would otherwise be interpreted.
QLabel* plainLabel(const QString& text, const QString& name) {
  auto* label = new QLabel(text);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

ObjectDetectionPage::ObjectDetectionPage(ModelTask task, QWidget* parent)
    : QWidget(parent), m_scope(new LocalAiScope(this)), m_task(task) {
  setObjectName(QStringLiteral("object-detection-page"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new HalvixAppBar(titleFor()));
  m_modelLine = plainLabel(QString(), QStringLiteral("object-detection-model"));
  m_modelLine->setFixedHeight(20);
  QFont small = m_modelLine->font();
  small.setPixelSize(12);
  m_modelLine->setFont(small);
  column->addWidget(m_modelLine);
  // Only one of the two bodies is built, so code that touches its widgets has to ask is3d() first,
  // as render() does.
  column->addWidget(is3d() ? build3d() : buildVision(), 1);
  m_statusRow = buildVisionStatusRow(QStringLiteral("object-detection-status"), m_spinner, m_status);
  column->addWidget(m_statusRow);
  column->addWidget(buildVisionPickButtons(
      this, QStringLiteral("object-detection"), m_pickButton, m_cameraButton,
      [this](PhotoSource source) { fireAndForget(pick(source), QStringLiteral("localAi.objects.pick")); }));
  // The name is loaded before the first render(), which shows it, and both come after the widgets
  // and buttons that render() writes to.
  loadModelName();
  render();
}

ObjectDetectionPage::~ObjectDetectionPage() = default;

// The name has a second use: when the service gives no result, run() and run3d() ask for a model
// to be picked if there is no name, and otherwise report that the model produced nothing.
void ObjectDetectionPage::loadModelName() {
  const std::optional<::ModelEntry> model = VisionModelSelection::forTask(m_task);
  m_modelName = model ? std::optional<QString>(model->name) : std::nullopt;
}

QString ObjectDetectionPage::titleFor() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  if (isSeg()) return t.text(tx::localAiVisionTitleSegment);
  if (is3d()) return t.text(tx::localAiVisionTitleImageTo3d);
  return t.text(tx::localAiVisionTitleObjectDetection);
}

QWidget* ObjectDetectionPage::buildVision() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* main = new QWidget;
  auto* layout = new QVBoxLayout(main);
  layout->setContentsMargins(16, 16, 16, 8);
  m_hint = plainLabel(isSeg() ? t.text(tx::localAiVisionSegHint) : t.text(tx::localAiVisionDetectHint),
                      QStringLiteral("object-detection-hint"));
  layout->addWidget(m_hint, 1);
  m_photoView = new VisionPhotoView;
  m_photoView->setObjectName(QStringLiteral("object-detection-photo"));
  // The painter reads the members each time it paints, so a new result needs no new painter.
  m_photoView->setPainter([this](QPainter& painter, QSizeF canvas) {
    if (!isSeg()) paintObjects(painter, canvas, m_objects);
    else if (m_segmentResult && !m_segmentResult->isEmpty()) paintMaskBox(painter, canvas, *m_segmentResult);
  });
  connect(m_photoView, &VisionPhotoView::tapped, this, &ObjectDetectionPage::onTapImage);
  layout->addWidget(m_photoView, 1);
  return main;
}

QWidget* ObjectDetectionPage::build3d() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* main = new QWidget;
  // Kept as a member because render3d() inserts the mesh viewer into this layout once there is a
  // mesh.
  m_3dArea = new QVBoxLayout(main);
  m_3dArea->setContentsMargins(16, 16, 16, 8);
  m_intro = new QScrollArea;
  m_intro->setObjectName(QStringLiteral("object-detection-3d-intro"));
  m_intro->setFrameShape(QFrame::NoFrame);
  m_intro->setWidgetResizable(true);
  auto* introBody = new QWidget;
  auto* intro = new QVBoxLayout(introBody);
  intro->setContentsMargins(0, 0, 0, 0);
  m_introPhoto = new VisionPhotoView;
  m_introPhoto->setObjectName(QStringLiteral("object-detection-3d-photo"));
  m_introPhoto->setMinimumHeight(220);
  intro->addWidget(m_introPhoto);
  intro->addSpacing(16);
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(new HalvixIcon(QStringLiteral("assets/icons/camera.svg"), 24));
  auto* title = new QLabel(t.text(tx::localAiVisionTitleImageTo3d));
  title->setTextFormat(Qt::PlainText);
  QFont titleFont = title->font();
  titleFont.setPixelSize(20);
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  titleRow->addWidget(title, 1);
  intro->addLayout(titleRow);
  intro->addSpacing(10);
  QLabel* body = plainLabel(t.text(tx::localAiVision3dDesktopBody), QStringLiteral("object-detection-3d-body"));
  body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  intro->addWidget(body);
  intro->addStretch(1);
  m_intro->setWidget(introBody);
  m_3dArea->addWidget(m_intro, 1);
  m_meshInfo = plainLabel(QString(), QStringLiteral("object-detection-mesh-info"));
  QFont small = m_meshInfo->font();
  small.setPixelSize(12);
  m_meshInfo->setFont(small);
  m_3dArea->addWidget(m_meshInfo);
  return main;
}

QCoro::Task<> ObjectDetectionPage::pick(PhotoSource source) {
  QPointer<ObjectDetectionPage> self(this);
  const std::optional<QByteArray> picked = co_await pickVisionPhoto(this, source);
  // When no photo is picked, the page keeps the photo and results it has.
  if (!self || !picked) co_return;
  const QByteArray bytes = *picked;
  // An undecodable photo keeps the ratio before it and is still sent.
  const QImage photo = decodedPhoto(bytes);
  // The cast comes before the division: 4000 by 3000 gives 1.333, where integers would give 1.
  if (!photo.isNull() && photo.height() > 0) m_aspectRatio = double(photo.width()) / photo.height();
  m_photo = photo;
  m_imageBytes = bytes;
  // These results belong to the previous photo. They go before render(), so that no old box, mask
  // or mesh is shown with the new photo while the task runs.
  m_objects.clear();
  m_maskPng.reset();
  m_overlay = QImage();
  m_segmentResult.reset();
  m_mesh.reset();
  render();
  if (is3d()) co_await run3d();
  else co_await run();
}

// The point is a tap as fractions of the photo view, and only segmentation uses it. Without one,
// as after a pick, the service gets an empty point.
QCoro::Task<> ObjectDetectionPage::run(std::optional<std::array<double, 2>> point) {
  if (!m_imageBytes) co_return;
  QPointer<ObjectDetectionPage> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  // The coroutine works on its own copy, so it does not depend on the member staying the same
  // across the waits.
  const QByteArray bytes = *m_imageBytes;
  m_busy = true;
  m_statusText = isSeg() ? t.text(tx::localAiVisionSegmenting) : t.text(tx::localAiVisionDetecting);
  render();
  try {
    if (isSeg()) {
      const std::optional<SegmentationResult> result = co_await FaceRecognitionService::segment(bytes, point);
      std::optional<QByteArray> overlay;
      // A missing or empty result skips the tint and leaves the overlay unset. Past this test the
      // mask is read directly, which relies on a result that is not empty having one.
      if (result && !result->isEmpty()) {
        const QByteArray mask = *result->maskPng;
        // The tint visits each pixel of the mask, so it runs on the pool to keep the UI
        // responsive.
        QFuture<QByteArray> tinting = QtConcurrent::run(&backgroundPool(), tintMask, mask);
        overlay = co_await tinting;
      }
      // The tint needs only local values, so one test after both waits is enough, provided that no
      // member is touched before it.
      if (!self) co_return;
      // The texts are looked up again instead of keeping the earlier reference across the waits,
      // during which the language could change.
      const AppLocalizations& now = AppLocalizations::of(this);
      m_segmentResult = result;
      m_maskPng = overlay;
      m_overlay = overlay ? QImage::fromData(*overlay) : QImage();
      m_busy = false;
      // Three outcomes are told apart: no result, a result without an object, and a mask. Area and
      // iou are fractions shown as percentages: 0.1234 becomes 12.3 and 0.876 becomes 88.
      if (!result) m_statusText = m_modelName ? now.text(tx::localAiVisionSegNoMask) : now.text(tx::localAiVisionSegPickModel);
      else if (result->isEmpty()) m_statusText = now.text(tx::localAiVisionSegNoObject);
      else
        m_statusText = now.text(tx::localAiVisionSegDone, QString::number(result->area * 100, 'f', 1),
                                                QString::number(result->iou * 100, 'f', 0));
      render();
      co_return;
    }
    const QList<ObjectDetectionResult> objects = co_await FaceRecognitionService::detectObjects(bytes);
    if (!self) co_return;
    m_objects = objects;
    m_busy = false;
    m_statusText = objects.isEmpty() ? AppLocalizations::of(this).text(tx::localAiVisionDetectNoObjects) : countsText(objects);
    render();
  } catch (const std::exception& e) {
    // The exception may come out of a wait, so the page can be gone here too.
    if (!self) co_return;
    showError(QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> ObjectDetectionPage::run3d() {
  if (!m_imageBytes) co_return;
  QPointer<ObjectDetectionPage> self(this);
  const QByteArray bytes = *m_imageBytes;
  m_busy = true;
  // Without a mesh, render() removes the old viewer and shows the intro with the photo while the
  // new mesh is being built.
  m_mesh.reset();
  m_statusText = AppLocalizations::of(this).text(tx::localAiVision3dBuilding);
  render();
  try {
    const std::optional<Mesh3DResult> mesh = co_await FaceRecognitionService::imageTo3d(bytes);
    if (!self) co_return;
    const AppLocalizations& t = AppLocalizations::of(this);
    m_mesh = mesh;
    m_busy = false;
    // No mesh is reported here without an exception. For a mesh, the time is turned into seconds:
    // 12340 ms is shown as 12.3.
    if (!mesh) m_statusText = m_modelName ? t.text(tx::localAiVision3dBuildFailed) : t.text(tx::localAiVision3dPickModel);
    else
      m_statusText = t.text(tx::localAiVision3dReconstructed, mesh->vertices, mesh->faces,
                                                    QString::number(double(mesh->elapsedMs) / 1000.0, 'f', 1));
    render();
  } catch (const std::exception& e) {
    if (!self) co_return;
    showError(QString::fromUtf8(e.what()));
  }
}

// Clearing m_busy before render() is what enables the buttons again after a failure. Results are
// left alone, so when a tap fails, the mask from the run before it stays on the photo.
void ObjectDetectionPage::showError(const QString& error) {
  m_busy = false;
  m_statusText = AppLocalizations::of(this).text(tx::localAiVisionError, error);
  render();
}

void ObjectDetectionPage::onTapImage(QPointF position, QSizeF box) {
  // Taps count only for segmentation, with a photo and no run in progress. An empty box is refused
  // because its sides are divisors below.
  if (!isSeg() || !m_imageBytes || m_busy || box.width() <= 0 || box.height() <= 0) return;
  // Turns the position into fractions, independent of the view's size: (150, 50) in a box of 200
  // by 100 becomes (0.75, 0.5). A tap outside is pulled to the edge, so x = 210 gives 1.
  const std::array<double, 2> point{std::clamp(position.x() / box.width(), 0.0, 1.0),
                                    std::clamp(position.y() / box.height(), 0.0, 1.0)};
  fireAndForget(run(point), QStringLiteral("localAi.objects.tap"));
}

// Counts the objects per label and keeps the labels in the order they first appear. The labels
// person, car, person give "2 person" followed by "1 car". An empty list would give an empty text,
// so run() handles that case itself.
QString ObjectDetectionPage::countsText(const QList<ObjectDetectionResult>& objects) {
  QList<QPair<QString, int>> counts;
  for (const ObjectDetectionResult& o : objects) {
    auto known = std::find_if(counts.begin(), counts.end(), [&o](const auto& c) { return c.first == o.label; });
    if (known == counts.end()) counts.append({o.label, 1});
    else ++known->second;
  }
  QStringList parts;
  for (const auto& [label, count] : counts) parts << QString::number(count) + u' ' + label;
  return parts.join(QStringLiteral("  \u00B7  "));
}

void ObjectDetectionPage::paintObjects(QPainter& painter, QSizeF canvas, const QList<ObjectDetectionResult>& objects) {
  for (const ObjectDetectionResult& o : objects) {
    // Corners are fractions of the photo: x1 = 0.25 on a canvas 400 wide is drawn at 100.
    // Normalizing swaps corners that come in reverse order, so the box has no negative width or
    // height.
    const QRectF box = QRectF(QPointF(o.x1 * canvas.width(), o.y1 * canvas.height()),
                              QPointF(o.x2 * canvas.width(), o.y2 * canvas.height()))
                           .normalized();
    // The confidence is rounded to a whole percentage, so 0.874 reads 87%.
    const QString label = o.label + u' ' + QString::number(o.confidence * 100, 'f', 0) + u'%';
    paintLabelledBox(painter, canvas, box, label, QColor::fromRgba(kPink), Qt::white, 4, 2.5);
  }
}

// Draws only the frame; the tinted mask is the view's overlay. If one of the four coordinates is
// missing, no frame is drawn. Saving and restoring keeps this pen and brush out of whatever is
// painted next.
void ObjectDetectionPage::paintMaskBox(QPainter& painter, QSizeF canvas, const SegmentationResult& result) {
  if (!result.x1 || !result.y1 || !result.x2 || !result.y2) return;
  painter.save();
  painter.setPen(QPen(QColor::fromRgba(kPink), 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(QPointF(*result.x1 * canvas.width(), *result.y1 * canvas.height()),
                                 QPointF(*result.x2 * canvas.width(), *result.y2 * canvas.height())),
                          4, 4);
  painter.restore();
}

// Works from the members alone, so it can be repeated freely and has to be called after they
// change. It needs the widgets that the constructor builds.
void ObjectDetectionPage::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_modelLine->setVisible(m_modelName.has_value());
  if (m_modelName) m_modelLine->setText(t.text(tx::localAiVisionModelLabel, *m_modelName));
  const bool hasPhoto = m_imageBytes.has_value();
  if (is3d()) {
    render3d();
    showVisionStatus(m_statusRow, m_spinner, m_status, m_statusText, m_busy, m_statusText.value_or(QString()));
  } else {
    m_hint->setVisible(!hasPhoto);
    // Visibility follows the bytes, not the decoded image, so a photo that cannot be decoded
    // replaces the hint as well.
    m_photoView->setVisible(hasPhoto);
    m_photoView->setPhoto(m_photo, m_aspectRatio);
    m_photoView->setOverlay(m_overlay);
    showVisionStatus(m_statusRow, m_spinner, m_status, m_statusText, m_busy,
                     isSeg() ? t.text(tx::localAiVisionSegmenting) : t.text(tx::localAiVisionDetecting));
  }
  // Keeps a second pick from being started by button while a run is in progress.
  m_pickButton->setEnabled(!m_busy);
  m_cameraButton->setEnabled(!m_busy);
}

// With a mesh, the viewer takes the place of the intro; without one, the viewer is deleted and the
// intro returns, with the photo if there is one.
void ObjectDetectionPage::render3d() {
  if (m_mesh) {
    if (!m_meshViewer) {
      m_meshViewer = new MeshViewer(*m_mesh);
      m_3dArea->insertWidget(0, m_meshViewer, 1);
    } else {
      // Reached on each later render() with a mesh; the viewer does not read the file again while
      // the path is unchanged.
      m_meshViewer->setMesh(*m_mesh);
    }
    m_intro->hide();
    m_meshInfo->show();
    m_meshInfo->setText(AppLocalizations::of(this).text(tx::localAiVisionMeshInfo, 
        m_mesh->vertices, m_mesh->faces, m_mesh->model, QString::number(m_mesh->modelSizeMb, 'f', 0), m_mesh->note));
    return;
  }
  if (m_meshViewer) {
    // A read still running then finds its viewer gone and drops the result. The pointer is cleared
    // so that the next mesh gets a new viewer.
    delete m_meshViewer;
    m_meshViewer = nullptr;
  }
  m_intro->show();
  m_meshInfo->hide();
  m_introPhoto->setVisible(m_imageBytes.has_value());
  m_introPhoto->setPhoto(m_photo, m_aspectRatio);
}

}  // namespace localai
