#pragma once

// The platform word written into payloads, telemetry and labels.
namespace PlatformName {
#ifdef _WIN32
inline constexpr const char* word = "windows";
inline constexpr const char* display = "Windows";
#else
inline constexpr const char* word = "linux";
inline constexpr const char* display = "Linux";
#endif
}  // namespace PlatformName
