/*
 * Keeps LAN signalling in step with the connection mode and the signed-in account. Mode changes
 * arrive through reconcile and account changes through restartForAccount; both queue on m_chain
 * and then run step, so one switch finishes before the next begins. step turns signalling off, on,
 * or off and on again, and asks resolveSelf for the id and name to enable it with.
 */
#include "core/services/lan/lan_call_trigger.h"

#include "core/services/calls/call_manager.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/auth_storage.h"

#include <QDebug>
#include <QPointer>

LanCallTrigger& LanCallTrigger::instance() {
  static LanCallTrigger* trigger =  // lives as long as the process
      new LanCallTrigger(ConnectivityController::instance(), CallManager::instance());
  return *trigger;
}

LanCallTrigger::LanCallTrigger(ConnectivityController& connectivity, LanSignalingSwitch& calls, QObject* parent)
    : QObject(parent), m_connectivity(connectivity), m_calls(calls) {}

void LanCallTrigger::attach() { instance().attachOnce(); }

void LanCallTrigger::attachOnce() {
  if (m_attached) return;
  m_attached = true;
  connect(&m_connectivity, &ChangeNotifier::changed, this, [this] {
    fireAndForget(reconcile(m_connectivity.mode()), QStringLiteral("lan.trigger"));
  });
  m_scope = AccountScope::add(QStringLiteral("LanCallTrigger"), [this] { onAccountChanged(); });
  // Applies the mode that already holds, for which no change signal will come.
  fireAndForget(reconcile(m_connectivity.mode()), QStringLiteral("lan.trigger"));
}

// A running session was enabled with the earlier account's id and name, so it has to be replaced,
// not just kept.
void LanCallTrigger::onAccountChanged() {
  if (m_calls.hasLanSignaling()) fireAndForget(restartForAccount(), QStringLiteral("lan.trigger.account"));
}

QCoro::Task<> LanCallTrigger::restartForAccount() {
  QPointer<LanCallTrigger> self(this);
  auto guard = co_await m_chain.lock();
  if (!self) co_return;
  // The mode is read once the lock is held, so a change made while this waited in the queue
  // counts.
  co_await step(m_connectivity.mode(), true);
}

QCoro::Task<> LanCallTrigger::reconcile(ConnMode mode) {
  QPointer<LanCallTrigger> self(this);
  auto guard = co_await m_chain.lock();
  if (!self) co_return;
  co_await step(mode, false);
}

// In local-only mode a restart turns signalling off and on again, while a plain step leaves a
// running one alone. In any other mode both turn it off and stop there.
QCoro::Task<> LanCallTrigger::step(ConnMode mode, bool restart) {
  // A failing step is swallowed: the next change tries again.
  try {
    if (restart || mode != ConnMode::localOnly) {
      if (m_calls.hasLanSignaling()) co_await m_calls.disableLanSignaling();
    }
    if (mode != ConnMode::localOnly || m_calls.hasLanSignaling()) co_return;
    const std::optional<LanSelf> self = co_await resolveSelf();
    if (!self) co_return;
    co_await m_calls.enableLanSignaling(self->displayName, self->userId);
  } catch (const std::exception& e) {
    qDebug() << "[LAN] signalling step failed:" << e.what();
  } catch (...) {
    qDebug() << "[LAN] signalling step failed";
  }
}

QCoro::Task<std::optional<LanSelf>> LanCallTrigger::resolveSelf() {
  QString userId;
  try {
    const AuthSession session = co_await AuthStorage::read();
    userId = session.userId.value_or(QString()).trimmed();
  } catch (...) {
    userId.clear();
  }
  // A failed read and a signed-out user look the same here: without an id signalling is not
  // enabled.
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
    name.clear();
  }
  // An unlisted account, an empty label and a failed listing all end here, so a missing name does
  // not keep signalling off.
  if (name.isEmpty()) name = userId;
  co_return LanSelf{userId, name};
}
