#pragma once

// Playback of short WAV clips held in memory (call tones, dialpad). A player
// is named by its owner, plays one clip at a time to its end, and stays
// ready for the next play until it is released. Playback failures surface
// as exceptions; callers decide whether a tone that is not heard matters.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class AudioClipPlayer {
public:
  virtual ~AudioClipPlayer() = default;
  virtual QString id() const = 0;
  // 0 to 1.
  virtual void setVolume(double volume) = 0;
  // Plays `wav` from its start, cutting the clip that plays.
  virtual void play(const QByteArray& wav) = 0;
  // Plays `wav` from its start now and again after each of `gaps` in turn
  // (a play cuts the one before it) until stopped. The sound is made ready
  // once and repeats as one: nothing is built again for each play.
  virtual void loop(const QByteArray& wav, const std::vector<std::chrono::milliseconds>& gaps) = 0;
  virtual void stop() = 0;
  // Frees what the player holds; it plays nothing afterwards.
  virtual void release() = 0;
  // The last clip played to its end (and was not stopped).
  virtual bool hasFinished() { return false; }
};

// Where players come from; the process keeps one factory.
class AudioClipPlayers {
public:
  using Factory = std::function<std::unique_ptr<AudioClipPlayer>(const QString& id)>;
  static std::unique_ptr<AudioClipPlayer> create(const QString& id);
  // Tests: players of their own; empty restores the default.
  static void setFactory(Factory factory);
};
