// Video calls in the whole app window, one after another: the signed-in
// user ("me") calls "dana", whose own call manager runs in this process with
// the test camera, on the fake backend's call hub. The app shows each call
// as it does for the user: the console on the messages page, its pictures
// drawing the cameras' frames, then minimised to the floating window with
// its own renderers, and back. Dana hangs up. What a call leaves behind
// stays in the process, so the resident size after the last call is held to
// the size after the first.

#include "real_calls_world.h"

#include "../realtime/background_task.h"

#include "features/calls/presentation/widgets/floating_call_pip.h"
#include "shell/links/app_link_service.h"
#include "features/calls/services/call_push_bridge.h"
#include "core/shared/navigation/logging_navigator_observer.h"
#include "shell/navigation/my_app.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <malloc.h>

#include <algorithm>

namespace {

// The process's resident memory and its own part of it (its heap, stacks
// and buffers, without the libraries mapped from their files), in KiB, once
// the allocator gave back what it could.
struct Resident {
  qint64 all = -1;
  qint64 own = -1;
};
Resident resident() {
  malloc_trim(0);
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return {};
  const QString text = QString::fromLatin1(status.readAll());
  const auto kib = [&](const char* key) {
    const auto m = QRegularExpression(QLatin1String(key) + QStringLiteral(R"(:\s*(\d+) kB)")).match(text);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
  };
  return {kib("VmRSS"), kib("RssAnon")};
}

class CallMemoryTest : public RealCallsWorld {
protected:
  void SetUp() override {
    RealCallsWorld::SetUp();
    dana = person("dana", QStringLiteral("tone-660"), QStringLiteral("green"));
    dana->initialize();
    app = std::make_unique<MyApp>();
    app->resize(900, 700);
    app->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FloatingCallPiP::attached() != nullptr; }, 20000));
    calls().initialize();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls().hub().isConnected() && dana->hub().isConnected(); }, 20000));
  }
  void TearDown() override {
    if (calls().isCallLive()) {
      BackgroundTask<> end(calls().endCall());
      (void)end.wait();
    }
    app.reset();
    dana.reset();
    AppLinkService::instance().setPorts({});
    RealCallsWorld::TearDown();
  }
  // Real time for the media, the fake clock for the app's timers.
  bool await(const std::function<bool()>& done, int ms) {
    return QTest::qWaitFor(
        [&] {
          clock.advance(Millis(20));
          return done();
        },
        ms);
  }
  // One video call as the user has it: the console, then the floating
  // window, then the console again; Dana hangs up.
  void oneCall() {
    FloatingCallPiP* pip = FloatingCallPiP::attached();
    ASSERT_TRUE(pip);
    CallPushBridge::expandCall();
    // As a call link places it: the call's page first, then the call.
    BackgroundTask<> page(CallPushBridge::ensureCallConsoleVisible());
    BackgroundTask<> start(calls().startCall("dana", true));
    ASSERT_TRUE(await([&] { return dana->hasPendingIncomingOffer(); }, 15000));
    BackgroundTask<> shown(CallPushBridge::ensureCallConsoleVisible());
    BackgroundTask<> answer(dana->acceptCall(true));
    ASSERT_TRUE(await([&] { return connected(calls()) && connected(*dana); }, 20000));
    ASSERT_TRUE(await([&] { return app->findChild<QWidget*>("call-console-main-video") != nullptr; }, 10000))
        << "the console shows the call; the page is " << LoggingNavigatorObserver::currentRouteName().toStdString();
    await([] { return false; }, 1500);
    CallPushBridge::minimizeCall();
    ASSERT_TRUE(await([&] { return pip->isShown() && pip->renderersReady(); }, 10000)) << "the floating window shows";
    await([] { return false; }, 1500);
    CallPushBridge::expandCall();
    await([] { return false; }, 1000);
    BackgroundTask<> hangUp(dana->endCall());
    ASSERT_TRUE(await([&] { return calls().phase() == CallPhase::idle && dana->phase() == CallPhase::idle; }, 20000));
    // The pipelines' threads end.
    await([] { return false; }, 3000);
  }

  std::unique_ptr<CallManager> dana;
  std::unique_ptr<MyApp> app;
};

// A call may leave a little behind (a history row, a log line), never its
// pictures: two megabytes a call at most over twelve calls after the first.
// A reading can catch a pipeline's thread still holding its buffers; one
// that grows with every call shows in all of the last three, so their
// least is what the calls kept.
TEST_F(CallMemoryTest, TwelveVideoCallsWithTheScreensKeepAtMostTwoMegabytesACall) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator holds what is freed in a quarantine of its own";
#endif
  constexpr int rounds = 12;
  oneCall();
  if (HasFatalFailure()) return;
  const Resident warm = resident();
  ASSERT_GT(warm.all, 0);
  QList<Resident> after;
  for (int i = 0; i < rounds; ++i) {
    oneCall();
    if (HasFatalFailure()) return;
    after.append(resident());
  }
  const auto kept = [&](qint64 Resident::*part) {
    qint64 least = after.last().*part;
    for (int i = rounds - 3; i < rounds; ++i) least = std::min(least, after[i].*part);
    return double(least - warm.*part) / rounds / 1024.0;
  };
  QStringList seen;
  for (const Resident& r : after) seen.append(QStringLiteral("%1/%2").arg(r.all / 1024.0, 0, 'f', 1).arg(r.own / 1024.0, 0, 'f', 1));
  const std::string trail = QStringLiteral("after the first call %1/%2 MiB (resident/own), then %3")
                                .arg(warm.all / 1024.0, 0, 'f', 1)
                                .arg(warm.own / 1024.0, 0, 'f', 1)
                                .arg(seen.join(' '))
                                .toStdString();
  RecordProperty("kept_mib_a_call", QStringLiteral("%1 resident, %2 own").arg(kept(&Resident::all), 0, 'f', 2)
                                         .arg(kept(&Resident::own), 0, 'f', 2).toStdString());
  RecordProperty("readings", trail);
  EXPECT_LE(kept(&Resident::all), 2.0) << "MiB resident a call; " << trail;
  EXPECT_LE(kept(&Resident::own), 2.0) << "MiB of its own a call; " << trail;
}

}  // namespace

// A call placed from a link (a web page's call button) shows the call's page
// while it rings out, as a call placed from the app does.
TEST_F(CallMemoryTest, ACallFromALinkShowsTheCallsPage) {
  AppLinkPorts yes;
  yes.confirm = [](LinkConfirmation) -> QCoro::Task<bool> { co_return true; };
  AppLinkService::instance().setPorts(std::move(yes));
  const auto page = [] { return LoggingNavigatorObserver::currentRouteName(); };
  ASSERT_NE(page(), QLatin1String(CallPushBridge::callRoute));
  const QUrl link(QStringLiteral("halvix://call/dana?video=true"));
  BackgroundTask<> open(AppLinkService::instance().handleUri(link));
  ASSERT_TRUE(await([&] { return dana->hasPendingIncomingOffer(); }, 15000));
  EXPECT_TRUE(await([&] { return page() == QLatin1String(CallPushBridge::callRoute); }, 5000))
      << "the page is " << page().toStdString();
}
