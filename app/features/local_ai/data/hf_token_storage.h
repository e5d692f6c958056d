#pragma once

// The Hugging Face access token for gated model downloads: the user's own
// token in secure storage ("local_ai_hf_token", trimmed), else the default
// the backend handed out to the signed-in account (memory only, never stored
// or logged, gone with the account's session), else the deployment's default-token setting, which ships empty. Failures of
// the secure store reach the caller.

#include "core/app_root/account_session.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Belongs to the account session: the token the backend handed this account
// (its own, or the product's in its place), so the next account never
// downloads with it.
class HfSessionToken {
public:
  explicit HfSessionToken(AccountSession::Key);
  static HfSessionToken& instance();

  std::optional<QString> token;
};
HALVIX_ACCOUNT_SERVICE(HfSessionToken)

namespace localai {

class HfTokenStorage {
public:
  static constexpr const char* storageKey = "local_ai_hf_token";

  // `deploymentDefault` stands in for the build's setting.
  explicit HfTokenStorage(std::optional<QString> deploymentDefault = std::nullopt);

  QCoro::Task<std::optional<QString>> read() const;
  QCoro::Task<> write(QString token) const;
  QCoro::Task<> clear() const;
  QCoro::Task<bool> isSet() const;
  QCoro::Task<bool> hasOverride() const;
  // Blank forgets the default.
  static void setRemoteDefault(const QString& token);
  static QString buildDefault();

private:
  QString m_deploymentDefault;
};

}  // namespace localai
