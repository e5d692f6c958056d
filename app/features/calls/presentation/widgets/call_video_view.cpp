#include "features/calls/presentation/widgets/call_video_view.h"

#include "core/design_system/halvix_paint.h"
#include "features/calls/presentation/widgets/call_video_renderer.h"
#include "platform/webrtc/video_window_blit.h"

#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QRadialGradient>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <utility>

// Naming the resource's initialiser keeps its object in every link, also when
// the code reaches a program through a static archive.
static void initCallBackgroundResources() {
  static const bool done = [] {
    Q_INIT_RESOURCE(halvix_call_backgrounds);
    return true;
  }();
  (void)done;
}

CallVideoView::CallVideoView(CallVideoRenderer* renderer, bool mirror, CallVideoFit fit, QWidget* parent)
    : QWidget(parent), m_mirror(mirror), m_fit(fit) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setRenderer(renderer);
}

void CallVideoView::setRenderer(CallVideoRenderer* renderer) {
  if (renderer == m_renderer && (m_watch || !renderer)) return;
  delete m_watch;
  m_watch = nullptr;
  m_renderer = renderer;
  if (m_renderer) {
    // Frames are drawn from their decoded planes, mirrored or not.
    m_renderer->setDrawnStraight(true);
    m_watch = new QObject(this);
    connect(&m_renderer->frameChanges(), &ChangeNotifier::changed, m_watch, [this] { onFrame(); });
    showBox();
  }
  m_frameTimer.cancel();
  m_framePending = false;
  update();
}

void CallVideoView::onFrame() {
  if (m_frameWait.count() <= 0) {
    if (!showThroughServer()) update();
    return;
  }
  if (!m_framePending) {
    m_framePending = true;
    m_pendingSince = Clock::instance().monotonicMs();
  }
  if (!m_frameTimer.isActive()) waitForPaint(m_frameWait);
}

namespace {

// Adds the part of `top` that `w` may paint into: its box (with what an
// effect on it draws around it), or for a plain widget that fills nothing
// of its own, what its children paint.
void addPainted(const QWidget* w, const QWidget* top, QRegion& out) {
  if (w->isWindow() || !w->isVisible()) return;
  const QGraphicsEffect* effect = w->graphicsEffect();
  if (effect && !effect->isEnabled()) effect = nullptr;
  // Faded: a see-through copy of what the widget paints, no larger; one
  // faded out draws nothing.
  const auto* fade = qobject_cast<const QGraphicsOpacityEffect*>(effect);
  if (fade && fade->opacity() <= 0) return;
  const QPoint at = w->mapTo(top, QPoint(0, 0));
  const bool bare = typeid(*w) == typeid(QWidget) && !w->autoFillBackground() && (!effect || fade) &&
                    !w->testAttribute(Qt::WA_StyledBackground);
  if (!bare) {
    QRect box(at, w->size());
    if (effect) box |= effect->boundingRect().toAlignedRect().translated(at);
    out += box;
    return;
  }
  for (const QObject* child : w->children())
    if (const auto* widget = qobject_cast<const QWidget*>(child)) addPainted(widget, top, out);
}

}  // namespace

QRegion CallVideoView::uncoveredPart(const QWidget* widget, QRegion& covered) {
  covered = QRegion();
  const QWidget* top = widget->window();
  // The widget's part of the window, cut to its parents, and what lies over
  // it: the widgets above it and above each of its parents.
  QRegion open(QRect(widget == top ? QPoint(0, 0) : widget->mapTo(top, QPoint(0, 0)), widget->size()));
  for (const QWidget* w = widget; w != top; w = w->parentWidget()) {
    const QWidget* parent = w->parentWidget();
    open &= QRect(parent == top ? QPoint(0, 0) : parent->mapTo(top, QPoint(0, 0)), parent->size());
    bool above = false;
    for (const QObject* child : parent->children()) {
      if (child == w) {
        above = true;
        continue;
      }
      if (const auto* sibling = above ? qobject_cast<const QWidget*>(child) : nullptr) addPainted(sibling, top, covered);
    }
  }
  covered &= open;
  return open - covered;
}

bool CallVideoView::showThroughServer() {
  // A frame drawn as it is, square and unturned, at one device pixel a pixel.
  if (m_radius > 0 || m_mirror || !m_renderer || !isVisible() || devicePixelRatioF() != 1) return false;
  if ((m_effect.mode == CallBackgroundMode::image && m_effect.imageAsset) || m_effect.effectiveBlurSigma() > 0)
    return false;
  const VideoFrame& video = m_renderer->currentVideoFrame();
  if (!video.isPlanar()) return false;
  QWidget* top = window();
  if (top != m_blitWindow || !m_blitTried || (m_blit && !m_blit->drawsOn(quintptr(top->winId())))) {
    m_blit = VideoWindowBlit::create(top);
    m_blitWindow = top;
    m_blitTried = true;
  }
  if (!m_blit) return false;
  QRegion covered;
  const QRegion open = uncoveredPart(this, covered);
  const QPoint origin = mapTo(top, QPoint(0, 0));
  if (open.isEmpty()) return false;
  if (!m_blit->show(video, frameRect(QRectF(rect()), video.size()).translated(origin), open)) return false;
  // What lies over the view is painted over the new frame by the window.
  if (!covered.isEmpty()) update(covered.translated(-origin));
  return true;
}

void CallVideoView::waitForPaint(Millis wait) {
  m_frameTimer = Clock::instance().startTimer(wait, false, this, [this] {
    m_frameTimer.cancel();
    if (!m_framePending) return;
    const Millis left = m_frameWait - Millis(Clock::instance().monotonicMs() - m_pendingSince);
    if (left.count() > 0) {
      waitForPaint(left);
      return;
    }
    m_framePending = false;
    update();
  });
}

void CallVideoView::setMaxFrameRate(int fps) {
  if (fps == m_maxFps) return;
  m_maxFps = fps;
  showBox();
}

void CallVideoView::setFrameWait(Millis wait) {
  m_frameWait = wait;
  if (wait.count() <= 0 && m_framePending) {
    m_frameTimer.cancel();
    m_framePending = false;
    update();
  }
}

void CallVideoView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  showBox();
}

void CallVideoView::showBox() {
  if (!m_renderer || !testAttribute(Qt::WA_Resized)) return;
  const qreal dpr = devicePixelRatioF();
  m_renderer->showIn(QSize(int(std::lround(width() * dpr)), int(std::lround(height() * dpr))),
                     m_fit == CallVideoFit::cover, m_maxFps);
}

CallVideoView::~CallVideoView() = default;

QString CallVideoView::keyFor(const CallVideoRenderer* renderer, QSize screen) {
  const bool landscape = screen.width() > screen.height();
  return QStringLiteral("rtcvideo-%1-%2")
      .arg(landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"))
      .arg(renderer ? renderer->textureId() : 0);
}

QString CallVideoView::key() const {
  const QWidget* screen = window();
  return keyFor(m_renderer, screen ? screen->size() : size());
}

bool CallVideoView::showsFrame() const { return m_renderer && !m_renderer->currentVideoFrame().isNull(); }

void CallVideoView::setBackgroundEffect(const CallBackgroundState& state) {
  if (state == m_effect) return;
  m_effect = state;
  update();
}

QRectF CallVideoView::frameRect(const QRectF& target, QSize frame) const {
  if (frame.isEmpty() || target.isEmpty()) return target;
  const double sx = target.width() / frame.width();
  const double sy = target.height() / frame.height();
  const double scale = m_fit == CallVideoFit::cover ? std::max(sx, sy) : std::min(sx, sy);
  QSizeF drawn(frame.width() * scale, frame.height() * scale);
  // The engine scales frames to the size they are drawn at, give or take a
  // pixel or two: such a frame is drawn as it is, at whole pixels, so the
  // paint copies it instead of scaling it again.
  const QSizeF own = QSizeF(frame) / devicePixelRatioF();
  if (std::abs(drawn.width() - own.width()) <= 2 && std::abs(drawn.height() - own.height()) <= 2) {
    return QRectF(QPointF(std::round(target.center().x() - own.width() / 2), std::round(target.center().y() - own.height() / 2)),
                  own);
  }
  return QRectF(target.center().x() - drawn.width() / 2, target.center().y() - drawn.height() / 2, drawn.width(),
                drawn.height());
}

const QImage& CallVideoView::blurredFrame(const QImage& frame, QSize target) const {
  const double sigma = m_effect.effectiveBlurSigma();
  if (m_blurredKey == frame.cacheKey() && m_blurredSize == target && m_blurredSigma == sigma) return m_blurred;
  // Blurred small: a quarter of the view is plenty for a background, and
  // the blur scales with it.
  const QSize small(std::max(1, target.width() / 4), std::max(1, target.height() / 4));
  QImage work(small, QImage::Format_ARGB32_Premultiplied);
  work.fill(Qt::transparent);
  {
    QPainter p(&work);
    const QRectF drawn = frameRect(QRectF(QPointF(0, 0), QSizeF(small)), frame.size());
    p.drawImage(drawn, frame);
  }
  HalvixPaint::blur(work, sigma / 4);
  {
    // Sharp in the middle, blurred towards the edges.
    QPainter p(&work);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    const QPointF centre(small.width() / 2.0, small.height() / 2.0);
    QRadialGradient mask(centre, 0.95 * std::min(small.width(), small.height()));
    mask.setColorAt(0, Qt::transparent);
    mask.setColorAt(0.42, Qt::transparent);
    mask.setColorAt(0.9, Qt::black);
    mask.setColorAt(1, Qt::black);
    p.fillRect(work.rect(), mask);
  }
  m_blurred = work;
  m_blurredKey = frame.cacheKey();
  m_blurredSize = target;
  m_blurredSigma = sigma;
  return m_blurred;
}

const QImage& CallVideoView::shownFrame(const QImage& frame) const {
  if (!m_mirror || frame.isNull()) return frame;
  // Turned once per frame: a mirrored draw would transform every pixel on
  // each paint, on Qt's painting threads.
  if (m_mirroredKey != frame.cacheKey()) {
    m_mirrored = frame.mirrored(true, false);
    m_mirroredKey = frame.cacheKey();
  }
  return m_mirrored;
}

void CallVideoView::paintVideo(QPainter& p, const QRectF& target) const { paintVideo(p, target, target); }

void CallVideoView::paintVideo(QPainter& p, const QRectF& target, const QRectF& within) const {
  const VideoFrame video = m_renderer ? m_renderer->currentVideoFrame() : VideoFrame();
  const bool image = m_effect.mode == CallBackgroundMode::image && m_effect.imageAsset;
  const bool blurred = m_effect.effectiveBlurSigma() > 0;
  // A decoded frame shown as it is goes from its planes straight into the
  // window's pixels, scaled and mirrored on the way: no RGB copy of its
  // own, and no second copy from that.
  const bool straight = video.isPlanar() && !image && !blurred && !p.hasClipping();
  QImage frame = video.isNull() || straight ? QImage() : shownFrame(video.image());
  // The background shows only where no opaque frame is drawn over it: a
  // frame filling the view (as most do) is drawn alone.
  const QColor background = QColor::fromRgba(CallConsoleColors::videoBackground);
  const QRectF shown = target & within;
  if (video.isNull() || image || frame.hasAlphaChannel()) {
    p.fillRect(shown, background);
  } else {
    const QRectF drawn = frameRect(target, video.size());
    if (!drawn.contains(shown)) {
      const QRect inner(QPoint(int(std::ceil(drawn.left())), int(std::ceil(drawn.top()))),
                        QPoint(int(std::floor(drawn.right())) - 1, int(std::floor(drawn.bottom())) - 1));
      for (const QRect& band : QRegion(shown.toAlignedRect()).subtracted(QRegion(inner))) p.fillRect(band, background);
    }
  }
  if (image) {
    const QImage background = CallAssets::image(*m_effect.imageAsset);
    if (!background.isNull()) {
      p.save();
      p.setClipRect(shown, Qt::IntersectClip);
      const double scale = std::max(target.width() / background.width(), target.height() / background.height());
      const QSizeF drawn(background.width() * scale, background.height() * scale);
      p.drawImage(QRectF(target.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), background);
      p.restore();
    }
  }
  if (video.isNull()) return;
  if (straight && video.paintStraight(p, frameRect(target, video.size()), shown, m_mirror)) return;
  if (frame.isNull()) frame = shownFrame(video.image());
  if (frame.isNull()) return;
  p.save();
  p.setClipRect(shown, Qt::IntersectClip);
  // Low filter quality: video moves, and a smooth scale of each frame costs a frame.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (image) p.setOpacity(0.82);
  p.drawImage(frameRect(target, frame.size()), frame);
  p.setOpacity(1);
  if (blurred) {
    const QImage& blur = blurredFrame(frame, target.size().toSize());
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(target, blur);
  }
  p.restore();
}

void CallVideoView::setCornerRadius(double radius) {
  m_radius = radius;
  setAttribute(Qt::WA_OpaquePaintEvent, radius <= 0);
  update();
}

void CallVideoView::paintEvent(QPaintEvent* event) {
  // A paint over the whole view shows the newest frame: one waiting for
  // its own paint has no need of it now.
  if (m_framePending && QRegion(rect()).subtracted(event->region()).isEmpty()) {
    m_framePending = false;
    m_frameTimer.cancel();
  }
  QPainter p(this);
  if (m_radius <= 0) {
    paintVideo(p, rect());
    return;
  }
  const int band = std::min(int(std::ceil(m_radius)), height() / 2);
  if (paintRoundedCopy(p, band)) return;
  // Only the rows of the corners go through the rounded clip: a clip path
  // turns every row it covers into spans of their own, and the frame
  // between them is drawn as it is.
  const QRect middle = rect().adjusted(0, band, 0, -band);
  if (!middle.isEmpty()) paintVideo(p, rect(), middle);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
  p.setRenderHint(QPainter::Antialiasing);
  for (const QRect& edge : {QRect(0, 0, width(), band), QRect(0, height() - band, width(), band)}) {
    p.save();
    p.setClipRect(edge, Qt::IntersectClip);
    p.setClipPath(clip, Qt::IntersectClip);
    paintVideo(p, rect());
    p.restore();
  }
}

bool CallVideoView::paintRoundedCopy(QPainter& p, int band) {
  const bool effect = (m_effect.mode == CallBackgroundMode::image && m_effect.imageAsset) || m_effect.effectiveBlurSigma() > 0;
  if (effect || band <= 0 || devicePixelRatioF() != 1 || !m_renderer || p.hasClipping()) return false;
  const VideoFrame video = m_renderer->currentVideoFrame();
  if (video.isNull()) return false;
  // A decoded frame goes from its planes; any other from its image.
  const bool planar = video.isPlanar();
  const QImage frame = planar ? QImage() : shownFrame(video.image());
  if (!planar && (frame.isNull() || frame.hasAlphaChannel())) return false;
  const QRectF drawn = frameRect(QRectF(rect()), video.size());
  if (!drawn.contains(QRectF(rect()))) return false;
  const auto draw = [&](QPainter& q, const QRectF& within) {
    if (planar) return video.paintStraight(q, drawn, within, m_mirror);
    q.save();
    q.setClipRect(within, Qt::IntersectClip);
    q.setRenderHint(QPainter::SmoothPixmapTransform, false);
    q.drawImage(drawn, frame);
    q.restore();
    return true;
  };
  const QRect middle = rect().adjusted(0, band, 0, -band);
  if (!middle.isEmpty() && !draw(p, QRectF(middle))) return false;
  const QSize rows(width(), band);
  if (m_topCorners.size() != rows || m_cornersRadius != m_radius) {
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    const auto coverage = [&](int top) {
      QImage mask(rows, QImage::Format_ARGB32_Premultiplied);
      mask.fill(Qt::transparent);
      QPainter q(&mask);
      q.setRenderHint(QPainter::Antialiasing);
      q.translate(0, -top);
      q.fillPath(card, Qt::black);
      return mask;
    };
    m_topCorners = coverage(0);
    m_bottomCorners = coverage(height() - band);
    m_cornerRows = QImage(rows, QImage::Format_ARGB32_Premultiplied);
    m_cornersRadius = m_radius;
  }
  for (const auto& [top, mask] : {std::pair<int, const QImage*>{0, &m_topCorners}, {height() - band, &m_bottomCorners}}) {
    const QRect edge(QPoint(0, top), rows);
    {
      QPainter q(&m_cornerRows);
      q.setCompositionMode(QPainter::CompositionMode_Source);
      q.translate(0, -top);
      if (!draw(q, QRectF(edge))) return false;
      q.resetTransform();
      q.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      q.drawImage(QPoint(0, 0), *mask);
    }
    p.drawImage(edge.topLeft(), m_cornerRows);
  }
  return true;
}

CallBackgroundPreview::CallBackgroundPreview(const CallBackgroundState& state, CallVideoView* view, QWidget* parent)
    : QWidget(parent), m_view(view) {
  setObjectName(QStringLiteral("call-background-preview"));
  m_view->setParent(this);
  m_view->setBackgroundEffect(state);
  m_view->setAttribute(Qt::WA_TransparentForMouseEvents, view->testAttribute(Qt::WA_TransparentForMouseEvents));
}

void CallBackgroundPreview::setState(const CallBackgroundState& state) { m_view->setBackgroundEffect(state); }

void CallBackgroundPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_view->setGeometry(rect());
}

QString CallAssets::resourcePath(const QString& asset) {
  initCallBackgroundResources();
  return QStringLiteral(":/halvix/") + asset;
}

QImage CallAssets::image(const QString& path) {
  static QHash<QString, QImage> decoded;
  const auto known = decoded.constFind(path);
  if (known != decoded.constEnd()) return *known;
  QImage image(path.startsWith(QLatin1String("assets/")) ? resourcePath(path) : path);
  // Kept small: a background is drawn at most at the screen's size.
  if (!image.isNull() && image.width() > 1920) image = image.scaledToWidth(1920, Qt::SmoothTransformation);
  if (decoded.size() > 16) decoded.clear();
  decoded.insert(path, image);
  return image;
}
