#pragma once

// The AI hosts of the last listing that succeeded, answered when a later
// listing fails. Belongs to the account session: another account starts
// with no hosts.

#include "core/app_root/account_session.h"
#include "core/services/ai_platform/ai_host_models.h"

#include <QList>

class AiHostCache final {
public:
  explicit AiHostCache(AccountSession::Key) {}
  static AiHostCache& instance();

  QList<AiHost> hosts() const { return m_hosts; }
  void replace(QList<AiHost> hosts) { m_hosts = std::move(hosts); }

private:
  QList<AiHost> m_hosts;
};
