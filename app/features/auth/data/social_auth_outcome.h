#pragma once

// How a browser sign-in's code exchange ended, and the reading of the
// backend's answer to it.

#include <QByteArray>
#include <QString>

#include <optional>

enum class SocialAuthStatus { success, error, newUser, twoFactor };

struct SocialAuthOutcome {
  SocialAuthStatus status = SocialAuthStatus::success;
  std::optional<QString> email;          // newUser
  QString message;                       // error
  std::optional<QString> challengeId;    // twoFactor
  std::optional<QString> primaryMethod;  // twoFactor

  static SocialAuthOutcome success() { return {}; }
  static SocialAuthOutcome error(QString message);
  static SocialAuthOutcome newUser(std::optional<QString> email);
  static SocialAuthOutcome twoFactor(std::optional<QString> challengeId, std::optional<QString> primaryMethod);
};

class SocialAuthResponseParser {
public:
  static SocialAuthOutcome parseExchange(int status, const QByteArray& body);

  // The backend's message when it is fit to show, else a sentence by status.
  static QString friendlyMessage(int status, const QString& message);
  static bool looksLikeNoAccount(const QString& message);
};
