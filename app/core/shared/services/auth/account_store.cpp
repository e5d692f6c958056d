/*
 * Keeps the saved accounts as a JSON list in the secure store, with the active account's id under
 * a key of its own, and moves sessions between that list and AuthStorage. Changes to the list's
 * entries go through mutateList, which reads, transforms and writes under writeChain. Capturing
 * and switching a session hold switchLock and take writeChain inside it, so code that holds
 * writeChain must not wait for switchLock. SavedAccountsMarker records whether a list exists,
 * which lets reads skip the keyring when there is none.
 */
#include "core/shared/services/auth/account_store.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/services/diagnostics/auth_telemetry.h"
#include "core/shared/services/api/auth_refresh_gate.h"
#include "core/shared/services/auth/auth_process_state.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/saved_accounts_marker.h"
#include "core/shared/services/auth/secure_wipe.h"
#include "core/shared/services/push/push_token_service.h"
#include "core/shared/services/storage/secure_store.h"
#include "core/shared/services/user_service.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <exception>
#include <memory>

struct AccountStoreState {
  // One change of the list at a time, in the order asked.
  std::unique_ptr<AsyncMutex> writeChain = std::make_unique<AsyncMutex>();
  // One change of the active account at a time.
  std::unique_ptr<AsyncMutex> switchLock = std::make_unique<AsyncMutex>();
  ValueNotifier<QString> activeChanged{QString()};
  // While empty, reRegisterPushBestEffort uses defaultPushReRegister.
  std::function<QCoro::Task<>(QString)> pushReRegister;
  // Each hook may be empty and is tested before it is called.
  AccountStore::LockHooks lockHooks;
};

namespace {

AccountStoreState& accountState() { return AuthProcessState::instance().accountStore.get(); }

QCoro::Task<> defaultPushReRegister(QString userId) { co_await PushTokenService::registerPushToken(std::move(userId)); }

constexpr Millis profileEnrichLimit{8000};

// A saved account holds a missing field as empty text, while the session takes it as an absent
// value.
std::optional<QString> nonEmptyText(const QString& v) { return v.isEmpty() ? std::nullopt : std::optional<QString>(v); }

// Tells damaged text from text that just holds no accounts. Empty text, a scalar or an object
// gives an empty list with `decoded` true, which mutateList may overwrite; broken JSON such as
// "[{" sets it to false, and mutateList then leaves the stored text alone.
QList<SavedAccount> decodeAccounts(const QString& text, bool* decoded) {
  QList<SavedAccount> out;
  *decoded = true;
  if (text.isEmpty()) return out;
  QJsonParseError error{};
  const auto doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) {
    // Scalars are valid JSON that QJsonDocument cannot hold: not a list.
    const QString trimmed = text.trimmed();
    // Wrapping turns "42" into "[42]", which parses, so it counts as a scalar. Text that starts
    // with a bracket or brace is ruled out first, as "{},{}" is not valid JSON but would pass once
    // wrapped.
    const bool scalar = !trimmed.startsWith(QLatin1Char('[')) && !trimmed.startsWith(QLatin1Char('{')) &&
                        QJsonDocument::fromJson(("[" + trimmed + "]").toUtf8()).isArray();
    *decoded = scalar;
    return out;
  }
  if (!doc.isArray()) return out;
  for (const auto& v : doc.array()) {
    // Entries that are no object or have no user id are skipped, so the next write of the list
    // leaves them out.
    if (!v.isObject()) continue;
    auto account = SavedAccount::fromJson(v.toObject());
    if (!account.userId.isEmpty()) out.append(account);
  }
  return out;
}

// Takes the task by value, so this coroutine keeps it alive until it has ended.
QCoro::Task<> swallow(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    // Re-registering push is an optional best-effort step of activating an account.
  }
}
}  // namespace

ValueNotifier<QString>& AccountStore::activeChanged() { return accountState().activeChanged; }

void AccountStore::setPushReRegister(std::function<QCoro::Task<>(QString)> reRegister) {
  accountState().pushReRegister = std::move(reRegister);
}

void AccountStore::setLockHooks(LockHooks hooks) { accountState().lockHooks = std::move(hooks); }

QCoro::Task<AccountStore::CheckedList> AccountStore::readAccountsChecked() {
  CheckedList result;
  // Nothing saved: the list is known to be empty without opening the keyring.
  if (SavedAccountsMarker::saved() == SavedAccountsMarker::Saved::none) {
    result.ok = true;
    co_return result;
  }
  try {
    const auto text = co_await SecureStore::instance().read(savedAccountsKey);
    bool decoded = true;
    result.accounts = decodeAccounts(text.value_or(QString()), &decoded);
    result.ok = decoded;
    if (!decoded) result.accounts.clear();
    // A list read whole is the truth the next start goes by.
    if (decoded) SavedAccountsMarker::setListSaved(!result.accounts.isEmpty());
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("accounts.list_read"));
    result = CheckedList{};
  }
  co_return result;
}

// An unreadable list looks empty here. Code that writes the list back must use readAccountsChecked
// and look at `ok`.
QCoro::Task<QList<SavedAccount>> AccountStore::listAccounts() {
  const CheckedList read = co_await readAccountsChecked();
  co_return read.accounts;
}

QCoro::Task<std::optional<QString>> AccountStore::getActiveUserId() {
  if (SavedAccountsMarker::saved() == SavedAccountsMarker::Saved::none) co_return std::nullopt;
  try {
    const auto id = co_await SecureStore::instance().read(activeAccountKey);
    if (id && !id->isEmpty()) co_return id;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("accounts.active"));
  }
  co_return std::nullopt;
}

QCoro::Task<> AccountStore::writeAccounts(QList<SavedAccount> accounts) {
  QJsonArray array;
  for (const auto& a : accounts) array.append(a.toJson());
  // An entry is recorded before it is written, an empty list once it is: an
  // interrupted write never has a start take saved accounts for none.
  const bool any = !accounts.isEmpty();
  // If the write below fails, the marker claims more than is stored; the next successful
  // readAccountsChecked opens the store and corrects it.
  if (any) SavedAccountsMarker::setListSaved(true);
  co_await SecureStore::instance().write(savedAccountsKey,
                                         QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
  if (!any) SavedAccountsMarker::setListSaved(false);
}

QCoro::Task<bool> AccountStore::mutateList(std::function<QList<SavedAccount>(QList<SavedAccount>)> transform) {
  // Held from the read to the end of the write, so two changes cannot start from the same list and
  // lose one of them.
  auto guard = co_await accountState().writeChain->lock();
  const CheckedList read = co_await readAccountsChecked();
  // Going on with an unreadable list would replace the stored accounts with whatever the transform
  // makes of an empty one.
  if (!read.ok) co_return false;
  QList<SavedAccount> next = transform(read.accounts);
  try {
    co_await writeAccounts(std::move(next));
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("accounts.list_write"));
    co_return false;
  }
  co_return true;
}

QCoro::Task<> AccountStore::addOrUpdateAccount(SavedAccount account) {
  if (account.userId.isEmpty()) co_return;
  bool appended = false;
  // Named first: g++ 12 mishandles temporaries inside a co_await expression.
  const std::function<QList<SavedAccount>(QList<SavedAccount>)> merge = [&appended, account](QList<SavedAccount> list) {
    // A known account is merged from the non-empty fields alone, so the update from
    // enrichSavedProfile, which carries no tokens, leaves the saved ones in place.
    auto it = std::find_if(list.begin(), list.end(), [&](const SavedAccount& a) { return a.userId == account.userId; });
    if (it == list.end()) {
      list.append(account);
      appended = true;
    } else {
      *it = it->copyWith(SavedAccount::nonEmptyFieldsOf(account));
    }
    return list;
  };
  const bool written = co_await mutateList(merge);
  // The merge runs before the write, so `appended` alone does not show that the account was
  // stored.
  if (written && appended) AuthTelemetry::accountAdded(account.userId);
}

// Never appends: an account that has left the list is not brought back by a late snapshot of its
// session.
QCoro::Task<> AccountStore::updateSavedAccount(SavedAccount account) {
  if (account.userId.isEmpty()) co_return;
  const std::function<QList<SavedAccount>(QList<SavedAccount>)> update = [account](QList<SavedAccount> list) {
    for (auto& a : list)
      if (a.userId == account.userId) {
        a = a.copyWith(SavedAccount::nonEmptyFieldsOf(account));
        break;
      }
    return list;
  };
  co_await mutateList(update);
}

SavedAccount AccountStore::accountFromSession(const AuthSession& session) {
  SavedAccount a;
  // The id and token are trimmed, so the isEmpty checks in the capture and the snapshot also turn
  // away blank ones.
  a.userId = session.userId.value_or(QString()).trimmed();
  a.token = session.token.value_or(QString()).trimmed();
  a.refreshToken = session.refreshToken.value_or(QString());
  a.role = session.role.value_or(QString());
  a.expireDate = session.expireDate.value_or(QString());
  a.refreshTokenExpireDate = session.refreshTokenExpireDate.value_or(QString());
  a.provider = session.provider.value_or(QString());
  a.providerToken = session.providerToken.value_or(QString());
  return a;
}

QCoro::Task<> AccountStore::captureActiveSession() {
  try {
    // Keeps setActive from changing the session between reading it here and recording its account
    // as the active one.
    auto guard = co_await accountState().switchLock->lock();
    const AuthSession session = co_await AuthStorage::read();
    const SavedAccount account = accountFromSession(session);
    if (account.userId.isEmpty() || account.token.isEmpty()) co_return;
    co_await addOrUpdateAccount(account);
    if (const auto& signedIn = accountState().lockHooks.signedIn) signedIn(account.userId);
    co_await SecureStore::instance().write(activeAccountKey, account.userId);
    accountState().activeChanged.setValue(account.userId);
    // Neither this nor the profile lookup is awaited, so the capture does not wait for the network
    // and their failures do not undo it.
    reRegisterPushBestEffort(account.userId);
    fireAndForget(enrichSavedProfile(account.userId), QStringLiteral("account_store.enrich"));
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("accounts.capture"));
  }
}

// Takes no switchLock, because setActive calls it while holding that lock. captureActiveSession
// could not be used there, as it would wait for the lock its own caller holds.
QCoro::Task<> AccountStore::snapshotActiveSession() {
  try {
    const AuthSession session = co_await AuthStorage::read();
    const SavedAccount account = accountFromSession(session);
    if (account.userId.isEmpty() || account.token.isEmpty()) co_return;
    co_await updateSavedAccount(account);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("accounts.snapshot"));
  }
}

QCoro::Task<> AccountStore::enrichSavedProfile(QString userId) {
  try {
    const QString what = QStringLiteral("profile enrichment");
    const auto profile = co_await SecureCall::within(UserService::getById(userId), profileEnrichLimit, what);
    // The trim removes the joining space when a part is missing: a first name alone stays as it
    // is, and with both missing the result is empty and the user name is used.
    QString name = (profile.firstName.value_or(QString()) + QLatin1Char(' ') + profile.lastName.value_or(QString()))
                       .trimmed();
    if (name.isEmpty()) name = profile.userName.value_or(QString());
    SavedAccount update;
    update.userId = userId;
    update.displayName = name;
    update.email = profile.email.value_or(QString());
    update.avatarUrl = profile.pictureUrl.value_or(QString());
    co_await addOrUpdateAccount(update);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("accounts.enrich"));
  }
}

void AccountStore::reRegisterPushBestEffort(const QString& userId) {
  if (userId.isEmpty()) return;
  auto reRegister = accountState().pushReRegister ? accountState().pushReRegister : defaultPushReRegister;
  fireAndForget(swallow(reRegister(userId)), QStringLiteral("account_store.push"));
}

QCoro::Task<bool> AccountStore::setActive(QString userId) {
  auto guard = co_await accountState().switchLock->lock();
  const QList<SavedAccount> before = co_await listAccounts();
  // An unknown id is refused before the current session or its refresh state is touched.
  if (std::none_of(before.begin(), before.end(), [&](const SavedAccount& a) { return a.userId == userId; }))
    co_return false;
  const auto previousId = co_await getActiveUserId();
  const QString previous = previousId.value_or(QString());
  // Stores the outgoing account's current tokens in its entry before AuthStorage is overwritten;
  // without this, switching back would restore the tokens from an earlier save.
  co_await snapshotActiveSession();
  AuthRefreshGate::reset();
  AuthStorage::endRefresh();
  AuthStorage::bumpEpoch();

  // Read again, because the snapshot may have changed the entry: when userId is already the active
  // account, `before` still holds its earlier tokens. The account may also have been removed
  // meanwhile, since removeAccount does not take switchLock.
  const QList<SavedAccount> accounts = co_await listAccounts();
  const auto it = std::find_if(accounts.begin(), accounts.end(), [&](const SavedAccount& a) { return a.userId == userId; });
  if (it == accounts.end()) co_return false;
  const SavedAccount account = *it;
  AuthSessionSave session;
  session.token = account.token;
  session.refreshToken = account.refreshToken;
  session.userId = account.userId;
  session.role = nonEmptyText(account.role);
  session.expireDateUtc = nonEmptyText(account.expireDate);
  session.refreshExpireDateUtc = nonEmptyText(account.refreshTokenExpireDate);
  session.provider = nonEmptyText(account.provider);
  session.providerToken = nonEmptyText(account.providerToken);
  const bool saved = co_await AuthStorage::save(session);
  // The active key and activeChanged still name the previous account at this point, so a failed
  // save leaves both as they were.
  if (!saved) co_return false;
  if (const auto& switched = accountState().lockHooks.switched) switched(userId);
  // A failing write reaches the caller; the session has switched by then.
  co_await SecureStore::instance().write(activeAccountKey, userId);
  // Comes after the write, so a listener that asks getActiveUserId finds the new id in the store.
  accountState().activeChanged.setValue(userId);
  reRegisterPushBestEffort(userId);
  AuthTelemetry::accountSwitched(previous, userId);
  co_return true;
}

QCoro::Task<bool> AccountStore::removeAccount(QString userId) {
  // Must be read before the list changes. Removing the last account sets the marker to none, after
  // which getActiveUserId answers nothing without reading the key, and the key would stay behind.
  const auto active = co_await getActiveUserId();
  const bool wasActive = active && *active == userId;
  const std::function<QList<SavedAccount>(QList<SavedAccount>)> without = [userId](QList<SavedAccount> list) {
    // An id that is not on the list changes nothing, yet the list is written and the call returns
    // true.
    list.removeIf([&](const SavedAccount& a) { return a.userId == userId; });
    return list;
  };
  const bool written = co_await mutateList(without);
  // The entry is still there when the list was not written: keep its key, claim nothing.
  if (!written) co_return false;
  if (wasActive) co_await SecureStore::instance().remove(activeAccountKey);
  AuthTelemetry::accountRemoved(userId, wasActive);
  AuthTelemetry::sessionRevoked(QStringLiteral("account_removed"), userId);
  co_return true;
}

QCoro::Task<> AccountStore::clearAll() {
  try {
    // Waits for a list change already running, so its write cannot bring the accounts back after
    // the removal.
    auto guard = co_await accountState().writeChain->lock();
    co_await SecureStore::instance().remove(savedAccountsKey);
    co_await SecureStore::instance().remove(activeAccountKey);
    // Set last: if a removal throws, the marker still says accounts are saved and the next read
    // opens the store.
    SavedAccountsMarker::setListSaved(false);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("accounts.clear"));
  }
}

// Keeps accounts with a non-blank refresh token, plus the one named by keepUserId whatever its
// token. With u1 holding a token, u2 and u3 holding none and keepUserId "u3", the result is u1 and
// u3. An empty keepUserId matches no account.
QList<SavedAccount> AccountStore::keepRestorable(const QList<SavedAccount>& accounts, const QString& keepUserId) {
  QList<SavedAccount> kept;
  for (const auto& a : accounts)
    if ((!keepUserId.isEmpty() && a.userId == keepUserId) || !a.refreshToken.trimmed().isEmpty()) kept.append(a);
  return kept;
}

QCoro::Task<QStringList> AccountStore::pruneUnrestorable() {
  QStringList removed;
  try {
    QString keep;
    try {
      const auto signedIn = co_await AuthStorage::getUserId();
      keep = signedIn.value_or(QString()).trimmed();
    } catch (...) {
      AppErrors::reportCaught(QStringLiteral("accounts.prune_signed_in"));
    }
    const std::function<QList<SavedAccount>(QList<SavedAccount>)> prune = [&removed, keep](QList<SavedAccount> list) {
      if (list.isEmpty()) return list;
      const QList<SavedAccount> kept = keepRestorable(list, keep);
      // Nothing was dropped, so `removed` stays empty and the caller gets an empty result.
      if (kept.size() == list.size()) return list;
      for (const auto& a : list) {
        // Checked by id, not by entry: if u1 is listed twice and one entry has no refresh token,
        // that entry goes but u1 is not reported as removed.
        const bool stays = std::any_of(kept.begin(), kept.end(), [&](const SavedAccount& k) { return k.userId == a.userId; });
        if (!stays && !removed.contains(a.userId)) removed.append(a.userId);
      }
      return kept;
    };
    const bool written = co_await mutateList(prune);
    // The transform fills `removed` before the write, so after a failed write the ids in it are
    // still saved and must not be returned.
    if (!written || removed.isEmpty()) co_return QStringList();
    const auto activeId = co_await getActiveUserId();
    const QString active = activeId.value_or(QString());
    if (removed.contains(active)) co_await SecureStore::instance().remove(activeAccountKey);
    for (const auto& id : removed) {
      AuthTelemetry::accountRemoved(id, id == active);
      AuthTelemetry::sessionRevoked(QStringLiteral("unrestorable_pruned"), id);
    }
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("accounts.prune"));
    co_return QStringList();
  }
  co_return QStringList(removed);
}
