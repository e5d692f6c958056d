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

#include <X11/Xlib.h>
#include <X11/Xutil.h>

class XvfbSession {
public:
  static bool available() {
    return !QStandardPaths::findExecutable("Xvfb").isEmpty() && !QStandardPaths::findExecutable("openbox").isEmpty();
  }

  // True once the screen answers.
  bool start() {
    const QString display = QStringLiteral(":%1").arg(90 + QCoreApplication::applicationPid() % 100);
    m_xvfb.start("Xvfb", {display, "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    m_previousDisplay = qgetenv("DISPLAY");
    m_previousWayland = qgetenv("WAYLAND_DISPLAY");
    qputenv("DISPLAY", display.toUtf8());
    qunsetenv("WAYLAND_DISPLAY");
    if (!QTest::qWaitFor([&] { return (m_x = XOpenDisplay(nullptr)) != nullptr; }, 10000)) return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    m_openbox.setProcessEnvironment(env);
    m_openbox.start("openbox", {"--sm-disable"});
    return true;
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

  // A 320×240 window filled with `pixel` (0xRRGGBB), mapped.
  Window openWindow(const char* name, unsigned long pixel) {
    const Window w = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 100, 100, 320, 240, 0, 0, pixel);
    XStoreName(m_x, w, name);
    XMapWindow(m_x, w);
    XFlush(m_x);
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
  QProcess m_xvfb, m_openbox;
  QByteArray m_previousDisplay, m_previousWayland;
  Display* m_x = nullptr;
};
