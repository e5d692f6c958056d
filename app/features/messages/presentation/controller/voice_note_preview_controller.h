#pragma once

// Plays back a recorded voice note before it is sent: play and pause, a
// seek, the position and the length as the player reports them. The caller
// owns the controller and calls shutdown once the review is over; the file
// stays the caller's. After shutdown nothing is played and nobody is told of
// late player events, so they cannot reach a closed review.

#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"

#include <QMetaObject>
#include <QString>

#include <memory>
#include <vector>

class MediaPlayer;

class VoiceNotePreviewController : public ChangeNotifier {
public:
  using ChangeNotifier::ChangeNotifier;

  virtual bool isPlaying() const = 0;
  virtual Millis position() const = 0;
  // Zero until the player knows it.
  virtual Millis duration() const = 0;

  // Pauses a playing note, resumes a paused one, and plays a fresh or
  // finished one from its start. The player's failures reach the caller.
  virtual void playPause() = 0;
  virtual void seek(Millis position) = 0;
  // Stops playback and returns to the fresh state.
  virtual void reset() = 0;
  // Final: stops and lets go of the player; later calls do nothing.
  virtual void shutdown() = 0;
};

class AudioVoiceNotePreviewController final : public VoiceNotePreviewController {
public:
  explicit AudioVoiceNotePreviewController(QString path, QObject* parent = nullptr);
  ~AudioVoiceNotePreviewController() override;

  QString path() const { return m_path; }
  bool isPlaying() const override { return m_playing; }
  Millis position() const override { return m_position; }
  Millis duration() const override { return m_duration; }
  bool isLoaded() const { return m_loaded; }
  bool isCompleted() const { return m_completed; }
  bool isShutDown() const { return m_disposed; }

  void playPause() override;
  void seek(Millis position) override;
  void reset() override;
  void shutdown() override;

private:
  void notify();

  QString m_path;
  std::unique_ptr<MediaPlayer> m_player;
  std::vector<QMetaObject::Connection> m_subscriptions;
  bool m_playing = false;
  bool m_loaded = false;
  bool m_completed = false;
  bool m_disposed = false;
  Millis m_position{0};
  Millis m_duration{0};
};
