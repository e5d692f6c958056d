/*
 * Keeps one session in memory in front of the secure store and writes it through entry by entry. A
 * save or clear changes the cached copy and the generation before it first waits, then queues on
 * one mutex for the store, so readers see the new state while the slow writes follow. A save that
 * finds a newer generation stops, because the later caller owns the entries. Reads fill the cache
 * on demand and ask the saved-accounts marker first, so the store is not opened for nothing. The
 * refresh lock is a shared completer and has nothing to do with that mutex.
 */
#include "core/shared/services/auth/auth_storage.h"

#include "core/app_root/account_session.h"
#include "core/observability/app_errors.h"
#include "core/runtime/guarded_zone.h"
#include "core/services/session/session_lifecycle.h"
#include "core/shared/services/auth/saved_accounts_marker.h"
#include "core/shared/utils/utc_time.h"
#include "core/shared/utils/util.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <cmath>

namespace {
// These names are the stored format: after a rename, values saved earlier are no longer found and
// the user reads as signed out.
const QString kAuthTokenEntry = QStringLiteral("auth_token");
const QString kAuthRefreshEntry = QStringLiteral("auth_refresh_token");
const QString kAuthUserIdEntry = QStringLiteral("auth_user_id");
const QString kAuthRoleEntry = QStringLiteral("auth_role");
const QString kAuthExpireEntry = QStringLiteral("auth_expire_date");
const QString kAuthRefreshExpireEntry = QStringLiteral("auth_refresh_expire_date");
const QString kAuthProviderEntry = QStringLiteral("auth_provider");
const QString kAuthProviderTokenEntry = QStringLiteral("auth_provider_token");
const QString kAuthPendingRegistrationEntry = QStringLiteral("pending_device_registration_v1");

}  // namespace

// What the session store keeps for the process.
class AuthStorageState {
public:
  // Unset means not read yet; a set value whose fields are all absent means the store was read and
  // held no session.
  std::optional<AuthSession> cache;
  quint64 epoch = 0;
  // Moves on every save and clear, also those that keep the epoch, so that
  // work started for an older session can tell it was superseded.
  quint64 generation = 0;
  // Set exactly while a refresh runs; waiters hold copies of it.
  std::optional<Completer<bool>> refresh;
  // Session writes and wipes never interleave: a clear waits for a save's
  // writes, so a sign-out cannot be undone by late writes.
  AsyncMutex writes;
};

namespace {
AuthStorageState& authState() { return AppRoot::current().get<AuthStorageState>(); }

// The account changed (or may have): the old account's session ends, and
// everything its services kept goes with them.
void authMoveEpoch() {
  auto& state = authState();
  ++state.epoch;
  // The new session takes its user from the cache, so callers must set or reset the cache before
  // calling this.
  AccountSession::begin(state.epoch, state.cache ? state.cache->userId.value_or(QString()) : QString());
}

QStringList authEntryKeys() {
  return {kAuthTokenEntry, kAuthRefreshEntry, kAuthUserIdEntry, kAuthRoleEntry, kAuthExpireEntry, kAuthRefreshExpireEntry, kAuthProviderEntry, kAuthProviderTokenEntry};
}


// Only decodes the second dot-separated part of the token. Anything malformed on the way gives no
// claims rather than an error.
std::optional<QJsonObject> authTokenClaims(const std::optional<QString>& token) {
  if (!token || token->isEmpty()) return std::nullopt;
  const auto parts = token->split(QLatin1Char('.'));
  if (parts.size() < 2) return std::nullopt;
  // Token parts come without base64 padding: a payload of 10 characters gets two '=' to reach 12.
  QByteArray payload = parts[1].toLatin1();
  while (payload.size() % 4 != 0) payload.append('=');
  const auto decoded = QByteArray::fromBase64Encoding(
      payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  // Checked as UTF-8 before parsing, so invalid bytes give no claims instead of text with
  // replacement characters.
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8(*decoded);
  if (utf8.hasError()) return std::nullopt;
  QJsonParseError error{};
  const auto doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}


QCoro::Task<QMap<QString, QString>> authReadAllWithinLimit() {
  return SecureCall::within(SecureStore::instance().readAll(), AuthStorage::callLimit, QStringLiteral("read session"));
}

// An absent value deletes the entry, so a session without a provider does not inherit the one
// stored by the session before it. A present but empty string is still written.
QCoro::Task<> authWriteEntry(QString key, std::optional<QString> value) {
  auto& store = SecureStore::instance();
  if (value) {
    co_await SecureCall::within(store.write(key, *value), AuthStorage::callLimit, QStringLiteral("write ") + key);
  } else {
    co_await SecureCall::within(store.remove(key), AuthStorage::callLimit, QStringLiteral("delete ") + key);
  }
}

// The two ways of not finishing differ for the caller: superseded leaves the entries to the newer
// owner, failed makes save() wipe them.
enum class AuthWriteOutcome { written, superseded, failed };

struct AuthWriteResult {
  AuthWriteOutcome outcome = AuthWriteOutcome::written;
  QString error;
};

quint64 authGeneration() { return authState().generation; }

// Writes the entries in order; stops at the first failure, or as soon as a
// newer save or a clear owns the entries (it writes or wipes them all).
QCoro::Task<AuthWriteResult> authWriteSession(AuthSession session, quint64 generation) {
  const QStringList keys = authEntryKeys();
  // Paired by position with authEntryKeys(): a field added or moved in one list must be added or
  // moved in the other, or values land under the wrong key.
  const std::optional<QString> values[] = {session.token,      session.refreshToken, session.userId,
                                           session.role,       session.expireDate,   session.refreshTokenExpireDate,
                                           session.provider,   session.providerToken};
  for (int i = 0; i < keys.size(); ++i) {
    // Checked before each entry because each write suspends. If a clear starts during the third
    // write, the fourth never begins, and the clear, waiting on the mutex, then wipes the first
    // three.
    if (authGeneration() != generation) co_return AuthWriteResult{AuthWriteOutcome::superseded, {}};
    QString error;
    try {
      co_await authWriteEntry(keys[i], values[i]);
    } catch (...) {
      error = GuardedZone::describe(std::current_exception());
      // An empty text means success below, so a failure without a description needs one of its
      // own.
      if (error.isEmpty()) error = QStringLiteral("secure storage write failed");
    }
    if (!error.isEmpty()) co_return AuthWriteResult{AuthWriteOutcome::failed, error};
  }
  co_return AuthWriteResult{};
}

QCoro::Task<> authWaitThenComplete(Completer<bool> pending, Completer<bool> done) {
  co_await pending.future();
  done.complete(true);
}
}  // namespace

QVariantMap AuthSession::toMap() const {
  const auto v = [](const std::optional<QString>& s) { return s ? QVariant(*s) : QVariant(); };
  return {{"token", v(token)},
          {"refreshToken", v(refreshToken)},
          {"userId", v(userId)},
          {"role", v(role)},
          {"expireDate", v(expireDate)},
          {"refreshTokenExpireDate", v(refreshTokenExpireDate)},
          {"provider", v(provider)},
          {"providerToken", v(providerToken)}};
}

// The pending registration goes only with clear(); the wipe after a failed save uses
// authEntryKeys() and leaves it in place.
QStringList AuthStorage::sessionKeys() { return authEntryKeys() << kAuthPendingRegistrationEntry; }

// " Ada " and "ada" share the entry "device_secret::ada".
QString AuthStorage::deviceSecretKey(const QString& signInName) {
  return QStringLiteral("device_secret::") + signInName.trimmed().toLower();
}

quint64 AuthStorage::epoch() { return authState().epoch; }

void AuthStorage::bumpEpoch() { authMoveEpoch(); }

void AuthStorage::leaveAccount() {
  auto& state = authState();
  ++state.epoch;
  // Begins with an empty user instead of calling authMoveEpoch(), which would take the id from the
  // cache. The cache stays, so read() still gives the session that was left while isLive() refuses
  // it.
  AccountSession::begin(state.epoch, QString());
}

void AuthStorage::resumeStoredAccount() {
  const auto& cache = authState().cache;
  const QString stored = cache ? cache->userId.value_or(QString()).trimmed() : QString();
  // The epoch moves forward, not back: left at 5 it became 6 and is now 7, so work started under 5
  // stays stale. The check on the live user makes a second call do nothing.
  if (!stored.isEmpty() && AccountSession::current().userId().isEmpty()) authMoveEpoch();
}

QCoro::Task<bool> AuthStorage::save(AuthSessionSave in, bool bumpEpoch) {
  auto& state = authState();
  const std::optional<QString> token = in.token;
  std::optional<QString> expiry = Util::nonEmpty(in.expireDateUtc);
  // An expiry given by the caller wins over the token's own; if neither exists the field stays
  // absent.
  if (!expiry) expiry = expiryFromToken(token);
  QString userId = in.userId;
  if (userId.isEmpty()) userId = userIdFromToken(token).value_or(QString());
  std::optional<QString> provider = Util::nonEmpty(in.provider);
  if (provider) provider = provider->toLower();

  AuthSession session;
  session.token = in.token;
  session.refreshToken = in.refreshToken;
  session.userId = userId;
  session.role = Util::nonEmpty(in.role);
  session.expireDate = expiry;
  session.refreshTokenExpireDate = Util::nonEmpty(in.refreshExpireDateUtc);
  session.provider = provider;
  session.providerToken = Util::nonEmpty(in.providerToken);

  // Visible to everything that runs after this call started.
  state.cache = session;
  // Must follow the cache assignment, since the session that begins here takes its user from the
  // cache.
  if (bumpEpoch) authMoveEpoch();
  // Taken before waiting for the lock, so an older save still writing sees at its next entry that
  // it was superseded and releases the lock early.
  const quint64 mine = ++state.generation;
  // Recorded before the write: a start after a write cut short reads the
  // keyring rather than taking the user for signed out.
  SavedAccountsMarker::setSessionSaved(true);

  auto guard = co_await state.writes.lock();
  const AuthWriteResult written = co_await authWriteSession(session, mine);
  if (written.outcome == AuthWriteOutcome::superseded) co_return false;
  if (written.outcome == AuthWriteOutcome::failed) {
    AppErrors::report(written.error, QStringLiteral("auth.session_save"));
    // A newer save or clear came in during the failing write; the cache and the entries are its
    // own now, so nothing is reset here.
    if (state.generation != mine) co_return false;
    // Half a session must not survive: fail closed.
    state.cache.reset();
    // Moves even when bumpEpoch is false, because the user is signed out now. The cache is already
    // empty, so the new session has no user.
    authMoveEpoch();
    ++state.generation;
    try {
      // Still under the write lock: a save that starts during this wipe writes its entries
      // afterwards and does not lose them to it.
      const auto wipe = co_await secureWipe(SecureStore::instance(), authEntryKeys());
      if (!wipe.secureStoreCleared()) AppErrors::message(wipe.toString(), QStringLiteral("auth.session_save"));
    } catch (...) {
      AppErrors::reportCaught(QStringLiteral("auth.session_save"));
    }
    fireAndForget(SessionLifecycle::ended(), QStringLiteral("auth.session_ended"));
    co_return false;
  }

  // Dereferencing is fine, as the optional was filled from a plain string. Saves that keep the
  // epoch reach this too.
  if (!token->isEmpty() && !userId.isEmpty()) {
    fireAndForget(SessionLifecycle::started(userId), QStringLiteral("auth.session_started"));
  }
  co_return true;
}

QCoro::Task<bool> AuthStorage::saveIfEpoch(quint64 epoch, AuthSessionSave session) {
  // QCoro tasks start running at once, so nothing comes between this check and the cache update in
  // save(). A token answer requested at epoch 4 is dropped once a switch has moved the epoch to 5.
  if (epoch != authState().epoch) co_return false;
  co_return co_await save(std::move(session), false);
}

QCoro::Task<AuthSession> AuthStorage::read() {
  auto& state = authState();
  // g++ 12 moves from a non-local lvalue in co_return: return a copy.
  if (state.cache) {
    AuthSession cached = *state.cache;
    co_return cached;
  }
  // Nothing saved: there is no session to read, and the keyring stays shut.
  if (SavedAccountsMarker::saved() == SavedAccountsMarker::Saved::none) co_return AuthSession{};
  // Reading takes no lock, so this number is what shows afterwards whether a save or clear ran
  // during the wait.
  const quint64 started = state.generation;
  QMap<QString, QString> all;
  try {
    all = co_await authReadAllWithinLimit();
  } catch (...) {
    // Reads as no session and is not cached, so the next read retries; a
    // report here would repeat on every read while the store stays broken.
    co_return AuthSession{};
  }
  // A save or clear ran meanwhile: its session is the current one.
  if (state.generation != started) co_return state.cache.value_or(AuthSession{});
  // Reads do not move the generation, so two can overlap; the later one takes what the earlier one
  // cached.
  if (state.cache) {
    AuthSession cached = *state.cache;
    co_return cached;
  }

  const auto entry = [&all](const QString& key) -> std::optional<QString> {
    const auto it = all.constFind(key);
    if (it == all.constEnd()) return std::nullopt;
    return *it;
  };
  AuthSession session;
  session.token = entry(kAuthTokenEntry);
  session.refreshToken = entry(kAuthRefreshEntry);
  session.userId = entry(kAuthUserIdEntry);
  // An id missing from the store is derived from the token for the cache only; it is not written
  // back.
  if (!Util::nonEmpty(session.userId) && Util::nonEmpty(session.token)) {
    if (auto fromToken = userIdFromToken(session.token)) session.userId = fromToken;
  }
  session.role = entry(kAuthRoleEntry);
  session.expireDate = entry(kAuthExpireEntry);
  session.refreshTokenExpireDate = entry(kAuthRefreshExpireEntry);
  session.provider = entry(kAuthProviderEntry);
  session.providerToken = entry(kAuthProviderTokenEntry);
  // An empty result is cached as well, so the store is not read again until a save or clear.
  state.cache = session;
  // A session read whole is the truth the next start goes by.
  SavedAccountsMarker::setSessionSaved(Util::nonEmpty(session.token) || Util::nonEmpty(session.refreshToken) ||
                                       Util::nonEmpty(session.userId));
  // Found at start-up: the live session is this user's.
  AccountSession::adoptUser(session.userId.value_or(QString()));
  co_return session;
}

bool AuthStorage::isLive(const AuthSession& stored) {
  // After leaveAccount() the live id is empty while the stored one is not, so the comparison fails
  // as intended.
  return stored.userId.value_or(QString()).trimmed() == AccountSession::current().userId();
}

QCoro::Task<AuthSession> AuthStorage::readLive() {
  const AuthSession session = co_await read();
  // Compared after the wait, since the account may have changed during it.
  if (!isLive(session)) co_return AuthSession{};
  co_return session;
}

QCoro::Task<SecureWipeResult> AuthStorage::clear() {
  auto& state = authState();
  // Reset before the epoch moves, so the session that begins has no user.
  state.cache.reset();
  authMoveEpoch();
  const quint64 mine = ++state.generation;
  SecureWipeResult result;
  try {
    // The lock is held for this block only and is free again before the marker is updated.
    auto guard = co_await state.writes.lock();
    result = co_await secureWipe(SecureStore::instance(), sessionKeys());
  } catch (...) {
    result = SecureWipeResult{sessionKeys(), GuardedZone::describe(std::current_exception())};
  }
  // A save that started during the wipe has set its own cache and marker, and both must stay.
  if (state.generation == mine) {
    state.cache.reset();
    // What could not be wiped may still be read by the next start.
    if (result.secureStoreCleared()) SavedAccountsMarker::setSessionSaved(false);
  }
  fireAndForget(SessionLifecycle::ended(), QStringLiteral("auth.session_ended"));
  co_return result;
}

QCoro::Task<std::optional<QString>> AuthStorage::getUserId() {
  auto& state = authState();
  // A cached session settles the answer, even when it yields no id. Otherwise only the id is read,
  // and the token just when the id is empty; unlike read(), nothing is cached.
  if (state.cache) {
    if (auto id = Util::nonEmpty(state.cache->userId)) co_return id;
    co_return userIdFromToken(state.cache->token);
  }
  if (SavedAccountsMarker::saved() == SavedAccountsMarker::Saved::none) co_return std::nullopt;
  auto& store = SecureStore::instance();
  const auto stored = co_await SecureCall::within(store.read(kAuthUserIdEntry), callLimit, QStringLiteral("read ") + kAuthUserIdEntry);
  if (auto id = Util::nonEmpty(stored)) co_return id;
  const auto token = co_await SecureCall::within(store.read(kAuthTokenEntry), callLimit, QStringLiteral("read ") + kAuthTokenEntry);
  co_return userIdFromToken(token);
}

QCoro::Task<bool> AuthStorage::isSessionUnrecoverable() {
  const auto session = co_await read();
  co_return isRefreshUnrecoverable(session.token, session.refreshTokenExpireDate);
}

bool AuthStorage::isRefreshUnrecoverable(const std::optional<QString>& token,
                                         const std::optional<QString>& refreshExpireDate) {
  if (!Util::nonEmpty(token)) return true;
  const auto expiry = UtcTime::parse(refreshExpireDate);
  // An unknown date counts as still recoverable here, the opposite of
  // isSwitchedSessionEnterable(), where it refuses entry.
  if (!expiry) return false;
  return Clock::instance().nowUtc() > *expiry;
}

bool AuthStorage::isSwitchedSessionEnterable(const std::optional<QString>& expireDate,
                                             const std::optional<QString>& refreshToken,
                                             const std::optional<QString>& token) {
  if (!Util::nonEmpty(token)) return false;
  // A refresh token is enough even when the access token has expired. Without one the expiry
  // decides: a token good until 12:00 is accepted at 12:00 exactly and refused after it.
  if (Util::nonEmpty(refreshToken)) return true;
  const auto expiry = UtcTime::parse(expireDate);
  if (!expiry) return false;
  return !(Clock::instance().nowUtc() > *expiry);
}

std::optional<QString> AuthStorage::userIdFromToken(const std::optional<QString>& token) {
  const auto claims = authTokenClaims(token);
  if (!claims) return std::nullopt;
  // Order decides when several are present: "UserId" of "42" wins over "sub" of "7". A claim
  // holding a number instead of text is passed over.
  for (const char* name : {"UserId", "userId", "sub", "jti", "Jti"}) {
    const auto v = claims->value(QLatin1String(name));
    if (v.isString() && !v.toString().isEmpty()) return v.toString();
  }
  return std::nullopt;
}

std::optional<QString> AuthStorage::expiryFromToken(const std::optional<QString>& token) {
  const auto claims = authTokenClaims(token);
  if (!claims) return std::nullopt;
  const auto exp = claims->value(QStringLiteral("exp"));
  std::optional<qint64> seconds;
  if (exp.isDouble()) {
    const double d = exp.toDouble();
    // JSON numbers arrive as doubles. Fractions such as 1700000000.5 are refused, and within the
    // bound whole numbers are exact and the cast cannot overflow.
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15) seconds = static_cast<qint64>(d);
  } else if (exp.isString()) {
    bool ok = false;
    const qint64 s = exp.toString().trimmed().toLongLong(&ok);
    if (ok) seconds = s;
  }
  if (!seconds) return std::nullopt;
  const auto dt = QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
  if (!dt.isValid()) return std::nullopt;
  // For example, 0 seconds gives "1970-01-01T00:00:00.000Z".
  return dt.toString(Qt::ISODateWithMs);
}

std::optional<Completer<bool>> AuthStorage::beginRefresh() {
  auto& state = authState();
  // Nothing suspends between this check and the assignment, so two callers on the same thread
  // cannot both become the owner.
  if (state.refresh) return state.refresh;
  state.refresh = Completer<bool>();
  return std::nullopt;
}

void AuthStorage::endRefresh() {
  auto& state = authState();
  if (!state.refresh) return;
  // The lock is emptied before the waiters are told, so one that resumes inside complete() finds
  // no refresh running and can begin its own.
  auto pending = *std::exchange(state.refresh, std::nullopt);
  pending.complete(true);
}

bool AuthStorage::isRefreshing() { return authState().refresh.has_value(); }

QCoro::Task<bool> AuthStorage::waitForRefresh(Completer<bool> pending, Millis limit) {
  if (pending.isCompleted()) co_return true;
  Completer<bool> done;
  // Deliberately not awaited: the refresh and the timer race to complete `done`, with true and
  // false. Running out of time does not cancel the refresh or release its lock.
  authWaitThenComplete(pending, done);
  auto timer = Clock::instance().startTimer(limit, false, SecureCall::timerContext(),
                                            [done]() mutable { done.complete(false); });
  co_return co_await done.future();
}

QCoro::Task<> AuthStorage::saveDeviceSecret(QString signInName, QString secret) {
  // A blank name would put its secret under the bare prefix, shared by all blank names.
  if (signInName.trimmed().isEmpty()) co_return;
  const QString key = deviceSecretKey(signInName);
  try {
    std::optional<QString> value;
    // An empty secret leaves the value unset, which deletes the stored one.
    if (!secret.isEmpty()) value = secret;
    co_await authWriteEntry(key, value);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("auth.device_secret"));
  }
}

QCoro::Task<std::optional<QString>> AuthStorage::deviceSecretFor(QString signInName) {
  if (signInName.trimmed().isEmpty()) co_return std::nullopt;
  try {
    const QString key = deviceSecretKey(signInName);
    co_return co_await SecureCall::within(SecureStore::instance().read(key), callLimit, QStringLiteral("read device secret"));
  } catch (...) {
    // A failing store reads as no secret; the caller sees no error, only the report does.
    AppErrors::reportCaught(QStringLiteral("auth.device_secret"));
    co_return std::nullopt;
  }
}

