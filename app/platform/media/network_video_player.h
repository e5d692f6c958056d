#pragma once

// Plays a network camera's stream: RTSP (credentials from the address, UDP
// first and TCP when UDP fails) or HTTP(S) with request headers, decoded
// into frames. HTTPS is always checked strictly, against the system's roots
// and the certificates of the setting "extraCaCertificates"; nothing turns
// that off. The pipeline lives in the camera media module, loaded by the
// first initialize() that gets that far; a module that cannot be loaded is
// a failure of that call like any other.

#include "platform/media/network_video_source.h"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class NetworkVideoPlayer : public QObject, private NetworkVideoSource::Events {
  Q_OBJECT
public:
  explicit NetworkVideoPlayer(QObject* parent = nullptr);
  ~NetworkVideoPlayer() override;

  // False, with `error`, for an address that is not rtsp, http or https,
  // no GStreamer or no camera media module, or a pipeline that cannot be
  // built. Nothing plays before play().
  bool initialize(const QUrl& address, const QMap<QString, QString>& headers, QString* error);
  void setLooping(bool loop);
  bool looping() const { return m_loop; }
  // 0 to 1; a camera tile plays muted.
  void setVolume(double volume);
  double volume() const { return m_volume; }
  bool play(QString* error);
  // Ends the stream; nothing is told after it.
  void release();
  // Initialised and not released (or failed to start).
  bool isOpen() const { return m_source != nullptr && !m_released; }

Q_SIGNALS:
  void frame(const QImage& image);
  void failed(const QString& message);
  void endOfStream();

private:
  void onFrame(const QImage& image) override { Q_EMIT frame(image); }
  void onFailed(const QString& message) override { Q_EMIT failed(message); }
  void onEnded() override { Q_EMIT endOfStream(); }

  // Kept until the player goes, also once released: a release may come from
  // inside one of its own events.
  std::unique_ptr<NetworkVideoSource::Source> m_source;
  bool m_released = false;
  bool m_loop = false;
  double m_volume = 1.0;
};
