#pragma once

// The operating system's name of the local time zone in force at an instant:
// its standard name, or its daylight-saving name while that is in force
// ("CET" in January, "CEST" in July for Central Europe). No offset.

#include <QDateTime>
#include <QString>

namespace TimeZoneName {
QString localAt(const QDateTime& instant);
}  // namespace TimeZoneName
