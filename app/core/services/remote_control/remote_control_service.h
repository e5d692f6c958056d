#pragma once

// Remote control of a computer during a one-to-one call, both roles: the
// controller asks, the controlled user consents, then the controller's input
// travels as call reactions and is injected here. Only the call's peer is
// listened to, only while the user allows control; whatever is held down
// when control ends is released.

#include "core/app_root/account_session.h"
#include "core/runtime/value_notifier.h"
#include "core/services/remote_control/remote_control_event.h"
#include "core/services/remote_control/remote_input_injector.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <optional>

enum class RemoteControlRole { none, controller, controlled };
enum class RemoteControlState { idle, requesting, incomingRequest, controlling, beingControlled };
// How an Allow ended: the peer controls now, the request had gone by then,
// or this computer cannot take injected input (the peer is told no).
enum class RemoteControlAcceptance { granted, withdrawn, unavailableHere };

class RemoteControlService : public ChangeNotifier {
  Q_OBJECT
public:
  // Hands an event's wire form to the peer (the call manager's reaction send).
  using Sender = std::function<QCoro::Task<>(QString peerUserId, QJsonObject event)>;

  explicit RemoteControlService(AccountSession::Key) {}
  ~RemoteControlService() override;
  static RemoteControlService& instance();

  RemoteControlRole role() const { return m_role; }
  RemoteControlState state() const { return m_state; }
  const std::optional<QString>& peer() const { return m_peer; }

  void setSender(Sender sender) { m_sender = std::move(sender); }

  QCoro::Task<> requestControl(QString peerUserId);
  // The consent overlay's answers.
  QCoro::Task<RemoteControlAcceptance> acceptIncoming();
  QCoro::Task<> declineIncoming();
  // The capture layer's input; sent only while controlling.
  QCoro::Task<> sendInput(RemoteControlEvent event);
  QCoro::Task<> stop();
  // Back to idle without telling the peer (the call's connection is gone).
  void reset();

  // A reaction from `senderUserId` during the call with `callPeerUserId`.
  // False when it is not a remote-control event; anyone but the call's peer
  // changes nothing.
  bool handleInbound(const QString& senderUserId, const QJsonObject& object, const QString& callPeerUserId);

private:

  void set(RemoteControlRole role, RemoteControlState state, std::optional<QString> peer);
  void toIdle();
  QCoro::Task<> send(QString peer, RemoteControlEvent event);
  // Injection is serial, in arrival order, and each event is checked against
  // the consent state when its turn comes.
  void enqueueInjection(RemoteControlEvent event, bool release);
  QCoro::Task<> pumpInjections();
  void track(const RemoteControlEvent& event);
  // Queues the release of every key and button still held down.
  void releaseHeld();

  struct Queued {
    RemoteControlEvent event;
    bool release = false;
  };

  RemoteControlRole m_role = RemoteControlRole::none;
  RemoteControlState m_state = RemoteControlState::idle;
  std::optional<QString> m_peer;
  Sender m_sender;
  RemoteInputInjector m_injector;
  std::deque<Queued> m_queue;
  bool m_pumping = false;
  QSet<qint64> m_heldKeys;
  QSet<int> m_heldButtons;
  double m_lastX = 0;
  double m_lastY = 0;
};
