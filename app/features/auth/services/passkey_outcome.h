#pragma once

// How a passkey sign-in that did not complete ended, with its telemetry
// reason code and its message.

#include <QString>

#include <exception>

class AppLocalizations;

enum class PasskeyOutcome { cancelled, noCredentials, unsupported, timedOut, badOptions, unknown };

namespace PasskeyOutcomes {
// "passkey_cancelled" … "passkey_failed".
QString reasonCode(PasskeyOutcome outcome);
// "cancelled", "noCredentials", … as the crash-report tag names it.
QString name(PasskeyOutcome outcome);
QString message(const AppLocalizations& texts, PasskeyOutcome outcome);
}  // namespace PasskeyOutcomes

class PasskeyFailure {
public:
  // By the facility's failure kind, else the platform's code, else the text.
  static PasskeyOutcome classify(std::exception_ptr failure);
  static PasskeyOutcome fromCode(const QString& code);
  static PasskeyOutcome fromText(const QString& text);
};
