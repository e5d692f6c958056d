#pragma once

// Where the order matters among the pieces the modules register and those
// of core and the shell (core/di/app_modules.h), each piece has a rank,
// lower first. These are the ranks of core's and the shell's own pieces; a
// module places its own between them.
namespace AppRanks {
// The services of the process, in the groups they are made in.
inline constexpr int configuration = 1000;
inline constexpr int storage = 2000;
inline constexpr int reports = 3000;
inline constexpr int platform = 4000;
inline constexpr int connectivity = 5000;
inline constexpr int appearance = 6000;
inline constexpr int languages = 7000;
inline constexpr int caches = 8000;
inline constexpr int lan = 9000;
inline constexpr int links = 10000;
inline constexpr int media = 11000;
inline constexpr int speech = 12000;
inline constexpr int window = 13000;
// The areas' own state is made last, so it goes first.
inline constexpr int areaState = 14000;

// The connections an account closes before the rest of its services.
inline constexpr int deviceHubsClose = 100;
inline constexpr int cameraFramesClose = 200;
inline constexpr int mqttClose = 300;
inline constexpr int dmsHubClose = 600;
inline constexpr int unreadClose = 1100;

// The shell's own steps once the first screen is drawn: the connectivity
// probe (and what follows it), the diagnostic log, the location, the links.
inline constexpr int connectivityStart = 100;
inline constexpr int diagnosticsStart = 200;
inline constexpr int locationStart = 300;
inline constexpr int linksStart = 400;

// What the splash starts for a restored session before it routes: the
// local AI runner, the account's calls, the realtime warm-up.
inline constexpr int localAiRunnerRestore = 100;
inline constexpr int callsRestore = 300;
inline constexpr int realtimeRestore = 400;

// The handling of a push that came while the app was in the background:
// the messages' notifications.
inline constexpr int messagesPush = 200;

// The window's layers, outermost first.
inline constexpr int appLockLayer = 100;
inline constexpr int snackBarLayer = 600;
inline constexpr int aiGlowLayer = 700;
inline constexpr int pageAssistLayer = 800;

// The actions at the end of the dashboard's app bar, in the order they are
// laid out: the notification bell, the account's avatar.
inline constexpr int bellAction = 100;
inline constexpr int avatarAction = 200;
}  // namespace AppRanks
