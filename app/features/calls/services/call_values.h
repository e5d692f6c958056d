#pragma once

// The small values every call object and call screen names: the phase's
// breadcrumb name, a sticker a call's peer sent, the latch of an answer, the
// LAN switch of the call manager and the refusal of what this build lacks.

#include "core/services/session/account_calls.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <stdexcept>

// The status texts several call objects set.
namespace CallText {
inline const QString reconnecting = QStringLiteral("Reconnecting…");
inline const QString callEnded = QStringLiteral("Call ended");
inline const QString hubDown = QStringLiteral("Call signaling disconnected");
// The dead-peer guard ended the call: its media never came back.
inline const QString connectionLost = QStringLiteral("Call ended — connection lost");
// The callee declined because it is in another call.
inline const QString onAnotherCall = QStringLiteral("On another call");
}  // namespace CallText

namespace CallTasks {
// Runs `task`, swallowing (and reporting under `site`) what it throws: a
// room operation whose failure changes nothing.
QCoro::Task<> quietly(QCoro::Task<> task, QString site);
}  // namespace CallTasks

// "true" or "false", as breadcrumbs print a flag.
inline QString callFlagText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// "CallPhase.inCall", as breadcrumbs print it.
QString callPhaseName(CallPhase phase);

// Calling, connecting or in call.
inline bool callPhaseIsLive(CallPhase phase) {
  return phase == CallPhase::calling || phase == CallPhase::connecting || phase == CallPhase::inCall;
}

// One sticker the call's peer sent. Each one is a new value (its serial), so
// the same sticker twice is announced twice.
struct CallReaction {
  QString sticker;
  quint64 serial = 0;
  bool operator==(const CallReaction&) const = default;
};

// Keeps a second tap on "answer" from answering while the first runs.
class AcceptLatch {
public:
  bool tryBegin() {
    if (m_busy) return false;
    m_busy = true;
    return true;
  }
  void end() { m_busy = false; }
  bool busy() const { return m_busy; }

private:
  bool m_busy = false;
};

// What the LAN call trigger switches; the call manager is the one in the app.
class LanSignalingSwitch {
public:
  virtual ~LanSignalingSwitch() = default;
  virtual bool hasLanSignaling() const = 0;
  virtual QCoro::Task<> enableLanSignaling(QString displayName, QString userId) = 0;
  virtual QCoro::Task<> disableLanSignaling() = 0;
};

// What this build cannot do yet (group calls).
class CallUnavailableError : public std::runtime_error {
public:
  CallUnavailableError() : std::runtime_error("calls are not available in this build") {}
};
