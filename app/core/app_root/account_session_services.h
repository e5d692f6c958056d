#pragma once

// Every service that holds anything of the signed-in account. Only these
// can be made inside an `AccountSession` (`get<T>` refuses any other), and
// the session test walks this list: a new per-account service goes here.

#include <type_traits>

#define HALVIX_ACCOUNT_SERVICES(X)                                        \
  /* profile, settings, identity */                                       \
  X(UserServiceCache)                                                     \
  X(NetworkImageMemory)                                                   \
  X(CompanyAccessState)                                                   \
  X(IdentityContext)                                                      \
  X(RefreshGateState)                                                     \
  X(SupportStaffCheck)                                                    \
  X(SubscriptionCheckout)                                                 \
  /* realtime connections */                                              \
  X(DeviceHubConnections)                                                 \
  X(MqttService)                                                          \
  X(DMSSignalRService)                                                    \
  X(RealtimeWarmupState)                                                  \
  X(MeshPresenceService)                                                  \
  X(UnreadService)                                                        \
  X(AgentRelayInbox)                                                      \
  X(AppAgentAnnouncer)                                                    \
  /* messaging */                                                         \
  X(ChatOutbox)                                                           \
  X(ChatOrganiser)                                                        \
  X(ChatNotificationPrefs)                                                \
  X(DisappearingMessages)                                                 \
  X(MessageTextCache)                                                     \
  X(ChatViewService)                                                      \
  X(LinkPreviewService)                                                   \
  /* devices and commands */                                              \
  X(DeviceControl)                                                        \
  X(OfflineQueue)                                                         \
  X(IotCommandService)                                                    \
  X(ActiveHubStore)                                                       \
  X(ShortcutStore)                                                        \
  /* calls */                                                             \
  X(CallManager)                                                          \
  X(RemoteControlService)                                                 \
  X(CallHistoryStore)                                                     \
  X(MissedCallService)                                                    \
  X(CallerNameCache)                                                      \
  X(IncomingCallNotificationService)                                      \
  X(CallPushInvite)                                                       \
  X(CallerIdentityResolver)                                               \
  /* LAN */                                                               \
  X(LanCredentials)                                                       \
  X(LanMessaging)                                                         \
  /* cameras, AI hosting, location, watch */                              \
  X(CameraFrameService)                                                   \
  X(LocalCameraHostService)                                               \
  X(CameraViewerHubs)                                                     \
  X(BackgroundFaceDetectionService)                                       \
  X(FaceAlertChannelRests)                                                \
  X(LocalAiRunnerService)                                                 \
  X(HfSessionToken)                                                       \
  X(AiHostService)                                                        \
  X(DuvKnowledgeService)                                                  \
  X(AiChatRoutingState)                                                   \
  X(AiCreditGate)                                                         \
  X(PageAiThreads)                                                        \
  X(AiHostCache)                                                          \
  X(AiUsageStore)                                                         \
  X(AiLimitStore)                                                         \
  X(AiUsageAccountant)                                                    \
  X(UserLocationService)                                                  \
  X(WatchSyncService)

// What closes first when a session ends, in this order (the account
// switcher's teardown); everything else then goes newest first.
#define HALVIX_ACCOUNT_TEARDOWN(X) \
  X(DeviceHubConnections)          \
  X(CameraFrameService)            \
  X(MqttService)                   \
  X(CallManager)                   \
  X(ChatOutbox)                    \
  X(DMSSignalRService)             \
  X(AiHostService)                 \
  X(CallerNameCache)               \
  X(CallHistoryStore)              \
  X(MissedCallService)             \
  X(UnreadService)

template <typename T>
struct IsAccountService : std::false_type {};

#define HALVIX_DECLARE_ACCOUNT_SERVICE(T) \
  class T;                                \
  template <>                             \
  struct IsAccountService<T> : std::true_type {};
HALVIX_ACCOUNT_SERVICES(HALVIX_DECLARE_ACCOUNT_SERVICE)
#undef HALVIX_DECLARE_ACCOUNT_SERVICE
