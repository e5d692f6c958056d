#pragma once

// The user's local MCP server (the tool server of this computer's engines):
// its switch, its published state, and readying and stopping it. This build
// ships no server: it reports not installed, and readying it fails with a
// clear error.

#include "core/runtime/value_notifier.h"
#include "core/shared/services/storage/preferences.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct LocalMcpStatus {
  bool installed = false;
  bool running = false;
  QString busy;
  QString error;
  std::optional<QString> url;
  QString authMode = QStringLiteral("api-verify");
  bool operator==(const LocalMcpStatus&) const = default;
};

class LocalMcpService {
public:
  static constexpr const char* activePreference = "local_mcp_active";
  using Progress = std::function<void(const QString& status, const QString& message)>;

  // The stored switch; off when it was never set.
  static bool isActive() { return Preferences::instance().getBool(QString::fromLatin1(activePreference)).value_or(false); }

  // Process-wide.
  static ValueNotifier<LocalMcpStatus>& status();
  // True once the server runs; false with the error in the status otherwise.
  static QCoro::Task<bool> ensureReady(Progress progress);
  static QCoro::Task<bool> ensureReady() { return ensureReady(Progress()); }
  // Ends the server, clears the switch and publishes it as stopped.
  static QCoro::Task<> stop();
};
