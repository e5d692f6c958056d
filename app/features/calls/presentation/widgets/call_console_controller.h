#pragma once

// The call console's state and logic, without widgets: what the console
// shows of the call (the status line, the timer, the quality, the banners,
// which picture is main), and every action of the controls and the sheets.
// The self-view card (CallSelfViewCard), the controls' auto-hide
// (CallControlsHide) and the more sheet with the screen share
// (CallConsoleMore) are parts of their own. The call is read and changed
// only through the console's calls port; the console owns no media.

#include "core/runtime/clock.h"
#include "l10n/keys/call.h"
#include "features/calls/services/call_background_effects.h"
#include "features/calls/presentation/widgets/call_console_calls.h"
#include "features/calls/presentation/widgets/call_console_more.h"
#include "features/calls/presentation/widgets/call_controls_hide.h"
#include "features/calls/presentation/widgets/call_reaction_overlay.h"
#include "features/calls/presentation/widgets/call_self_view_card.h"
#include "features/calls/services/call_assistant.h"

#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class ConsoleAssistantAudio;
class ConsoleAssistantRoom;

enum class CallConsoleSheet { audioRoute, reactions, more, effects };

// A background the effects sheet offers.
struct CallBackgroundPreset {
  QString name;  // its key in the console's names
  QString asset;
  tx::Key<> label;
};

// The cameras of one of the console's pictures: several as a tile, or one.
struct CallConsoleCameras {
  QList<CallMediaTrack> tracks;
  QStringList labels;
  bool multi = false;
};

struct CallConsoleViewerRequest {
  QString senderId;  // "__self__" for the user's own cameras
  QString title;
  bool mine = false;
  int index = 0;
};

class HalvixCallConsoleController : public QObject {
  Q_OBJECT
public:
  static constexpr Millis hideAfter{5000};

  static const QStringList& quickReactions();
  static const QList<CallBackgroundPreset>& backgroundPresets();

  struct Ports {
    std::function<void(const QString& text)> showMessage;
    // Whether the page has a place for snack bars.
    std::function<bool()> hasSnackBarHost;
    // Each completes when what it opened has closed.
    std::function<QCoro::Task<>(CallConsoleSheet sheet)> openSheet;
    std::function<QCoro::Task<std::optional<QString>>()> pickSticker;
    std::function<QCoro::Task<std::optional<QString>>(std::optional<QString> currentId, QString title)> pickScreenSource;
    std::function<QCoro::Task<>()> openMultiCameraPicker;
    std::function<QCoro::Task<>(CallConsoleViewerRequest request)> openMultiCamViewer;
    std::function<QCoro::Task<std::optional<AiGroupJoinChoice>>()> joinSheet;
    // A picture's file, none when cancelled; throws when picking failed.
    std::function<QCoro::Task<std::optional<QString>>()> pickPhoto;
    std::function<void()> haptic;
    // Whether one of the console's controls has the keyboard: the controls
    // do not hide from under it.
    std::function<bool()> controlHasFocus;
  };

  HalvixCallConsoleController(std::unique_ptr<CallConsoleCalls> calls, QString remoteName, QObject* parent = nullptr);
  ~HalvixCallConsoleController() override;
  void setPorts(Ports ports) { m_ports = std::move(ports); }
  Ports& ports() { return m_ports; }
  // Takes the main-view choice from the call and starts following it.
  void start();
  void dispose();
  bool isMounted() const { return m_mounted; }
  CallConsoleCalls& calls() { return *m_calls; }
  CallReactionOverlayController& reactions() { return m_reactions; }
  void setRemoteName(const QString& name) { m_remoteName = name; }
  const QString& remoteName() const { return m_remoteName; }
  // A snack bar, while the console is mounted.
  void show(const QString& text);

  // --- what the call shows
  bool remoteHasVideo() const;
  bool localHasVideo() const;
  bool showSelfMain() const;
  bool mainHasVideo() const { return showSelfMain() ? localHasVideo() : remoteHasVideo(); }
  bool pipHasVideo() const { return showSelfMain() ? remoteHasVideo() : localHasVideo(); }
  std::optional<CallQuality> quality() const;
  bool isReconnecting() const;
  QString timer() const { return timerText(m_calls->durationSeconds()); }
  QString statusLine() const;
  // "07:03" and on past an hour ("75:03").
  static QString timerText(int seconds);
  bool showsConnectionBanner() const;
  bool showsQualityPill() const { return quality() && !isReconnecting(); }
  // The screen and its sharer's camera take the console.
  bool screenShareLayout() const;
  bool peerScreenIsMain() const { return m_calls->remoteScreenSharing(); }
  // The cameras the main picture and the card show.
  CallConsoleCameras mainCameras() const;
  CallConsoleCameras pipCameras() const;

  // --- the self-view card
  CallSelfViewCard& card() { return m_card; }
  const CallSelfViewCard& card() const { return m_card; }
  bool showsSideButtons() const;

  // --- choices
  // They hide `hideAfter` the last touch while in call, unless the keyboard
  // is on one of them; the console counts again once it leaves them.
  CallControlsHide& controls() { return m_controls; }
  bool selfFullscreen() const { return m_selfFullscreen; }
  void toggleSelfFullscreen();
  bool screenPrimary() const { return m_screenPrimary; }
  void toggleScreenPrimary();

  // --- the controls
  void toggleCamera();
  void toggleMute();
  QCoro::Task<> safeSwitchCamera();
  bool assistantBusy() const;
  QCoro::Task<> onAssistantTap();

  // --- sheets and their actions
  QCoro::Task<> openSheet(CallConsoleSheet sheet);
  // Lists the routes first; nothing opens when the console went meanwhile.
  QCoro::Task<> openAudioRouteSheet();
  const QList<AudioRoute>& routes() const { return m_routes; }
  QCoro::Task<> chooseRoute(AudioRoute route);
  void toggleOutputMute();
  void sendReaction(const QString& sticker);
  QCoro::Task<> openStickerPicker();
  // The more sheet's rows and what they do, the screen share among them.
  CallConsoleMore& more() { return m_more; }
  QCoro::Task<> openMultiCameraPicker();
  QCoro::Task<> openMultiCamViewer(int index, bool mine);
  // The effects sheet's own picture; the effect itself is
  // CallBackgroundController's.
  QCoro::Task<> pickBackgroundPhoto();

Q_SIGNALS:
  void changed();

private:
  void onCall();
  void onAudioRouteMoved();
  void ensureAssistant();

  std::unique_ptr<CallConsoleCalls> m_calls;
  QString m_remoteName;
  Ports m_ports;
  bool m_mounted = true;
  bool m_started = false;

  CallSelfViewCard m_card{[this] { Q_EMIT changed(); }};
  bool m_selfFullscreen = false;
  bool m_screenPrimary = true;
  CallControlsHide m_controls;
  CallConsoleMore m_more{*this};
  QList<AudioRoute> m_routes;

  CallReactionOverlayController m_reactions;
  std::unique_ptr<ConsoleAssistantAudio> m_assistantAudio;
  std::unique_ptr<ConsoleAssistantRoom> m_assistantRoom;
  // None when no assistant is offered.
  std::unique_ptr<CallAssistant::Seat> m_assistant;
  QList<QMetaObject::Connection> m_watches;
};
