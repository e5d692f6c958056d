#pragma once

// Switches LAN call signalling on while the mode is local-only and off
// otherwise. Mode changes are taken one step at a time, in order, so a quick
// run of changes never enables twice at once. A change of signed-in account
// also restarts a running session, so it never speaks for the previous user.

#include "core/runtime/async.h"
#include "core/services/lan/connectivity_controller.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class LanSignalingSwitch;

struct LanSelf {
  QString userId;
  QString displayName;
};

class LanCallTrigger : public QObject {
public:
  // The signed-in account's switch, asked for at each step.
  using SwitchOf = std::function<LanSignalingSwitch&()>;

  static LanCallTrigger& instance();
  // Tests make their own over their own controller and switch.
  LanCallTrigger(ConnectivityController& connectivity, LanSignalingSwitch& calls, QObject* parent = nullptr);
  LanCallTrigger(ConnectivityController& connectivity, SwitchOf calls, QObject* parent = nullptr);

  // Called once by the background start-up; later calls do nothing.
  static void attach();
  void attachOnce();
  bool isAttached() const { return m_attached; }

  // Queues one step for `mode`; completes when that step has run.
  QCoro::Task<> reconcile(ConnMode mode);
  // The signed-in user and the label of their saved account (else the user
  // id); null when nobody is signed in.
  static QCoro::Task<std::optional<LanSelf>> resolveSelf();

private:
  QCoro::Task<> step(ConnMode mode, bool restart);
  void onAccountChanged();
  QCoro::Task<> restartForAccount();

  ConnectivityController& m_connectivity;
  SwitchOf m_calls;
  bool m_attached = false;
  AsyncMutex m_chain;
};
