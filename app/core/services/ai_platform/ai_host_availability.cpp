/*
 * Supplies the AI host port, falling back to a host with an empty id when no feature provides one.
 */
#include "core/services/ai_platform/ai_host_availability.h"

#include "core/di/layer_port.h"

namespace {
class NoAiHost final : public AiHostAvailability {
public:
  QString currentDeviceId() const override { return QString(); }
};
}  // namespace

const AiHostAvailability& AiHostAvailability::current() { return LayerPort<AiHostAvailability>::current<NoAiHost>(); }
