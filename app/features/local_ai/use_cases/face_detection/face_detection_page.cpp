/*
 * Takes one photo from choice to labelled face boxes. The constructor builds the widgets once, and
 * the pick buttons start a coroutine that writes the photo, faces, busy flag and status text into
 * the page's fields. After each change of state it calls render(), which copies the fields into
 * the widgets. The boxes take another path: the photo view calls back while painting, and the
 * callback reads the current face list.
 */
#include "features/local_ai/use_cases/face_detection/face_detection_page.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/runtime/async.h"
#include "core/services/vision/face_recognition_service.h"
#include "features/local_ai/services/local_ai_scope.h"
#include "features/local_ai/use_cases/vision/vision_page_parts.h"
#include "l10n/keys/local.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <stdexcept>

namespace localai {

FaceDetectionPage::FaceDetectionPage(QWidget* parent) : QWidget(parent), m_scope(new LocalAiScope(this)) {
  setObjectName(QStringLiteral("face-detection-page"));
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new HalvixAppBar(t.text(tx::localAiFaceTitle)));

  auto* main = new QWidget;
  auto* mainColumn = new QVBoxLayout(main);
  mainColumn->setContentsMargins(16, 16, 16, 8);
  m_hint = new QLabel(t.text(tx::localAiFaceHint));
  m_hint->setObjectName(QStringLiteral("face-detection-hint"));
  m_hint->setAlignment(Qt::AlignCenter);
  m_hint->setWordWrap(true);
  m_hint->setTextFormat(Qt::PlainText);
  mainColumn->addWidget(m_hint, 1);
  m_photoView = new VisionPhotoView;
  m_photoView->setObjectName(QStringLiteral("face-detection-photo"));
  const QString defaultLabel = t.text(tx::localAiFaceLabel);
  // The callback reads m_faces at paint time, so a new result needs no new painter. The default
  // label is captured by value and keeps the language the page was built in.
  m_photoView->setPainter([this, defaultLabel](QPainter& painter, QSizeF canvas) {
    paintFaces(painter, canvas, m_faces, defaultLabel);
  });
  mainColumn->addWidget(m_photoView, 1);
  column->addWidget(main, 1);

  // The spinner and status pointers are null until this call fills them, as the button pointers
  // are until the next one.
  m_statusRow = buildVisionStatusRow(QStringLiteral("face-detection-status"), m_spinner, m_status);
  column->addWidget(m_statusRow);
  column->addWidget(buildVisionPickButtons(
      this, QStringLiteral("face-detection"), m_pickButton, m_cameraButton,
      [this](PhotoSource source) { fireAndForget(pick(source), QStringLiteral("localAi.face.pick")); }));
  // Comes last because render() dereferences the widgets made above; with no bytes yet it shows
  // the hint and hides the photo view.
  render();
}

FaceDetectionPage::~FaceDetectionPage() = default;

// The page can be destroyed while this waits, so a guarded pointer is tested after each co_await
// before a member is touched.
QCoro::Task<> FaceDetectionPage::pick(PhotoSource source) {
  QPointer<FaceDetectionPage> self(this);
  const std::optional<QByteArray> picked = co_await pickVisionPhoto(this, source);
  // A cancelled choice leaves the previous photo, faces and status as they were.
  if (!self || !picked) co_return;
  const QString detecting = AppLocalizations::of(this).text(tx::localAiVisionDetecting);
  m_imageBytes = *picked;
  m_photo = QImage();
  m_faces.clear();
  m_busy = true;
  m_statusText = detecting;
  // Clears the old picture and boxes from view and disables both buttons, so they cannot start a
  // second run during this one.
  render();
  try {
    const QByteArray bytes = *picked;
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the photo before its size is read: 4000x3000 pixels with a
    // quarter turn arrive as 3000x4000, giving a ratio of 0.75.
    reader.setAutoTransform(true);
    const QImage photo = reader.read();
    if (photo.isNull() || photo.height() <= 0)
      throw std::runtime_error("the photo could not be decoded: " + reader.errorString().toStdString());
    m_photo = photo;
    m_aspectRatio = double(photo.width()) / photo.height();
    // Shows the decoded photo while detection is still running; m_busy stays true.
    render();
    const bool reloaded = co_await FaceRecognitionService::reloadFaces();
    (void)reloaded;  // without a reload the faces known before are matched
    if (!self) co_return;
    const QList<FaceDetectionResult> faces = co_await FaceRecognitionService::detectAndRecognize(bytes);
    if (!self) co_return;
    int recognised = 0;
    for (const FaceDetectionResult& f : faces) recognised += f.isMatch ? 1 : 0;
    const AppLocalizations& t = AppLocalizations::of(this);
    m_faces = faces;
    m_busy = false;
    m_statusText = faces.isEmpty() ? t.text(tx::localAiFaceNoFaces) : t.text(tx::localAiFaceCount, faces.size(), recognised);
    render();
  } catch (const std::exception& e) {
    // Decoding failures land here too. The bytes stay set and the face list stays empty, so the
    // hint remains hidden and the error appears in the status row.
    if (!self) co_return;
    m_busy = false;
    m_statusText = AppLocalizations::of(this).text(tx::localAiVisionError, QString::fromUtf8(e.what()));
    render();
  }
}

QString FaceDetectionPage::faceLabel(const FaceDetectionResult& face, const QString& defaultLabel) {
  const QString label = face.label && !face.label->isEmpty() ? *face.label : defaultLabel;
  if (!face.isMatch) return label;
  // A confidence of 0.876 becomes 87.6 and is rounded to "88%".
  return label + u' ' + QString::number(std::lround(face.confidence * 100)) + u'%';
}

void FaceDetectionPage::paintFaces(QPainter& painter, QSizeF canvas, const QList<FaceDetectionResult>& faces,
                                   const QString& defaultLabel) {
  // Corners are fractions of the canvas: x1 = 0.25 on a canvas 800 wide lands at 200, so boxes
  // follow a resize.
  for (const FaceDetectionResult& face : faces) {
    // A reversed box is drawn the right way round.
    const QRectF box = QRectF(QPointF(face.x1 * canvas.width(), face.y1 * canvas.height()),
                              QPointF(face.x2 * canvas.width(), face.y2 * canvas.height()))
                           .normalized();
    paintLabelledBox(painter, canvas, box, faceLabel(face, defaultLabel),
                     QColor::fromRgba(face.isMatch ? kMatchColor : kOtherColor), Qt::black, 6, 2.5);
  }
}

void FaceDetectionPage::render() {
  const bool hasPhoto = m_imageBytes.has_value();
  // Depends on the picked bytes, not on the decoded image, so the hint is already gone while the
  // photo is being decoded.
  m_hint->setVisible(!hasPhoto);
  m_photoView->setVisible(hasPhoto);
  m_photoView->setPhoto(m_photo, m_aspectRatio);
  showVisionStatus(m_statusRow, m_spinner, m_status, m_statusText, m_busy,
                   AppLocalizations::of(this).text(tx::localAiVisionDetecting));
  m_pickButton->setEnabled(!m_busy);
  m_cameraButton->setEnabled(!m_busy);
}

}  // namespace localai
