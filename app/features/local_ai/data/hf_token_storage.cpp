/*
 * Looks up the token afresh on each read and passes every candidate through the same blank check,
 * so an empty or whitespace-only source falls through to the next one. The session default lives
 * in HfSessionToken, shared by all storage objects, while the deployment value is fixed at
 * construction. isSet is true for a token from any source, hasOverride only for one in the secure
 * store.
 */
#include "features/local_ai/data/hf_token_storage.h"

#include "core/shared/services/storage/secure_store.h"

#ifndef HALVIX_HF_DEFAULT_TOKEN
#define HALVIX_HF_DEFAULT_TOKEN ""
#endif

HfSessionToken::HfSessionToken(AccountSession::Key) {}

HfSessionToken& HfSessionToken::instance() { return AccountSession::current().get<HfSessionToken>(); }

namespace localai {
namespace {

std::optional<QString>& remoteDefaultToken() { return HfSessionToken::instance().token; }

// Trims as well as tests: " abc " gives "abc", "   " gives nothing.
std::optional<QString> nonBlank(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

}  // namespace

// Only nullopt selects the build's value; a blank string given here stays and counts as no
// default.
HfTokenStorage::HfTokenStorage(std::optional<QString> deploymentDefault)
    : m_deploymentDefault(deploymentDefault ? *deploymentDefault : buildDefault()) {}

QString HfTokenStorage::buildDefault() { return QStringLiteral(HALVIX_HF_DEFAULT_TOKEN); }

QCoro::Task<std::optional<QString>> HfTokenStorage::read() const {
  // Copied before the wait, so nothing after the co_await touches this object.
  const QString deployment = m_deploymentDefault;
  const std::optional<QString> stored = co_await SecureStore::instance().read(QString::fromLatin1(storageKey));
  if (const std::optional<QString> own = nonBlank(stored)) co_return own;
  // Looked up after the store has answered, so the account current at that moment decides.
  if (const std::optional<QString> remote = nonBlank(remoteDefaultToken())) co_return remote;
  co_return nonBlank(deployment);
}

QCoro::Task<> HfTokenStorage::write(QString token) const {
  const QString trimmed = token.trimmed();
  co_await SecureStore::instance().write(QString::fromLatin1(storageKey), trimmed);
}

QCoro::Task<> HfTokenStorage::clear() const { co_await SecureStore::instance().remove(QString::fromLatin1(storageKey)); }

QCoro::Task<bool> HfTokenStorage::isSet() const {
  const std::optional<QString> token = co_await read();
  co_return token.has_value();
}

QCoro::Task<bool> HfTokenStorage::hasOverride() const {
  const std::optional<QString> stored = co_await SecureStore::instance().read(QString::fromLatin1(storageKey));
  co_return nonBlank(stored).has_value();
}

void HfTokenStorage::setRemoteDefault(const QString& token) {
  remoteDefaultToken() = nonBlank(std::optional<QString>(token));
}

}  // namespace localai
