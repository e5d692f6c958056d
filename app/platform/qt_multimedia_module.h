#pragma once

// Qt Multimedia, in a module of its own that the app loads when it first
// plays a source or takes a still: a start, and every run that plays nothing,
// maps none of Qt Multimedia and the audio libraries under it. The module
// sees only this header and Qt; the app reaches its objects through these
// interfaces, and they reach the app only through the events they are given.

#include <QImage>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace QtMultimediaModule {

enum class PlaybackState { stopped, playing, paused };

// What a player tells its owner, on the thread it was made on.
class PlayerEvents {
public:
  virtual void onStateChanged() = 0;
  virtual void onPositionChanged() = 0;
  virtual void onDurationChanged() = 0;
  virtual void onLoaded() = 0;
  virtual void onVideoFrame(const QImage& frame) = 0;
  virtual void onFinished() = 0;
  virtual void onFailed(const QString& reason) = 0;

protected:
  ~PlayerEvents() = default;
};

// One source played by QMediaPlayer over its GStreamer backend (see
// MediaPlayer for what each call does). Positions are in milliseconds.
class Player {
public:
  virtual ~Player() = default;
  virtual void load(const QUrl& source) = 0;
  virtual void play(const QUrl& source) = 0;
  virtual void pause() = 0;
  virtual void seek(qint64 position) = 0;
  virtual void setVolume(double volume) = 0;
  virtual PlaybackState state() const = 0;
  virtual qint64 position() const = 0;
  virtual qint64 duration() const = 0;
  virtual void enableVideo() = 0;
};

class Module {
public:
  // A player telling `events`, which outlive it.
  virtual std::unique_ptr<Player> createPlayer(PlayerEvents& events) = 0;
  // One still from the system's default camera, saved in `folder` (made if
  // missing); none when there is no camera. Throws when the camera does not
  // get ready or takes no picture.
  virtual QCoro::Task<std::optional<QString>> captureStill(QString folder) = 0;

protected:
  ~Module() = default;
};

// The module, loaded on the first call; null when it cannot be loaded.
Module* instance();

}  // namespace QtMultimediaModule
