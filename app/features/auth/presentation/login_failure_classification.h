#pragma once

// What the sign-in screens tell the user about a failed sign-in, and
// whether the failure goes to the crash-report service.

#include <exception>
#include <optional>

class AppLocalizations;
class QString;

// An ApiException with status 400, 401, 403 or 404: the backend refused the
// credentials, which is not a fault of the app.
bool isCredentialRejection(std::exception_ptr error);
// false for a credential rejection; otherwise the messenger's default.
std::optional<bool> loginFailureReportFlag(std::exception_ptr error);
QString loginErrorMessage(const AppLocalizations& texts, std::exception_ptr error);
