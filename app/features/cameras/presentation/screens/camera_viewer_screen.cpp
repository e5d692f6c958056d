#include "features/cameras/presentation/screens/camera_viewer_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/runtime/settled_switch.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/navigation/while_shown.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/cameras/presentation/camera_config_nav.h"
#include "features/cameras/presentation/widgets/camera_view/stream_face_overlay.h"
#include "l10n/keys/cameras.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

const QColor kViewerOffRed(0xE5, 0x39, 0x35);

// The picture fitted inside (contain) or over (cover) `area`.
QRect viewerFittedRect(const QSize& image, const QRect& area, bool cover) {
  if (image.isEmpty()) return area;
  const QSize s = image.scaled(area.size(), cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
  return QRect(area.left() + (area.width() - s.width()) / 2, area.top() + (area.height() - s.height()) / 2, s.width(),
               s.height());
}

// The box behind the media controls: black at 70 %.
class ViewerControlsBox : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 178));
    p.drawRoundedRect(rect(), 8, 8);
  }
};

}  // namespace

// ---------------------------------------------------------------- body

CameraViewerBody::CameraViewerBody(CameraViewerState* state, QWidget* parent) : QWidget(parent), m_state(state) {
  setObjectName(QStringLiteral("camera-viewer-body"));
  setMinimumSize(120, 90);
  m_spinner = new HalvixSpinner(28, this);
  m_spinner->setFixedSize(28, 28);
  m_controls = new ViewerControlsBox(this);
  m_controls->setObjectName(QStringLiteral("camera-viewer-controls"));
  auto* row = new QHBoxLayout(m_controls);
  row->setContentsMargins(6, 6, 6, 6);
  row->setSpacing(4);
  m_video = new QToolButton(m_controls);
  m_video->setObjectName(QStringLiteral("camera-viewer-video-toggle"));
  m_audio = new QToolButton(m_controls);
  m_audio->setObjectName(QStringLiteral("camera-viewer-audio-toggle"));
  for (QToolButton* b : {m_video, m_audio}) {
    b->setAutoRaise(true);
    b->setIconSize(QSize(24, 24));
    b->setFixedSize(36, 36);
    row->addWidget(b);
  }
  connect(m_video, &QToolButton::clicked, this, [this] { m_state->toggleVideo(); });
  connect(m_audio, &QToolButton::clicked, this, [this] { m_state->toggleAudio(); });
  connect(m_state, &CameraViewerState::changed, this, [this] { refreshView(); });
  connect(m_state, &CameraViewerState::frameArrived, this, [this] { update(); });
  connect(&m_state->renderer(), &CameraViewerRenderer::frameArrived, this, [this] { update(); });
  refreshView();
}

CameraViewerShown CameraViewerBody::shown() const {
  const CameraViewerState& s = *m_state;
  if (s.loading()) return CameraViewerShown::spinner;
  if (s.error()) return CameraViewerShown::error;
  // An open stream comes first, so a renderer that finished late never covers it.
  if (s.player()) return CameraViewerShown::player;
  if (s.useWebRTC() && s.renderersInitialized()) {
    RemoteCameraLink& link = m_state->manager();
    if (link.state() == CameraStreamState::streaming && m_state->renderer().source())
      return CameraViewerShown::webrtcVideo;
    if (link.state() == CameraStreamState::connecting) return CameraViewerShown::webrtcConnecting;
    return CameraViewerShown::webrtcUnavailable;
  }
  if (s.useFrames()) return s.frameNotifier() ? CameraViewerShown::frames : CameraViewerShown::liveUnavailable;
  return CameraViewerShown::unavailable;
}

QString CameraViewerBody::shownText() const {
  const AppLocalizations& t = AppLocalizations::of(this);
  switch (shown()) {
    case CameraViewerShown::error:
      return *m_state->error();
    case CameraViewerShown::webrtcConnecting: {
      const QString status = m_state->manager().status().value_or(QString());
      return status.isEmpty() ? t.text(tx::camerasViewerConnectingP2p) : status;
    }
    case CameraViewerShown::webrtcUnavailable:
      return t.text(tx::camerasViewerWebrtcUnavailable);
    case CameraViewerShown::liveUnavailable:
      return t.text(tx::camerasViewerLiveUnavailable);
    case CameraViewerShown::unavailable:
      return t.text(tx::camerasViewerStreamUnavailable);
    default:
      return {};
  }
}

void CameraViewerBody::refreshView() {
  const CameraViewerShown now = shown();
  m_spinner->setVisible(now == CameraViewerShown::spinner || now == CameraViewerShown::webrtcConnecting);
  const bool webrtc = now == CameraViewerShown::webrtcVideo || now == CameraViewerShown::webrtcConnecting ||
                      now == CameraViewerShown::webrtcUnavailable;
  m_controls->setVisible(webrtc);
  const AppLocalizations& t = AppLocalizations::of(this);
  RemoteCameraLink& link = m_state->manager();
  const bool video = link.videoEnabled();
  const bool audio = link.audioEnabled();
  m_video->setIcon(QIcon(HalvixGlyphs::cachedSvg(video ? QStringLiteral("assets/icons/video.svg") : QStringLiteral("assets/icons/video-off.svg"), 24,
                                                 video ? QColor(Qt::white) : kViewerOffRed)));
  m_video->setProperty("iconName", video ? "video" : "video-off");
  m_video->setToolTip(t.text(tx::camerasViewerToggleVideo));
  m_audio->setIcon(QIcon(HalvixGlyphs::cachedSvg(audio ? QStringLiteral("assets/icons/mic.svg") : QStringLiteral("assets/icons/mic-off.svg"), 24,
                                                 audio ? QColor(Qt::white) : QColor(Qt::gray))));
  m_audio->setProperty("iconName", audio ? "mic" : "mic-off");
  m_audio->setToolTip(t.text(tx::camerasViewerToggleAudio));
  if (now == CameraViewerShown::frames) {
    if (!m_frameView) {
      m_frameView = new StreamFaceOverlay(m_state->frameNotifier(), StreamFaceOverlay::defaultInterval, {}, this);
      m_frameView->setObjectName(QStringLiteral("camera-viewer-frames"));
    }
    m_frameView->show();
  } else if (m_frameView) {
    m_frameView->hide();
  }
  place();
  update();
}

void CameraViewerBody::place() {
  m_spinner->move(width() / 2 - 14, height() / 2 - 14 - (shown() == CameraViewerShown::webrtcConnecting ? 16 : 0));
  m_controls->adjustSize();
  // 20 from the bottom and the trailing edge.
  const int x = layoutDirection() == Qt::RightToLeft ? 20 : width() - 20 - m_controls->width();
  m_controls->move(x, height() - 20 - m_controls->height());
  m_controls->raise();
  if (m_frameView) m_frameView->setGeometry(rect());
}

void CameraViewerBody::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void CameraViewerBody::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const CameraViewerShown now = shown();
  const HalvixColors c = hv(this);
  if (now == CameraViewerShown::player || now == CameraViewerShown::webrtcVideo) {
    p.fillRect(rect(), Qt::black);
    const QImage image = now == CameraViewerShown::player ? m_state->player()->frame() : m_state->renderer().frame();
    // With its video off the stream shows black, whatever frames still arrive.
    const bool hidden = now == CameraViewerShown::webrtcVideo && !m_state->manager().videoEnabled();
    if (!image.isNull() && !hidden) {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.setClipRect(rect());
      p.drawImage(viewerFittedRect(image.size(), rect(), now == CameraViewerShown::webrtcVideo), image);
    }
    return;
  }
  const QString text = shownText();
  if (text.isEmpty()) return;
  p.setPen(now == CameraViewerShown::error ? c.alert : c.text);
  QRect area = rect().adjusted(16, 0, -16, 0);
  if (now == CameraViewerShown::webrtcConnecting) area.translate(0, 28);
  p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text);
}

// ---------------------------------------------------------------- page

namespace {
QCoro::Task<> viewerStreamStep(QPointer<CameraViewerState> state, bool on) {
  if (!state) co_return;
  if (on)
    co_await state->load();
  else
    co_await state->rest();
}
}  // namespace

CameraViewerPage::CameraViewerPage(QVariant arguments, CameraViewerPorts ports, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("camera-viewer-screen"));
  QPointer<CameraViewerPage> self(this);
  if (!ports.replaceRoute)
    ports.replaceRoute = [self](const QString& name) {
      Navigator* nav = self ? Navigator::of(self) : nullptr;
      if (!nav) return;
      fireAndForget(
          [](QPointer<Navigator> n, QString r) -> QCoro::Task<> {
            if (n) (void)co_await n->pushReplacement(r);
          }(nav, name),
          QStringLiteral("cameras.viewer.signin"));
    };
  m_state = new CameraViewerState(std::move(ports), this);
  m_state->setArguments(arguments);
  m_body = new CameraViewerBody(m_state, nullptr);

  const AppLocalizations& t = AppLocalizations::of(this);
  DashboardScaffoldOptions options;
  options.title = m_state->cameraName().isEmpty() ? t.text(tx::settingsDeviceTypeCamera) : m_state->cameraName();
  options.currentRoute = QString::fromLatin1(route);
  options.body = m_body;
  options.hideBottomNav = true;
  if (m_state->showsSettings()) {
    m_settings = new QToolButton;
    m_settings->setObjectName(QStringLiteral("camera-viewer-settings"));
    m_settings->setIcon(QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/settings.svg"), 20, hv(this).text)));
    m_settings->setToolTip(t.text(tx::camerasViewerCameraSettings));
    m_settings->setAutoRaise(true);
    connect(m_settings, &QToolButton::clicked, this, [this] {
      Navigator* nav = Navigator::of(this);
      if (nav && m_state->camera())
        nav->pushNamed(QString::fromLatin1(CameraConfigNav::route), CameraConfigNav::cameraDeviceConfigArgs(*m_state->camera()));
    });
    options.actions = {m_settings};
  }
  auto* frame = new DashboardScaffold(std::move(options), this);
  m_frame = frame;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { retranslate(); });
  m_state->start();
  // The camera is reached once the page has been drawn, and let go while it cannot be seen.
  QPointer<CameraViewerState> state(m_state);
  auto* stream = new SettledSwitch([state] { return viewerStreamStep(state, true); },
                                   [state] { return viewerStreamStep(state, false); },
                                   QStringLiteral("cameras.viewer.stream"), this);
  WhileShown::attach(this, [stream](bool shown) { stream->set(shown); });
}

CameraViewerPage::~CameraViewerPage() {
  // The state's disposal runs before the widgets that show it go.
  delete m_state;
  m_state = nullptr;
}

void CameraViewerPage::retranslate() {
  if (!m_state) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  if (auto* frame = qobject_cast<DashboardScaffold*>(m_frame))
    frame->setTitle(m_state->cameraName().isEmpty() ? t.text(tx::settingsDeviceTypeCamera) : m_state->cameraName());
  if (m_settings) m_settings->setToolTip(t.text(tx::camerasViewerCameraSettings));
  emit m_state->changed();
}

void CameraViewerPage::registerRoutes() {
  AppRoutes::setScreenBuilder(QStringLiteral("CameraViewerScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    return new CameraViewerPage(route.arguments());
  });
}
