/*
 * Turns LAN call signalling on or off to follow the connectivity mode, for whichever account is
 * signed in. Mode changes and account changes both end in step(), which runs under the m_chain
 * lock, so one step finishes before the next begins. The switch is asked for again at each use,
 * because the account behind it can change while a step waits. Work is started with fireAndForget,
 * and step() logs its own failures instead of passing them on.
 */
#include "features/calls/services/lan_call_trigger.h"

#include "core/app_root/account_session.h"
#include "core/observability/app_errors.h"
#include "core/runtime/service_owner.h"
#include "features/calls/services/call_manager.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/auth_storage.h"

#include <QDebug>
#include <QPointer>

// The process's trigger switches the call manager of whichever account is signed in.
class LanCallTriggerSlot {
public:
  LanCallTrigger trigger{ConnectivityController::instance(),
                         []() -> LanSignalingSwitch& { return CallManager::instance(); }};
};

LanCallTrigger& LanCallTrigger::instance() { return AppRoot::current().get<LanCallTriggerSlot>().trigger; }

// Keeps a reference to `calls`, so that switch must outlive the trigger.
LanCallTrigger::LanCallTrigger(ConnectivityController& connectivity, LanSignalingSwitch& calls, QObject* parent)
    : LanCallTrigger(connectivity, [&calls]() -> LanSignalingSwitch& { return calls; }, parent) {}

LanCallTrigger::LanCallTrigger(ConnectivityController& connectivity, SwitchOf calls, QObject* parent)
    : QObject(parent), m_connectivity(connectivity), m_calls(std::move(calls)) {}

void LanCallTrigger::attach() { instance().attachOnce(); }

void LanCallTrigger::attachOnce() {
  // A second connection would queue every change twice.
  if (m_attached) return;
  m_attached = true;
  connect(&m_connectivity, &ChangeNotifier::changed, this, [this] {
    fireAndForget(reconcile(m_connectivity.mode()), QStringLiteral("lan.trigger"));
  });
  connect(&AccountSession::events(), &AccountSessionEvents::began, this, [this] { onAccountChanged(); });
  // The present mode raises no change signal, so the first step is queued by hand.
  fireAndForget(reconcile(m_connectivity.mode()), QStringLiteral("lan.trigger"));
}

// Another account's session began: a session still held (by a switch that
// outlived the old account) is restarted, and local-only mode starts one
// for the new user.
void LanCallTrigger::onAccountChanged() {
  if (m_calls().hasLanSignaling() || m_connectivity.mode() == ConnMode::localOnly)
    fireAndForget(restartForAccount(), QStringLiteral("lan.trigger.account"));
}

QCoro::Task<> LanCallTrigger::restartForAccount() {
  // The trigger may be destroyed while this waits for the lock, so members are touched again only
  // after the check.
  QPointer<LanCallTrigger> self(this);
  auto guard = co_await m_chain.lock();
  if (!self) co_return;
  // The mode is read once the lock is held, so a change made during the wait counts.
  co_await step(m_connectivity.mode(), true);
}

QCoro::Task<> LanCallTrigger::reconcile(ConnMode mode) {
  QPointer<LanCallTrigger> self(this);
  auto guard = co_await m_chain.lock();
  if (!self) co_return;
  co_await step(mode, false);
}

QCoro::Task<> LanCallTrigger::step(ConnMode mode, bool restart) {
  // A failing step is swallowed: the next change tries again.
  try {
    // A restart in local-only mode switches off here and, with no signalling left, goes on to
    // switch on below. A plain step in local-only mode skips this and returns below if signalling
    // already runs. Any other mode switches off and stops.
    if (restart || mode != ConnMode::localOnly) {
      if (m_calls().hasLanSignaling()) co_await m_calls().disableLanSignaling();
    }
    if (mode != ConnMode::localOnly || m_calls().hasLanSignaling()) co_return;
    // Taken before the user is looked up, so an account change during that wait is noticed before
    // enabling.
    const SessionGuard account;
    const std::optional<LanSelf> self = co_await resolveSelf();
    // Another account's switch never speaks for this user.
    if (!self || !account) co_return;
    co_await m_calls().enableLanSignaling(self->displayName, self->userId);
  } catch (const std::exception& e) {
    qDebug() << "[LAN] signalling step failed:" << e.what();
  } catch (...) {
    // The next connectivity change tries the step again.
    qDebug() << "[LAN] signalling step failed";
  }
}

QCoro::Task<std::optional<LanSelf>> LanCallTrigger::resolveSelf() {
  QString userId;
  try {
    const AuthSession session = co_await AuthStorage::read();
    userId = session.userId.value_or(QString()).trimmed();
  } catch (...) {
    // A failed read counts as nobody signed in, so signalling stays off.
    AppErrors::reportCaught(QStringLiteral("lan_call.session_user"));
    userId.clear();
  }
  if (userId.isEmpty()) co_return std::nullopt;
  QString name;
  try {
    const QList<SavedAccount> accounts = co_await AccountStore::listAccounts();
    for (const SavedAccount& account : accounts) {
      if (account.userId != userId) continue;
      name = account.label();
      break;
    }
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("lan_call.accounts"));
    name.clear();
  }
  // Covers an unsaved account, an empty label and a failed listing alike.
  if (name.isEmpty()) name = userId;
  co_return LanSelf{userId, name};
}
