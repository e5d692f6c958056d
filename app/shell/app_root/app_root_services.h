#pragma once

// Every service of core, the platform and the shell that the process
// keeps, each with its rank (AppRanks): `appMain` makes them and the ones
// the feature modules register (`processService<T>`) by rank before
// anything else runs, and the root destroys them in reverse. Within a rank,
// these come first, then the modules' in the order they registered. A class
// that offers a static `instance()` is listed here or in
// account_session_services.h, or registered by its module; a source check
// fails the tests otherwise.
//
// Each entry is reached through its own `instance()`, whatever holds it in
// the root (the class itself, a port with a default, a slot an owner fills).

#include "core/di/app_ranks.h"

#define HALVIX_APP_SERVICES(X)                       \
  /* configuration and time */                       \
  X(BuildSettings, AppRanks::configuration)          \
  X(AppEnv, AppRanks::configuration)                 \
  X(Clock, AppRanks::configuration)                  \
  /* storage */                                      \
  X(Preferences, AppRanks::storage)                  \
  X(OfflineCopyStore, AppRanks::storage)             \
  X(SecureStore, AppRanks::storage)                  \
  /* reports */                                      \
  X(CrashReporter, AppRanks::reports)                \
  X(DiagnosticLogService, AppRanks::reports)         \
  /* the platform */                                 \
  X(AppLifecycle, AppRanks::platform)                \
  X(MethodChannelRegistry, AppRanks::platform)       \
  X(ServiceRegistry, AppRanks::platform)             \
  X(BackendClient, AppRanks::platform)               \
  X(PermissionAdapter, AppRanks::platform)           \
  X(PermissionService, AppRanks::platform)           \
  X(LocalNotifications, AppRanks::platform)          \
  X(SystemCallUi, AppRanks::platform)                \
  X(BiometricAuthenticator, AppRanks::platform)      \
  X(PasskeyAuthenticator, AppRanks::platform)        \
  X(UrlLauncher, AppRanks::platform)                 \
  X(OAuthBrowserSession, AppRanks::platform)         \
  X(FileOpener, AppRanks::platform)                  \
  X(GallerySaver, AppRanks::platform)                \
  X(GalleryPicker, AppRanks::platform)               \
  X(Announcer, AppRanks::platform)                   \
  X(Haptics, AppRanks::platform)                     \
  X(NetworkLinkService, AppRanks::platform)          \
  X(NetworkInfo, AppRanks::platform)                 \
  /* connectivity */                                 \
  X(ConnectivityController, AppRanks::connectivity)  \
  X(LocalModeGate, AppRanks::connectivity)           \
  /* appearance */                                   \
  X(SystemAppearance, AppRanks::appearance)          \
  X(AppTheme, AppRanks::appearance)                  \
  X(HalvixThemeController, AppRanks::appearance)     \
  X(HalvixThemeHost, AppRanks::appearance)           \
  X(HalvixAnnouncer, AppRanks::appearance)           \
  X(HalvixMotion, AppRanks::appearance)              \
  X(QovAiActivityController, AppRanks::appearance)   \
  /* languages */                                    \
  X(LocaleController, AppRanks::languages)           \
  X(LanguagePackService, AppRanks::languages)        \
  X(AppLocalizationScope, AppRanks::languages)       \
  X(HalvixTexts, AppRanks::languages)                \
  /* caches */                                       \
  X(AppDataCache, AppRanks::caches)                  \
  X(FaceEmbeddingStore, AppRanks::caches)            \
  /* the LAN */                                      \
  X(LanDeviceClient, AppRanks::lan)                  \
  X(LanCameraResolver, AppRanks::lan)                \
  /* links, notifications */                         \
  X(AppLinkService, AppRanks::links)                 \
  X(DesktopNotificationPresenter, AppRanks::links)   \
  X(NotificationInboxEvents, AppRanks::links)        \
  /* speech */                                       \
  X(SherpaTts, AppRanks::speech)                     \
  X(PiperTts, AppRanks::speech)                      \
  X(OnnxTts, AppRanks::speech)                       \
  /* the window's services */                        \
  X(FrameCallbacks, AppRanks::window)                \
  X(HalvixOverlayPresenter, AppRanks::window)        \
  X(ConfirmationQueue, AppRanks::window)             \
  X(ScrollControllerRegistry, AppRanks::window)      \
  X(AppLock, AppRanks::window)                       \
  X(LocalMcpService, AppRanks::window)               \
  X(LocalMcpToolLoop, AppRanks::window)              \
  /* the areas' state */                             \
  X(PlatformProcessState, AppRanks::areaState)       \
  X(ConfigProcessState, AppRanks::areaState)         \
  X(DesignSystemProcessState, AppRanks::areaState)   \
  X(OnDeviceAiProcessState, AppRanks::areaState)     \
  X(PageAssistProcessState, AppRanks::areaState)     \
  X(UtilsProcessState, AppRanks::areaState)          \
  X(VisionProcessState, AppRanks::areaState)         \
  X(LanProcessState, AppRanks::areaState)            \
  X(ChatDbProcessState, AppRanks::areaState)         \
  X(ServicesProcessState, AppRanks::areaState)       \
  X(NavigationProcessState, AppRanks::areaState)     \
  X(SharedServicesProcessState, AppRanks::areaState) \
  X(AuthProcessState, AppRanks::areaState)           \
  X(ApiProcessState, AppRanks::areaState)            \
  X(StorageProcessState, AppRanks::areaState)        \
  X(SharedWidgetsProcessState, AppRanks::areaState)  \
  X(VoiceAssistProcessState, AppRanks::areaState)    \
  X(CoreWidgetsProcessState, AppRanks::areaState)

// Makes every listed and registered service, by rank.
void createAppServices();
