/*
 * Lists what a call can share and builds the capture track for the chosen source, by way of the
 * backend picked from the setting and the environment. An X11 listing opens its own display
 * connection, grabs the monitors and named windows, and scales the pixels to PNG thumbnails, all
 * on the calling thread. openCapture lists afresh and turns the matching source into a GStreamer
 * description, while capture can go through the portal on Wayland. Watching keeps the last
 * listing, and each poll compares a new one with it by id and signals the differences.
 */
#include "platform/screen_capture/desktop_capture_sources.h"

#include "core/config/build_settings.h"
#include "platform/screen_capture/screencast_portal.h"
#include "platform/webrtc/capture_device_provider.h"

#include <QBuffer>
#include <QImage>
#include <QSet>

#include <algorithm>

#ifdef HALVIX_HAVE_XCAPTURE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xrandr.h>
#endif

namespace {

bool testCapture() {
  return BuildSettings::instance().string(QStringLiteral("callCapture")) == QLatin1String("test");
}

// Fits the picture inside `size` without distorting it, so the result can be smaller on one side:
// 1920x1200 asked at 320x180 gives 288x180. A null image gives empty bytes, which stands for "no
// thumbnail".
QByteArray png(const QImage& image, QSize size) {
  if (image.isNull()) return {};
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
  return out;
}

#ifdef HALVIX_HAVE_XCAPTURE

// Closes the connection on every way out of the listing; `display` is null when no X server could
// be reached.
struct DisplayHandle {
  Display* display = XOpenDisplay(nullptr);
  ~DisplayHandle() {
    if (display) XCloseDisplay(display);
  }
};

// Xlib's default handler ends the process on a protocol error, and a window that closes while it
// is being listed is enough to cause one.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// Gives a null image for an empty area, a failed read or a pixel layout other than 32 bits, and
// callers take that as "no picture".
QImage grab(Display* display, Drawable drawable, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  XImage* image = XGetImage(display, drawable, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return {};
  QImage out;
  if (image->bits_per_pixel == 32) {
    // The QImage made here only borrows the XImage's memory, so the deep copy must come before
    // XDestroyImage frees it.
    out = QImage(reinterpret_cast<const uchar*>(image->data), width, height, image->bytes_per_line,
                 QImage::Format_RGB32)
              .copy();
  }
  XDestroyImage(image);
  return out;
}

// Prefers the UTF-8 name and falls back to the older WM_NAME, read in the local encoding. The
// length is counted in 32-bit units, so 1024 allows up to 4096 bytes.
QString windowName(Display* display, Window window) {
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  QString name;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    name = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
    XFree(data);
  }
  if (name.isEmpty()) {
    char* plain = nullptr;
    if (XFetchName(display, window, &plain) && plain) {
      name = QString::fromLocal8Bit(plain);
      XFree(plain);
    }
  }
  return name;
}

QList<Window> clientWindows(Display* display) {
  const Window root = DefaultRootWindow(display);
  // True means the atom is not created: None tells that no client has ever used it on this server,
  // and the tree walk below takes over.
  const Atom list = XInternAtom(display, "_NET_CLIENT_LIST", True);
  QList<Window> out;
  if (list != None) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, list, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
      // Xlib hands out 32-bit property items as an array of longs, which is the size of Window, so
      // the cast also holds on 64-bit systems.
      const auto* windows = reinterpret_cast<const Window*>(data);
      for (unsigned long i = 0; i < count; ++i) out.append(windows[i]);
      XFree(data);
      return out;
    }
  }
  // No window manager: the root's mapped children that have a name.
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
          !windowName(display, children[i]).isEmpty())
        out.append(children[i]);
    }
    XFree(children);
  }
  return out;
}

QList<DesktopCaptureSource> x11Sources(QSize thumbnail) {
  DisplayHandle handle;
  if (!handle.display) return {};
  Display* display = handle.display;
  // The handler is global to the process, so it is put back before returning; the early return
  // above comes before it is replaced.
  XErrorHandler previous = XSetErrorHandler(ignoreErrors);
  const Window root = DefaultRootWindow(display);
  QList<DesktopCaptureSource> out;
  int monitors = 0;
  if (XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &monitors)) {
    for (int i = 0; i < monitors; ++i) {
      DesktopCaptureSource source;
      // Ids count from 0 and names from 1: the first monitor is "screen:0", shown as "Screen 1".
      // The id is the place in XRandR's list, not a lasting mark of the monitor.
      source.id = QStringLiteral("screen:%1").arg(i);
      source.kind = QStringLiteral("screen");
      source.name = QStringLiteral("Screen %1").arg(i + 1);
      source.geometry = QRect(info[i].x, info[i].y, info[i].width, info[i].height);
      source.thumbnailPng = png(grab(display, root, info[i].x, info[i].y, info[i].width, info[i].height), thumbnail);
      out.append(source);
    }
    XRRFreeMonitors(info);
  }
  // When XRandR reports no monitor, the whole root window stands in as a single screen.
  if (out.isEmpty()) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    out.append({QStringLiteral("screen:0"), QStringLiteral("screen"), QStringLiteral("Screen 1"),
                png(grab(display, root, 0, 0, attributes.width, attributes.height), thumbnail),
                QRect(0, 0, attributes.width, attributes.height), 0});
  }
  int event = 0, error = 0;
  const bool composite = XCompositeQueryExtension(display, &event, &error);
  for (Window window : clientWindows(display)) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) continue;
    const QString name = windowName(display, window);
    if (name.isEmpty()) continue;
    QImage image;
    if (composite) {
      // The window's own pixels, also where others cover it.
      XCompositeRedirectWindow(display, window, CompositeRedirectAutomatic);
      // The pixmap exists only while the window is redirected, so it is named, read and freed
      // before the redirection ends.
      const Pixmap pixmap = XCompositeNameWindowPixmap(display, window);
      XSync(display, False);
      image = grab(display, pixmap, 0, 0, attributes.width, attributes.height);
      XFreePixmap(display, pixmap);
      XCompositeUnredirectWindow(display, window, CompositeRedirectAutomatic);
    }
    // Reached without Composite or when the pixmap gave nothing; a direct read does not reliably
    // hold the window's own pixels where others cover it.
    if (image.isNull()) image = grab(display, window, 0, 0, attributes.width, attributes.height);
    out.append({QStringLiteral("window:%1").arg(quint64(window)), QStringLiteral("window"), name,
                png(image, thumbnail), QRect(attributes.x, attributes.y, attributes.width, attributes.height),
                quint64(window)});
  }
  // Errors arrive later than the requests that caused them, so the queue is drained while they are
  // still ignored.
  XSync(display, False);
  XSetErrorHandler(previous);
  return out;
}

#endif

}  // namespace

DesktopCaptureSources::DesktopCaptureSources(QObject* parent) : QObject(parent) {
  m_poll.setInterval(pollMs);
  connect(&m_poll, &QTimer::timeout, this, &DesktopCaptureSources::poll);
}

DesktopCaptureSources::~DesktopCaptureSources() = default;

// The test setting wins over any desktop. Wayland is asked before X11 because a Wayland session
// usually sets DISPLAY too, for Xwayland.
QString DesktopCaptureSources::backend() {
  if (testCapture()) return QStringLiteral("test");
  if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return QStringLiteral("wayland");
#ifdef HALVIX_HAVE_XCAPTURE
  if (!qEnvironmentVariableIsEmpty("DISPLAY")) return QStringLiteral("x11");
#endif
  return QStringLiteral("none");
}

QList<DesktopCaptureSource> DesktopCaptureSources::list(QSize thumbnail) {
  const QString kind = backend();
  if (kind == QLatin1String("test")) {
    QImage picture(thumbnail, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    return {{QStringLiteral("test"), QStringLiteral("screen"), QStringLiteral("Screen 1"), png(picture, thumbnail),
             QRect(0, 0, 1280, 720), 0}};
  }
  if (kind == QLatin1String("wayland"))
    return {{QStringLiteral("portal"), QStringLiteral("screen"), QStringLiteral("Screen"), {}, {}, 0}};
#ifdef HALVIX_HAVE_XCAPTURE
  if (kind == QLatin1String("x11")) return x11Sources(thumbnail);
#endif
  return {};
}

// QRect's right and bottom are the last pixels inside, so a 1280x720 monitor at (1920, 0) gives
// startx=1920, endx=3199 and endy=719. The rate is clamped first: 60 becomes 30 and 0 becomes 1.
QString DesktopCaptureSources::captureDescription(const DesktopCaptureSource& source, int fps) {
  fps = std::clamp(fps, 1, maxFps);
  QString head;
  if (source.id == QLatin1String("test"))
    head = QStringLiteral("videotestsrc is-live=true pattern=ball ! video/x-raw,width=1280,height=720");
  else if (source.kind == QLatin1String("window"))
    head = QStringLiteral("ximagesrc xid=%1 use-damage=false show-pointer=false").arg(source.window);
  else
    head = QStringLiteral("ximagesrc use-damage=false startx=%1 starty=%2 endx=%3 endy=%4")
               .arg(source.geometry.left())
               .arg(source.geometry.top())
               .arg(source.geometry.right())
               .arg(source.geometry.bottom());
  return head + QStringLiteral(" ! videoconvert ! videorate max-rate=%1 ! video/x-raw,framerate=%1/1").arg(fps);
}

std::unique_ptr<WebRtcCaptureTrack> DesktopCaptureSources::openCapture(const QString& sourceId, int fps) {
  // Only id, name and geometry matter here, so the thumbnails are asked for tiny. With an empty id
  // the first source is taken, and on X11 screens are listed before windows.
  const QList<DesktopCaptureSource> sources = list(QSize(16, 9));
  for (const DesktopCaptureSource& source : sources) {
    if (!sourceId.isEmpty() && source.id != sourceId) continue;
    if (source.id == QLatin1String("portal")) return nullptr;  // the portal's session gives the node
    return std::make_unique<WebRtcCaptureTrack>(QStringLiteral("video"), source.name, captureDescription(source, fps));
  }
  return nullptr;
}

QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>> DesktopCaptureSources::capture(QString sourceId, int fps) {
  if (backend() == QLatin1String("wayland") && (sourceId.isEmpty() || sourceId == QLatin1String("portal"))) {
    // Lives in the coroutine's frame, so it stays alive while the chooser is awaited.
    ScreenCastPortal portal(m_portalBus.value_or(QDBusConnection::sessionBus()));
    co_return co_await portal.open(fps);
  }
  // On Wayland another id ends here and gives null, as the list then holds "portal" alone.
  co_return openCapture(sourceId, fps);
}

void DesktopCaptureSources::watch(bool on, QSize thumbnail) {
  if (!on) {
    m_poll.stop();
    return;
  }
  m_thumbnail = thumbnail;
  // Taken before the timer starts, so sources already there are not reported as added; the first
  // comparison comes one interval later.
  m_known = list(m_thumbnail);
  m_poll.start();
}

// Matches sources by id and collects every difference before signalling. One source can be both
// renamed and repainted, and then gets both signals.
void DesktopCaptureSources::poll() {
  const QList<DesktopCaptureSource> now = list(m_thumbnail);
  const auto find = [](const QList<DesktopCaptureSource>& in, const QString& id) -> const DesktopCaptureSource* {
    for (const DesktopCaptureSource& s : in)
      if (s.id == id) return &s;
    return nullptr;
  };
  QStringList added, removed;
  QList<DesktopCaptureSource> renamed, repainted, gone;
  for (const DesktopCaptureSource& source : now) {
    const DesktopCaptureSource* before = find(m_known, source.id);
    if (!before) {
      added.append(source.id);
    } else {
      if (before->name != source.name) renamed.append(source);
      if (before->thumbnailPng != source.thumbnailPng) repainted.append(source);
    }
  }
  for (const DesktopCaptureSource& source : std::as_const(m_known))
    if (!find(now, source.id)) {
      removed.append(source.id);
      // Keeps the last known copy, since the new listing no longer has the source to report.
      gone.append(source);
    }
  // Stored before the signals go out, so a slot that calls watch() sets a new baseline that is not
  // overwritten afterwards.
  m_known = now;
  for (const DesktopCaptureSource& source : now)
    if (added.contains(source.id)) emit sourceAdded(source);
  for (const DesktopCaptureSource& source : std::as_const(gone)) emit sourceRemoved(source);
  for (const DesktopCaptureSource& source : std::as_const(renamed)) emit sourceRenamed(source);
  for (const DesktopCaptureSource& source : std::as_const(repainted)) emit thumbnailChanged(source);
  // The summary comes after the single signals, and only when ids came or went; a new name or
  // thumbnail alone does not send it.
  if (!added.isEmpty() || !removed.isEmpty()) emit sourcesChanged(added, removed);
}
