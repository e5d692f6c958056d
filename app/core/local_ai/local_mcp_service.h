#pragma once

// Whether the user's local MCP server (the tool server of this computer's
// engines) is switched on. The server itself comes with the local tool
// loop's subsystem; here only its switch is read.

#include "core/shared/services/storage/preferences.h"

#include <QString>

class LocalMcpService {
public:
  static constexpr const char* activePreference = "local_mcp_active";

  // The stored switch; off when it was never set.
  static bool isActive() { return Preferences::instance().getBool(QString::fromLatin1(activePreference)).value_or(false); }
};
