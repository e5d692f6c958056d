/*
 * Checks a stream address, opens a source for it in the camera media module and passes later calls
 * on to that source. Loop and volume may be set before initialize(), since they are kept here and
 * handed to each new source. After release() or a failed play() the source object stays but counts
 * as closed, so playing again takes another initialize().
 */
#include "platform/media/network_video_player.h"

#include "core/config/build_settings.h"
#include "platform/gstreamer_init.h"

NetworkVideoPlayer::NetworkVideoPlayer(QObject* parent) : QObject(parent) {}

NetworkVideoPlayer::~NetworkVideoPlayer() = default;

bool NetworkVideoPlayer::initialize(const QUrl& address, const QMap<QString, QString>& headers, QString* error) {
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || (scheme != u"rtsp" && scheme != u"rtsps" && scheme != u"http" && scheme != u"https")) {
    if (error) *error = QStringLiteral("unsupported stream address");
    return false;
  }
  // The module links GStreamer itself and finds it started.
  if (!GstreamerInit::ready()) {
    if (error) *error = QStringLiteral("GStreamer is not available");
    return false;
  }
  NetworkVideoSource::Module* media = NetworkVideoSource::module();
  if (!media) {
    if (error) *error = QStringLiteral("the camera media module is not available");
    return false;
  }
  // The checks above return before this, so a refused address leaves the current stream alone.
  // From here the old source is gone, even if opening the new one fails.
  release();
  m_source.reset();
  // Only the HTTP sources check against the extra anchors; an RTSP stream
  // does not read the file for them.
  const bool http = scheme.startsWith(u"http");
  const NetworkVideoSource::Options options{address, headers,
                                            http ? BuildSettings::instance().extraCaCertificates() : QList<QSslCertificate>{}};
  m_source = media->open(options, *this, error);
  if (!m_source) return false;
  // Still true from releasing an earlier source; left so, play() would refuse the new one.
  m_released = false;
  m_source->setLooping(m_loop);
  m_source->setVolume(m_volume);
  return true;
}

void NetworkVideoPlayer::setLooping(bool loop) {
  m_loop = loop;
  if (m_source) m_source->setLooping(loop);
}

void NetworkVideoPlayer::setVolume(double volume) {
  m_volume = volume;
  if (m_source) m_source->setVolume(volume);
}

bool NetworkVideoPlayer::play(QString* error) {
  if (!isOpen()) {
    if (error) *error = QStringLiteral("not initialised");
    return false;
  }
  if (!m_source->play(error)) {
    // A source whose play fails has released itself, so setting the flag is enough and a later
    // release() does nothing.
    m_released = true;
    return false;
  }
  return true;
}

void NetworkVideoPlayer::release() {
  if (!m_source || m_released) return;
  // Set before the call, so a nested release() returns at once.
  m_released = true;
  m_source->release();
}
