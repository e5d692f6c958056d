#pragma once

// Plays one audio or video file on this computer for a view that owns the
// player. An address is never opened (the desktop player fails it): a clip
// from elsewhere is fetched first, through the peer check where someone
// else chose it, and played from its file. The desktop player is Qt
// Multimedia over its GStreamer backend, in a module loaded with the first
// player (platform/qt_multimedia_module.h); tests install a factory that
// makes fakes. Every call may throw when the backend refuses; the views
// catch at the action.

#include "core/runtime/clock.h"

#include <QImage>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

class MediaPlayer : public QObject {
  Q_OBJECT
public:
  enum class State { stopped, playing, paused };
  using Factory = std::function<std::unique_ptr<MediaPlayer>()>;

  using QObject::QObject;
  ~MediaPlayer() override = default;

  // Prepares `source` without playing it; `loaded` follows once the player
  // knows it, `failed` when it cannot be opened. A player with nothing to
  // prepare is loaded at once.
  virtual void load(const QUrl& source) {
    (void)source;
    Q_EMIT loaded();
  }
  // Plays `source` (set anew when it differs from the current one).
  virtual void play(const QUrl& source) = 0;
  virtual void pause() = 0;
  virtual void seek(Millis position) = 0;
  virtual void setVolume(double volume) = 0;  // 0.0 to 1.0
  virtual State state() const = 0;
  virtual Millis position() const = 0;
  virtual Millis duration() const = 0;  // 0 while unknown
  // Asks for the pictures of a video source, told by `videoFrame`; an audio
  // player never calls it and pays nothing for it.
  virtual void enableVideo() {}

  // A player from the installed factory, else the desktop one.
  static std::unique_ptr<MediaPlayer> create();
  // Null puts the desktop player back.
  static void setFactory(Factory factory);

Q_SIGNALS:
  void stateChanged();
  void positionChanged();
  void durationChanged();
  void loaded();
  void videoFrame(const QImage& frame);
  void finished();  // the end of the source was reached
  void failed(const QString& reason);
};
