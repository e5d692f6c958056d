#pragma once

// Plays a network camera's stream: RTSP (credentials from the address, UDP
// first and TCP when UDP fails) or HTTP(S) with request headers, decoded
// into frames for a VideoRenderer. HTTPS is always checked strictly, against
// the system's roots and the certificates of the setting
// "extraCaCertificates"; nothing turns that off.

#include "platform/media/video_pipeline.h"

#include <QMap>
#include <QString>
#include <QUrl>

class NetworkVideoPlayer : public VideoPipeline {
  Q_OBJECT
public:
  explicit NetworkVideoPlayer(QObject* parent = nullptr);
  ~NetworkVideoPlayer() override;

  // False, with `error`, for an address that is not rtsp, http or https,
  // or a pipeline that cannot be built. Nothing plays before play().
  bool initialize(const QUrl& address, const QMap<QString, QString>& headers, QString* error);
  void setLooping(bool loop) { m_loop = loop; }
  bool looping() const { return m_loop; }
  // 0 to 1; a camera tile plays muted.
  void setVolume(double volume) { m_volume = volume; }
  double volume() const { return m_volume; }
  bool play(QString* error);
  void release() { stop(); }

protected:
  void onEndOfStream() override;

private:
  QUrl m_address;
  QMap<QString, QString> m_headers;
  bool m_loop = false;
  double m_volume = 1.0;
};
