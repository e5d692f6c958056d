#pragma once

// What the settings chat box asks for a turn: the local tool loop's settings
// answer and the usage notice it may leave. Tests script their own.

#include "core/local_ai/local_mcp_tool_loop.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class SettingsTurnRunner {
public:
  virtual ~SettingsTurnRunner() = default;

  // Nothing when no answer could be made on this computer.
  virtual QCoro::Task<std::optional<SettingsTurnResult>> ask(QString text) = 0;
  // The usage notice the last turn left, once.
  virtual QString takeNotice() = 0;

  // The tool loop's runner unless a test installed one (null restores it).
  static SettingsTurnRunner& instance();
  static void setInstance(SettingsTurnRunner* runner);
};
