#pragma once

// An audio attachment inside a message bubble: a play/pause button, the
// file's name ("Audio" without one), a thin progress bar and the time as
// "mm:ss / mm:ss" ("--:--" while the length is unknown). It plays the local
// copy (the attachment's own or a finished download of its address); without
// one, a tap fetches the clip through the download manager and then plays
// it. A player that refuses to play or pause is caught here and leaves the
// view as it was.

#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"
#include "features/messages/data/attachment_download_manager.h"
#include "features/messages/data/chat_attachment.h"
#include "platform/media_player.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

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

  // The copy it plays from; nothing until there is one.
  std::optional<QUrl> source() const;
  bool isPlaying() const { return m_playing; }
  bool isFetching() const { return m_fetching; }
  Millis position() const { return m_position; }
  Millis duration() const { return m_duration; }
  QString timeText() const;
  void toggle();

private:
  void refresh();
  std::optional<QString> localCopy() const;
  bool canFetch() const;
  QCoro::Task<> fetchAndPlay();

  ChatAttachment m_attachment;
  bool m_isMine = false;
  std::unique_ptr<MediaPlayer> m_player;
  QPointer<ValueNotifier<AttachmentDownloadState>> m_state;
  bool m_playing = false;
  bool m_fetching = false;
  Millis m_position{0};
  Millis m_duration{0};
  QToolButton* m_button = nullptr;
  QLabel* m_name = nullptr;
  QLabel* m_time = nullptr;
  AudioProgressBar* m_bar = nullptr;
};
