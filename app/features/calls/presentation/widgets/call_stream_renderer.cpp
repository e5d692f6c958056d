/*
 * Looks up the engine renderer for a stream's first video track, then stores and re-emits its
 * frames; without a stream, a video track or a signed-in account it follows none.
 */
#include "features/calls/presentation/widgets/call_stream_renderer.h"

#include "features/calls/services/call_manager.h"
#include "platform/webrtc/video_renderer.h"

CallStreamRenderer::CallStreamRenderer(QObject* parent) : QObject(parent) {}

CallStreamRenderer::~CallStreamRenderer() { dispose(); }

QCoro::Task<> CallStreamRenderer::initialize() {
  m_initialized = true;
  co_return;
}

void CallStreamRenderer::setSource(std::optional<CallMediaStream> stream) {
  m_source = std::move(stream);
  VideoRenderer* renderer = nullptr;
  if (m_source && !m_source->videoTracks.isEmpty() && AccountSession::current().isSignedIn())
    renderer = CallManager::instance().trackRenderer(m_source->videoTracks.first().id);
  follow(renderer);
}

void CallStreamRenderer::follow(VideoRenderer* renderer) {
  // The same renderer again keeps its connection and last frame, so setting an unchanged source
  // does not blank the picture.
  if (renderer == m_renderer) return;
  QObject::disconnect(m_frames);
  m_renderer = renderer;
  m_last = QImage();
  if (!renderer) return;
  m_frames = QObject::connect(renderer, &VideoRenderer::frame, this, [this](const QImage& image) {
    // Stored before the signal, so a slot that reads lastFrame() gets this image.
    m_last = image;
    followFrameSize(image.size());
    emit frame(image);
  });
}

void CallStreamRenderer::dispose() {
  follow(nullptr);
  m_source.reset();
}
