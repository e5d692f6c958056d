#pragma once

// Sticker reactions during a call: the layer over a call screen on which
// they fly up, its controller (the screen plays its own stickers through
// it), and the sticker picker with its "Recently used" row.
//
// A reaction rises from 22 % to 72 % of the height over 2.6 s, swaying, and
// fades over its last 30 %. Only stickers of the fixed set fly, and at most
// 20 at once: a flood from the other side drops its oldest ones. The layer
// never takes a pointer.

#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"

#include <QMetaObject>
#include <QPixmap>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class CallReactionOverlay;

class CallReactionOverlayController {
public:
  CallReactionOverlayController() = default;
  ~CallReactionOverlayController();
  CallReactionOverlayController(const CallReactionOverlayController&) = delete;
  CallReactionOverlayController& operator=(const CallReactionOverlayController&) = delete;
  // Plays on the attached overlay; nothing without one.
  void play(const QString& sticker);
  CallReactionOverlay* attached() const { return m_overlay; }

private:
  friend class CallReactionOverlay;
  QPointer<CallReactionOverlay> m_overlay;
};

class CallReactionOverlay : public QWidget {
  Q_OBJECT
public:
  static constexpr Millis duration{2600};
  static constexpr int maxInFlight = 20;

  explicit CallReactionOverlay(CallReactionOverlayController* controller, QWidget* parent = nullptr);
  ~CallReactionOverlay() override;
  void setController(CallReactionOverlayController* controller);
  // Every announcement of `feed` plays what `read` gives (the peer's stickers).
  void listenTo(ChangeNotifier* feed, std::function<std::optional<QString>()> read);

  struct Flying {
    quint64 id = 0;
    QString sticker;
    qint64 startedAt = 0;
    double anchor = 0;
  };
  const std::vector<Flying>& live() const { return m_live; }
  // Starts a reaction; nothing for an empty or unknown sticker.
  void spawn(const QString& sticker);

  // The n-th reaction of the process flies at this fraction of the width:
  // within 0.18 … 0.82, n steps of the golden ratio apart.
  static double anchorFor(quint64 n);
  struct Pose {
    double scale = 1;
    double fontSize = 96;
    double opacity = 1;
    double left = 0;    // the emoji's left edge
    double bottom = 0;  // its bottom edge, up from the overlay's bottom
  };
  static Pose poseAt(double t, double anchor, QSizeF screen);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  friend class CallReactionOverlayController;
  void tick();
  void detach();
  static const QPixmap& stickerPicture(const QString& sticker, qreal dpr);

  CallReactionOverlayController* m_controller = nullptr;
  std::vector<Flying> m_live;
  ClockTimer m_ticker;
  QMetaObject::Connection m_feed;
};

class CallStickerPicker {
public:
  // The picker over `context`; none when it closes without a choice or the
  // context went away first.
  static QCoro::Task<std::optional<QString>> show(QWidget* context);
  // The sheet's content: the title, the most used row (when any) and the
  // grid of every sticker; a tap closes with that sticker.
  static QWidget* buildPanel(const QStringList& mostUsed, const std::function<void(const QString&)>& close);
};
