#pragma once

// What the agent and the model loader say about the computer they run on.

#include <QString>

namespace RunningSystem {
// "windows", "linux": the platform word of payloads.
QString osName();
// "Windows", "Linux": the same for people.
QString osDisplayName();
QString osVersion();
// BCP 47, such as en-GB.
QString localeTag();
// The local time zone's name, such as Europe/London.
QString timeZoneName();
// "{name} {version}+{build}", "?" when the package information is missing.
QString appLabel();
}  // namespace RunningSystem
