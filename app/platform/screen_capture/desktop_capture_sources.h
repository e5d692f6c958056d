#pragma once

// What a call can share: the screens and windows of the desktop, each with
// a thumbnail, and the capture track of the one chosen.
//
// On X11 the screens are XRandR's monitors and the windows those the window
// manager lists (_NET_CLIENT_LIST, named by _NET_WM_NAME), or without a
// window manager the root's named mapped children; thumbnails are the
// window's or the monitor's pixels scaled to the size asked, as PNG; a
// window is captured by ximagesrc on its id, a screen on its rectangle. On
// Wayland the ScreenCast portal stands for every source (its own chooser
// picks what is shared). With the setting "callCapture" = "test" one source
// "Screen 1" is a moving test picture.
//
// `watch` polls the list every 2 s and reports the sources that came and
// went, were renamed or show something new.

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class WebRtcCaptureTrack;

struct DesktopCaptureSource {
  QString id;    // "screen:<n>", "window:<xid>", "portal" or "test"
  QString kind;  // "screen" or "window"
  QString name;
  QByteArray thumbnailPng;  // empty when none could be taken
  QRect geometry;           // a screen's rectangle on the X11 root
  quint64 window = 0;       // a window's X11 id
  bool operator==(const DesktopCaptureSource&) const = default;
};

class DesktopCaptureSources : public QObject {
  Q_OBJECT
public:
  static constexpr int pollMs = 2000;
  // The frame rate a share is captured at, and the most it may reach.
  static constexpr int idealFps = 15;
  static constexpr int maxFps = 30;

  explicit DesktopCaptureSources(QObject* parent = nullptr);
  ~DesktopCaptureSources() override;

  // "x11", "wayland", "test" or "none".
  static QString backend();
  QList<DesktopCaptureSource> list(QSize thumbnail = QSize(320, 180));
  // The track that captures `sourceId` (the default screen when empty) at
  // `fps` (kept within 1..30); null for a source that is not there.
  std::unique_ptr<WebRtcCaptureTrack> openCapture(const QString& sourceId, int fps = idealFps);
  // The same, also on Wayland, where the portal's own chooser picks what
  // is shared; null when nothing was chosen.
  QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>> capture(QString sourceId, int fps = idealFps);
  // The bus the portal is asked on; the session bus unless set.
  void setPortalBus(QDBusConnection bus) { m_portalBus = std::move(bus); }
  // The GStreamer source a capture of `source` runs on.
  static QString captureDescription(const DesktopCaptureSource& source, int fps);

  // Thumbnails of the changes come at `thumbnail`.
  void watch(bool on, QSize thumbnail = QSize(320, 180));
  bool watching() const { return m_poll.isActive(); }

signals:
  void sourcesChanged(const QStringList& added, const QStringList& removed);
  void sourceAdded(const DesktopCaptureSource& source);
  void sourceRemoved(const DesktopCaptureSource& source);
  void sourceRenamed(const DesktopCaptureSource& source);
  void thumbnailChanged(const DesktopCaptureSource& source);

private:
  void poll();
  QTimer m_poll;
  QSize m_thumbnail;
  QList<DesktopCaptureSource> m_known;
  std::optional<QDBusConnection> m_portalBus;
};
