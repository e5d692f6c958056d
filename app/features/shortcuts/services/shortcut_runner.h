#pragma once

// Runs saved shortcuts by id. The shortcuts feature brings the real runner;
// until then the stand-in knows no shortcut and runs nothing.

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

struct ShortcutRunResult {
  bool success = false;
  QString message;
};

class ShortcutRunner {
public:
  virtual ~ShortcutRunner() = default;
  // The saved shortcut's name, or none when no shortcut has that id.
  virtual std::optional<QString> nameOf(const QString& id) const = 0;
  virtual QCoro::Task<ShortcutRunResult> runById(QString id) = 0;

  static ShortcutRunner& instance();
  // Null puts the stand-in back.
  static void setInstance(std::unique_ptr<ShortcutRunner> runner);
};
