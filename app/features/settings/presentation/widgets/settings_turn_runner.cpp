/*
 * Routes a settings question to whichever runner the current app root holds: the installed one if
 * set, otherwise the tool-loop runner kept in the same slot.
 */
#include "features/settings/presentation/widgets/settings_turn_runner.h"

#include "core/runtime/service_owner.h"

namespace {

class ToolLoopRunner final : public SettingsTurnRunner {
public:
  QCoro::Task<std::optional<SettingsTurnResult>> ask(QString text) override {
    const std::optional<SettingsTurnResult> result = co_await LocalMcpToolLoop::instance().askSettings(text);
    co_return result;
  }
  QString takeNotice() override { return LocalMcpToolLoop::instance().takeSelfLimitNotice(); }
};

}  // namespace

// The runner of the app root: the one installed, else the tool loop's.
class SettingsTurnRunnerSlot {
public:
  // Held as a bare pointer and not deleted here, so whoever installs a runner must install null
  // before destroying it.
  SettingsTurnRunner* installed = nullptr;
  ToolLoopRunner toolLoop;
};

SettingsTurnRunner& SettingsTurnRunner::instance() {
  auto& slot = AppRoot::current().get<SettingsTurnRunnerSlot>();
  return slot.installed ? *slot.installed : slot.toolLoop;
}

void SettingsTurnRunner::setInstance(SettingsTurnRunner* runner) {
  AppRoot::current().get<SettingsTurnRunnerSlot>().installed = runner;
}
