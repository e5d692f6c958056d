/*
 * Sorts a failed sign-in by the HTTP-like status its exception carries, and picks both the text
 * for the user and the crash-report flag from that one reading. Each function takes the exception
 * as a pointer and rethrows it to learn its type, so the pointer must hold an exception.
 */
#include "features/auth/presentation/login_failure_classification.h"

#include "l10n/keys/comm.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/auth/session_not_stored_exception.h"

#include <QString>

namespace {
// An ApiException without a status gives -1, which matches none of the ranges tested below;
// nullopt means it was no ApiException at all, and then `message` stays as it was.
std::optional<int> loginFailureStatus(std::exception_ptr error, QString* message) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    if (message) *message = e.message();
    return e.status().value_or(-1);
  } catch (...) {
    // Anything but an API error carries no status.
  }
  return std::nullopt;
}
}  // namespace

bool isCredentialRejection(std::exception_ptr error) {
  const auto status = loginFailureStatus(error, nullptr);
  return status && (*status == 400 || *status == 401 || *status == 403 || *status == 404);
}

std::optional<bool> loginFailureReportFlag(std::exception_ptr error) {
  if (isCredentialRejection(error)) return false;
  return std::nullopt;
}

QString loginErrorMessage(const AppLocalizations& texts, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const SessionNotStoredException&) {
    return texts.text(tx::commAuthSessionNotStored);
  } catch (...) {
    // Every other failure is told apart below, from the same exception, into its message.
  }
  QString message;
  const auto status = loginFailureStatus(error, &message);
  if (!status) return texts.text(tx::commAuthCouldNotSignIn);
  // Status 0 is split by the exception's own text: one containing "internet" in lower case gives
  // the no-internet message, another the unreachable-server one.
  if (*status == 0) {
    return message.contains(QLatin1String("internet")) ? texts.text(tx::commAuthNoInternet) : texts.text(tx::commAuthCannotReachServer);
  }
  if (isCredentialRejection(error)) {
    const QString server = message.trimmed();
    // The server's own wording wins for a rejection, unless it is blank or exactly "Request
    // failed".
    if (!server.isEmpty() && server != QLatin1String("Request failed")) return server;
    return texts.text(tx::commAuthIncorrectCredentials);
  }
  if (*status == 429) return texts.text(tx::commAuthTooManyAttemptsMinute);
  if (*status >= 500) return texts.text(tx::commAuthServerTrouble);
  return texts.text(tx::commAuthCouldNotSignIn);
}
