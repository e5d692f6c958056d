#pragma once

// The network camera player's GStreamer side, in a module of its own
// (app/modules/camera_media) that the app loads when a camera tile first
// plays: a start, and every run that plays no camera, maps none of it. The
// module sees only this header and Qt; what it needs of the app's settings
// comes in the options, and what it has to say goes out through the events.

#include <QImage>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <memory>

namespace NetworkVideoSource {

struct Options {
  // rtsp or rtsps (credentials in the address), http or https.
  QUrl address;
  // Sent with every HTTP request of the stream, its playlist's too.
  QMap<QString, QString> headers;
  // Trusted beside the system's roots for HTTPS streams (the setting
  // "extraCaCertificates"); the check is strict whatever they are.
  QList<QSslCertificate> extraCaCertificates;
};

// What a source tells its owner, on the thread it was opened on. A released
// source tells nothing more.
class Events {
public:
  // A decoded picture (RGB32). The next one replaces a picture not yet
  // taken rather than queueing behind it.
  virtual void onFrame(const QImage& frame) = 0;
  virtual void onFailed(const QString& message) = 0;
  // The end of a stream that does not loop.
  virtual void onEnded() = 0;

protected:
  ~Events() = default;
};

// One stream's pipeline, built and not playing until play().
class Source {
public:
  virtual ~Source() = default;
  // At the end of the stream, seek back to its start.
  virtual void setLooping(bool loop) = 0;
  // 0 to 1. The stream's audio is not played yet: only the value is kept.
  virtual void setVolume(double volume) = 0;
  // False, with `error`, when the pipeline does not start; it is released then.
  virtual bool play(QString* error) = 0;
  // Ends the pipeline and frees its elements.
  virtual void release() = 0;
};

class Module {
public:
  // A source telling `events`, which outlive it; null, with `error`, when
  // its pipeline cannot be built. The app has started GStreamer before.
  virtual std::unique_ptr<Source> open(const Options& options, Events& events, QString* error) = 0;

protected:
  ~Module() = default;
};

// The module, loaded on the first call (GStreamer must be started by then);
// null, said on the log, when it cannot be loaded.
Module* module();

}  // namespace NetworkVideoSource
