#pragma once

// Every service of core that holds anything of the signed-in account, and
// how a feature's class says it is one. Only these can be made inside an
// `AccountSession` (`get<T>` refuses any other). A feature's per-account
// service says so under its class, with HALVIX_ACCOUNT_SERVICE, and the
// feature's module registers it (`accountService<T>`, core/di/app_modules.h),
// with its rank when it is a connection that closes first; the session test
// walks this list and the modules'.

#include "core/di/app_ranks.h"

#include <type_traits>

#define HALVIX_ACCOUNT_SERVICES(X)                                        \
  /* profile, settings, identity */                                       \
  X(UserServiceCache)                                                     \
  X(SettingsStore)                                                        \
  X(NetworkImageMemory)                                                   \
  X(CompanyAccessState)                                                   \
  X(IdentityContext)                                                      \
  X(RefreshGateState)                                                     \
  /* realtime connections */                                              \
  X(DeviceHubConnections)                                                 \
  X(MqttService)                                                          \
  X(DMSSignalRService)                                                    \
  X(RealtimeWarmupState)                                                  \
  X(MeshPresenceService)                                                  \
  X(UnreadService)                                                        \
  /* messaging */                                                         \
  X(ChatViewService)                                                      \
  /* devices and commands */                                              \
  X(DeviceControl)                                                        \
  X(OfflineQueue)                                                         \
  X(IotCommandService)                                                    \
  X(ActiveHubStore)                                                       \
  /* calls */                                                             \
  X(RemoteControlService)                                                 \
  /* LAN */                                                               \
  X(LanCredentials)                                                       \
  X(LanMessaging)                                                         \
  /* cameras, AI hosting, location, watch */                              \
  X(CameraFrameService)                                                   \
  X(LocalCameraHostService)                                               \
  X(BackgroundFaceDetectionService)                                       \
  X(FaceAlertChannelRests)                                                \
  X(LocalAiRunnerService)                                                 \
  X(DuvKnowledgeService)                                                  \
  X(AiChatRoutingState)                                                   \
  X(AiCreditGate)                                                         \
  X(PageAiThreads)                                                        \
  X(AiHostCache)                                                          \
  X(UserLocationService)                                                  \
  X(WatchSyncService)

// What of core closes first when a session ends, by rank (AppRanks), with
// the features' connections in between (the account switcher's teardown);
// everything else then goes newest first.
#define HALVIX_ACCOUNT_TEARDOWN(X)                     \
  X(DeviceHubConnections, AppRanks::deviceHubsClose)   \
  X(CameraFrameService, AppRanks::cameraFramesClose)   \
  X(MqttService, AppRanks::mqttClose)                  \
  X(DMSSignalRService, AppRanks::dmsHubClose)          \
  X(UnreadService, AppRanks::unreadClose)

template <typename T>
struct IsAccountService : std::false_type {};

#define HALVIX_DECLARE_ACCOUNT_SERVICE(T) \
  class T;                                \
  template <>                             \
  struct IsAccountService<T> : std::true_type {};
HALVIX_ACCOUNT_SERVICES(HALVIX_DECLARE_ACCOUNT_SERVICE)
#undef HALVIX_DECLARE_ACCOUNT_SERVICE

// Under a feature's class, at namespace scope: the class is a per-account
// service.
#define HALVIX_ACCOUNT_SERVICE(T) \
  template <>                     \
  struct IsAccountService<T> : std::true_type {};
