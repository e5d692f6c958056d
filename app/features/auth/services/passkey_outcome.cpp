/*
 * Sorts the exception of a failed passkey call into an outcome, and turns an outcome into a
 * telemetry code, a tag name or a text for the user. classify rethrows the exception to learn its
 * type, then maps its kind directly or passes its code or text to fromCode or fromText. Whatever
 * none of them recognises ends as unknown. No state is kept, so the calls can come in any order.
 */
#include "features/auth/services/passkey_outcome.h"

#include "l10n/keys/comm.h"
#include "platform/passkey_authenticator.h"

namespace PasskeyOutcomes {

// These strings are separate from those of name(): timedOut is "passkey_timeout" here and
// "timedOut" there. A change to one doesn't carry over to the other.
QString reasonCode(PasskeyOutcome outcome) {
  switch (outcome) {
    case PasskeyOutcome::cancelled: return QStringLiteral("passkey_cancelled");
    case PasskeyOutcome::noCredentials: return QStringLiteral("passkey_no_credentials");
    case PasskeyOutcome::unsupported: return QStringLiteral("passkey_unsupported");
    case PasskeyOutcome::timedOut: return QStringLiteral("passkey_timeout");
    case PasskeyOutcome::badOptions: return QStringLiteral("passkey_bad_options");
    // Unknown leaves the switch and shares the final return with any value not listed. Having no
    // default lets the compiler warn when an outcome is added.
    case PasskeyOutcome::unknown: break;
  }
  return QStringLiteral("passkey_failed");
}

QString name(PasskeyOutcome outcome) {
  switch (outcome) {
    case PasskeyOutcome::cancelled: return QStringLiteral("cancelled");
    case PasskeyOutcome::noCredentials: return QStringLiteral("noCredentials");
    case PasskeyOutcome::unsupported: return QStringLiteral("unsupported");
    case PasskeyOutcome::timedOut: return QStringLiteral("timedOut");
    case PasskeyOutcome::badOptions: return QStringLiteral("badOptions");
    case PasskeyOutcome::unknown: break;
  }
  return QStringLiteral("unknown");
}

// The text is looked up at each call, in the localizations passed in.
QString message(const AppLocalizations& texts, PasskeyOutcome outcome) {
  switch (outcome) {
    case PasskeyOutcome::cancelled: return texts.text(tx::commAuthSignInCanceled);
    case PasskeyOutcome::noCredentials: return texts.text(tx::commAuthPasskeyNoneOnDevice);
    case PasskeyOutcome::unsupported: return texts.text(tx::commAuthPasskeyNotSupported);
    case PasskeyOutcome::timedOut: return texts.text(tx::commAuthPasskeyTimedOut);
    case PasskeyOutcome::badOptions: return texts.text(tx::commAuthPasskeySetupProblem);
    case PasskeyOutcome::unknown: break;
  }
  return texts.text(tx::commAuthPasskeyTryPassword);
}

}  // namespace PasskeyOutcomes

// The pointer must hold an exception, since rethrowing a null one is undefined.
PasskeyOutcome PasskeyFailure::classify(std::exception_ptr failure) {
  using Kind = PasskeyFacilityError::Kind;
  try {
    std::rethrow_exception(failure);
  } catch (const PasskeyFacilityError& e) {
    // Several kinds share an outcome: malformed options and a domain that isn't associated both
    // count as badOptions. A kind not listed falls through to unknown.
    switch (e.kind()) {
      case Kind::unsupported:
      case Kind::noCreateOption:
      case Kind::deviceNotSupported: return PasskeyOutcome::unsupported;
      case Kind::timeout: return PasskeyOutcome::timedOut;
      case Kind::noCredentialsAvailable: return PasskeyOutcome::noCredentials;
      case Kind::authenticationCancelled: return PasskeyOutcome::cancelled;
      case Kind::malformedChallenge:
      case Kind::malformedCredentialId:
      case Kind::malformedUserId:
      case Kind::domainNotAssociated: return PasskeyOutcome::badOptions;
    }
  } catch (const PasskeyPlatformError& e) {
    // The specific types are caught before std::exception, which would take them first if they
    // derive from it and leave just their text to go by.
    return fromCode(e.code());
  } catch (const std::exception& e) {
    return fromText(QString::fromUtf8(e.what()));
  } catch (...) {
    // Nothing known to classify: the outcome is unknown, which the caller reports.
  }
  return PasskeyOutcome::unknown;
}

// Codes are compared exactly and with letter case, so "Cancelled" is unknown here, though fromText
// would accept it.
PasskeyOutcome PasskeyFailure::fromCode(const QString& code) {
  if (code == QLatin1String("cancelled")) return PasskeyOutcome::cancelled;
  if (code == QLatin1String("no-credentials-available") || code == QLatin1String("android-no-credential"))
    return PasskeyOutcome::noCredentials;
  if (code == QLatin1String("deviceNotSupported") || code == QLatin1String("android-passkey-unsupported") ||
      code == QLatin1String("android-no-create-option"))
    return PasskeyOutcome::unsupported;
  if (code == QLatin1String("android-timeout") || code == QLatin1String("ios-security-key-timeout"))
    return PasskeyOutcome::timedOut;
  // Matched by its beginning, so a code with more text after "malformed-base64-url" counts as
  // well.
  if (code == QLatin1String("decodingChallenge") || code == QLatin1String("domain-not-associated") ||
      code.startsWith(QLatin1String("malformed-base64-url")))
    return PasskeyOutcome::badOptions;
  return PasskeyOutcome::unknown;
}

PasskeyOutcome PasskeyFailure::fromText(const QString& text) {
  // The words below must be written in lower case, because they are searched for in the lowered
  // text.
  const QString t = text.toLower();
  const auto any = [&t](std::initializer_list<const char*> words) {
    for (const char* w : words)
      if (t.contains(QLatin1String(w))) return true;
    return false;
  };
  // The order decides when several words occur: "Request cancelled: no credentials" gives
  // noCredentials, and "Cancelled, not supported" gives cancelled.
  if (any({"nocredentials", "no credentials"})) return PasskeyOutcome::noCredentials;
  if (any({"cancel"})) return PasskeyOutcome::cancelled;
  if (any({"notsupported", "not supported", "unsupported"})) return PasskeyOutcome::unsupported;
  if (any({"timeout", "timed out"})) return PasskeyOutcome::timedOut;
  if (any({"malformed", "not associated with domain"})) return PasskeyOutcome::badOptions;
  return PasskeyOutcome::unknown;
}
