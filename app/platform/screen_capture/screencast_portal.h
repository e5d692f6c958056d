#pragma once

// The desktop portal's ScreenCast interface (org.freedesktop.portal.Desktop
// on the session bus), which is how a Wayland session lets an app capture
// a screen or a window: a session is made, screens and windows are offered
// (the portal's own chooser asks the user), the chosen one is started and
// the portal hands over a PipeWire remote whose stream pipewiresrc reads.
//
// Each step is a request answered by a "Response" signal on the request's
// own object path, which is subscribed to before the step is asked. The
// capture track keeps the PipeWire remote open and closes the portal's
// session when it stops or goes.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class WebRtcCaptureTrack;

// One request's "Response" (0 granted, 1 cancelled by the user, 2 ended
// otherwise) with its results, heard on the request's path.
class ScreenCastPortalResponse : public QObject {
  Q_OBJECT
public:
  ScreenCastPortalResponse(QDBusConnection bus, QString path);
  ~ScreenCastPortalResponse() override;

signals:
  void answered(uint code, const QVariantMap& results);

private slots:
  void onResponse(uint code, const QVariantMap& results) { emit answered(code, results); }

private:
  QDBusConnection m_bus;
  QString m_path;
};

class ScreenCastPortal {
public:
  static constexpr quint32 monitorSources = 1;
  static constexpr quint32 windowSources = 2;

  explicit ScreenCastPortal(QDBusConnection bus = QDBusConnection::sessionBus());

  // A screen or window the user picks in the portal's chooser, captured at
  // `fps`; null when the user cancels or the portal is not there. Each
  // answer is awaited at most `patience` (the chooser waits on the user).
  QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>> open(int fps,
                                                        std::chrono::milliseconds patience = std::chrono::minutes(2));

  // The GStreamer source of a PipeWire stream on the remote `fd`.
  static QString captureDescription(int fd, quint32 node, int fps);

private:
  QDBusConnection m_bus;
};
