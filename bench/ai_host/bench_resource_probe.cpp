// One resource probe as the 3 s sampler takes it: the real /proc, the root
// storage and the adapter already looked up (limit 5 ms, nothing beside the
// period).

#include "core/runtime/service_owner.h"
#include "features/ai_host/services/device_resource_probe.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ResourceProbe(benchmark::State& state) {
  // The memory figures come from the process's memory source, a port of the root.
  AppRoot root;
  DeviceResourceProbe probe;
  (void)runTask(probe.probe());  // looks the adapter up, once per run
  for (auto _ : state) {
    std::optional<DeviceResources> sample = runTask(probe.probe());
    benchmark::DoNotOptimize(sample);
    if (!sample || !sample->ramTotalMb) state.SkipWithError("no sample");
  }
}
BENCHMARK(BM_ResourceProbe)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
