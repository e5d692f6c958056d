#include "features/cameras/presentation/widgets/camera_tiles.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/services/cameras/cameras_service.h"
#include "core/shared/navigation/while_shown.h"
#include "core/shared/services/auth/auth_storage.h"
#include "l10n/keys/cameras.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>

#include <cmath>
#include <utility>

namespace {

const QColor kTileGreen(0x22, 0xC5, 0x5E);
const QColor kTileBlue(0x1E, 0x88, 0xE5);
const QColor kTileRed(0xE5, 0x39, 0x35);

const AppLocalizations& tileTexts(const QWidget* w) { return AppLocalizations::of(w); }

void paintCentredLines(QPainter& p, const QRect& area, const QStringList& lines, const QColor& colour, int top = 0) {
  p.save();
  p.setPen(colour);
  QFont f = p.font();
  f.setPointSizeF(9);
  p.setFont(f);
  const QFontMetrics fm(f);
  const int h = fm.height() * static_cast<int>(lines.size());
  int y = area.center().y() - h / 2 + top;
  for (const QString& line : lines) {
    p.drawText(QRect(area.left() + 4, y, area.width() - 8, fm.height()), Qt::AlignCenter, line);
    y += fm.height();
  }
  p.restore();
}

// A label on a rounded plate (white text, centred), drawn once for its
// text, colours, font, height and pixel ratio, then reused by every paint:
// the tiles repaint with each video frame, and their labels seldom change.
QImage labelPlate(const QString& text, const QColor& fill, const QFont& font, int height, qreal dpr) {
  static QCache<QString, QImage> plates(256);
  const QString key = text + u'\x1f' + QString::number(fill.rgba(), 16) + u'\x1f' + font.key() + u'\x1f' +
                      QString::number(height) + u'\x1f' + QString::number(dpr);
  if (const QImage* kept = plates.object(key)) return *kept;
  const QFontMetrics fm(font);
  const QSize size(fm.horizontalAdvance(text) + 12, height > 0 ? height : fm.height() + 4);
  QImage plate((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  plate.setDevicePixelRatio(dpr);
  plate.fill(Qt::transparent);
  {
    QPainter p(&plate);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 4, 4);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(QPointF(0, 0), QSizeF(size)), Qt::AlignCenter, text);
  }
  plates.insert(key, new QImage(plate));
  return plate;
}

QFont badgeFont(const QFont& base) {
  QFont f = base;
  f.setPointSizeF(8);
  f.setBold(true);
  return f;
}

void paintBadge(QPainter& p, QPoint at, const QString& text, const QColor& fill, bool fromRight, bool fromBottom,
                const QRect& area) {
  const QImage plate = labelPlate(text, fill, badgeFont(p.font()), 0, p.device()->devicePixelRatioF());
  const QSize size = (QSizeF(plate.size()) / plate.devicePixelRatio()).toSize();
  QPoint origin = at;
  if (fromRight) origin.setX(area.right() - at.x() - size.width());
  if (fromBottom) origin.setY(area.bottom() - at.y() - size.height());
  p.drawImage(origin, plate);
}

// A solid frame of `width` pixels just inside `r` (four fills: no stroke).
void fillFrame(QPainter& p, const QRectF& r, qreal width, const QColor& colour) {
  p.fillRect(QRectF(r.left(), r.top(), r.width(), width), colour);
  p.fillRect(QRectF(r.left(), r.bottom() - width, r.width(), width), colour);
  p.fillRect(QRectF(r.left(), r.top() + width, width, r.height() - 2 * width), colour);
  p.fillRect(QRectF(r.right() - width, r.top() + width, width, r.height() - 2 * width), colour);
}

// The picture fitted inside (contain) or over (cover) `area`.
QRect fittedRect(const QSize& image, const QRect& area, bool cover) {
  if (image.isEmpty()) return area;
  QSize s = image.scaled(area.size(), cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
  return QRect(area.left() + (area.width() - s.width()) / 2, area.top() + (area.height() - s.height()) / 2,
               s.width(), s.height());
}

// `frame` scaled once to the device pixels of `shown`, the part of `fitted`
// a tile draws: every paint until the next frame draws the picture as it
// is, and nothing of the frame itself (the capture's buffer) is kept.
QImage scaledToShow(const QImage& frame, const QRect& fitted, const QRect& shown, qreal dpr) {
  if (frame.isNull() || shown.isEmpty()) return {};
  QImage picture((QSizeF(shown.size()) * dpr).toSize(), QImage::Format_RGB32);
  picture.setDevicePixelRatio(dpr);
  QPainter p(&picture);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(fitted.translated(-shown.topLeft())), frame);
  p.end();
  return picture;
}

// A picture scaled for `at` drawn there: as it is, or stretched when the
// tile was resized since it came (until the next frame).
void drawShown(QPainter& p, const QRect& at, const QImage& picture) {
  if (QSizeF(picture.size()) / picture.devicePixelRatio() == QSizeF(at.size())) {
    p.drawImage(at.topLeft(), picture);
    return;
  }
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(at, picture);
}

HalvixSpinner* tileSpinner(QWidget* parent) {
  auto* s = new HalvixSpinner(28, parent);
  s->setFixedSize(28, 28);
  return s;
}

void placeSpinner(HalvixSpinner* s, const QWidget* w, int lift = 14) {
  if (s) s->move(w->width() / 2 - 14, w->height() / 2 - 14 - lift);
}

}  // namespace

void CameraFaceBoxes::paint(QPainter& p, const QSizeF& area, const QList<FaceDetectionResult>& faces,
                            const QWidget* context) {
  const AppLocalizations& t = AppLocalizations::of(context);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QFont f = badgeFont(p.font());
  const qreal dpr = p.device()->devicePixelRatioF();
  for (const FaceDetectionResult& face : faces) {
    const QColor colour = face.isMatch ? kTileGreen : kTileRed;
    const QRectF box(face.x1 * area.width(), face.y1 * area.height(), (face.x2 - face.x1) * area.width(),
                     (face.y2 - face.y1) * area.height());
    fillFrame(p, box, 2, colour);
    // An unmatched face carries the recogniser's "Unknown"; it is shown in the user's language.
    const QString raw = face.label.value_or(QString());
    const QString label = raw.isEmpty() || raw == u"Unknown" ? t.text(tx::camerasFaceUnknown) : raw;
    const QString text =
        t.text(tx::camerasLabelConfidence, label, QString::number(static_cast<int>(std::lround(face.confidence * 100))));
    p.drawImage(QPointF(box.left(), box.top() - 22), labelPlate(text, colour, f, 20, dpr));
  }
  p.restore();
}

// ---------------------------------------------------------------- inline

InlineCameraViewer::InlineCameraViewer(QString cameraId, OnUnavailable onUnavailable, FrameNotifier* frames,
                                       QWidget* parent)
    : QWidget(parent), m_cameraId(std::move(cameraId)), m_onUnavailable(std::move(onUnavailable)), m_frames(frames) {
  setObjectName(QStringLiteral("camera-inline-viewer"));
  setMinimumHeight(40);
  m_spinner = tileSpinner(this);
  if (m_frames) connect(m_frames, &ChangeNotifier::changed, this, [this] { takeFrame(); });
  // The stream is asked for once the tile first shows.
  m_onScreen = WhileShown::attach(this, [this](bool shown) { setOnScreen(shown); });
}

void InlineCameraViewer::setOnScreen(bool shown) {
  if (shown && !m_started) {
    m_started = true;
    fireAndForget(loadOnce(), QStringLiteral("cameras.inline_viewer"));
    return;
  }
  if (!shown) {
    // Nobody sees the stream: it is let go, and asked for again on the way back.
    m_resting = true;
    ++m_loadGeneration;
    m_image = QImage();
    if (m_player) {
      disconnect(m_player.get(), nullptr, this, nullptr);
      m_player->release();
      m_player.reset();
    }
    return;
  }
  if (m_resting && !m_useFrames) {
    m_resting = false;
    fireAndForget(loadOnce(), QStringLiteral("cameras.inline_viewer"));
    return;
  }
  m_resting = false;
  takeFrame();
}

InlineCameraViewer::~InlineCameraViewer() {
  if (m_player) m_player->release();
}

QCoro::Task<> InlineCameraViewer::loadOnce() {
  QPointer<InlineCameraViewer> self(this);
  const quint64 generation = m_loadGeneration;
  bool opened = false;
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!self || generation != m_loadGeneration) co_return;
    const QString userId = session.userId.value_or(QString());
    const QString id = m_cameraId;
    const QString address = co_await CamerasService::streamUrl(userId, id);
    if (!self || generation != m_loadGeneration) co_return;
    auto player = std::make_unique<NetworkVideoPlayer>();
    QString error;
    player->setLooping(true);
    player->setVolume(0);
    if (!address.isEmpty() && player->initialize(QUrl(address), {}, &error) && player->play(&error)) {
      connect(player.get(), &NetworkVideoPlayer::failed, this, [this] { fallBackToFrames(); });
      connect(player.get(), &NetworkVideoPlayer::frame, this, [this](const QImage& image) {
        if (m_useFrames || !m_onScreen->isShown()) return;
        m_image = image.copy();
        update();
      });
      m_player = std::move(player);
      opened = true;
    }
  } catch (...) {
    opened = false;
  }
  if (!self) co_return;
  m_loading = false;
  m_spinner->hide();
  if (!opened) {
    fallBackToFrames();
    co_return;
  }
  update();
}

void InlineCameraViewer::fallBackToFrames() {
  if (m_useFrames) return;  // a failing pipeline reports more than once
  if (m_player) {
    disconnect(m_player.get(), nullptr, this, nullptr);
    m_player->release();
  }
  if (m_onUnavailable) m_onUnavailable(m_cameraId, false);
  m_loading = false;
  m_useFrames = true;
  m_image = QImage();
  if (m_spinner) m_spinner->hide();
  takeFrame();
  update();
}

void InlineCameraViewer::takeFrame() {
  if (!m_useFrames || !m_frames) return;
  // Frames are decoded for a viewer that shows; the newest waits for it.
  if (!m_onScreen || !m_onScreen->isShown()) return;
  const QByteArray& bytes = m_frames->value();
  if (bytes.isEmpty()) {
    m_invalidFrame = false;
  } else {
    QImage decoded;
    if (decoded.loadFromData(bytes)) {
      m_image = decoded;  // the last good picture stays until the next one decodes
      m_invalidFrame = false;
    } else {
      m_invalidFrame = true;
    }
  }
  update();
}

QString InlineCameraViewer::shownText() const {
  const AppLocalizations& t = tileTexts(this);
  if (m_loading) return {};
  if (m_useFrames) {
    if (m_invalidFrame) return t.text(tx::camerasStreamDataInvalid);
    if (!m_frames || m_frames->value().isEmpty()) return t.text(tx::camerasWaitingLiveStream);
    return {};
  }
  if (m_image.isNull()) return t.text(tx::camerasViewerStreamUnavailable);
  return {};
}

void InlineCameraViewer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeSpinner(m_spinner, this, 0);
}

void InlineCameraViewer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (m_loading) return;
  const QString text = shownText();
  if (!m_image.isNull() && !m_invalidFrame) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(rect());
    p.drawImage(fittedRect(m_image.size(), rect(), true), m_image);
  }
  if (!text.isEmpty()) paintCentredLines(p, rect(), {text}, m_invalidFrame ? kTileRed : QColor(0xBD, 0xBD, 0xBD));
}

// ---------------------------------------------------------------- local

LocalCameraViewer::LocalCameraViewer(CameraItem camera, LocalCameraFeed* feed,
                                     std::optional<QList<FaceDetectionResult>> faces, bool faceRecognitionOn,
                                     bool standalone, QWidget* parent)
    : QWidget(parent), m_camera(std::move(camera)), m_standalone(standalone) {
  setObjectName(QStringLiteral("camera-local-viewer"));
  m_spinner = tileSpinner(this);
  setFaces(std::move(faces), faceRecognitionOn);
  setFeed(feed);
  m_onScreen = WhileShown::attach(this, [this](bool shown) {
    // The last picture is not kept for a tile nobody sees.
    if (!shown) m_frame = QImage();
    if (LocalCameraFeed* live = liveFeed()) live->setShownBy(this, shown);
  });
}

LocalCameraViewer::~LocalCameraViewer() {
  if (LocalCameraFeed* live = liveFeed()) live->setShownBy(this, false);
}

QColor LocalCameraViewer::frameColour(const CameraItem& camera) {
  return camera.name.contains(u"FaceTime") ? kTileBlue : kTileGreen;
}

void LocalCameraViewer::setFeed(LocalCameraFeed* feed) {
  if (feed == liveFeed() && m_frameWatch) return;
  disconnect(m_frameWatch);
  if (LocalCameraFeed* old = liveFeed(); old && old != feed) old->setShownBy(this, false);
  m_feed = feed;
  // A feed handed over while the tile shows is shown by it from now on.
  if (m_feed && m_onScreen && m_onScreen->isShown()) m_feed->setShownBy(this, true);
  m_feedRenderer = feed ? feed->renderer() : nullptr;
  m_frame = QImage();
  if (m_feed)
    m_frameWatch = connect(m_feed->renderer(), &VideoRenderer::frame, this, [this](const QImage& image) {
      // A frame already on its way when the tile left the screen is not kept.
      if (m_onScreen && m_onScreen->isShown()) showFrame(image);
    });
  const bool loading = !liveFeed() || (m_standalone && !liveFeed()->hasStream());
  m_spinner->setVisible(loading);
  update();
}

QRect LocalCameraViewer::pictureRect(const QSize& frame) const {
  const QRect fitted = fittedRect(frame, rect(), m_standalone);
  // Covering, the picture's overflow is never drawn.
  return m_standalone ? fitted & rect() : fitted;
}

void LocalCameraViewer::showFrame(const QImage& frame) {
  m_frameSize = frame.size();
  m_frame = scaledToShow(frame, fittedRect(frame.size(), rect(), m_standalone), pictureRect(frame.size()),
                         devicePixelRatioF());
  update();
}

void LocalCameraViewer::setFaces(std::optional<QList<FaceDetectionResult>> faces, bool on) {
  m_faces = std::move(faces);
  m_faceOn = on;
  update();
}

QString LocalCameraViewer::shownText() const {
  const AppLocalizations& t = tileTexts(this);
  LocalCameraFeed* feed = liveFeed();
  if (!feed || (m_standalone && !feed->hasStream())) return t.text(tx::camerasLoadingNamed, m_camera.name);
  if (!feed->hasStream()) return m_camera.name + u'\n' + t.text(tx::camerasUnavailable);
  return {};
}

void LocalCameraViewer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QString text = shownText();
  if (!text.isEmpty()) {
    placeSpinner(m_spinner, this);
    paintCentredLines(p, rect(), text.split(u'\n'), QColor(0x9E, 0x9E, 0x9E), m_spinner->isVisible() ? 20 : 0);
    return;
  }
  p.fillRect(rect(), Qt::black);
  const QColor colour = frameColour(m_camera);
  if (!m_frame.isNull()) drawShown(p, pictureRect(m_frameSize), m_frame);
  if (!m_standalone) fillFrame(p, QRectF(rect()), 3, colour);
  // The boxes cover the whole tile, as the fractions of the frame do.
  if (m_faceOn && m_faces && !m_faces->isEmpty()) CameraFaceBoxes::paint(p, QSizeF(size()), *m_faces, this);
  if (!m_standalone) {
    paintBadge(p, QPoint(4, 4), m_camera.name, colour, false, false, rect());
    paintBadge(p, QPoint(4, 4), QStringLiteral("\u25CF ") + tileTexts(this).text(tx::camerasReady), kTileGreen, true, true,
               rect());
  }
}

// ---------------------------------------------------------------- remote

RemoteLocalCameraViewer::RemoteLocalCameraViewer(CameraItem camera, std::unique_ptr<RemoteCameraLink> link,
                                                 RemoteCameraTileState::RendererSetup setup, QWidget* parent)
    : QWidget(parent), m_camera(std::move(camera)) {
  setObjectName(QStringLiteral("camera-remote-viewer"));
  m_state = new RemoteCameraTileState(m_camera.id, m_camera.name, std::move(link), std::move(setup), this);
  m_spinner = tileSpinner(this);
  m_retry = new HalvixButton(tileTexts(this).text(tx::camerasRetry), [this] { m_state->retry(); },
                             HalvixButtonVariant::secondary, HalvixButtonSize::sm, this);
  m_retry->setObjectName(QStringLiteral("camera-remote-retry"));
  m_videoToggle = new QPushButton(this);
  m_videoToggle->setObjectName(QStringLiteral("camera-remote-video-toggle"));
  m_audioToggle = new QPushButton(this);
  m_audioToggle->setObjectName(QStringLiteral("camera-remote-audio-toggle"));
  for (QPushButton* b : {m_videoToggle, m_audioToggle}) {
    b->setFlat(true);
    b->setFixedSize(24, 24);
    b->setIconSize(QSize(16, 16));
  }
  connect(m_videoToggle, &QPushButton::clicked, this, [this] { m_state->toggleVideo(); });
  connect(m_audioToggle, &QPushButton::clicked, this, [this] { m_state->toggleAudio(); });
  connect(m_state, &RemoteCameraTileState::changed, this, [this] { render(); });
  render();
  // The host is asked for the stream once the tile first shows.
  m_onScreen = WhileShown::attach(this, [this](bool shown) {
    if (!shown) m_frame = QImage();
    if (shown && !m_state->initialized()) {
      m_state->start();
      return;
    }
    m_state->setShown(shown);
  });
}

QString RemoteLocalCameraViewer::shownText() const {
  const AppLocalizations& t = tileTexts(this);
  const QString host = m_camera.hostDeviceName.value_or(QString());
  if (!m_state->initialized()) return t.text(tx::camerasInitializingNamed, m_camera.name);
  if (m_state->error()) return m_camera.name + u'\n' + *m_state->error();
  if (m_state->connecting())
    return t.text(tx::camerasConnectingToNamed, m_camera.name) + (host.isEmpty() ? QString() : u'\n' + t.text(tx::camerasHostName, host));
  if (m_state->source()) return {};
  return t.text(tx::camerasWaitingVideoStream) + u'\n' + m_camera.name;
}

void RemoteLocalCameraViewer::render() {
  VideoRenderer* source = m_state->source();
  if (source != m_watched) {
    disconnect(m_frameWatch);
    m_watched = source;
    m_frame = QImage();
    if (source)
      m_frameWatch = connect(source, &VideoRenderer::frame, this, [this](const QImage& image) {
        if (!m_onScreen || !m_onScreen->isShown()) return;
        m_frameSize = image.size();
        const QRect fitted = fittedRect(image.size(), rect(), false);
        m_frame = scaledToShow(image, fitted, fitted, devicePixelRatioF());
        update();
      });
  }
  const bool video = shownText().isEmpty();
  const bool spinning = !m_state->error() && !video;
  m_spinner->setVisible(spinning);
  m_retry->setVisible(m_state->error().has_value());
  m_videoToggle->setVisible(video);
  m_audioToggle->setVisible(video);
  const RemoteCameraLink& link = m_state->link();
  m_videoToggle->setIcon(QIcon(HalvixGlyphs::cachedSvg(link.videoEnabled() ? QStringLiteral("assets/icons/video.svg")
                                                                           : QStringLiteral("assets/icons/video-off.svg"),
                                                       16, link.videoEnabled() ? Qt::white : kTileRed)));
  m_audioToggle->setIcon(QIcon(HalvixGlyphs::cachedSvg(link.audioEnabled() ? QStringLiteral("assets/icons/mic.svg")
                                                                           : QStringLiteral("assets/icons/mic-off.svg"),
                                                       16, link.audioEnabled() ? Qt::white : Qt::gray)));
  m_videoToggle->setProperty("iconName", link.videoEnabled() ? "video" : "video-off");
  m_audioToggle->setProperty("iconName", link.audioEnabled() ? "mic" : "mic-off");
  resizeEvent(nullptr);
  update();
}

void RemoteLocalCameraViewer::resizeEvent(QResizeEvent* event) {
  if (event) QWidget::resizeEvent(event);
  placeSpinner(m_spinner, this, 24);
  m_retry->adjustSize();
  m_retry->move(width() / 2 - m_retry->width() / 2, height() / 2 + 24);
  m_audioToggle->move(width() - 4 - 50 - 24, height() - 4 - 26);
  m_videoToggle->move(width() - 4 - 50 - 50, height() - 4 - 26);
}

void RemoteLocalCameraViewer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QString text = shownText();
  if (!text.isEmpty()) {
    const QStringList lines = text.split(u'\n');
    if (m_state->error()) {
      paintCentredLines(p, rect().adjusted(0, 0, 0, -24), lines, kTileRed);
    } else {
      paintCentredLines(p, rect(), lines, QColor(0x9E, 0x9E, 0x9E), 24);
    }
    return;
  }
  p.fillRect(rect(), Qt::black);
  if (!m_frame.isNull()) drawShown(p, fittedRect(m_frameSize, rect(), false), m_frame);
  fillFrame(p, QRectF(rect()), 3, kTileBlue);
  paintBadge(p, QPoint(4, 4), QStringLiteral("\u2601 ") + m_camera.name, kTileBlue, false, false, rect());
  const QString host = m_camera.hostDeviceName.value_or(QString());
  if (!host.isEmpty()) paintBadge(p, QPoint(4, 4), tileTexts(this).text(tx::camerasHostName, host), kTileBlue, false, true, rect());
  paintBadge(p, QPoint(4, 4), QStringLiteral("P2P"), kTileBlue, true, true, rect());
}
