#pragma once

// An audio attachment inside a message bubble: a play/pause button, the
// file's name ("Audio" without one), a thin progress bar and the time as
// "mm:ss / mm:ss" ("--:--" while the length is unknown). It plays the local
// copy, else the address when it is the backend's or a media host's (other
// addresses are downloaded first by the bubble). A player that refuses to
// play or pause is caught here and leaves the view as it was.

#include "core/runtime/clock.h"
#include "features/messages/data/chat_attachment.h"
#include "platform/media_player.h"

#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QToolButton;
class AudioProgressBar;

class AudioAttachmentPlayer : public QWidget {
public:
  AudioAttachmentPlayer(ChatAttachment attachment, bool isMine, QWidget* parent = nullptr);
  ~AudioAttachmentPlayer() override;

  // Minutes within the hour and seconds, two digits each: 1 h 2 min 3 s is "02:03".
  static QString formatTime(Millis duration);

  std::optional<QUrl> source() const;
  bool isPlaying() const { return m_playing; }
  Millis position() const { return m_position; }
  Millis duration() const { return m_duration; }
  QString timeText() const;
  void toggle();

private:
  void refresh();

  ChatAttachment m_attachment;
  bool m_isMine = false;
  std::unique_ptr<MediaPlayer> m_player;
  bool m_playing = false;
  Millis m_position{0};
  Millis m_duration{0};
  QToolButton* m_button = nullptr;
  QLabel* m_name = nullptr;
  QLabel* m_time = nullptr;
  AudioProgressBar* m_bar = nullptr;
};
