#pragma once

// The browser's return to the app at the end of a browser sign-in
// ("halvix://auth?code=…&state=…"): the state is checked against the stored
// PKCE pair, the code is exchanged with the server for a session, and the
// session is saved and entered. A link with the code of the last exchange
// does nothing. Owned by AppRoot.

#include "core/shared/services/app_link_actions.h"
#include "features/auth/data/social_auth_outcome.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class BrowserSignInReturn {
  friend class AppRoot;
public:
  static BrowserSignInReturn& instance();

  // Whether `link` is a browser sign-in's return.
  static bool takes(const QUrl& link);
  // Handles one return link.
  QCoro::Task<> handle(QUrl link, AppLinkActions& links);

  // The code exchange; saves the session on success.
  QCoro::Task<SocialAuthOutcome> exchangeOAuthCodeDetailed(QString code, std::optional<QString> codeVerifier,
                                                          std::optional<QString> provider);

private:
  BrowserSignInReturn() = default;
  QCoro::Task<bool> exchangeCodeForSession(QString code, std::optional<QString> verifier, std::optional<QString> provider,
                                           AppLinkActions& links);
  void routeToSignupFromDeepLink(const SocialAuthOutcome& outcome, AppLinkActions& links);

  std::optional<QString> m_lastCode;
};
