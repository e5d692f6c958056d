#pragma once

// A video renderer of the call screens: it is initialised once, shows the
// stream it is given (or none), tells the size of its last frame and is
// disposed with its screen. It keeps the last frame it received and a number
// naming the texture its frames come from (0 without a source, a new one for
// every new source), and announces each new frame. The plain one holds its
// stream and shows only frames handed to it; the engine's one takes the
// frames of the stream's first video track from the calls engine.

#include "core/runtime/value_notifier.h"
#include "features/calls/services/call_media_state.h"
#include "platform/webrtc/video_renderer.h"

#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class CallVideoRenderer {
public:
  CallVideoRenderer();
  virtual ~CallVideoRenderer();
  virtual QCoro::Task<> initialize() = 0;
  virtual bool isInitialized() const = 0;
  virtual const std::optional<CallMediaStream>& source() const = 0;
  // May throw; the source is then as it was.
  virtual void setSource(std::optional<CallMediaStream> stream) = 0;
  // Empty before the first frame.
  virtual QSize lastFrameSize() const { return m_frame.size(); }
  virtual void dispose() = 0;

  // Null before the first frame of the current source; a frame still in
  // its decoded planes is turned to RGB here, once.
  const QImage& currentFrame() const { return m_frame.image(); }
  // The frame as it came (views that draw it straight from its planes).
  const VideoFrame& currentVideoFrame() const { return m_frame; }
  qint64 textureId() const { return m_texture; }
  // Every new frame and every change of source.
  ChangeNotifier& frameChanges() { return m_changes; }

  // Shows `frame` as the current one.
  void presentFrame(const QImage& frame) { presentFrame(VideoFrame(frame)); }
  void presentFrame(const VideoFrame& frame);

  // The box, in device pixels, that a view draws the frames in, filled
  // (`cover`) or fitted: the engine makes its frames smaller to the size
  // they are drawn at, on its own thread, and never larger than the
  // sender's (a view draws them larger as it paints them). Kept
  // for the frames to come; an empty box lets the sender's size through.
  // `maxFps` holds the frames to that many a second (0: all of them), the
  // rest dropped before they are scaled.
  void showIn(QSize box, bool cover, int maxFps = 0);
  QSize shownBox() const { return m_box; }
  int shownFrameRate() const { return m_maxFps; }
  // Whether the view draws the frames straight from their decoded planes
  // (`currentVideoFrame`): the engine then hands them over unconverted.
  // Otherwise they come as RGB, turned on the engine's thread.
  void setDrawnStraight(bool straight);
  bool drawnStraight() const { return m_straight; }

protected:
  // A new source: no frame yet, a new texture (0 for none).
  void resetTexture(bool hasSource);
  // The engine's renderer the frames come from; null for none.
  virtual VideoRenderer* engineSource() const { return nullptr; }
  // Each frame's size, for the scale the engine is asked for.
  void followFrameSize(QSize frame);
  // The frame rate the view asks for, given to a newly found engine renderer.
  void applyFrameRate();
  // The way of drawing changed (`drawnStraight`).
  virtual void drawingChanged() {}

private:
  QSize m_box;
  bool m_cover = true;
  int m_maxFps = 0;
  bool m_straight = false;
  VideoFrame m_frame;
  qint64 m_texture = 0;
  ChangeNotifier m_changes;
};

class PlainCallVideoRenderer : public CallVideoRenderer {
public:
  QCoro::Task<> initialize() override;
  bool isInitialized() const override { return m_initialized; }
  const std::optional<CallMediaStream>& source() const override { return m_source; }
  void setSource(std::optional<CallMediaStream> stream) override;
  void dispose() override;

private:
  bool m_initialized = false;
  std::optional<CallMediaStream> m_source;
};

// Frames of the engine's renderer for the source's first video track.
// `lookup` finds that renderer by track id (null while the track has not
// arrived); every announcement of `changes` looks again until one is found.
class EngineCallVideoRenderer : public CallVideoRenderer {
public:
  using Lookup = std::function<VideoRenderer*(const QString& trackId)>;
  EngineCallVideoRenderer(Lookup lookup, ChangeNotifier* changes);
  ~EngineCallVideoRenderer() override;
  QCoro::Task<> initialize() override;
  bool isInitialized() const override { return m_initialized; }
  const std::optional<CallMediaStream>& source() const override { return m_source; }
  void setSource(std::optional<CallMediaStream> stream) override;
  void dispose() override;
  VideoRenderer* engineRenderer() const { return m_engine; }

protected:
  VideoRenderer* engineSource() const override { return m_engine; }
  void drawingChanged() override;

private:
  void attachEngine();
  void watchFrames();
  void detachEngine();

  Lookup m_lookup;
  QPointer<ChangeNotifier> m_changes;
  bool m_initialized = false;
  std::optional<CallMediaStream> m_source;
  QPointer<VideoRenderer> m_engine;
  QMetaObject::Connection m_frameWatch;
  QMetaObject::Connection m_changeWatch;
  QMetaObject::Connection m_goneWatch;
  QObject m_context;
};

namespace CallVideoRenderers {
using Factory = std::function<std::unique_ptr<CallVideoRenderer>()>;
// A renderer of the kind the app shows calls with.
std::unique_ptr<CallVideoRenderer> make();
// Another kind in its place (pictures of the screens, benchmarks); empty
// puts the app's back.
void setFactory(Factory factory);
}  // namespace CallVideoRenderers

// Renderers by participant user id.
using CallRendererMap = std::map<QString, std::unique_ptr<CallVideoRenderer>>;
