#pragma once

// A round video note inside a message bubble. With something to play (a
// local copy, else a safe address, which the first tap fetches through the
// bubble's shared download) a tap loads the note silently and then plays it
// with sound, and a long press offers saving, reply and delete in a sheet.
// Without a source it offers the bubble's shared download. Its
// side follows the screen's shorter side and moves over 220 ms when that
// changes. The bubble gives a fresh player when the note's identity changes.

#include "core/runtime/clock.h"
#include "features/messages/data/attachment_download_manager.h"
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

class RoundVideoNotePlayer : public QWidget {
public:
  struct Inputs {
    std::optional<QString> localPath;  // a local copy that exists
    std::optional<QString> remoteUrl;  // the address when it is safe to fetch; never streamed
    bool canDownload = false;          // the attachment has an address at all
    bool isUploading = false;
    AttachmentDownloadState downloadState;
    std::function<void()> onDownload;
    std::function<void()> onCancelDownload;
    std::optional<ChatMediaActions> mediaActions;
    std::function<void()> onSave;  // only with a local copy
  };

  static Millis sizeChange;  // settable by tests
  static constexpr Millis longPress{500};

  // 0.6 of the screen's shorter side, kept within 150..260 px.
  static int sideFor(int shorterScreenSide);

  explicit RoundVideoNotePlayer(Inputs inputs, QWidget* parent = nullptr);
  ~RoundVideoNotePlayer() override;

  // New download state or local copy of the same note.
  void setInputs(Inputs inputs);
  // Follows the screen; the first call sets the side, later ones move it.
  void setScreenShorterSide(int pixels);

  bool hasSource() const;
  bool isInitializing() const { return m_initializing; }
  bool isFetching() const { return m_fetching; }
  bool isFailed() const { return m_failed; }
  bool isLoaded() const { return m_loaded; }
  bool isMuted() const { return m_muted; }
  bool isPlaying() const;
  double side() const { return m_side; }
  QSize sizeHint() const override;

  void tap();
  void openMenu();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void ensureInit();
  void openSource();
  void onLoaded();
  void failInit();
  void togglePlay();
  void releasePlayer();
  QCoro::Task<> showNoteMenu();
  void layoutChildren();
  void syncBadge();
  void sizeFrame();
  void followScreen();
  QRectF circle() const;

  Inputs m_inputs;
  std::unique_ptr<MediaPlayer> m_player;
  QUrl m_source;
  bool m_loaded = false;  // the player is set up (the note's `_controller`)
  bool m_initializing = false;
  bool m_fetching = false;      // waiting for the shared download's copy
  bool m_fetchStarted = false;  // that download has been seen running
  bool m_failed = false;
  bool m_muted = true;
  QImage m_frame;

  int m_target = 0;  // 0 until the screen is known
  double m_side = 0;
  double m_sideFrom = 0;
  qint64 m_sideStartedAt = 0;
  ClockTimer m_sizeFrames;
  ClockTimer m_pressTimer;
  ClockTimer m_ringFrames;
  bool m_pressed = false;
  bool m_longPressed = false;

  MediaSpinner* m_spinner = nullptr;
  QWidget* m_download = nullptr;
};
