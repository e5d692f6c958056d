#pragma once

// The mark between the items of a line ("12 devices · 3 events"): a middle
// dot, and a bullet in Persian, whose zero is a dot of the same size ("۳ ·"
// would read as "۳۰").

#include <QString>

namespace MessageFormat {

QString itemSeparator(const QString& localeName);

}  // namespace MessageFormat
