/*
 * Keeps a process-wide list of reset callbacks and runs them in order of registration when
 * in-memory account state must go. Adding a callback returns a token whose destructor removes the
 * entry, so the callback stays registered only while its owner keeps the token. The list has no
 * lock, so registering, unregistering and resetting must happen on one thread. The epoch calls
 * defer to AuthStorage, and the remaining functions build the strings that key data by account.
 */
#include "core/services/account_scope.h"

#include "core/observability/app_errors.h"
#include "core/runtime/guarded_zone.h"
#include "core/shared/services/auth/auth_storage.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace {
struct ScopedService {
  quint64 id;
  QString name;
  std::function<void()> reset;
};

struct AccountScopeState {
  std::vector<ScopedService> services;
  quint64 nextId = 1;
};

AccountScopeState& scopeState() {
  static AccountScopeState state;
  return state;
}

void unregisterService(quint64 id) {
  // 0 marks an empty or moved-from token; real ids start at 1.
  if (id == 0) return;
  std::erase_if(scopeState().services, [id](const ScopedService& s) { return s.id == id; });
}
}  // namespace

AccountScope::Registration::Registration(Registration&& other) noexcept : m_id(std::exchange(other.m_id, 0)) {}

AccountScope::Registration& AccountScope::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    // The entry held so far goes first; once its id is overwritten nothing could remove it.
    unregisterService(m_id);
    m_id = std::exchange(other.m_id, 0);
  }
  return *this;
}

AccountScope::Registration::~Registration() { unregisterService(m_id); }

AccountScope::Registration AccountScope::add(QString name, std::function<void()> reset) {
  auto& state = scopeState();
  const quint64 id = state.nextId++;
  state.services.push_back({id, std::move(name), std::move(reset)});
  return Registration(id);
}

QStringList AccountScope::services() {
  QStringList names;
  for (const auto& s : scopeState().services) names.append(s.name);
  return names;
}

void AccountScope::resetAll() {
  // A reset may create or destroy other services: run over a copy and skip
  // those that went away meanwhile.
  const auto snapshot = scopeState().services;
  for (const auto& service : snapshot) {
    const auto& live = scopeState().services;
    // Checked anew before each call: if the first reset destroys the second service, that entry is
    // gone and its callback, which may capture the dead object, is skipped. Services added during
    // the pass are not in the copy and do not run.
    const bool registered = std::any_of(live.begin(), live.end(), [&](const ScopedService& s) { return s.id == service.id; });
    if (!registered || !service.reset) continue;
    try {
      service.reset();
    } catch (...) {
      AppErrors::report(GuardedZone::describe(std::current_exception()), QStringLiteral("account_scope.reset:") + service.name);
    }
  }
}

quint64 AccountScope::epoch() { return AuthStorage::epoch(); }

bool AccountScope::isCurrent(quint64 epoch) { return epoch == AuthStorage::epoch(); }

// " 42 " gives "42"; an empty or blank id gives "anon".
QString userScopeFor(const QString& userId) {
  const QString trimmed = userId.trimmed();
  return trimmed.isEmpty() ? QStringLiteral("anon") : trimmed;
}

QCoro::Task<QString> activeUserScope() {
  try {
    const auto session = co_await AuthStorage::read();
    co_return userScopeFor(session.userId.value_or(QString()));
  } catch (...) {
    // Unreadable storage reads as signed out here; the store reports it itself.
    co_return QStringLiteral("anon");
  }
}

// Has no "anon" fallback, unlike userScopeFor: a blank id leaves the bare prefix "lan_psk:".
QString lanPskKey(const QString& userId) { return QStringLiteral("lan_psk:") + userId.trimmed(); }

QString lanPskIdKey(const QString& userId) { return QStringLiteral("lan_psk_id:") + userId.trimmed(); }
