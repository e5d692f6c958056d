#pragma once

// A GStreamer pipeline that ends in frames for a VideoRenderer: a local
// capture's source played on its own, or a pipeline a subclass builds (a
// LAN camera's pushed MJPEG body). Errors and the end of the stream reach
// the UI thread as signals; stopping (or destroying) the pipeline releases
// every element.

#include "platform/webrtc/video_renderer.h"

#include <QObject>
#include <QString>

#include <memory>

class VideoPipeline : public QObject {
  Q_OBJECT
public:
  explicit VideoPipeline(QObject* parent = nullptr);
  ~VideoPipeline() override;

  // `source`: a bin description whose one unlinked pad gives raw video (a
  // capture track's). False, with `error` set, when it cannot be built.
  bool startSource(const QString& source, QString* error);
  bool isPlaying() const { return m_native != nullptr; }
  // Ends the pipeline; the renderer stays (it shows nothing new).
  void stop();
  VideoRenderer& renderer() { return *m_renderer; }

Q_SIGNALS:
  void failed(const QString& message);
  void endOfStream();

protected:
  friend struct VideoPipelineBus;
  // Takes a pipeline (a GstElement*) that holds an appsink named "frames".
  bool adopt(void* pipeline, QString* error);
  bool setPlaying();

private:
  struct Native;
  std::unique_ptr<Native> m_native;
  std::unique_ptr<VideoRenderer> m_renderer;
};
