#pragma once

// The calls of the Messages screen, without any widget: placing a call (the
// outgoing log, the call manager, the reload of the history), the choices
// after a call nobody answered, following the call manager (which page
// shows, the screen's call flags, the call page's visibility), answering,
// declining, ending and minimising, the video renderers and their bindings,
// and adding people to a call.

#include "core/runtime/clock.h"
#include "features/calls/presentation/widgets/call_video_renderer.h"
#include "features/calls/presentation/widgets/halvix_call_console.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_no_answer_action.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CallSurfaceController : public QObject {
  Q_OBJECT
public:
  static constexpr Millis historyAfterStart{500};
  static constexpr Millis historyAfterAnswer{500};
  static constexpr Millis historyAfterEnd{800};
  static constexpr Millis rebindAfterExpand{160};
  static constexpr int voiceNoteLimitSeconds = 120;
  static constexpr std::array<int, 4> nudgeChecksMs{180, 450, 800, 1200};

  struct Self {
    QString userId, firstName, lastName, pictureUrl;
  };

  struct Ports {
    std::function<void(const QString& text)> showMessage;
    std::function<QVariantMap(const QString& userId)> profileFor;  // empty when unknown
    std::function<QVariantList()> connections;
    std::function<Self()> self;
    // The history's delayed reload after a call ended.
    std::function<void()> scheduleHistoryRefresh;
    // Runs after the next frame.
    std::function<void(std::function<void()>)> afterFrame;
    // The full-screen pages and the follow-ups of an unanswered call (nobody
    // answered, or the callee was in another call).
    std::function<QCoro::Task<std::optional<CallNoAnswerAction>>(QString name, std::optional<QString> avatar,
                                                                  CallUnanswered why)>
        noAnswer;
    std::function<QCoro::Task<>(QVariantMap user)> openChat;
    std::function<QCoro::Task<>(QString peerId, int limitSeconds)> recordVoiceNote;
    std::function<QCoro::Task<>(QString peerId)> recordVideoNote;
    std::function<QCoro::Task<std::optional<QStringList>>(QVariantList candidates)> pickConnections;
    std::function<QCoro::Task<>(QString userId)> resolveCaller;
    // The caller index's remembered name of a person (empty when none), and
    // its rebuild, started before people are picked.
    std::function<QString(const QString& userId)> cachedCallerName;
    std::function<void()> refreshCallers;
    std::function<std::unique_ptr<CallVideoRenderer>()> makeRenderer;
    // The call manager's group steps; the manager's own when unset.
    std::function<QCoro::Task<std::optional<QString>>(QString userId, QVariantMap roomInfo)> upgradeToGroup;
    std::function<QCoro::Task<>(QString userId, QVariantMap roomInfo)> inviteToGroup;
    std::function<QCoro::Task<std::optional<QString>>(QStringList userIds, QVariantMap info, bool video)> startGroupCall;
  };

  explicit CallSurfaceController(QObject* parent = nullptr);
  ~CallSurfaceController() override;
  void setPorts(Ports ports);
  // Follows the call manager and the push bridge from now on.
  void start();
  void dispose();
  bool isMounted() const { return m_mounted; }

  // --- placing a call
  QCoro::Task<> startCall(QString peerId, bool video);
  QCoro::Task<> showNoAnswerResult(CallUnanswered why = CallUnanswered::noAnswer);
  QVariantMap calleeUserMap(const QString& peerId) const;
  const std::optional<QString>& lastCalleeId() const { return m_lastCalleeId; }
  bool isNoAnswerShown() const { return m_noAnswerShown; }

  // --- the surface
  void handleCallUpdate();
  bool showsLiveCall() const;
  bool shouldShowInAppIncoming() const;
  bool isCallMinimized() const { return m_callMinimized; }
  bool isIncomingPageVisible() const { return m_incomingPageVisible; }
  QCoro::Task<> answerCall(bool video);
  QCoro::Task<> declineIncoming();
  QCoro::Task<> endCall();
  void minimizeCall();
  void handleMinimizedChanged();
  void handleIncomingCallPageRequest();
  // While minimised with something going on, the screen is drawn again.
  void autoDetachPip();

  // What the incoming page shows.
  struct Incoming {
    QString callerId, name, status, brand;
    std::optional<QString> avatar;
    bool group = false, video = false;
  };
  std::optional<Incoming> incoming() const;
  QString activeCallPeerName() const;
  std::optional<QString> activeCallPeerAvatar() const;

  // --- renderers
  CallVideoRenderer& localRenderer() { return *m_local; }
  CallVideoRenderer& remoteRenderer() { return *m_remote; }
  CallVideoRenderer& screenRenderer() { return *m_screen; }
  const CallRendererMap& groupCameraRenderers() const { return m_groupCameras; }
  const CallRendererMap& groupScreenRenderers() const { return m_groupScreens; }
  static QString streamSignature(const CallMediaStream& stream);
  std::optional<QString> signatureOf(const CallVideoRenderer& renderer) const;
  void bindRenderer(CallVideoRenderer& renderer, const std::optional<CallMediaStream>& stream);
  void bindScreenRenderer();
  void nudgeLocalRenderer();
  void nudgeRemoteRenderer();
  QCoro::Task<> syncGroupRenderers();
  void disposeGroupRenderers();
  void forceRebindCallRenderers();

  // --- adding people
  QCoro::Task<> showAddPeoplePicker();
  // A group call with the people picked of `candidates`; nothing starts when
  // nobody is picked.
  QCoro::Task<> startGroupCallFromPicker(QVariantList candidates, bool video);
  QVariantMap inviteRoomInfo() const;
  QString selfDisplayName() const;
  std::optional<QString> selfAvatarUrl() const;
  QString groupParticipantName(const QString& userId);
  std::optional<QString> groupParticipantAvatar(const QString& userId) const;
  const QSet<QString>& groupNameLookups() const { return m_groupNameLookups; }

  // The person's name as calls show it: the connection name, the caller
  // index's name, the offer's label, the e-mail, then the id (cut to eight
  // characters); `fallback` where that gives nothing.
  static QString personDisplayName(const QString& fallback, const QString& userId,
                                   const std::optional<QString>& connectionName,
                                   const std::optional<QString>& offerLabel, const std::optional<QString>& email,
                                   const std::optional<QString>& cachedName = std::nullopt);

Q_SIGNALS:
  // The screen draws again.
  void changed();

private:
  void rebuild();
  void show(const QString& text);
  QVariantMap profile(const QString& userId) const;
  std::optional<QString> cachedName(const QString& userId) const;
  static std::optional<QString> connectionName(const QVariantMap& profile);
  static std::optional<QString> nonEmpty(const QString& text);
  void assign(CallVideoRenderer& renderer, std::optional<CallMediaStream> stream, bool& failed);
  void detach(CallVideoRenderer& renderer);
  void detachFixed();
  void nudge(bool local);
  void checkNudge(bool local);
  QCoro::Task<> syncGroupRenderersOnce();
  QCoro::Task<> refreshHistoryAfter(Millis delay);
  std::unique_ptr<CallVideoRenderer> makeRenderer() const;

  Ports m_ports;
  bool m_mounted = true;
  bool m_started = false;
  std::optional<QString> m_lastCalleeId;
  std::optional<QString> m_lastCalleeName;
  std::optional<QString> m_lastCalleeAvatar;
  bool m_lastCallWasVideo = false;
  bool m_noAnswerShown = false;
  bool m_callMinimized = false;
  bool m_incomingPageVisible = false;
  bool m_remoteNudged = false;
  bool m_localNudged = false;
  CallPhase m_lastPhase = CallPhase::idle;

  std::unique_ptr<CallVideoRenderer> m_local, m_remote, m_screen;
  CallRendererMap m_groupCameras, m_groupScreens;
  QHash<const CallVideoRenderer*, QString> m_signatures;
  bool m_syncRunning = false;
  bool m_syncAgain = false;
  std::vector<ClockTimer> m_timers;
  QSet<QString> m_groupNameLookups;
};
