#include "features/shortcuts/services/shortcut_runner.h"

namespace {
class UnavailableShortcutRunner final : public ShortcutRunner {
public:
  std::optional<QString> nameOf(const QString&) const override { return std::nullopt; }
  QCoro::Task<ShortcutRunResult> runById(QString) override {
    co_return ShortcutRunResult{false, QStringLiteral("That shortcut no longer exists.")};
  }
};

std::unique_ptr<ShortcutRunner>& shortcutRunnerSlot() {
  static std::unique_ptr<ShortcutRunner> runner;
  return runner;
}
}  // namespace

ShortcutRunner& ShortcutRunner::instance() {
  auto& slot = shortcutRunnerSlot();
  if (!slot) slot = std::make_unique<UnavailableShortcutRunner>();
  return *slot;
}

void ShortcutRunner::setInstance(std::unique_ptr<ShortcutRunner> runner) { shortcutRunnerSlot() = std::move(runner); }
