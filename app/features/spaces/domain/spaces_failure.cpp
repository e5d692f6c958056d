/*
 * Puts a failure into one line of text, with "null" for a missing status.
 */
#include "features/spaces/domain/spaces_failure.h"

QString SpacesFailure::toString() const {
  QString head = status ? QString::number(*status) : QStringLiteral("null");
  if (code) head += QLatin1Char('/') + *code;
  // Both values go in with one call, so a "%2" inside the code is not replaced.
  return QStringLiteral("SpacesFailure(%1): %2").arg(head, message);
}
