#include "platform/time_zone_name.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <ctime>
#endif

namespace TimeZoneName {

#ifdef Q_OS_WIN

QString localAt(const QDateTime& instant) {
  TIME_ZONE_INFORMATION info{};
  const int year = instant.toUTC().date().year();
  if (!GetTimeZoneInformationForYear(USHORT(year), nullptr, &info)) (void)GetTimeZoneInformation(&info);
  // The daylight name only while the instant lies in that year's daylight period.
  const bool hasDaylight = info.DaylightDate.wMonth != 0;
  const bool daylight = hasDaylight && instant.toLocalTime().isDaylightTime();
  return QString::fromWCharArray(daylight ? info.DaylightName : info.StandardName);
}

#else

QString localAt(const QDateTime& instant) {
  // The C library's names follow TZ as it is now; tzset reads it again.
  tzset();
  const std::time_t t = std::time_t(instant.toSecsSinceEpoch());
  std::tm local{};
  if (!localtime_r(&t, &local)) return QString::fromLocal8Bit(tzname[0]);
  return QString::fromLocal8Bit(tzname[local.tm_isdst > 0 ? 1 : 0]);
}

#endif

}  // namespace TimeZoneName
