#pragma once

// The application's start: the shared preparation, the background services
// and the handler for pushes received in the background.

#include "core/runtime/async.h"
#include "platform/backend_client.h"
#include "products/app_product.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

class AccountSession;
class QWidget;

struct StartupState {
  bool backendReady = false;           // the back-end client started
  bool preparationWindowOver = false;  // the 3-second wait has ended
  bool consentApplied = false;
  Completer<bool> backendClientReady;
  // The engine shows the first screen in its window: the keyring waits for
  // that window's first frame.
  bool firstScreenInWindow = false;
  // The account session the signed-in steps last ran for: they run once for
  // each, also for one that began before anything listened.
  QPointer<QObject> signedInStepsRanFor;
};

StartupState& startupState();

// How long the six parallel preparation tasks may hold up the first screen.
inline constexpr Millis startupTaskWindow{3000};

QCoro::Task<> prepareSharedAppStartup(AppProduct product);
QCoro::Task<> initBackgroundServices();
// The modules' signed-in steps for `session`, once for each account session
// that is signed in: for every sign-in, and for a session restored before the
// background services listened.
void runSignedInSteps(AccountSession* session);
QCoro::Task<> handleBackgroundPush(RemoteMessage message);

// The zone handler: crash report (unless noise) and the diagnostic log.
void reportUncaught(const UncaughtError& error);
// The global hooks: the zone handler, std::terminate and the error boundary.
void installStartupErrorHandling();

// Files created from now on are the user's alone, and the profile's folders
// (and, off the UI thread, everything in them) are tightened.
void secureProfileFolders();

// Starts the crash-report client and then runs the app runner; may throw
// before or after running it.
using CrashClientStarter = std::function<void(const std::function<void()>& appRunner)>;
void startCrashClient(const std::function<void()>& appRunner);

// The whole start, as the engine runs it: preparation, crash reporter, the
// root component (through `startRoot`, exactly once), heartbeat and services.
QCoro::Task<> appMain(std::function<void()> startRoot, CrashClientStarter crashStarter = startCrashClient);
