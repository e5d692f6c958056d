#include "features/calls/presentation/widgets/call_video_renderer.h"

#include "core/app_root/account_session.h"
#include "features/calls/services/calls_process_state.h"
#include "features/calls/services/call_manager.h"
#include "platform/webrtc/video_renderer.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
qint64 nextTexture() {
  static qint64 serial = 0;
  return ++serial;
}
}  // namespace

CallVideoRenderer::CallVideoRenderer() = default;
CallVideoRenderer::~CallVideoRenderer() = default;

void CallVideoRenderer::presentFrame(const VideoFrame& frame) {
  if (m_texture == 0) m_texture = nextTexture();
  m_frame = frame;
  followFrameSize(frame.size());
  m_changes.notifyListeners();
}

void CallVideoRenderer::showIn(QSize box, bool cover, int maxFps) {
  m_box = box;
  m_cover = cover;
  m_maxFps = std::max(0, maxFps);
  applyFrameRate();
  if (box.isEmpty()) {
    if (VideoRenderer* engine = engineSource()) engine->setTargetSize(QSize());
    return;
  }
  followFrameSize(lastFrameSize());
}

// The frame's own shape at the size the box draws it: a scale the engine
// asks no reshaping of. A pixel or two of rounding is no new size.
void CallVideoRenderer::followFrameSize(QSize frame) {
  VideoRenderer* engine = engineSource();
  if (!engine || m_box.isEmpty() || frame.isEmpty()) return;
  const double sx = double(m_box.width()) / frame.width();
  const double sy = double(m_box.height()) / frame.height();
  const double scale = m_cover ? std::max(sx, sy) : std::min(sx, sy);
  const QSize target(std::max(2, int(std::lround(frame.width() * scale))),
                     std::max(2, int(std::lround(frame.height() * scale))));
  // Frames larger than the sender's are made by the view as it draws them.
  engine->setEnlarges(false);
  const QSize current = engine->targetSize();
  if (current.isValid() && std::abs(current.width() - target.width()) <= 2 &&
      std::abs(current.height() - target.height()) <= 2)
    return;
  engine->setTargetSize(target);
}

void CallVideoRenderer::applyFrameRate() {
  if (VideoRenderer* engine = engineSource()) engine->setMaxFrameRate(m_maxFps);
}

void CallVideoRenderer::setDrawnStraight(bool straight) {
  if (straight == m_straight) return;
  m_straight = straight;
  drawingChanged();
}

void CallVideoRenderer::resetTexture(bool hasSource) {
  m_frame = VideoFrame();
  m_texture = hasSource ? nextTexture() : 0;
  m_changes.notifyListeners();
}

QCoro::Task<> PlainCallVideoRenderer::initialize() {
  m_initialized = true;
  co_return;
}

void PlainCallVideoRenderer::setSource(std::optional<CallMediaStream> stream) {
  const bool changed = stream != m_source;
  m_source = std::move(stream);
  if (changed) resetTexture(m_source.has_value());
}

void PlainCallVideoRenderer::dispose() {
  m_source.reset();
  resetTexture(false);
}

EngineCallVideoRenderer::EngineCallVideoRenderer(Lookup lookup, ChangeNotifier* changes)
    : m_lookup(std::move(lookup)), m_changes(changes) {}

EngineCallVideoRenderer::~EngineCallVideoRenderer() { detachEngine(); }

QCoro::Task<> EngineCallVideoRenderer::initialize() {
  m_initialized = true;
  co_return;
}

void EngineCallVideoRenderer::setSource(std::optional<CallMediaStream> stream) {
  if (stream == m_source) return;
  detachEngine();
  m_source = std::move(stream);
  resetTexture(m_source.has_value());
  attachEngine();
}

void EngineCallVideoRenderer::dispose() {
  detachEngine();
  m_source.reset();
  resetTexture(false);
}

void EngineCallVideoRenderer::attachEngine() {
  if (!m_source || m_source->videoTracks.isEmpty() || !m_lookup) return;
  const QString trackId = m_source->videoTracks.first().id;
  if (VideoRenderer* engine = m_lookup(trackId)) {
    m_engine = engine;
    applyFrameRate();
    QObject::disconnect(m_changeWatch);
    watchFrames();
    // A renderer that goes (its connection ended, its camera's source was
    // rebuilt) is looked for again once its owner is done going.
    m_goneWatch = QObject::connect(engine, &QObject::destroyed, &m_context, [this] {
      detachEngine();
      QTimer::singleShot(0, &m_context, [this] {
        if (!m_engine) attachEngine();
      });
    });
    return;
  }
  // The track has not arrived yet: look again when the call changes.
  if (m_changes && !m_changeWatch)
    m_changeWatch = QObject::connect(m_changes, &ChangeNotifier::changed, &m_context, [this] {
      if (!m_engine) attachEngine();
    });
}

// A view that draws straight takes the frames as they arrive; any other
// asks for RGB, which the engine then turns on its own thread.
void EngineCallVideoRenderer::watchFrames() {
  QObject::disconnect(m_frameWatch);
  if (drawnStraight())
    m_frameWatch = QObject::connect(m_engine, &VideoRenderer::frameArrived, &m_context,
                                    [this](const VideoFrame& frame) { presentFrame(frame); });
  else
    m_frameWatch = QObject::connect(m_engine, &VideoRenderer::frame, &m_context,
                                    [this](const QImage& image) { presentFrame(image); });
}

void EngineCallVideoRenderer::drawingChanged() {
  if (m_engine) watchFrames();
}

void EngineCallVideoRenderer::detachEngine() {
  // A cap this renderer asked for goes with it: the next view of the same
  // frames starts from all of them.
  if (m_engine && shownFrameRate() > 0) m_engine->setMaxFrameRate(0);
  QObject::disconnect(m_frameWatch);
  QObject::disconnect(m_changeWatch);
  QObject::disconnect(m_goneWatch);
  m_frameWatch = {};
  m_changeWatch = {};
  m_goneWatch = {};
  m_engine = nullptr;
}

namespace {
CallVideoRenderers::Factory& rendererFactory() {
  return CallsProcessState::instance().videoRenderers.get();
}
}  // namespace

void CallVideoRenderers::setFactory(Factory factory) { rendererFactory() = std::move(factory); }

std::unique_ptr<CallVideoRenderer> CallVideoRenderers::make() {
  if (const Factory& factory = rendererFactory()) return factory();
  if (!AccountSession::current().isSignedIn()) return std::make_unique<PlainCallVideoRenderer>();
  const QPointer<CallManager> calls = &CallManager::instance();
  return std::make_unique<EngineCallVideoRenderer>(
      [calls](const QString& trackId) -> VideoRenderer* {
        if (!calls) return nullptr;
        // The peer's tracks, or the user's own camera for the self view.
        return calls->trackRenderer(trackId);
      },
      calls.data());
}
