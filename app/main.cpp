// The application library's entry: the engine that the host program drives.
// It owns the app root: made before anything else, destroyed after the view.

#include "core/design_system/halvix_text_scale.h"
#include "core/runtime/async.h"
#include "core/runtime/exit_after_first_paint.h"
#include "core/runtime/service_owner.h"
#include "core/shared/navigation/frame_callbacks.h"
#include "core/shared/navigation/navigator.h"
#include "shell/navigation/my_app.h"
#include "shell/startup/app_startup.h"
#include "platform/engine_api.h"
#include "platform/method_channel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

// For the start-up benchmark: with HALVIX_EXIT_AFTER_ROUTE_FRAME naming a
// route ("/login"), the process leaves once that route is the navigator's
// current one and has been painted, so a figure can be taken at the screen
// the user waits for rather than at the splash.
void leaveAfterRouteFrame(Navigator* navigator) {
  const QString route = qEnvironmentVariable("HALVIX_EXIT_AFTER_ROUTE_FRAME");
  if (route.isEmpty() || !navigator) return;
  auto* leave = new ExitAfterFirstPaint(navigator);
  // The first route may be that one already.
  if (navigator->currentName() == route) {
    QCoreApplication::instance()->installEventFilter(leave);
    return;
  }
  QObject::connect(navigator, &Navigator::stackChanged, leave, [navigator, leave, route] {
    if (navigator->currentName() != route) return;
    QObject::disconnect(navigator, &Navigator::stackChanged, leave, nullptr);
    QCoreApplication::instance()->installEventFilter(leave);
  });
}

class HalvixEngine final : public Engine {
public:
  HalvixEngine(const EngineProject& project, QSize size) : m_root(std::make_unique<AppRoot>()), m_project(project) {
    // Text follows the desktop's font size; read before the theme sets the app's own font.
    HalvixTextScale::followDesktop();
    m_view = new QWidget;
    m_view->setObjectName("engine-view");
    m_view->resize(size);
    m_layout = new QStackedLayout(m_view);
    m_layout->setContentsMargins(0, 0, 0, 0);
  }

  ~HalvixEngine() override {
    if (m_view) delete m_view.data();
    // What the widgets let go of goes before the services it used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void run() {
    QPointer<QWidget> view = m_view;
    auto startRoot = [this, view] {
      if (!view) return;
      startupState().firstScreenInWindow = true;
      if (view->parentWidget()) {
        makeRoot();
        return;
      }
      // Made on the next turn of the loop, once the host has put the view in
      // its window: a tree built before would be restyled widget by widget
      // as it moves in. Until then the view's frames count, so that what
      // waits for the first frame keeps waiting for it.
      FrameCallbacks::instance().setFrameSource(view);
      QTimer::singleShot(0, view, [this] { makeRoot(); });
    };
    fireAndForget(appMain(startRoot), QStringLiteral("main"));
  }

  QWidget* view() override { return m_view; }

  void setNextFrameCallback(std::function<void()> callback) override {
    m_nextFrame = std::move(callback);
    if (m_framed) firstFrame();
  }

  void reloadSystemFonts() override {}

  void setNativeHandler(const QString& channel, NativeMethodHandler handler) override {
    MethodChannelRegistry::instance().setHandler(channel, std::move(handler));
  }

  void invokeAppMethod(const QString& channel, const MethodCall& call, std::unique_ptr<MethodResult> result) override {
    MethodChannelRegistry::instance().invokeApp(channel, call, std::move(result));
  }

  void setNativeStreamHandler(const QString& channel, NativeStreamHandler handler) override {
    MethodChannelRegistry::instance().setStreamHandler(channel, std::move(handler));
  }

  void handleUncaught(std::exception_ptr error) override { GuardedZone::report(error, QStringLiteral("uncaught")); }

private:
  void makeRoot() {
    if (m_rootWidget || !m_view) return;
    auto* root = new MyApp(m_view);
    m_rootWidget = root;
    m_layout->addWidget(root);
    leaveAfterRouteFrame(root->navigator());
    QObject::connect(root, &MyApp::firstFrameReady, m_view, [this] { firstFrame(); });
  }

  void firstFrame() {
    m_framed = true;
    if (m_nextFrame) std::exchange(m_nextFrame, {})();
  }

  std::unique_ptr<AppRoot> m_root;  // first made, last gone
  EngineProject m_project;
  QPointer<QWidget> m_view;
  QStackedLayout* m_layout = nullptr;
  QPointer<MyApp> m_rootWidget;
  std::function<void()> m_nextFrame;
  bool m_framed = false;
};

}  // namespace

extern "C" Q_DECL_EXPORT Engine* halvixCreateEngine(const EngineProject* project, QSize viewSize) {
  if (!project) return nullptr;
  auto* engine = new HalvixEngine(*project, viewSize);
  engine->run();
  return engine;
}
