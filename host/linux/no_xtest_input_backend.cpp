// Built without XTest: injection is unavailable, "ensureReady" answers false.

#include "remote_input/input_backend.h"

#include <memory>

namespace remote_input_injector {

namespace {
class UnavailableInputBackend final : public InputBackend {
public:
  bool isAvailable() const override { return false; }
  QSize screenSize() const override { return {}; }
  int keyForCharacter(int) const override { return 0; }
  void send(const InjectedInput&) override {}
};
}  // namespace

std::unique_ptr<InputBackend> CreatePlatformInputBackend() { return std::make_unique<UnavailableInputBackend>(); }

}  // namespace remote_input_injector
