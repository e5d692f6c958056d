#include "core/services/app_lock/app_lock.h"

#include "core/app_root/account_session.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "core/services/session/account_calls.h"
#include "core/services/session/account_removal.h"
#include "core/services/session/secure_credentials.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/two_factor_required_exception.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/services/user_service.h"
#include "l10n/keys/app.h"
#include "l10n/keys/logout.h"

#include <QStringList>

#include <cstddef>
#include <exception>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace {

QString trimmedOrEmpty(const std::optional<QString>& text) { return text.value_or(QString()).trimmed(); }

QCoro::Task<QString> sessionUserId() {
  const AuthSession session = co_await AuthStorage::read();
  co_return trimmedOrEmpty(session.userId);
}

QString failureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    return e.toString();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    // Not a known exception type: there is no text to read.
  }
  return {};
}

// Outlives the caller when the lookup is late: it writes only into `out`.
QCoro::Task<> fetchProfileInto(QString userId, std::shared_ptr<std::optional<UserProfile>> out) {
  try {
    *out = co_await UserService::getById(std::move(userId));
  } catch (...) {
    // A failed lookup leaves `out` empty, which the caller reads as no profile.
  }
}

}  // namespace

AppLock& AppLock::instance() { return AppRoot::current().get<AppLock>(); }

AppLock::AppLock() {
  // Calls belong to the account: follow the call state of each session.
  AccountSession::forEachSession(this, [this](AccountSession& session) {
    AccountCalls::current().follow(session, this, [this] { onCallStateChanged(); });
  });
  connect(&AccountSession::events(), &AccountSessionEvents::began, this, [this] { onCallStateChanged(); });
  connect(&m_locked, &ChangeNotifier::changed, this, [this] { onCallStateChanged(); });
  connect(&m_obscured, &ChangeNotifier::changed, this, [this] { onCallStateChanged(); });
  connect(&m_locked, &ChangeNotifier::changed, this, [this] { releaseHeld(); });
  connect(&m_coldStartPending, &ChangeNotifier::changed, this, [this] { releaseHeld(); });
  connect(&m_locked, &ChangeNotifier::changed, this, [this] {
    if (m_locked.value()) rememberLocked();
  });
  // Accounts reach the lock through the account store; the lock may be made
  // anew (a test's fresh start), so the hooks ask for the current one.
  AccountStore::setLockHooks({[](const QString& userId) { AppLock::instance().switchedTo(userId); },
                              [](const QString& userId) { AppLock::instance().signedIn(userId); }});
}

void AppLock::rememberLocked() {
  // Written at once, before anything awaits: a kill right after the lock
  // came up must not open the app at the next start.
  Preferences& prefs = Preferences::instance();
  (void)prefs.setBool(QString::fromLatin1(lockedKey), true);
  (void)prefs.remove(QString::fromLatin1(signedInSinceLockKey));
}

bool AppLock::lockHoldsFor(const QString& userId) const {
  try {
    Preferences& prefs = Preferences::instance();
    if (!prefs.getBool(QString::fromLatin1(lockedKey)).value_or(false)) return false;
    const QStringList since = prefs.getStringList(QString::fromLatin1(signedInSinceLockKey)).value_or(QStringList());
    return userId.isEmpty() || !since.contains(userId);
  } catch (...) {
    // An unreadable record of the lock keeps it on.
    return true;
  }
}

void AppLock::switchedTo(const QString& userId) {
  bool enabled = true;
  try {
    enabled = Preferences::instance().getBool(QString::fromLatin1(enabledKey)).value_or(true);
  } catch (...) {
    // An unreadable setting reads as the default: the lock stays on.
    enabled = true;
  }
  // Right after the account's session was saved, before anything of it can show.
  if (enabled && lockHoldsFor(userId.trimmed()) && !m_locked.value()) m_locked.setValue(true);
}

void AppLock::signedIn(const QString& userId) {
  const QString id = userId.trimmed();
  if (id.isEmpty() || !lockHoldsFor(id)) return;
  Preferences& prefs = Preferences::instance();
  QStringList since = prefs.getStringList(QString::fromLatin1(signedInSinceLockKey)).value_or(QStringList());
  since.append(id);
  (void)prefs.setStringList(QString::fromLatin1(signedInSinceLockKey), since);
}

bool AppLock::holdsTheApp() const { return m_locked.value() || (m_gate && m_coldStartPending.value()); }

void AppLock::setGate(QObject* gate) {
  m_gate = gate;
  releaseHeld();
}

void AppLock::whenOpen(QObject* context, std::function<void()> run, std::function<void()> dropped) {
  if (!holdsTheApp()) {
    if (run) run();
    return;
  }
  m_held.push_back(Held{context, context != nullptr, std::move(run), std::move(dropped)});
}

void AppLock::releaseHeld() {
  if (holdsTheApp() || m_held.empty()) return;
  // In the order they came. Should one of them lock again, the rest (and
  // whatever came meanwhile) wait for the next opening.
  std::vector<Held> due = std::exchange(m_held, {});
  for (size_t i = 0; i < due.size(); ++i) {
    if (holdsTheApp()) {
      m_held.insert(m_held.begin(), std::make_move_iterator(due.begin() + std::ptrdiff_t(i)),
                    std::make_move_iterator(due.end()));
      return;
    }
    Held held = std::move(due[i]);
    if (held.hasContext && !held.context) continue;
    if (held.run) held.run();
  }
}

QCoro::Task<bool> AppLock::isEnabled() {
  try {
    m_enabled = Preferences::instance().getBool(QString::fromLatin1(enabledKey)).value_or(true);
  } catch (...) {
    // An unreadable setting reads as the default: the lock stays on.
    m_enabled = true;
  }
  co_return bool(m_enabled);
}

QCoro::Task<bool> AppLock::hasSession() {
  bool known = false;
  try {
    const AuthSession session = co_await AuthStorage::read();
    known = !session.token.value_or(QString()).isEmpty();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("app_lock.has_session"));
    known = false;
  }
  m_sessionKnown = known;
  m_sessionChecked = true;
  co_return known;
}

QCoro::Task<bool> AppLock::deviceHasNoLock() {
  if (!m_noDeviceLock) {
    const bool none = co_await SecureCredentials::deviceHasNoLock();
    m_noDeviceLock = none;
  }
  co_return bool(*m_noDeviceLock);
}

QCoro::Task<bool> AppLock::shouldGate() {
  const bool enabled = co_await isEnabled();
  if (!enabled) co_return false;
  const bool session = co_await hasSession();
  if (!session) co_return false;
  if (AccountCalls::current().wantsConsole()) co_return false;
  const bool noDeviceLock = co_await deviceHasNoLock();
  if (noDeviceLock) {
    const bool saved = co_await SecureCredentials::hasSavedCredentials();
    if (saved) co_return false;
  }
  co_return true;
}

QCoro::Task<> AppLock::lockIfNeeded() {
  if (m_locked.value()) co_return;
  const bool gate = co_await shouldGate();
  if (gate && !m_locked.value()) m_locked.setValue(true);
}

QCoro::Task<> AppLock::lockOnColdStart() {
  try {
    const bool gate = co_await shouldGate();
    if (gate) {
      const bool biometric = co_await SecureCredentials::isBiometricAvailable();
      const QString userId = co_await sessionUserId();
      if (biometric || lockHoldsFor(userId) ||
          shouldLockOnColdStart(Preferences::instance().getInt(QString::fromLatin1(lastActiveKey)))) {
        co_await lockIfNeeded();
      }
    }
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("app_lock.cold_start"));
  }
  m_coldStartPending.setValue(false);
  touchLastActive();
}

void AppLock::onColdStartTimeout() {
  if (!m_coldStartPending.value()) return;
  // Fail closed: unless the decision already found no session, a decision
  // that hangs (a slow keyring or biometric query) shows the lock screen,
  // never the app.
  if (!m_sessionChecked || m_sessionKnown) m_locked.setValue(true);
  m_coldStartPending.setValue(false);
}

bool AppLock::shouldLockOnColdStart(std::optional<qint64> lastActiveMs) const {
  if (!lastActiveMs) return false;
  return Clock::instance().nowMsSinceEpoch() - *lastActiveMs >= idleLimit.count();
}

void AppLock::markBackgrounded() {
  // Until the start-up decision is taken it owns the last-active mark: the
  // window's first activation must not make a long pause look short.
  if (m_coldStartPending.value()) return;
  if (AccountCalls::current().wantsConsole()) return;
  if (!m_backgroundedAt) m_backgroundedAt = Clock::instance().nowUtc();
  if (m_enabled && m_sessionKnown && !m_locked.value()) m_obscured.setValue(true);
  touchLastActive();
}

QCoro::Task<> AppLock::onResume() {
  if (m_coldStartPending.value()) co_return;
  const std::optional<QDateTime> since = std::exchange(m_backgroundedAt, std::nullopt);
  // Decided first: a resume that locks is no activity.
  if (since && since->msecsTo(Clock::instance().nowUtc()) >= idleLimit.count()) co_await lockIfNeeded();
  touchLastActive();
  if (!m_locked.value()) m_obscured.setValue(false);
}

void AppLock::touchLastActive() {
  // Time spent locked is no activity.
  if (m_locked.value()) return;
  (void)Preferences::instance().setInt(QString::fromLatin1(lastActiveKey), Clock::instance().nowMsSinceEpoch());
}

void AppLock::onCallStateChanged() {
  m_callOverLock.setValue((m_locked.value() || m_obscured.value()) && AccountCalls::current().needsSurface());
}

void AppLock::unlock() {
  Preferences& prefs = Preferences::instance();
  (void)prefs.remove(QString::fromLatin1(lockedKey));
  (void)prefs.remove(QString::fromLatin1(signedInSinceLockKey));
  m_locked.setValue(false);
  m_obscured.setValue(false);
  touchLastActive();
}

QCoro::Task<std::optional<QString>> AppLock::unlockWithPassword(QString password) {
  const QString trimmed = password.trimmed();
  if (trimmed.isEmpty()) co_return QStringLiteral("Enter your password.");
  const std::optional<QString> name = co_await currentUsername();
  if (!name || name->isEmpty()) co_return QStringLiteral("Couldn't find your account — sign in again.");
  std::exception_ptr failure;
  try {
    co_await ApiClient::login(*name, trimmed);
    unlock();
    co_return std::nullopt;
  } catch (const TwoFactorRequiredException&) {
    // The password was right; the second factor guards a new session, not
    // this one, which stays as it is.
    unlock();
    co_return std::nullopt;
  } catch (...) {
    failure = std::current_exception();
  }
  const QString text = failureText(failure).toLower();
  static const QStringList transport = {QStringLiteral("apiexception(0)"), QStringLiteral("socketexception"),
                                        QStringLiteral("network"),         QStringLiteral("timeout"),
                                        QStringLiteral("handshake"),       QStringLiteral("connection refused"),
                                        QStringLiteral("failed host lookup"), QStringLiteral("clientexception")};
  for (const QString& marker : transport)
    if (text.contains(marker)) co_return QStringLiteral("Could not verify — check your connection.");
  co_return QStringLiteral("Incorrect password. Try again.");
}

QCoro::Task<std::optional<QString>> AppLock::currentUsername() {
  try {
    const std::optional<QString> peeked = co_await SecureCredentials::peekUsername();
    const QString saved = trimmedOrEmpty(peeked);
    if (!saved.isEmpty()) co_return saved;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("app_lock.peek_username"));
  }
  QString userId;
  try {
    userId = co_await sessionUserId();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("app_lock.session_user"));
  }
  // Only identifiers of the locked account's user: another saved account's
  // e-mail would sign this computer into that account.
  if (userId.isEmpty()) co_return std::nullopt;
  try {
    const QList<SavedAccount> accounts = co_await AccountStore::listAccounts();
    for (const SavedAccount& account : accounts)
      if (account.userId.trimmed() == userId && !account.email.trimmed().isEmpty()) co_return account.email.trimmed();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("app_lock.accounts"));
  }
  auto profile = std::make_shared<std::optional<UserProfile>>();
  std::vector<QCoro::Task<>> lookups;
  lookups.push_back(fetchProfileInto(userId, profile));
  const bool inTime = co_await waitAllWithin(std::move(lookups), profileLookupLimit);
  if (inTime && *profile) {
    const QString email = trimmedOrEmpty((*profile)->email);
    if (!email.isEmpty()) co_return email;
    const QString name = trimmedOrEmpty((*profile)->userName);
    if (!name.isEmpty()) co_return name;
  }
  co_return std::nullopt;
}

QCoro::Task<bool> AppLock::tryBiometricUnlock() {
  if (m_biometricInFlight) co_return false;
  m_biometricInFlight = true;
  bool verified = false;
  try {
    verified = co_await SecureCredentials::authenticate();
    if (verified) unlock();
  } catch (...) {
    // A cancelled or failed biometric prompt leaves the app locked.
    verified = false;
  }
  m_biometricInFlight = false;
  co_return verified;
}

QCoro::Task<std::optional<QString>> AppLock::signOutFromLock() {
  // A full sign-out of the locked account: its refresh token is revoked, its
  // entry leaves the saved accounts (switching back must not reopen it
  // without a password) and its saved details and local data go. Whoever
  // stands at the locked computer then finds the sign-in screen, nothing
  // of that account; the other saved accounts stay behind the lock.
  //
  // The entry goes first: when it cannot, nothing else is done and the
  // lock stays up, since the entry's tokens would still open the account.
  QPointer<AppLock> self(this);
  QString userId;
  try {
    userId = co_await sessionUserId();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("app_lock.sign_out_user"));
  }
  if (!userId.isEmpty()) {
    const bool removed = co_await AccountStore::removeAccount(userId);
    if (!removed) co_return AppLocalizations::of(self ? self.data() : nullptr).text(tx::appLockSignOutFailed);
  }
  bool residue = false;
  try {
    const AccountRemovalResult signedOut = co_await AccountRemoval::signOutLive();
    residue = signedOut.secureStoreResidue;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("app_lock.sign_out"));
  }
  SecureWipeResult wipe;
  try {
    wipe = co_await AuthStorage::clear();
  } catch (const std::exception& e) {
    wipe = SecureWipeResult{{QStringLiteral("session")}, QString::fromUtf8(e.what())};
  }
  if (residue && wipe.residual.isEmpty()) wipe.residual.append(QStringLiteral("credentials"));
  // What waited for the unlock belonged to the account that left.
  for (Held& held : std::exchange(m_held, {}))
    if (held.dropped && (!held.hasContext || held.context)) held.dropped();
  m_locked.setValue(false);
  m_obscured.setValue(false);
  m_coldStartPending.setValue(false);
  try {
    if (AppNavigator* navigator = AppNavigator::key()) navigator->pushNamedAndRemoveAll(QStringLiteral("/login"));
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("app_lock.to_login"));
  }
  if (!wipe.residual.isEmpty())
    MessageService::showError(AppLocalizations::of(this).text(tx::logoutSecureStoreResidue), Millis(12000));
  co_return std::nullopt;
}
