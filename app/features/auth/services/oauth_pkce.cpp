/*
 * Makes, keeps and checks the state and verifier pairs that tie a browser's return to the sign-in
 * this app began. Beginning a flow fills its pair in memory, then in secure storage, and hands out
 * the state and the challenge but not the verifier. Verifying reads memory first and storage
 * second, so a return still works after a restart, then clears both and compares. The backend and
 * GitHub flows run the same helpers on separate pairs held by OAuthProcessState.
 */
#include "features/auth/services/oauth_pkce.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/storage/secure_store.h"
#include "features/auth/services/oauth_process_state.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

// Stays outside the unnamed namespace because oauth_process_state.h forward-declares it at global
// scope. The keys name the storage entries; the optionals are empty until a flow begins in this
// run.
struct PkcePair {
  const char* stateKey;
  const char* verifierKey;
  std::optional<QString> state;
  std::optional<QString> verifier;
};

namespace {

PkcePair& pkceBackendPair() { return OAuthProcessState::instance().backendPkce.get([] { return PkcePair{"oauth_state", "oauth_code_verifier", {}, {}}; }); }

PkcePair& pkceGithubPair() { return OAuthProcessState::instance().githubPkce.get([] { return PkcePair{"oauth_github_state", "oauth_github_verifier", {}, {}}; }); }

// Key and value are taken by value, as the coroutine still needs them after it suspends. Failures
// don't reach the caller, so a sign-in can begin without working storage.
QCoro::Task<> pkceSafeWrite(QString key, QString value) {
  try {
    co_await SecureStore::instance().write(key, value);
    co_return;
  } catch (...) {
    // A stale entry can refuse the write; the retry below removes it first.
  }
  try {
    co_await SecureStore::instance().remove(key);
    co_await SecureStore::instance().write(key, value);
  } catch (...) {
    // The pair stays in memory for this run.
  }
}

QCoro::Task<std::optional<QString>> pkceSafeRead(QString key) {
  try {
    co_return co_await SecureStore::instance().read(key);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("oauth.pkce_read"));
    // A failed read looks like a missing entry, so verification refuses instead of throwing.
    co_return std::nullopt;
  }
}

QCoro::Task<> pkceSafeRemove(QString key) {
  try {
    co_await SecureStore::instance().remove(key);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("oauth.pkce_remove"));
  }
}

// A second begin of the same kind overwrites the pair, and the earlier browser page's state then
// no longer matches.
QCoro::Task<OAuthChallenge> pkceBegin(PkcePair* pair) {
  const QString state = OAuthPkce::randomUrlSafe(32);
  const QString verifier = OAuthPkce::randomUrlSafe(64);
  // Memory is filled before the first await, so a return that arrives during the writes already
  // finds the pair.
  pair->state = state;
  pair->verifier = verifier;
  co_await pkceSafeWrite(QString::fromLatin1(pair->stateKey), state);
  co_await pkceSafeWrite(QString::fromLatin1(pair->verifierKey), verifier);
  OAuthChallenge challenge;
  challenge.state = state;
  challenge.codeChallenge = OAuthPkce::s256Challenge(verifier);
  co_return challenge;
}

QCoro::Task<> pkceClear(PkcePair* pair) {
  pair->state.reset();
  pair->verifier.reset();
  co_await pkceSafeRemove(QString::fromLatin1(pair->stateKey));
  co_await pkceSafeRemove(QString::fromLatin1(pair->verifierKey));
}

QCoro::Task<std::optional<QString>> pkceVerify(PkcePair* pair, std::optional<QString> returnedState) {
  std::optional<QString> stored = pair->state;
  if (!stored) stored = co_await pkceSafeRead(QString::fromLatin1(pair->stateKey));
  std::optional<QString> verifier = pair->verifier;
  if (!verifier) verifier = co_await pkceSafeRead(QString::fromLatin1(pair->verifierKey));
  // Both values are copied out above because this wipes them. Clearing comes before the
  // comparison, so a wrong state uses up the pair too.
  co_await pkceClear(pair);
  // An empty stored state is refused, otherwise a link with an empty state would match it.
  if (!stored || stored->isEmpty() || !returnedState || *stored != *returnedState) co_return std::nullopt;
  co_return verifier;
}
}  // namespace

// 32 bytes give 43 characters and 64 give 86, within the 43 to 128 that PKCE allows a verifier.
// The bytes come from the system's generator.
QString OAuthPkce::randomUrlSafe(int bytes) {
  QByteArray raw(bytes, Qt::Uninitialized);
  auto* source = QRandomGenerator::system();
  for (auto& c : raw) c = static_cast<char>(source->bounded(256));
  return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString OAuthPkce::s256Challenge(const QString& verifier) {
  // The hash covers the verifier's text as it is sent, not the bytes it encodes.
  const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
  return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QCoro::Task<OAuthChallenge> OAuthPkce::begin() { return pkceBegin(&pkceBackendPair()); }
QCoro::Task<OAuthChallenge> OAuthPkce::beginGithub() { return pkceBegin(&pkceGithubPair()); }

QCoro::Task<std::optional<QString>> OAuthPkce::verifyAndConsume(std::optional<QString> returnedState) {
  return pkceVerify(&pkceBackendPair(), std::move(returnedState));
}

QCoro::Task<OAuthGithubMatch> OAuthPkce::verifyAndConsumeGithub(std::optional<QString> returnedState) {
  PkcePair* pair = &pkceGithubPair();
  std::optional<QString> stored = pair->state;
  if (!stored) stored = co_await pkceSafeRead(QString::fromLatin1(pair->stateKey));
  // Worked out before pkceVerify, which clears the pair. The flag lets the caller tell a foreign
  // state from a matching one whose verifier is gone.
  const bool matched = stored && !stored->isEmpty() && returnedState && *stored == *returnedState;
  const std::optional<QString> verifier = co_await pkceVerify(pair, returnedState);
  co_return OAuthGithubMatch{matched, matched ? verifier : std::nullopt};
}

QCoro::Task<> OAuthPkce::clear() { return pkceClear(&pkceBackendPair()); }
QCoro::Task<> OAuthPkce::clearGithub() { return pkceClear(&pkceGithubPair()); }
