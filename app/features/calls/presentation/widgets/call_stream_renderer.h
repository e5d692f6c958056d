#pragma once

// The call screens' renderer on the media engine: given one of the call
// manager's streams, it shows the frames of that stream's first video track
// as the engine's renderer delivers them (scaled by GStreamer, no copy). The
// peer's tracks have frames; the own camera has no preview in this build, so
// a local stream shows none. Each frame is kept until the next one.

#include "features/calls/presentation/widgets/call_video_renderer.h"

#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class VideoRenderer;

class CallStreamRenderer : public QObject, public CallVideoRenderer {
  Q_OBJECT
public:
  explicit CallStreamRenderer(QObject* parent = nullptr);
  ~CallStreamRenderer() override;

  QCoro::Task<> initialize() override;
  bool isInitialized() const override { return m_initialized; }
  const std::optional<CallMediaStream>& source() const override { return m_source; }
  void setSource(std::optional<CallMediaStream> stream) override;
  QSize lastFrameSize() const override { return m_last.size(); }
  void dispose() override;
  const QImage& lastFrame() const { return m_last; }

signals:
  void frame(const QImage& image);

protected:
  VideoRenderer* engineSource() const override { return m_renderer; }

private:
  void follow(VideoRenderer* renderer);

  bool m_initialized = false;
  std::optional<CallMediaStream> m_source;
  QPointer<VideoRenderer> m_renderer;
  QMetaObject::Connection m_frames;
  QImage m_last;
};
