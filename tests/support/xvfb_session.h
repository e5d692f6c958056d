#pragma once

// A virtual X11 screen (Xvfb, 800×600) with a window manager (openbox) for
// the tests of screen sharing's sources: DISPLAY points at it while it
// runs (WAYLAND_DISPLAY is put aside), and plain windows of one colour are
// made, renamed, repainted and closed on it.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QtTest/QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

class XvfbSession {
public:
  static bool available() {
    return !QStandardPaths::findExecutable("Xvfb").isEmpty() && !QStandardPaths::findExecutable("openbox").isEmpty();
  }

  // True once the screen answers and its window manager runs. Xvfb picks a
  // free display itself, so programs that test at once never share one.
  bool start() {
    m_xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    QByteArray number;
    if (!QTest::qWaitFor([&] {
          number += m_xvfb.readAllStandardOutput();
          return number.contains('\n') || m_xvfb.state() == QProcess::NotRunning;
        }, 10000))
      return false;
    bool ok = false;
    const int n = number.trimmed().toInt(&ok);
    if (!ok) return false;
    const QString display = QStringLiteral(":%1").arg(n);
    m_previousDisplay = qgetenv("DISPLAY");
    m_previousWayland = qgetenv("WAYLAND_DISPLAY");
    qputenv("DISPLAY", display.toUtf8());
    qunsetenv("WAYLAND_DISPLAY");
    if (!QTest::qWaitFor([&] { return (m_x = XOpenDisplay(nullptr)) != nullptr; }, 10000)) return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    m_openbox.setProcessEnvironment(env);
    m_openbox.start("openbox", {"--sm-disable"});
    // Windows made before the window manager took the screen may never be
    // managed, and so never listed.
    return QTest::qWaitFor([&] { return windowManagerRuns(); }, 10000);
  }

  ~XvfbSession() {
    if (m_x) XCloseDisplay(m_x);
    for (QProcess* p : {&m_openbox, &m_xvfb}) {
      p->terminate();
      if (!p->waitForFinished(3000)) p->kill();
    }
    if (!m_previousDisplay.isNull()) qputenv("DISPLAY", m_previousDisplay); else qunsetenv("DISPLAY");
    if (!m_previousWayland.isEmpty()) qputenv("WAYLAND_DISPLAY", m_previousWayland);
  }

  Display* display() const { return m_x; }

  // A 320×240 window filled with `pixel` (0xRRGGBB), shown. A window
  // manager still starting can drop the request to map it, so it is asked
  // again until the window shows.
  Window openWindow(const char* name, unsigned long pixel) {
    const Window w = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 100, 100, 320, 240, 0, 0, pixel);
    XStoreName(m_x, w, name);
    for (int attempt = 0; attempt < 20 && !viewable(w); ++attempt) {
      XMapWindow(m_x, w);
      XFlush(m_x);
      (void)QTest::qWaitFor([&] { return viewable(w); }, 500);
    }
    return w;
  }
  // A new title, as the window manager's list names it.
  void rename(Window w, const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    XChangeProperty(m_x, w, XInternAtom(m_x, "_NET_WM_NAME", False), XInternAtom(m_x, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
    XFlush(m_x);
  }
  void repaint(Window w, unsigned long pixel) {
    XSetWindowBackground(m_x, w, pixel);
    XClearWindow(m_x, w);
    XFlush(m_x);
  }
  void close(Window w) {
    XDestroyWindow(m_x, w);
    XFlush(m_x);
  }

private:
  bool viewable(Window w) const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(m_x, w, &attributes) && attributes.map_state == IsViewable;
  }
  // Openbox names its check window on the root, then lists its clients.
  bool windowManagerRuns() const {
    const Window root = DefaultRootWindow(m_x);
    const Atom check = XInternAtom(m_x, "_NET_SUPPORTING_WM_CHECK", True);
    const Atom clients = XInternAtom(m_x, "_NET_CLIENT_LIST", True);
    if (check == None || clients == None) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(m_x, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
      found = count == 1;
      XFree(data);
    }
    data = nullptr;
    if (found && XGetWindowProperty(m_x, root, clients, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                                    &data) == Success)
      found = type == XA_WINDOW;
    if (data) XFree(data);
    return found;
  }

  QProcess m_xvfb, m_openbox;
  QByteArray m_previousDisplay, m_previousWayland;
  Display* m_x = nullptr;
};
