#pragma once

// The token limits of the signed-in user as last fetched, kept in one
// preference so the limit checks answer without the network. A refresh that
// fails keeps what was kept.
//
// Owner: AccountSession (made on first use).

#include "core/app_root/account_session.h"
#include "features/ai_usage/data/ai_usage_api.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class Preferences;

class AiLimitStore {
public:
  static constexpr const char* limitsKey = "ai_usage:limits:v1";
  using Fetch = std::function<QCoro::Task<AiLimitsResult>()>;

  explicit AiLimitStore(AccountSession::Key key);
  AiLimitStore(Preferences& prefs, const QString& userId, Fetch fetch = {});
  static AiLimitStore& instance();

  QString storageKey() const { return m_key; }
  // Fetches the limits and keeps exactly those; none (and the old limits
  // kept) on any failure. Never throws.
  QCoro::Task<std::optional<AiLimitsResult>> refresh();
  std::optional<AiTokenLimit> limitFor(const QString& targetUserId);
  QList<AiTokenLimit> all();

private:
  QList<AiTokenLimit>& load();
  void persist();

  Preferences* m_prefs;
  QString m_key;
  Fetch m_fetch;
  std::optional<QList<AiTokenLimit>> m_cache;  // in insertion order, one per target
};
HALVIX_ACCOUNT_SERVICE(AiLimitStore)
