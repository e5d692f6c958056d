#pragma once

// An identity the user can act as: the personal space, a company or a hub.

#include <QHash>
#include <QString>

enum class IdentityScopeKind { owner, org, hub };

struct IdentityScope {
  IdentityScopeKind kind = IdentityScopeKind::owner;
  QString id;
  QString label;

  bool operator==(const IdentityScope&) const = default;
};

inline size_t qHash(const IdentityScope& scope, size_t seed = 0) {
  return qHashMulti(seed, static_cast<int>(scope.kind), scope.id, scope.label);
}
