#pragma once

// Where call audio plays. The route last chosen is the app's (the calls and
// the voice chat share it; the app root keeps it). What belongs to one call
// is the call's own `CallAudioRoute`, made with it and gone with it: whether
// the user chose a route during the call and whether every remote voice is
// muted. On this desktop platform routes are only recorded (the system
// routes the sound itself), no output is probed or watched and nothing
// switches a route by itself.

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
  static bool speakerActive() { return currentRoute() == AudioRoute::speaker; }
  static AudioRouteChanges& routeChanges();

  // Earpiece and speaker, in that order.
  static QCoro::Task<QList<AudioRoute>> availableRoutes();
  // Completes at once on a desktop; throws when the route applier does,
  // and the route is then not recorded.
  static void setRoute(AudioRoute route);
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

// One call's part in the audio: every call starts with no route chosen and
// remote audio on, and what the user sets here goes with the call.
class CallAudioRoute {
public:
  CallAudioRoute() = default;
  CallAudioRoute(const CallAudioRoute&) = delete;
  CallAudioRoute& operator=(const CallAudioRoute&) = delete;

  // Whether the user chose the route during this call.
  bool manualChoice() const { return m_manualChoice; }
  // Whether every remote voice of this call is muted.
  bool outputMuted() const { return m_outputMuted; }
  void setOutputMuted(bool muted) { m_outputMuted = muted; }
  // A wired headset, else Bluetooth, else the speaker for video and the
  // earpiece for voice; nothing once the user chose during the call.
  void applyDefault(bool video);
  // The user's choice, which stands for the rest of the call.
  void setRouteManual(AudioRoute route);
  void setSpeakerManual(bool on);
  // A room this call grows from hands over what the user set.
  void continueFrom(const CallAudioRoute& other);

private:
  bool m_manualChoice = false;
  bool m_outputMuted = false;
};

// A route's name in the interface's language.
namespace AudioRouteL10n {
QString localizedLabel(AudioRoute route, const AppLocalizations& texts);
}  // namespace AudioRouteL10n
