/*
 * Loads who is signed in, refreshes the saved accounts, and switches, adds or removes one, as
 * coroutines over the account store, the sign-in storage and the user service. Results go into the
 * members and are announced by `changed`; sheets, messages and navigation go through the ports.
 * Each await may outlast the object, so a guarded pointer is tested before members are touched
 * again. Removing the active account continues into switchTo with the first account left, or to
 * the login page when none is.
 */
#include "shell/dashboard/account_switcher.h"

#include "core/config/app_env.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/session/account_removal.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/active_account_change.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/company_access.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/user_service.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/core.h"

#include <QPointer>
#include <QUrl>

#include <memory>
#include <vector>

namespace {
// A missing value and one of spaces only both become empty text, so callers need just one test.
QString switcherText(const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }

QString switcherPick(const QString& first, const QString& second) { return first.isEmpty() ? second : first; }

// The profile of `userId`, or nothing when it failed or took longer than `limit`.
QCoro::Task<std::optional<UserProfile>> switcherProfileWithin(QString userId, Millis limit) {
  // The result is shared with the fetch, which may still be running when the time is up; it then
  // writes to memory it co-owns and not into this finished coroutine. The lambda captures nothing
  // for the same reason: parameters live in the coroutine, captures in the closure.
  auto out = std::make_shared<std::optional<UserProfile>>();
  auto fetch = [](QString id, std::shared_ptr<std::optional<UserProfile>> into) -> QCoro::Task<> {
    try {
      *into = co_await UserService::getById(id);
    } catch (...) {
      // A failed fetch leaves the account as it is.
    }
  };
  std::vector<QCoro::Task<>> tasks;
  tasks.push_back(fetch(userId, out));
  const bool inTime = co_await waitAllWithin(std::move(tasks), limit);
  if (!inTime) co_return std::nullopt;
  // Still nullopt here when the fetch ended in time but threw.
  co_return std::optional<UserProfile>(*out);
}
}  // namespace

AccountSwitcher::AccountSwitcher(AccountSwitcherPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)) {}

QString AccountSwitcher::shownName() const {
  if (!m_displayName.isEmpty()) return m_displayName;
  if (!m_email.isEmpty()) return m_email;
  return QStringLiteral(" ");
}

void AccountSwitcher::showMessage(const QString& text) {
  if (m_ports.showMessage)
    m_ports.showMessage(text);
  else
    MessageService::show(text);
}

// A pointer taken before an await may have gone stale, so it is only compared with the current
// app-wide navigator and used when they match. Otherwise the header's own navigator serves, or
// null if there is none.
AppNavigator* AccountSwitcher::navigatorFor(AppNavigator* captured) const {
  if (captured && captured == AppNavigator::key()) return captured;
  if (m_ports.ownNavigator) return m_ports.ownNavigator();
  return nullptr;
}

QString AccountSwitcher::profileDisplayName(const UserProfile& profile) {
  // The outer trim removes the joining space when one part is missing: no first name and "Lee"
  // gives " Lee", then "Lee".
  const QString full = (switcherText(profile.firstName) + QLatin1Char(' ') + switcherText(profile.lastName)).trimmed();
  return full.isEmpty() ? switcherText(profile.userName) : full;
}

QString AccountSwitcher::initialOf(const QString& name) {
  // Other characters are skipped, not converted: "Émile" gives "M", and a name without ASCII
  // letters or digits gives an empty string.
  for (const QChar c : name.trimmed()) {
    const ushort u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return QString(c.toUpper());
  }
  return {};
}

QString AccountSwitcher::normalizeMediaUrl(const QString& url) {
  const QString trimmed = url.trimmed();
  if (trimmed.isEmpty()) return {};
  QUrl parsed(trimmed, QUrl::StrictMode);
  // Text without a scheme, such as a relative path, is returned trimmed and otherwise unchanged,
  // as are addresses on other hosts.
  if (!parsed.isValid() || parsed.scheme().isEmpty()) return trimmed;
  const QString host = parsed.host().toLower();
  if (host != QLatin1String("localhost") && host != QLatin1String("127.0.0.1")) return trimmed;
  const QUrl api(AppEnv::apiBaseUrl());
  if (!api.isValid() || api.scheme().isEmpty() || api.host().isEmpty()) return trimmed;
  const int ownPort = parsed.port();
  parsed.setScheme(api.scheme());
  parsed.setHost(api.host());
  // The API's port wins, else the picture keeps its own. A port that is the scheme's default
  // becomes -1, which QUrl leaves out: under https, 443 disappears while 5000 stays.
  int port = api.port() >= 0 ? api.port() : ownPort;
  const int defaultPort = api.scheme() == QLatin1String("https") ? 443 : api.scheme() == QLatin1String("http") ? 80 : -1;
  if (port == defaultPort) port = -1;
  parsed.setPort(port);
  return parsed.toString();
}

// Fills the header in two steps: first from the cached dashboard data, if it has a name or
// picture, then from the saved account, with the profile filling its gaps. Each step emits
// `changed`, so the header can show the cached name while the rest loads.
QCoro::Task<> AccountSwitcher::load() {
  QPointer<AccountSwitcher> self(this);
  try {
    const AuthSession session = co_await AuthStorage::read();
    const QString uid = switcherText(session.userId);
    if (uid.isEmpty() || !self) co_return;
    try {
      const auto cached = co_await AppDataCache::instance().readJson(QStringLiteral("dashboard:") + uid);
      if (cached && self) {
        const QString name = cached->value(QStringLiteral("userName")).toString();
        const QString picture = cached->value(QStringLiteral("pictureUrl")).toString();
        if (!name.isEmpty() || !picture.isEmpty()) {
          m_userId = uid;
          if (!name.isEmpty()) m_displayName = name;
          if (!picture.isEmpty()) m_picture = normalizeMediaUrl(picture);
          Q_EMIT changed();
        }
      }
    } catch (...) {
      // The cached header is an optional head start; the saved account and profile below fill it.
    }
    const QList<SavedAccount> accounts = co_await AccountStore::listAccounts();
    QString name, email, picture;
    for (const auto& a : accounts)
      if (a.userId == uid) {
        name = a.displayName;
        email = a.email;
        picture = a.avatarUrl;
      }
    // The profile is fetched only when the saved account lacks something, and it fills only the
    // empty fields; saved values win.
    if (name.isEmpty() || email.isEmpty() || picture.isEmpty()) {
      try {
        const UserProfile profile = co_await UserService::getById(uid);
        name = switcherPick(name, profileDisplayName(profile));
        email = switcherPick(email, switcherText(profile.email));
        picture = switcherPick(picture, switcherText(profile.pictureUrl));
      } catch (...) {
        // A failed fetch leaves the header with what the saved account knows.
      }
    }
    if (!self) co_return;
    m_userId = uid;
    m_displayName = name;
    m_email = email;
    m_picture = normalizeMediaUrl(picture);
    m_accounts = accounts;
    Q_EMIT changed();
  } catch (...) {
    // The header stays as it is.
  }
}

QCoro::Task<> AccountSwitcher::openSwitcher() {
  QPointer<AccountSwitcher> self(this);
  QList<SavedAccount> accounts = co_await AccountStore::listAccounts();
  if (!self) co_return;
  m_accounts = accounts;
  Q_EMIT changed();
  bool filled = false;
  // Only accounts with neither name nor e-mail are looked up, one after another, each for at most
  // profileFetchLimit. With 6000 ms, two such accounts can hold the sheet back for 12 seconds. The
  // loop uses no members, so it can finish without the header.
  for (const auto& account : accounts) {
    if (!account.displayName.isEmpty() || !account.email.isEmpty()) continue;
    const auto profile = co_await switcherProfileWithin(account.userId, profileFetchLimit);
    if (!profile) continue;
    SavedAccount update;
    update.userId = account.userId;
    update.email = switcherText(profile->email);
    update.displayName = profileDisplayName(*profile);
    update.avatarUrl = switcherText(profile->pictureUrl);
    // The update starts out blank and the profile brings no sign-in data, so tokens, role and
    // expiry dates are carried over from the saved entry; without this the write would hold blanks
    // for them.
    update.token = account.token;
    update.refreshToken = account.refreshToken;
    update.role = account.role;
    update.expireDate = account.expireDate;
    update.refreshTokenExpireDate = account.refreshTokenExpireDate;
    try {
      co_await AccountStore::addOrUpdateAccount(update);
      filled = true;
    } catch (...) {
      // addOrUpdateAccount reports its own write failure; the account counts as not filled.
    }
  }
  if (filled) {
    // Read again so that the sheet opens with the names just stored.
    accounts = co_await AccountStore::listAccounts();
    if (!self) co_return;
    m_accounts = accounts;
    Q_EMIT changed();
  }
  if (self && m_ports.openSheet) m_ports.openSheet();
}

QCoro::Task<> AccountSwitcher::switchTo(SavedAccount account) {
  // A second switch during the first, or one to the account already active, does nothing.
  if (m_switching || account.userId == m_userId) co_return;
  QPointer<AccountSwitcher> self(this);
  // Taken before the await, so that a switch that outlives the header can still tell whether the
  // same app-wide navigator is in place.
  AppNavigator* captured = AppNavigator::key();
  m_switching = true;
  Q_EMIT changed();

  const ActiveAccountChange::SwitchOutcome outcome = co_await ActiveAccountChange::switchToSaved(account.userId);
  if (outcome == ActiveAccountChange::SwitchOutcome::notSwitched) {
    const QList<SavedAccount> accounts = co_await AccountStore::listAccounts();
    // Nothing has changed on this outcome, so a header that is gone needs no navigation either.
    if (!self) co_return;
    m_accounts = accounts;
    m_switching = false;
    Q_EMIT changed();
    showMessage(AppLocalizations::of(this).text(tx::coreCouldNotSwitchAccount));
    co_return;
  }
  if (outcome == ActiveAccountChange::SwitchOutcome::entered) {
    // Without the header there are no ports to ask, so only the captured navigator will do, and
    // only while it is still the app-wide one.
    AppNavigator* nav = self ? navigatorFor(captured) : (captured == AppNavigator::key() ? captured : nullptr);
    if (nav) nav->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
    co_return;
  }
  // The remaining outcome asks for a new sign-in: the message needs the header, but the move to
  // the login page below happens without it too.
  if (self) {
    m_switching = false;
    Q_EMIT changed();
    showMessage(AppLocalizations::of(this).text(tx::commAuthSwitchAccountSignInAgain));
  }
  AppNavigator* nav = self ? navigatorFor(captured) : (captured == AppNavigator::key() ? captured : nullptr);
  if (nav) nav->pushNamedAndRemoveAll(QStringLiteral("/login"));
}

QCoro::Task<> AccountSwitcher::addAccount() {
  // The sheet closes before the sign-in flow starts. No member is used after the await, so no
  // guarded pointer is needed.
  if (m_ports.closeSheet) m_ports.closeSheet();
  co_await ActiveAccountChange::addAccount();
}

QCoro::Task<> AccountSwitcher::removeAccount(SavedAccount account) {
  QPointer<AccountSwitcher> self(this);
  // Noted before the removal, since m_userId can't be relied on after an await, when the object
  // may be gone.
  const bool wasActive = account.userId == m_userId;
  // A sign-out for the live account, with every step one takes; only its
  // own data for another.
  const std::optional<AccountRemovalResult> removed = co_await AccountRemoval::remove(account);
  if (!removed) {
    if (self) showMessage(AppLocalizations::of(this).text(tx::coreRemoveAccountFailed, account.label()));
    co_return;
  }
  const QList<SavedAccount> remaining = co_await AccountStore::listAccounts();

  if (remaining.isEmpty()) {
    try {
      co_await AuthStorage::clear();
    } catch (...) {
      // A failed clear is reported but doesn't stop the way to the login page.
      AppErrors::reportCaught(QStringLiteral("switcher.auth_clear"));
    }
    if (!self) co_return;
    if (m_ports.closeSheet) m_ports.closeSheet();
    if (AppNavigator* nav = navigatorFor(AppNavigator::key())) nav->pushNamedAndRemoveAll(QStringLiteral("/login"));
    co_return;
  }
  if (!self) co_return;
  if (wasActive) {
    if (m_ports.closeSheet) m_ports.closeSheet();
    // Nothing here resets m_userId, so it still names the removed account and switchTo doesn't
    // take the next one for the active one.
    co_await switchTo(remaining.first());
    co_return;
  }
  m_accounts = remaining;
  Q_EMIT changed();
  if (m_ports.rebuildSheet) m_ports.rebuildSheet();
  showMessage(AppLocalizations::of(this).text(tx::coreAccountRemoved, account.label()));
}
