#pragma once

// Where call audio plays, for the whole app (the calls and the voice chat
// share it): the route last chosen, whether the user chose it during this
// call, and whether every remote voice is muted. On this desktop platform
// routes are only recorded (the system routes the sound itself), no output
// is probed and nothing switches a route by itself. The app root keeps it.

#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>

class AppLocalizations;

enum class AudioRoute { earpiece, speaker, bluetooth, wiredHeadset };

// The routes the system switched to by itself (none here).
class AudioRouteChanges : public QObject {
  Q_OBJECT
signals:
  void involuntaryRouteChange(AudioRoute route);
};

class CallAudioRouter {
public:
  static AudioRoute currentRoute();
  static bool manualChoice();
  static bool defaultBlocked();
  static bool outputMuted();
  static bool deviceWatchActive();
  static bool speakerActive() { return currentRoute() == AudioRoute::speaker; }
  static AudioRouteChanges& routeChanges();

  // Earpiece and speaker, in that order.
  static QCoro::Task<QList<AudioRoute>> availableRoutes();
  // A wired headset, else Bluetooth, else the speaker for video and the
  // earpiece for voice; nothing once the user chose during the call.
  static void applyDefaultForCallType(bool video);
  // Completes at once on a desktop; throws when the route applier does,
  // and the route is then not recorded.
  static void setRoute(AudioRoute route);
  static void setRouteManual(AudioRoute route);
  static void setSpeakerManual(bool on);
  // Every call starts on its default route with remote audio on.
  static void resetForNewCall();
  static void setOutputMuted(bool muted);
  static void startOutputDeviceWatch();
  static void stopOutputDeviceWatch();
  // Whether a Bluetooth and a wired output are there; neither is seen here.
  struct Outputs {
    bool bluetooth = false;
    bool wired = false;
  };
  static Outputs probeOutputs();
  // What applies a route before it is recorded (tests install one that
  // fails); null applies nothing, as a desktop does.
  using RouteApplier = std::function<void(AudioRoute route)>;
  static void setRouteApplier(RouteApplier applier);
};

// A route's name in the interface's language.
namespace AudioRouteL10n {
QString localizedLabel(AudioRoute route, const AppLocalizations& texts);
}  // namespace AudioRouteL10n
