/*
 * Reads and writes a user's share grants as one encoded preference. Each edit loads the whole
 * list, changes it, saves it and loads it again, so the caller gets what was really stored.
 */
#include "features/ai_usage/data/ai_share_store.h"

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"
#include "core/shared/services/auth/user_scope.h"
#include "core/shared/services/storage/preferences.h"

AiShareStore::AiShareStore(Preferences& prefs, const QString& userId)
    : m_prefs(&prefs), m_key(QString::fromLatin1(grantsKey) + u':' + userScopeFor(userId)) {}

AiShareStore AiShareStore::forCurrentUser() { return AiShareStore(Preferences::instance(), AccountSession::current().userId()); }

AiSharePolicy AiShareStore::load() const { return AiSharePolicy::decode(m_prefs->getString(m_key)); }

void AiShareStore::save(const AiSharePolicy& policy) {
  const std::optional<QString> stored = m_prefs->getString(m_key);
  const AiSharePolicy before = AiSharePolicy::decode(stored);
  // The copy must succeed before the main key is overwritten; otherwise the throw leaves the old
  // text in place. The copy's key is the main key plus, for example, ".bad-1700000000000".
  if (before.damaged || !before.unreadable.isEmpty()) {
    const QString aside = m_key + QStringLiteral(".bad-") + QString::number(Clock::instance().nowMsSinceEpoch());
    if (!m_prefs->setString(aside, *stored)) throw AiShareStoreError();
  }
  if (!m_prefs->setString(m_key, policy.encode())) throw AiShareStoreError();
}

AiSharePolicy AiShareStore::upsert(const AiShareGrant& grant) {
  AiSharePolicy policy = load();
  // Removes every grant with this id before adding the new one: A, B, C with a new A becomes B, C,
  // A.
  policy.grants.removeIf([&](const AiShareGrant& g) { return g.id == grant.id; });
  policy.grants.append(grant);
  save(policy);
  return load();
}

// Changes the grant where it stands, so the order is kept. An unknown id changes no grant, yet the
// list is still written.
AiSharePolicy AiShareStore::setStatus(const QString& id, AiShareStatus status) {
  AiSharePolicy policy = load();
  for (AiShareGrant& g : policy.grants)
    if (g.id == id) g.status = status;
  save(policy);
  return load();
}

AiSharePolicy AiShareStore::remove(const QString& id) {
  AiSharePolicy policy = load();
  policy.grants.removeIf([&](const AiShareGrant& g) { return g.id == id; });
  save(policy);
  return load();
}
