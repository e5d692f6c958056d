#pragma once

// PKCE (RFC 7636) for the browser sign-ins: one state and code verifier pair
// for the backend-run flows (Google, Microsoft) and one for GitHub. A pair is
// kept in memory and in secure storage from `begin` until the next
// verification or clear of its kind, so it verifies at most once.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct OAuthChallenge {
  QString state;
  QString codeChallenge;
  QString codeChallengeMethod = QStringLiteral("S256");
};

struct OAuthGithubMatch {
  bool matched = false;
  std::optional<QString> verifier;
};

class OAuthPkce {
public:
  static QCoro::Task<OAuthChallenge> begin();
  static QCoro::Task<OAuthChallenge> beginGithub();
  // The verifier when `returnedState` equals the stored state; the pair is
  // removed either way.
  static QCoro::Task<std::optional<QString>> verifyAndConsume(std::optional<QString> returnedState);
  static QCoro::Task<OAuthGithubMatch> verifyAndConsumeGithub(std::optional<QString> returnedState);
  static QCoro::Task<> clear();
  static QCoro::Task<> clearGithub();

  // `bytes` random bytes as base64url without "=".
  static QString randomUrlSafe(int bytes);
  static QString s256Challenge(const QString& verifier);
};
