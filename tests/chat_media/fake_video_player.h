#pragma once

// A media player for the video tests: it records every call in order,
// plays only after a source was given, can refuse any call, and is told
// by the test when it knows the clip, shows a picture, fails or ends.

#include "platform/media_player.h"

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <stdexcept>

class FakeVideoPlayer : public MediaPlayer {
public:
  struct Shared {
    FakeVideoPlayer* last = nullptr;
    int made = 0;
    int released = 0;
    // Names of calls that throw, as in `calls` ("play", "pause", "seek", "volume", "load").
    QStringList refuse;
    bool loadsAtOnce = false;
  };

  explicit FakeVideoPlayer(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
  ~FakeVideoPlayer() override { ++m_shared->released; }

  // "load file:…", "volume 0", "play …", "pause", "seek 0", "video"
  QStringList calls;
  State current = State::stopped;
  Millis at{0}, length{0};
  QUrl source;

  void load(const QUrl& s) override {
    guard("load");
    calls << QStringLiteral("load ") + s.toString();
    source = s;
    if (m_shared->loadsAtOnce) Q_EMIT loaded();
  }
  void play(const QUrl& s) override {
    guard("play");
    calls << QStringLiteral("play ") + s.toString();
    source = s;
    current = State::playing;
    Q_EMIT stateChanged();
  }
  void pause() override {
    guard("pause");
    calls << QStringLiteral("pause");
    current = State::paused;
    Q_EMIT stateChanged();
  }
  void seek(Millis p) override {
    guard("seek");
    calls << QStringLiteral("seek %1").arg(p.count());
    at = p;
    Q_EMIT positionChanged();
  }
  void setVolume(double v) override {
    guard("volume");
    calls << QStringLiteral("volume %1").arg(v);
  }
  State state() const override { return current; }
  Millis position() const override { return at; }
  Millis duration() const override { return length; }
  void enableVideo() override { calls << QStringLiteral("video"); }

  void knowClip(Millis total) {
    length = total;
    Q_EMIT durationChanged();
    Q_EMIT loaded();
  }
  void showPicture(const QColor& colour) {
    QImage frame(320, 240, QImage::Format_RGB32);
    frame.fill(colour);
    Q_EMIT videoFrame(frame);
  }
  void reachEnd() {
    at = length;
    current = State::paused;
    Q_EMIT positionChanged();
    Q_EMIT stateChanged();
    Q_EMIT finished();
  }
  void breakDown() { Q_EMIT failed(QStringLiteral("no decoder")); }

  // Installs a factory of these players for the life of the returned state.
  static std::shared_ptr<Shared> install() {
    auto shared = std::make_shared<Shared>();
    MediaPlayer::setFactory([shared] {
      auto p = std::make_unique<FakeVideoPlayer>(shared);
      shared->last = p.get();
      ++shared->made;
      return p;
    });
    return shared;
  }

private:
  void guard(const char* name) {
    if (m_shared->refuse.contains(QLatin1String(name))) throw std::runtime_error(name);
  }
  std::shared_ptr<Shared> m_shared;
};
