#pragma once

// The one line a failed request leaves in the log: its method, its path
// without the query and what failed (the status, or how the transport
// failed), under the log category of the code that sent it: "halvix.<x>"
// for a feature's, "halvix.core" and "halvix.shell" for theirs. Never the
// body nor a header, so no token.

#include <QLoggingCategory>
#include <QString>

#include <source_location>

namespace ApiFailureLog {
// The category of the code in `sourceFile`, made once for each feature.
const QLoggingCategory& categoryFor(const char* sourceFile);
void write(const std::source_location& caller, const QString& method, const QString& path, const QString& what);
}  // namespace ApiFailureLog
