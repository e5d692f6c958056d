// The program: creates the window, starts the application and runs the
// event loop until the window closes.

#include "app_links_host.h"
#include "engine_library.h"
#include "share_host.h"
#include "core/runtime/exit_after_first_paint.h"
#include "tavoli_window.h"
#include "windows/title_bar.h"

#include "core/runtime/memory_return.h"
#include "core/runtime/private_files.h"
#include "core/runtime/quit_on_signal.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFontDatabase>
#include <QPointer>
#include <QThreadPool>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Exceptions that escape an event handler reach the application's handler
// instead of ending the process.
class HostApplication : public QApplication {
public:
  using QApplication::QApplication;
  Engine* engine = nullptr;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      if (engine) engine->handleUncaught(std::current_exception());
      return false;
    }
  }
};

// Before the window exists, a fatal message means the toolkit could not
// reach the display: that is "no window", exit code 1.
void startupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& text) {
  std::fprintf(stderr, "%s\n", qPrintable(text));
  if (type == QtFatalMsg) std::_Exit(1);
}

QStringList CollectEntrypointArguments(const QStringList& all) { return all.mid(1); }

// On X, the event loop's first turn makes the screen reader bridge, which
// waits for the session bus (where none runs yet, one is started through
// dbus-launch). Connected on a thread of its own while this one loads the
// library and builds the window, the bus is there when the loop asks.
class SessionBusWarmUp {
public:
  SessionBusWarmUp() {
    if (QGuiApplication::platformName() != u"xcb") return;
    m_thread = std::thread([] { (void)QDBusConnection::sessionBus(); });
  }
  ~SessionBusWarmUp() {
    if (m_thread.joinable()) m_thread.join();
  }
  SessionBusWarmUp(const SessionBusWarmUp&) = delete;
  SessionBusWarmUp& operator=(const SessionBusWarmUp&) = delete;

private:
  std::thread m_thread;
};

}  // namespace

int main(int argc, char** argv) {
  MemoryReturn::setUpAllocator();
  // Before anything is written: what the program creates is the user's alone.
  PrivateFiles::restrictNewFiles();
  attachHostConsole();
  qInstallMessageHandler(startupMessageHandler);
  HostApplication app(argc, argv);
  qInstallMessageHandler(nullptr);
  app.setApplicationName("halvix");
  app.setOrganizationName("halvix");
  app.setQuitOnLastWindowClosed(false);
  // The raster engine spreads large pictures over Qt's global pool (a page
  // of camera streams keeps a thread per core filling frames); its idle
  // threads go two seconds after such a page rather than thirty, each
  // holding its stack and allocator caches until then.
  QThreadPool::globalInstance()->setExpiryTimeout(2000);
  SessionBusWarmUp sessionBus;

  // SIGTERM, SIGINT and SIGHUP close the window like the user would, and
  // main() returns, so everything the application owns is torn down. Set up
  // before anything runs: a signal that comes during start-up waits for the
  // event loop.
  QPointer<QWidget> shown;
  QuitOnSignal quitOnSignal([&shown] {
    if (shown) shown->close();
    QCoreApplication::quit();
  });

  EngineProject project{QDir(QCoreApplication::applicationDirPath()).filePath("data"),
                        CollectEntrypointArguments(QCoreApplication::arguments())};

  // The application library loads on a thread of its own while this one
  // claims the profile and reads the system's fonts, which the application's
  // first screen needs too; the window waits for the library.
  EngineLibrary library(QDir(project.dataPath).filePath(QStringLiteral("app")));
  library.startLoading();

  // One instance per user profile: a later launch hands its link over and leaves.
  auto& links = HostAppLinks::instance();
  const QString launchLink = HostAppLinks::linkFromArguments(project.entrypointArguments);
  // Files or a shared text go over whole, so the running instance copies them itself.
  const bool sharing = HostShare::hasShare(project.entrypointArguments);
  switch (links.claim(sharing ? HostShare::handOffLine(project.entrypointArguments) : launchLink)) {
    case SingleInstance::Outcome::claimed: break;
    case SingleInstance::Outcome::handedOver: return 0;
    case SingleInstance::Outcome::refused:
      std::fprintf(stderr, "the link socket is served by another user; nothing was handed over\n");
      return 1;
    case SingleInstance::Outcome::unreachable:
      std::fprintf(stderr, "halvix already runs for this profile but does not answer\n");
      return 1;
  }
  // The socket goes and the lock is free however main() returns.
  struct ReleaseOnReturn {
    ~ReleaseOnReturn() { HostAppLinks::instance().release(); }
  } releaseOnReturn;
  links.setInitialLink(launchLink);
  if (sharing)
    HostShare::instance().setInitialShare(HostShare::shareFromArguments(project.entrypointArguments, HostShare::shareFolder()));

  QFontDatabase::families();  // the font reading, beside the library's load

  auto window = std::make_unique<TavoliWindow>(project, library);
  if (!window->Open(QStringLiteral("halvix"), QPoint(10, 10), QSize(1280, 720))) {
    window.reset();
    return 1;
  }
  app.engine = window->engine();
  window->SetQuitWhenClosed(true);
  shown = window.get();
  links.setOnKnock([w = window.get()] {
    w->raise();
    w->activateWindow();
  });

  // Benchmarks measure start to first frame: leave once the window has painted
  // for the first time, without the teardown, which is no part of that figure.
  if (qEnvironmentVariableIsSet("HALVIX_EXIT_AFTER_FIRST_FRAME")) window->installEventFilter(new ExitAfterFirstPaint(&app));

  const int rc = app.exec();
  links.setOnKnock({});
  app.engine = nullptr;
  window.reset();
  return rc;
}
