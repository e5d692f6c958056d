#include "features/ai_host/ai_host_module.h"

#include "core/di/layer_port.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/ai_host_availability.h"
#include "features/ai_host/presentation/ai_host_screen.h"
#include "features/ai_host/services/ai_host_process_state.h"
#include "features/ai_host/services/ai_host_service.h"
#include "features/ai_host/services/ai_host_webrtc_client.h"
#include "features/ai_host/services/ai_provider_background_service.h"
#include "features/ai_host/services/device_resource_monitor.h"
#include "features/ai_host/services/device_resource_probe.h"
#include "features/ai_host/services/local_tool_loop.h"

#include <memory>

namespace {
// The AI host of this computer, for the chat's routing.
class AiHostServiceAvailability final : public AiHostAvailability {
public:
  QString currentDeviceId() const override { return AiHostService::currentDeviceId(); }
  MeshChatDispatcher::Factory meshPeerFactory() const override { return AiHostWebRtcPeerClient::meshFactory(); }
};
}  // namespace

void AiHostModule::install(AppModules::Module& app) {
  LayerPort<AiHostAvailability>::provide([] { return std::make_unique<AiHostServiceAvailability>(); });
  LayerPort<LocalMcpToolLoop>::provide([] { return std::make_unique<LocalToolLoop>(); });
  app.screens([] {
    AiHostScreen::registerRoute();
  });
  // Hosting stops with the account's connections, once the messages hub is closed.
  app.accountService<AiHostService>(AppRanks::dmsHubClose + 100);
  app.processService<DeviceResourceProbe>(AppRanks::window);
  app.processService<DeviceResourceMonitor>(AppRanks::window);
  app.processService<AiHostProcessState>(AppRanks::areaState);
  // Hosting comes back once the app runs, and with every account that signs in.
  app.startUp(StartUpStage::background, AppRanks::linksStart + 400,
              [] { fireAndForget(AiHostService::instance().resumeIfEnabled(), QStringLiteral("ai_host.resume")); });
  app.startUp(StartUpStage::background, AppRanks::linksStart + 500,
              [] { fireAndForget(AiProviderBackgroundService::restoreOnLaunch(), QStringLiteral("ai_provider.restore")); });
  app.startUp(StartUpStage::background, AppRanks::linksStart + 600, [] {
    fireAndForget(AiHostService::instance().registerInventoryIfPossible(), QStringLiteral("ai_host.inventory"));
  });
  app.startUp(StartUpStage::signedIn, 100,
              [] { fireAndForget(AiHostService::instance().resumeIfEnabled(), QStringLiteral("ai_host.resume")); });
}
