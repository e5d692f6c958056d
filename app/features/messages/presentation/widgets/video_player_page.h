#pragma once

// A video on a black page under a black title bar: it plays the local file
// when there is one, else fetches the address through the download manager
// (the player never reaches the network itself) and plays the copy. A
// spinner shows until the picture runs (with the download's share while it
// comes) and a plain line when the video cannot be played. The menu offers
// the message's actions and, for a usable local copy, saving to the
// gallery. The owner passes `close`, which leaves the page; Escape does too.

#include "features/messages/presentation/widgets/media_action_menu.h"

#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class MediaPlayer;
class MediaSpinner;
class QLabel;
class QToolButton;

class VideoPlayerPage : public QWidget {
public:
  VideoPlayerPage(std::optional<QString> file, std::optional<QString> url, QString title,
                  std::optional<QString> localPath, std::optional<ChatMediaActions> actions,
                  std::function<void()> close, QWidget* parent = nullptr);
  ~VideoPlayerPage() override;

  bool failed() const { return m_failed; }
  bool hasPlayer() const { return m_player != nullptr; }
  bool canSave() const;
  void openMenu();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void start(const std::optional<QString>& file, const std::optional<QString>& url);
  void play(const QUrl& source);
  QCoro::Task<> fetchThenPlay(QString url);
  void fail();
  void refresh();
  void applyTexts();
  QCoro::Task<> showMenu();
  QRect body() const;

  std::optional<QString> m_localPath;
  QString m_fileName;
  std::optional<ChatMediaActions> m_actions;
  std::function<void()> m_close;
  std::unique_ptr<MediaPlayer> m_player;
  bool m_failed = false;
  QImage m_frame;
  QWidget* m_bar = nullptr;
  QWidget* m_title = nullptr;
  QToolButton* m_menuButton = nullptr;
  QToolButton* m_closeButton = nullptr;
  MediaSpinner* m_spinner = nullptr;
  QLabel* m_failure = nullptr;
  QLabel* m_progress = nullptr;  // the download's share while the copy comes
  bool m_fetching = false;
};
