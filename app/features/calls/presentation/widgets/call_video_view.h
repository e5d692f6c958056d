#pragma once

// The view of one call video renderer, used by every call screen: the
// renderer's frames over the call background #0B141A (which also shows until
// a first frame), fitted whole or filling the view, mirrored for the user's
// own camera. Its key ("rtcvideo-landscape-7") names the orientation and the
// renderer's texture, so a screen makes a new view when either changes.
//
// CallBackgroundPreview draws the user's background effect over their own
// video, on this screen only.

#include "core/runtime/clock.h"
#include "features/calls/services/call_background_effects.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class CallVideoRenderer;
class VideoWindowBlit;

enum class CallVideoFit { contain, cover };

namespace CallConsoleColors {
// The call screens' own dark colours, whatever the theme.
inline constexpr QRgb videoBackground = 0xFF0B141A;
inline constexpr QRgb sheetBackground = 0xFF1C1C1E;
inline constexpr QRgb active = 0xFF25D366;
inline constexpr QRgb ending = 0xFFFF453A;
}  // namespace CallConsoleColors

class CallVideoView : public QWidget {
  Q_OBJECT
public:
  CallVideoView(CallVideoRenderer* renderer, bool mirror, CallVideoFit fit, QWidget* parent = nullptr);
  ~CallVideoView() override;

  CallVideoRenderer* renderer() const { return m_renderer; }
  // Another renderer (none: the background only).
  void setRenderer(CallVideoRenderer* renderer);
  bool mirrored() const { return m_mirror; }
  CallVideoFit fit() const { return m_fit; }
  // "rtcvideo-" + "landscape"/"portrait" + "-" + the texture id (0 without one).
  static QString keyFor(const CallVideoRenderer* renderer, QSize screen);
  QString key() const;
  // Whether a frame is drawn (otherwise only the background).
  bool showsFrame() const;

  // Rounded corners (0: square).
  void setCornerRadius(double radius);
  // At most `fps` new frames a second from the renderer (0: all it has);
  // the others are dropped before they are scaled.
  void setMaxFrameRate(int fps);
  // A new frame waits up to `wait` for a paint that covers the whole view
  // anyway before it asks for one of its own (0: it asks at once). A small
  // card over a moving picture is repainted with each of that picture's
  // frames, so its own then cost no paint of the window.
  void setFrameWait(Millis wait);
  // The effect drawn over the video (none: the video alone).
  void setBackgroundEffect(const CallBackgroundState& state);
  const CallBackgroundState& backgroundEffect() const { return m_effect; }

  // The part of `widget`'s box in its window (in the window's pixels) that
  // nothing above it paints over; `covered` gets the part that something
  // may: a widget above it, or above one of its parents, with what an
  // effect on it draws around it. A plain widget that fills nothing of its
  // own covers only what its children do, and one faded out nothing.
  static QRegion uncoveredPart(const QWidget* widget, QRegion& covered);

  // Draws the view as it shows now into `painter` at `target` (the pictures
  // of small cards and the benchmarks use it too).
  void paintVideo(QPainter& painter, const QRectF& target) const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  // Only the part `within` of the view drawn at `target`.
  void paintVideo(QPainter& painter, const QRectF& target, const QRectF& within) const;
  // Tells the renderer the box its frames are drawn in.
  void showBox();
  QRectF frameRect(const QRectF& target, QSize frame) const;
  void onFrame();
  // A new frame shown by the display server in the part of the view that
  // nothing lies over, and repainted by the window only where something
  // does. False, with nothing shown, where that cannot be.
  bool showThroughServer();
  void waitForPaint(Millis wait);
  // The frame as it is drawn: turned left to right for a mirrored view.
  const QImage& shownFrame(const QImage& frame) const;
  // A rounded view whose frame covers it, with no effect: drawn, the
  // corners' rows through a mask. False when it cannot be.
  bool paintRoundedCopy(QPainter& p, int band);
  const QImage& blurredFrame(const QImage& frame, QSize target) const;

  CallVideoRenderer* m_renderer = nullptr;
  bool m_mirror;
  CallVideoFit m_fit;
  CallBackgroundState m_effect;
  double m_radius = 0;
  int m_maxFps = 0;
  Millis m_frameWait{0};
  ClockTimer m_frameTimer;
  bool m_framePending = false;  // a frame not drawn yet
  qint64 m_pendingSince = 0;
  QObject* m_watch = nullptr;
  std::unique_ptr<VideoWindowBlit> m_blit;
  QPointer<QWidget> m_blitWindow;
  bool m_blitTried = false;
  mutable QImage m_mirrored;
  mutable qint64 m_mirroredKey = -1;
  // The rounded corners' coverage over the top and the bottom rows, and
  // the rows a paint composes through them.
  QImage m_topCorners, m_bottomCorners, m_cornerRows;
  double m_cornersRadius = 0;
  mutable QImage m_blurred;
  mutable qint64 m_blurredKey = -1;
  mutable QSize m_blurredSize;
  mutable double m_blurredSigma = -1;
};

// The user's own video with the background effect over it.
class CallBackgroundPreview : public QWidget {
  Q_OBJECT
public:
  CallBackgroundPreview(const CallBackgroundState& state, CallVideoView* view, QWidget* parent = nullptr);
  CallVideoView* view() const { return m_view; }
  void setState(const CallBackgroundState& state);
  const CallBackgroundState& state() const { return m_view->backgroundEffect(); }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  CallVideoView* m_view;
};

namespace CallAssets {
// An "assets/…" path from the app's resources, else a file on disk; null
// when neither reads. Decoded once per path.
QImage image(const QString& path);
// The resource path of an "assets/…" name.
QString resourcePath(const QString& asset);
}  // namespace CallAssets
