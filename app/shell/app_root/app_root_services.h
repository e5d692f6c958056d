#pragma once

// Every service the process keeps, in start-up order: `appMain` makes them
// in this order before anything else runs, and the root destroys them in
// reverse. A class that offers a static `instance()` is listed here or in
// account_session_services.h; a source check fails the tests otherwise.
//
// Each entry is reached through its own `instance()`, whatever holds it in
// the root (the class itself, a port with a default, a slot an owner fills).

#define HALVIX_APP_SERVICES(X)    \
  /* configuration and time */    \
  X(BuildSettings)                \
  X(AppEnv)                       \
  X(Clock)                        \
  /* storage */                   \
  X(Preferences)                  \
  X(OfflineCopyStore)             \
  X(SecureStore)                  \
  /* reports */                   \
  X(CrashReporter)                \
  X(DiagnosticLogService)         \
  /* the platform */              \
  X(AppLifecycle)                 \
  X(MethodChannelRegistry)        \
  X(ServiceRegistry)              \
  X(BackendClient)                \
  X(PermissionAdapter)            \
  X(PermissionService)            \
  X(LocalNotifications)           \
  X(SystemCallUi)                 \
  X(BiometricAuthenticator)       \
  X(PasskeyAuthenticator)         \
  X(UrlLauncher)                  \
  X(OAuthBrowserSession)          \
  X(FileOpener)                   \
  X(GallerySaver)                 \
  X(GalleryPicker)                \
  X(MediaPicker)                  \
  X(QovAgentPrompts)              \
  X(Announcer)                    \
  X(Haptics)                      \
  X(NetworkLinkService)           \
  X(NetworkInfo)                  \
  /* connectivity */              \
  X(ConnectivityController)       \
  X(LocalModeGate)                \
  /* appearance */                \
  X(SystemAppearance)             \
  X(AppTheme)                     \
  X(HalvixThemeController)        \
  X(HalvixThemeHost)              \
  X(HalvixAnnouncer)              \
  X(HalvixMotion)                 \
  X(QovAiActivityController)      \
  /* languages */                 \
  X(LocaleController)             \
  X(LanguagePackService)          \
  X(AppLocalizationScope)         \
  X(HalvixTexts)                  \
  /* caches */                    \
  X(AppDataCache)                 \
  X(FaceEmbeddingStore)           \
  X(AttachmentDownloadManager)    \
  X(GroupMentionBadges)           \
  /* the LAN */                   \
  X(LanDeviceClient)              \
  X(LanCameraResolver)            \
  X(LanCallTrigger)               \
  /* links, notifications */      \
  X(AppLinkService)               \
  X(SharedIntentService)          \
  X(DesktopNotificationPresenter) \
  X(NotificationInboxEvents)      \
  X(CarPlayCallBridge)            \
  X(CarBridgeState)               \
  X(WatchCallBridge)              \
  X(CallPipNative)                \
  X(MultiAccountCallListener)     \
  X(DesktopCallAttention)         \
  /* calls */                     \
  X(CallBackgroundController)     \
  X(CallEffectsChannel)           \
  X(CallEffectsWebCompositor)     \
  X(MultiCamPipPreferences)       \
  X(StickerUsageStore)            \
  /* speech */                    \
  X(SherpaTts)                    \
  X(PiperTts)                     \
  X(OnnxTts)                      \
  /* the window's services */     \
  X(FrameCallbacks)               \
  X(HalvixOverlayPresenter)       \
  X(ConfirmationQueue)            \
  X(ScrollControllerRegistry)     \
  X(AppLock)                      \
  X(ShortcutRunner)               \
  X(LocalMcpService)              \
  X(DeviceResourceProbe)          \
  X(DeviceResourceMonitor)        \
  X(LocalMcpToolLoop)             \
  X(SettingsTurnRunner)           \
  /* the areas' state, made */    \
  /* last, so it goes first */    \
  X(PlatformProcessState)         \
  X(ConfigProcessState)           \
  X(DesignSystemProcessState)     \
  X(OnDeviceAiProcessState)       \
  X(PageAssistProcessState)       \
  X(UtilsProcessState)            \
  X(VisionProcessState)           \
  X(LanProcessState)              \
  X(ChatDbProcessState)           \
  X(ServicesProcessState)         \
  X(NavigationProcessState)       \
  X(SharedServicesProcessState)   \
  X(AuthProcessState)             \
  X(ApiProcessState)              \
  X(StorageProcessState)          \
  X(SharedWidgetsProcessState)    \
  X(VoiceAssistProcessState)      \
  X(CoreWidgetsProcessState)      \
  X(AiHostProcessState)           \
  X(OAuthProcessState)            \
  X(CallsProcessState)            \
  X(WalletProcessState)           \
  X(LocalAiProcessState)          \
  X(VoiceAiProcessState)          \
  X(ProductsProcessState)         \
  X(MessagesProcessState)         \
  X(PrivacyProcessState)          \
  X(DashboardProcessState)

// Makes every listed service, in order.
void createAppServices();
