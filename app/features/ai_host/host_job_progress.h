#pragma once

// One job of a host under an engine (an install, a model download, a
// sign-in), replaced as a whole by each report.

#include <QDateTime>
#include <QString>

#include <optional>

struct HostJobProgress {
  QString backend;
  // "installing", "pulling", "login", "ready", "done", "error", "declined",
  // "manual", "cancelled", "needs_install" or "fallback".
  QString stage;
  QString detail;
  std::optional<int> percent;
  std::optional<qint64> doneBytes;
  std::optional<qint64> totalBytes;
  QDateTime updatedAt;

  bool operator==(const HostJobProgress&) const = default;

  // A relayed report: when the detail is the JSON text of a pull progress
  // object ({"status", "completed", "total", "error"}), its figures fill the
  // percentage and byte counts, "success" makes the stage "done" and an
  // error makes it "error". Never fails.
  static HostJobProgress fromRelay(const QString& backend, const QString& stage, const QString& detail);
};
