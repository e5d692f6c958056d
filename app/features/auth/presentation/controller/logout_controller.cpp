/*
 * Signs the live account out and decides where the app goes next: into a remaining saved account
 * if one can be entered, otherwise to the login route after the stored session is cleared.
 * runLogout() does this work and describes the result in a LogoutOutcome; logout() turns an
 * unexpected failure into a plain clean-up, navigates, and then shows one message. Data left in
 * the secure store takes priority over any other message.
 */
#include "features/auth/presentation/controller/logout_controller.h"

#include "core/observability/app_errors.h"
#include "core/runtime/guarded_zone.h"
#include "core/services/session/account_removal.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/active_account_change.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/logout.h"

#include <QPointer>

namespace {
// Carries details from logoutEnterNext() back to runLogout(), because the account change itself
// only returns a bool.
struct LogoutFallback {
  bool entered = false;
  QString label;
  bool signInAgain = false;
};

// Tries the remaining accounts in stored order until one can be entered.
QCoro::Task<bool> logoutEnterNext(QList<SavedAccount> remaining, std::shared_ptr<LogoutFallback> out) {
  for (const auto& account : remaining) {
    const bool activated = co_await AccountStore::setActive(account.userId);
    // An account that cannot be activated is skipped without asking for a new sign-in; only a
    // rejected session sets that flag.
    if (!activated) continue;
    const bool enterable = co_await ActiveAccountChange::enterSwitchedSession();
    if (enterable) {
      accountChangeBreadcrumb(QStringLiteral("logout: switched to next saved account → dashboard"));
      out->entered = true;
      out->label = account.label();
      co_return true;
    }
    accountChangeBreadcrumb(
        QStringLiteral("logout: next saved account not enterable (session rejected) — trying another"));
    // Stays set even if a later account works: with the first rejected and the second entered,
    // both entered and signInAgain are true.
    out->signInAgain = true;
  }
  co_return false;
}
}  // namespace

LogoutController::LogoutController(LogoutControllerPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)) {}

QCoro::Task<LogoutOutcome> LogoutController::runLogout() {
  LogoutOutcome outcome;
  const AccountRemovalResult signedOut = co_await AccountRemoval::signOutLive();
  if (signedOut.secureStoreResidue) outcome.secureStoreResidue = true;

  // Read after the sign-out, so that the removed account is not offered as the next one.
  const QList<SavedAccount> remaining = co_await AccountStore::listAccounts();
  const int count = static_cast<int>(remaining.size());
  accountChangeBreadcrumb(
      QStringLiteral("logout: removed active account, %1 saved account(s) remain").arg(count),
      {{QStringLiteral("remaining"), count}});

  if (!remaining.isEmpty()) {
    auto fallback = std::make_shared<LogoutFallback>();
    // The same account change as a switch: the signed-out account's
    // connections close before another account's session becomes live.
    std::function<QCoro::Task<bool>()> change = [remaining, fallback]() { return logoutEnterNext(remaining, fallback); };
    // The list and the shared result are captured by value, so they stay valid however long the
    // change takes.
    const bool entered = co_await ActiveAccountChange::run(std::move(change));
    // Taken over before the result is checked, so the login route can also tell the user that an
    // account was rejected.
    outcome.signInAgain = fallback->signInAgain;
    if (entered) {
      outcome.route = QStringLiteral("/dashboard");
      outcome.enteredAccount = fallback->label;
      co_return outcome;
    }
  }

  accountChangeBreadcrumb(QStringLiteral("logout: no usable saved account remains → login"));
  const SecureWipeResult session = co_await AuthStorage::clear();
  // The flag is only ever raised here; a clean second wipe does not hide residue from the first.
  if (!session.secureStoreCleared()) outcome.secureStoreResidue = true;
  outcome.route = QStringLiteral("/login");
  co_return outcome;
}

QCoro::Task<> LogoutController::logout() {
  QPointer<LogoutController> self(this);
  LogoutOutcome outcome;
  std::exception_ptr failure;
  try {
    outcome = co_await runLogout();
  } catch (...) {
    // Kept for later so that the clean-up and the navigation still take place.
    failure = std::current_exception();
  }
  std::exception_ptr passOn;
  if (failure) {
    // A handler may not await: the clean-up runs after it.
    outcome = LogoutOutcome{};
    try {
      GuardedZone::report(failure, QStringLiteral("logout.unexpected"));
      const SecureWipeResult wipe = co_await AuthStorage::clear();
      outcome.secureStoreResidue = !wipe.secureStoreCleared();
    } catch (...) {
      // When the clean-up fails too, the outcome returns to its defaults, the user is still
      // navigated away, and the exception is passed on at the very end.
      outcome = LogoutOutcome{};
      passOn = std::current_exception();
    }
  }
  if (self) {
    m_done = true;
    if (m_ports.replaceAll) m_ports.replaceAll(outcome.route);
    const AppLocalizations& t = AppLocalizations::of(this);
    if (outcome.secureStoreResidue) {
      if (m_ports.showResidue)
        m_ports.showResidue(t.text(tx::logoutSecureStoreResidue));
      else
        MessageService::showError(t.text(tx::logoutSecureStoreResidue), residueMessageTime);
    } else {
      // Say what happened: signed out, and who is now in, or that an account
      // tried could not be entered.
      QString text;
      // The rejected account is mentioned first, even when another account was entered, since it
      // is the one that needs action.
      if (outcome.signInAgain)
        text = t.text(tx::commAuthSwitchAccountSignInAgain);
      else if (!outcome.enteredAccount.isEmpty())
        text = t.text(tx::logoutSwitchedToAccount, outcome.enteredAccount);
      else
        text = t.text(tx::logoutSignedOut);
      if (m_ports.showMessage)
        m_ports.showMessage(text);
      else
        MessageService::show(text);
    }
  }
  if (passOn) std::rethrow_exception(passOn);
}
