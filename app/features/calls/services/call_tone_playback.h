#pragma once

// What the chime and the ringback share: one named clip player made on first
// use, a playing flag, and a cadence of plays that the player loops as one
// sound. No failure of the playback reaches the caller: the tone is then
// simply not heard.

#include "core/runtime/clock.h"
#include "platform/audio_clip_player.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CallTonePlayback : public QObject {
public:
  // `gaps`: the delays between plays, repeated in turn.
  CallTonePlayback(QString playerId, double volume, std::vector<Millis> gaps);
  ~CallTonePlayback() override;

  bool isPlaying() const { return m_playing; }
  bool hasPlayer() const { return m_player != nullptr; }
  // `clip` builds the clip when none is kept.
  void start(const std::function<QByteArray()>& clip);
  void stop();
  // Plays `wav` once on the player (made under `playerId` when there is none).
  void playOnce(const QString& playerId, const QByteArray& wav);
  void dispose();
  void dropClip() { m_clip.clear(); }
  const QByteArray& clip() const { return m_clip; }

private:
  bool ensurePlayer(const QString& id);

  QString m_playerId;
  double m_volume;
  std::vector<Millis> m_gaps;
  std::unique_ptr<AudioClipPlayer> m_player;
  bool m_playing = false;
  QByteArray m_clip;
};
