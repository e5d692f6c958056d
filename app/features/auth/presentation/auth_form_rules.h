#pragma once

// Rules the sign-in, sign-up and password screens share: what passes for an
// e-mail address, and how a failed request is told to the user.

#include <QString>

#include <exception>

class AppLocalizations;

// One or more characters that are neither white space nor "@", an "@", the
// same again, a dot, the same again, and nothing else.
bool isEmailLike(const QString& text);

// The failure's text form: an ApiException's "ApiException(<status>): …",
// otherwise the exception's own text.
QString authFailureText(std::exception_ptr error);

// "Network not connected" when the failure's text names the network,
// otherwise `otherwise`.
QString authRequestFailureMessage(const AppLocalizations& texts, std::exception_ptr error, const QString& otherwise);

// Validation notices are the user's typing, never reported as failures.
void showAuthValidationNotice(const QString& text);
