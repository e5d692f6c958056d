#include "core/services/remote_control/remote_control_service.h"

#include "core/runtime/async.h"

#include <QList>
#include <QPointer>

#include <algorithm>
#include <deque>
#include <exception>

RemoteControlService& RemoteControlService::instance() { return AccountSession::current().get<RemoteControlService>(); }

namespace {
// Releases that must still reach the computer after the service is gone.
QCoro::Task<> injectReleases(std::deque<RemoteControlEvent> events) {
  RemoteInputInjector injector;
  for (RemoteControlEvent& event : events) {
    try {
      co_await injector.inject(std::move(event));
    } catch (const std::exception&) {
      // The event is lost; the next one still goes.
    }
  }
}
}  // namespace

// The account's session ends: whatever is held down on this computer is
// released, also what was queued and not injected yet.
RemoteControlService::~RemoteControlService() {
  if (m_state == RemoteControlState::beingControlled) releaseHeld();
  std::deque<RemoteControlEvent> releases;
  for (Queued& q : m_queue)
    if (q.release) releases.push_back(std::move(q.event));
  m_queue.clear();
  if (!releases.empty()) fireAndForget(injectReleases(std::move(releases)), QStringLiteral("remote_control.release"));
}

void RemoteControlService::set(RemoteControlRole role, RemoteControlState state, std::optional<QString> peer) {
  if (m_state == RemoteControlState::beingControlled && state != RemoteControlState::beingControlled) releaseHeld();
  m_role = role;
  m_state = state;
  m_peer = std::move(peer);
  notifyListeners();
}

void RemoteControlService::toIdle() { set(RemoteControlRole::none, RemoteControlState::idle, std::nullopt); }

QCoro::Task<> RemoteControlService::send(QString peer, RemoteControlEvent event) {
  if (!m_sender) co_return;
  const Sender sender = m_sender;
  try {
    co_await sender(peer, event.toJson());
  } catch (...) {
    // The two sides may disagree until the next stop or the end of the call.
  }
}

QCoro::Task<> RemoteControlService::requestControl(QString peerUserId) {
  if (m_state != RemoteControlState::idle) co_return;
  set(RemoteControlRole::controller, RemoteControlState::requesting, peerUserId);
  co_await send(peerUserId, RemoteControlEvent::control(RemoteControlKind::requestControl));
}

QCoro::Task<RemoteControlAcceptance> RemoteControlService::acceptIncoming() {
  if (m_state != RemoteControlState::incomingRequest || !m_peer) co_return RemoteControlAcceptance::withdrawn;
  const QString peer = *m_peer;
  const bool ready = co_await m_injector.ensureReady();
  // The request may have been withdrawn or the call ended meanwhile.
  if (m_state != RemoteControlState::incomingRequest || m_peer != peer) co_return RemoteControlAcceptance::withdrawn;
  if (!ready) {
    co_await send(peer, RemoteControlEvent::control(RemoteControlKind::denyControl));
    if (m_state == RemoteControlState::incomingRequest && m_peer == peer) toIdle();
    co_return RemoteControlAcceptance::unavailableHere;
  }
  set(RemoteControlRole::controlled, RemoteControlState::beingControlled, peer);
  co_await send(peer, RemoteControlEvent::control(RemoteControlKind::grantControl));
  co_return RemoteControlAcceptance::granted;
}

QCoro::Task<> RemoteControlService::declineIncoming() {
  if (m_state != RemoteControlState::incomingRequest || !m_peer) co_return;
  const QString peer = *m_peer;
  co_await send(peer, RemoteControlEvent::control(RemoteControlKind::denyControl));
  if (m_state == RemoteControlState::incomingRequest && m_peer == peer) toIdle();
}

QCoro::Task<> RemoteControlService::sendInput(RemoteControlEvent event) {
  if (m_state != RemoteControlState::controlling || !m_peer || !event.isInputPlane()) co_return;
  co_await send(*m_peer, event);
}

QCoro::Task<> RemoteControlService::stop() {
  const std::optional<QString> peer = m_peer;
  toIdle();
  if (peer) co_await send(*peer, RemoteControlEvent::control(RemoteControlKind::stopControl));
}

void RemoteControlService::reset() {
  if (m_state == RemoteControlState::idle) return;
  toIdle();
}

bool RemoteControlService::handleInbound(const QString& senderUserId, const QJsonObject& object,
                                         const QString& callPeerUserId) {
  const auto event = RemoteControlEvent::fromJson(object);
  if (!event) return false;
  // Only the other participant of the call may ask for or steer control.
  if (senderUserId.isEmpty() || senderUserId != callPeerUserId) return true;
  const bool peerMatches = m_peer && *m_peer == senderUserId;
  switch (event->kind) {
    case RemoteControlKind::requestControl:
      if (m_state == RemoteControlState::idle)
        set(RemoteControlRole::controlled, RemoteControlState::incomingRequest, senderUserId);
      break;
    case RemoteControlKind::grantControl:
      if (m_state == RemoteControlState::requesting && peerMatches)
        set(RemoteControlRole::controller, RemoteControlState::controlling, m_peer);
      break;
    case RemoteControlKind::denyControl:
      if (m_role == RemoteControlRole::controller && peerMatches) toIdle();
      break;
    case RemoteControlKind::stopControl:
      if (peerMatches) toIdle();
      break;
    default:
      if (m_state == RemoteControlState::beingControlled && peerMatches) enqueueInjection(*event, false);
      break;
  }
  return true;
}

void RemoteControlService::enqueueInjection(RemoteControlEvent event, bool release) {
  m_queue.push_back(Queued{std::move(event), release});
  if (m_pumping) return;
  m_pumping = true;
  fireAndForget(pumpInjections(), QStringLiteral("remote_control.inject"));
}

QCoro::Task<> RemoteControlService::pumpInjections() {
  const QPointer<RemoteControlService> self(this);
  while (!m_queue.empty()) {
    Queued next = std::move(m_queue.front());
    m_queue.pop_front();
    // Consent is checked again at the moment of injection: events accepted
    // before control ended are dropped, releases still go out.
    if (!next.release && m_state != RemoteControlState::beingControlled) continue;
    if (!next.release) track(next.event);
    try {
      co_await m_injector.inject(next.event);
    } catch (const std::exception&) {
      // The event is lost; the next one still goes.
    }
    if (!self) co_return;  // the destructor handed the releases on
  }
  m_pumping = false;
}

void RemoteControlService::track(const RemoteControlEvent& event) {
  if (event.x) m_lastX = *event.x;
  if (event.y) m_lastY = *event.y;
  const int button = static_cast<int>(event.button.value_or(PointerButton::left));
  switch (event.kind) {
    case RemoteControlKind::keyDown:
      if (event.kc) m_heldKeys.insert(*event.kc);
      break;
    case RemoteControlKind::keyUp:
      if (event.kc) m_heldKeys.remove(*event.kc);
      break;
    case RemoteControlKind::pointerDown:
      m_heldButtons.insert(button);
      break;
    case RemoteControlKind::pointerUp:
      m_heldButtons.remove(button);
      break;
    default:
      break;
  }
}

void RemoteControlService::releaseHeld() {
  QList<qint64> keys(m_heldKeys.begin(), m_heldKeys.end());
  std::sort(keys.begin(), keys.end());
  QList<int> buttons(m_heldButtons.begin(), m_heldButtons.end());
  std::sort(buttons.begin(), buttons.end());
  m_heldKeys.clear();
  m_heldButtons.clear();
  for (const qint64 kc : keys) enqueueInjection(RemoteControlEvent::keyUp(kc), true);
  for (const int button : buttons)
    enqueueInjection(RemoteControlEvent::pointerUp(static_cast<PointerButton>(button), m_lastX, m_lastY), true);
}

