#include "features/settings/presentation/widgets/settings_turn_runner.h"

namespace {

class ToolLoopRunner final : public SettingsTurnRunner {
public:
  QCoro::Task<std::optional<SettingsTurnResult>> ask(QString text) override {
    const std::optional<SettingsTurnResult> result = co_await LocalMcpToolLoop::instance().askSettings(text);
    co_return result;
  }
  QString takeNotice() override { return LocalMcpToolLoop::instance().takeSelfLimitNotice(); }
};

SettingsTurnRunner*& installedRunner() {
  static SettingsTurnRunner* runner = nullptr;
  return runner;
}

}  // namespace

SettingsTurnRunner& SettingsTurnRunner::instance() {
  static ToolLoopRunner toolLoop;
  SettingsTurnRunner* runner = installedRunner();
  return runner ? *runner : toolLoop;
}

void SettingsTurnRunner::setInstance(SettingsTurnRunner* runner) { installedRunner() = runner; }
