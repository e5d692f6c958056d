/*
 * Shows a live camera preview and answers with a PNG still, or with nothing when cancelled. `pick`
 * pushes the page as a route and awaits its answer. Visibility drives the camera: `openCamera`
 * lists devices and runs `startStream`, which feeds a track into the one `VideoPipeline`, whose
 * frames reach the preview. State changes are followed by `changed`, on which `refreshView`
 * redraws the page from the members. The opening steps are coroutines, so each checks after
 * waiting that the page still exists.
 */
#include "core/shared/widgets/camera_capture_screen.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/runtime/guarded_zone.h"
#include "core/runtime/settled_switch.h"
#include "core/services/cameras/local_camera_host_service.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/navigation/while_shown.h"
#include "l10n/keys/cameras.h"
#include "l10n/keys/common.h"
#include "l10n/keys/settings.h"

#include <QBuffer>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace {

// Rethrows to learn the type: standard exceptions give their own text, others go to
// `GuardedZone::describe`.
QString captureErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return GuardedZone::describe(error);
  }
}

// For the paths of the stream switch that have nothing to await but must still return a task.
QCoro::Task<> captureNothing() { co_return; }

// Holds the preview as the largest 16:9 box that fits, centred.
class CaptureAspectBox : public QWidget {
public:
  explicit CaptureAspectBox(QWidget* parent) : QWidget(parent) {}
  QWidget* inner = nullptr;

protected:
  void resizeEvent(QResizeEvent*) override {
    if (!inner) return;
    // In 800×600 the box is 800×450, 75 from the top. In 800×300 that height does not fit, so the
    // width follows from the height: 533×300, 133 from the left.
    QSize s(width(), width() * 9 / 16);
    if (s.height() > height()) s = QSize(height() * 16 / 9, height());
    inner->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
  }
};

}  // namespace

// ---------------------------------------------------------------- preview

CameraCapturePreview::CameraCapturePreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("camera-capture-preview"));
}

void CameraCapturePreview::showFrame(const QImage& frame) {
  m_frame = frame;
  update();
}

void CameraCapturePreview::setWaiting(bool waiting) {
  m_waiting = waiting;
  // Drops the last picture, so that the old camera's frame does not reappear when the next stream
  // starts.
  if (waiting) m_frame = QImage();
  update();
}

void CameraCapturePreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (m_waiting || m_frame.isNull()) {
    p.setPen(hv(this).textMuted);
    p.drawText(rect(), Qt::AlignCenter, AppLocalizations::of(this).text(tx::camerasCaptureWaiting));
    return;
  }
  // Fitted inside, not cropped, not mirrored.
  const QSize s = m_frame.size().scaled(size(), Qt::KeepAspectRatio);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRect((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height()), m_frame);
}

// ---------------------------------------------------------------- page

CameraCaptureScreen::CameraCaptureScreen(CameraCapturePorts ports, bool fullScreen, QWidget* parent)
    : QWidget(parent), m_ports(std::move(ports)), m_fullScreen(fullScreen) {
  setObjectName(QStringLiteral("camera-capture-screen"));
  // A port given by the caller is kept; the local camera service stands in for an empty one.
  if (!m_ports.listCameras)
    m_ports.listCameras = []() -> QList<CaptureDevice> {
      // Without an account session the list is empty, which the page reports as no camera found.
      if (!AccountSession::currentIfAny()) return {};
      return LocalCameraHostService::instance().captureProvider().cameras();
    };
  if (!m_ports.openCamera)
    m_ports.openCamera = [](QString deviceId) -> QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>> {
      // A null track makes `startStream` throw, so this ends as a failed opening.
      if (!AccountSession::currentIfAny()) co_return std::unique_ptr<WebRtcCaptureTrack>();
      co_return LocalCameraHostService::instance().captureProvider().openCamera(deviceId, streamSize, streamFps);
    };
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QWidget(this);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(8, 6, 8, 6);
  m_back = new QToolButton(bar);
  m_back->setObjectName(QStringLiteral("camera-capture-back"));
  m_back->setAutoRaise(true);
  // In the theme's text colour: the plain glyph icon is black, unseen on a dark page.
  const HalvixGlyph backGlyph = fullScreen ? HalvixGlyph::close : HalvixGlyph::arrowBack;
  HalvixContext::onThemeChanged(m_back, [this, backGlyph] {
    const int size = m_back->iconSize().height();
    m_back->setIcon(QIcon(HalvixGlyphs::pixmap(backGlyph, size, hv(this).text, m_back->devicePixelRatioF())));
  });
  connect(m_back, &QToolButton::clicked, this, [this] { cancel(); });
  barRow->addWidget(m_back);
  m_title = new QLabel(t.text(tx::camerasCaptureTakePicture), bar);
  QFont f = m_title->font();
  f.setPointSizeF(f.pointSizeF() + 2);
  f.setBold(true);
  m_title->setFont(f);
  barRow->addWidget(m_title, 1);
  column->addWidget(bar);

  auto* body = new QWidget(this);
  auto* bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(16, 8, 16, 16);
  m_spinner = new HalvixSpinner(28, body);
  m_spinner->setFixedSize(28, 28);
  bodyColumn->addWidget(m_spinner, 1, Qt::AlignCenter);

  m_errorBox = new QWidget(body);
  auto* errorColumn = new QVBoxLayout(m_errorBox);
  errorColumn->addStretch(1);
  m_errorText = new QLabel(m_errorBox);
  m_errorText->setObjectName(QStringLiteral("camera-capture-error"));
  m_errorText->setAlignment(Qt::AlignCenter);
  m_errorText->setWordWrap(true);
  errorColumn->addWidget(m_errorText);
  // Button callbacks and coroutines may run after the page is gone; they hold this guarded pointer
  // and test it.
  QPointer<CameraCaptureScreen> self(this);
  m_retry = new HalvixButton(t.text(tx::camerasRetry), [self] {
    if (self) fireAndForget(self->openCamera(), QStringLiteral("cameras.capture.retry"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::md, m_errorBox);
  m_retry->setObjectName(QStringLiteral("camera-capture-retry"));
  errorColumn->addWidget(m_retry, 0, Qt::AlignCenter);
  errorColumn->addStretch(1);
  bodyColumn->addWidget(m_errorBox, 1);

  m_showing = new QWidget(body);
  auto* showingColumn = new QVBoxLayout(m_showing);
  showingColumn->setContentsMargins(0, 0, 0, 0);
  showingColumn->setSpacing(12);
  auto* box = new CaptureAspectBox(m_showing);
  m_previewArea = box;
  m_preview = new CameraCapturePreview(box);
  // Set after both exist; until then the box's resize handler finds null and does nothing.
  box->inner = m_preview;
  showingColumn->addWidget(box, 1);
  m_choiceRow = new QWidget(m_showing);
  auto* choiceLine = new QHBoxLayout(m_choiceRow);
  choiceLine->setContentsMargins(0, 0, 0, 0);
  m_choiceLabel = new QLabel(t.text(tx::camerasCaptureLabel), m_choiceRow);
  choiceLine->addWidget(m_choiceLabel);
  m_choice = new QComboBox(m_choiceRow);
  m_choice->setObjectName(QStringLiteral("camera-capture-device"));
  m_choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_choice->setMinimumContentsLength(8);
  choiceLine->addWidget(m_choice, 1);
  // `activated` reports the user's choice alone, so rebuilding the list in `refreshView` does not
  // switch cameras.
  connect(m_choice, &QComboBox::activated, this, [this](int index) {
    const QString id = m_choice->itemData(index).toString();
    fireAndForget(switchDevice(id), QStringLiteral("cameras.capture.switch"));
  });
  showingColumn->addWidget(m_choiceRow);
  auto* buttons = new QHBoxLayout;
  m_cancel = new HalvixButton(t.text(tx::commonCancel), [self] {
    if (self) self->cancel();
  }, HalvixButtonVariant::secondary);
  m_cancel->setObjectName(QStringLiteral("camera-capture-cancel"));
  m_captureButton = new HalvixButton(t.text(tx::camerasCaptureCapture), [self] {
    if (self) self->capture();
  });
  m_captureButton->setObjectName(QStringLiteral("camera-capture-capture"));
  buttons->addWidget(m_cancel, 1);
  buttons->addWidget(m_captureButton, 1);
  showingColumn->addLayout(buttons);
  bodyColumn->addWidget(m_showing, 1);
  column->addWidget(body, 1);

  // The one path from state to widgets: code that changes the members emits `changed` instead of
  // touching the widgets itself.
  connect(this, &CameraCaptureScreen::changed, this, [this] { refreshView(); });
  refreshView();
  // The webcam is open while the page can be seen, and let go while it cannot.
  auto* stream = new SettledSwitch(
      [self] {
        if (!self) return captureNothing();
        return self->openCamera();
      },
      [self] {
        // After the page has answered there is nothing left to close. Otherwise the page goes back
        // to loading, so that it shows the spinner, not a dead preview, when it is seen again.
        if (self && !self->m_finished) {
          self->stopStream();
          self->m_loading = true;
          emit self->changed();
        }
        return captureNothing();
      },
      QStringLiteral("cameras.capture.stream"), this);
  WhileShown::attach(this, [stream](bool shown) { stream->set(shown); });
}

CameraCaptureScreen::~CameraCaptureScreen() {
  // Set first, so that the switch's closing action and an opening still under way treat the page
  // as over. `stopStream` emits no `changed`, so no refresh runs during destruction.
  m_finished = true;
  stopStream();
  if (m_pipeline) m_pipeline->stop();
}

QCoro::Task<std::optional<QByteArray>> CameraCaptureScreen::pick(Navigator& navigator, bool fullScreen,
                                                                CameraCapturePorts ports) {
  auto route = std::make_unique<Route>(
      RouteSettings{},
      [ports, fullScreen](Route&) -> QWidget* {
        auto* screen = new CameraCaptureScreen(ports, fullScreen);
        QPointer<CameraCaptureScreen> held(screen);
        connect(screen, &CameraCaptureScreen::finished, screen, [held](std::optional<QByteArray> bytes) {
          Route* r = held ? Route::of(held) : nullptr;
          Navigator* n = r ? r->navigator() : nullptr;
          // Pops while this page is the top route; otherwise the pop would remove whatever lies
          // above it. A cancelled capture travels as an invalid `QVariant`.
          if (n && r->isCurrent()) n->pop(bytes ? QVariant(*bytes) : QVariant());
        });
        return screen;
      },
      Route::Kind::page, fullScreen ? RouteTransition::fade() : RouteTransition::instant());
  route->setTypeName(fullScreen ? QStringLiteral("CameraCaptureDialog") : QStringLiteral("CameraCaptureScreen"));
  const QVariant answer = co_await navigator.pushRoute(std::move(route));
  // Cancelling, leaving the route by other means without bytes, and an empty picture all become
  // nullopt.
  if (answer.typeId() != QMetaType::QByteArray || answer.toByteArray().isEmpty()) co_return std::nullopt;
  co_return answer.toByteArray();
}

// Runs when the page comes into view and on Retry. Failures do not leave this coroutine: they
// become `m_error`, with the details in the log.
QCoro::Task<> CameraCaptureScreen::openCamera() {
  QPointer<CameraCaptureScreen> self(this);
  m_loading = true;
  m_error.reset();
  emit changed();
  try {
    // One pipeline for the page, reused by Retry and by switches.
    if (!m_pipeline) {
      m_pipeline = std::make_unique<VideoPipeline>();
      ++m_pipelinesMade;
      connect(&m_pipeline->renderer(), &VideoRenderer::frame, this, [this](const QImage& image) {
        // Frames arriving while no stream is ready are dropped, such as late ones from a camera
        // just closed. `copy` takes the pixels, so the preview does not depend on the renderer's
        // buffer.
        if (m_streamReady) m_preview->showFrame(image.copy());
      });
    }
    const QList<CaptureDevice> found = m_ports.listCameras();
    // Not an exception but an ordinary result with its own message; the error box then offers
    // Retry, which lists the cameras afresh.
    if (found.isEmpty()) {
      m_devices.clear();
      m_error = AppLocalizations::of(this).text(tx::camerasCaptureNoCamera);
      m_loading = false;
      emit changed();
      co_return;
    }
    m_devices = found;
    // An earlier choice survives hiding and Retry; without one the first camera listed is taken.
    const QString chosen = m_selected.value_or(found.first().id);
    m_selected = chosen;
    co_await startStream(chosen);
    // The page may have been destroyed during the wait, so no member may be touched before this
    // test.
    if (!self) co_return;
    m_loading = false;
    emit changed();
  } catch (...) {
    qWarning().noquote() << "[CameraCapture] Failed to init desktop camera:" << captureErrorText(std::current_exception());
    if (!self) co_return;
    m_error = AppLocalizations::of(this).text(tx::camerasCaptureOpenFailed);
    m_loading = false;
    emit changed();
  }
}

// Throws when the camera or the pipeline does not start; both callers catch it and show their own
// message. The id is taken by value because a coroutine outlives its caller's arguments.
QCoro::Task<> CameraCaptureScreen::startStream(QString deviceId) {
  QPointer<CameraCaptureScreen> self(this);
  // The old camera is released before the new one opens, so the page holds one track at a time.
  stopStream();
  m_streamReady = false;
  std::unique_ptr<WebRtcCaptureTrack> track = co_await m_ports.openCamera(deviceId);
  if (!self || m_finished) {
    // The page closed while the camera opened: it is let go at once.
    if (track) track->stop();
    co_return;
  }
  if (!track) throw std::runtime_error("the camera did not open");
  QString error;
  // Stored before the pipeline starts, so that `stopStream` can release it when starting fails.
  m_track = std::move(track);
  if (!m_pipeline->startSource(m_track->sourceDescription(), &error)) {
    stopStream();
    throw std::runtime_error(error.toStdString());
  }
  // Set last: from here on the frame handler passes pictures to the preview.
  m_streamReady = true;
  emit changed();
}

// May be called repeatedly and with nothing open. The pipeline is stopped but kept for the next
// start; the track is destroyed. Emits nothing, so callers that need a redraw emit `changed`
// themselves.
void CameraCaptureScreen::stopStream() {
  if (m_track) {
    m_track->stop();
    m_track.reset();
  }
  if (m_pipeline) m_pipeline->stop();
  m_streamReady = false;
}

QCoro::Task<> CameraCaptureScreen::switchDevice(QString deviceId) {
  // Choosing the camera already in use would otherwise close and reopen it.
  if (m_selected && *m_selected == deviceId) co_return;
  QPointer<CameraCaptureScreen> self(this);
  const std::optional<QString> before = m_selected;
  // Set before the wait, so the refresh below already shows the new choice.
  m_selected = deviceId;
  m_loading = true;
  m_error.reset();
  emit changed();
  try {
    co_await startStream(deviceId);
  } catch (...) {
    qWarning().noquote() << "[CameraCapture] Failed to switch desktop camera:"
                         << captureErrorText(std::current_exception());
    if (self) {
      // The earlier camera was closed by `startStream` and is not reopened here. The error box
      // appears, and its Retry opens the restored choice.
      m_selected = before;
      m_error = AppLocalizations::of(this).text(tx::camerasCaptureSwitchFailed);
    }
  }
  if (!self) co_return;
  m_loading = false;
  emit changed();
}

// Takes the picture from the preview widget, not from the camera's frame: a preview of 640×360
// gives a PNG of 640×360 whatever the stream's size, black bars included. On failure it sets the
// error and returns nullopt.
std::optional<QByteArray> CameraCaptureScreen::captureStill() {
  const QSize area = m_preview->size();
  if (area.isEmpty()) {
    m_error = AppLocalizations::of(this).text(tx::camerasCaptureImageFailed);
    emit changed();
    return std::nullopt;
  }
  // The area's logical size, at a pixel ratio of 1.
  QImage image(area, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(1.0);
  image.fill(Qt::black);
  // Runs the preview's own `paintEvent` into the image, so the still matches what is on screen.
  m_preview->render(&image);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG") || png.isEmpty()) {
    m_error = AppLocalizations::of(this).text(tx::camerasCaptureImageFailed);
    emit changed();
    return std::nullopt;
  }
  return png;
}

void CameraCaptureScreen::capture() {
  // A failed still does not finish the page: it stays open and shows the error.
  if (std::optional<QByteArray> bytes = captureStill()) finish(std::move(bytes));
}

void CameraCaptureScreen::cancel() { finish(std::nullopt); }

void CameraCaptureScreen::finish(std::optional<QByteArray> bytes) {
  // The page answers once; a second press or a cancel after a capture is ignored.
  if (m_finished) return;
  m_finished = true;
  // The page has answered: its camera is let go before the page goes.
  stopStream();
  // Comes last, since the receiver may pop the route and with it this page.
  emit finished(std::move(bytes));
}

// Of spinner, error box and preview exactly one is visible, and loading wins over an error.
void CameraCaptureScreen::refreshView() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_spinner->setVisible(m_loading);
  m_errorBox->setVisible(!m_loading && m_error.has_value());
  m_showing->setVisible(!m_loading && !m_error);
  if (m_error) m_errorText->setText(*m_error);
  m_preview->setWaiting(!m_streamReady);
  // With fewer than two cameras there is nothing to choose.
  m_choiceRow->setVisible(m_devices.size() >= 2);
  // The list is rebuilt from `m_devices` on each refresh; blocked signals keep this from looking
  // like a change of choice.
  m_choice->blockSignals(true);
  m_choice->clear();
  for (const CaptureDevice& d : m_devices)
    m_choice->addItem(d.label.isEmpty() ? t.text(tx::settingsDeviceTypeCamera) : d.label, d.id);
  // -1 when nothing is chosen or the chosen camera is no longer listed; the box then shows no
  // selection.
  const int at = m_selected ? m_choice->findData(*m_selected) : -1;
  m_choice->setCurrentIndex(at);
  m_choice->setEnabled(!m_loading);
  m_choice->blockSignals(false);
}
