/*
 * Adapts LocalAiModelRunner to the DetectorRunner interface. The factory moves each request into a
 * new object that owns one runner, and both run() and cancel() go to that runner, so a cancel
 * reaches the run in progress.
 */
#include "features/cameras/presentation/controller/detector_runner.h"

#include "core/services/cameras/local_ai_model_runner.h"

namespace {

class LocalDetectorRunner final : public DetectorRunner {
public:
  explicit LocalDetectorRunner(DetectorRunRequest r)
      : m_runner(std::move(r.sources), std::move(r.model), std::move(r.onOutput), std::move(r.onStatus),
                 std::move(r.labels)) {}
  QCoro::Task<> run() override { co_await m_runner.runDetectorRunners(); }
  void cancel() override { m_runner.cancel(); }

private:
  LocalAiModelRunner m_runner;
};

}  // namespace

DetectorRunnerFactory localDetectorRunnerFactory() {
  return [](DetectorRunRequest request) -> std::unique_ptr<DetectorRunner> {
    return std::make_unique<LocalDetectorRunner>(std::move(request));
  };
}
