/*
 * Connects the privacy area to the rest of the app when install() is called. It hands out
 * factories for two page sections, registers three routes, lists the process-wide state and adds
 * two start-up tasks for the analytics consent. The factories make a new widget for the parent
 * they are given.
 */
#include "features/privacy/privacy_module.h"

#include "core/di/page_sections.h"
#include "features/privacy/presentation/screens/blocked_users_screen.h"
#include "features/privacy/presentation/screens/delete_account_screen.h"
#include "features/privacy/presentation/screens/what_leaves_my_home_screen.h"
#include "features/privacy/presentation/widgets/analytics_first_run_notice.h"
#include "features/privacy/presentation/widgets/location_indicator_icon.h"
#include "features/privacy/services/analytics_consent_gate.h"
#include "features/privacy/services/privacy_process_state.h"

void PrivacyModule::install(AppModules::Module& app) {
  PageSections::provide(PageSections::settingsAnalyticsNotice,
                        [](QWidget* parent) -> QWidget* { return new AnalyticsFirstRunNotice(parent); });
  PageSections::provide(PageSections::dashboardLocationIndicator,
                        [](QWidget* parent) -> QWidget* { return new LocationIndicatorIcon(parent); });
  app.screens([] {
    DeleteAccountScreen::registerRoute();
    WhatLeavesMyHomeScreen::registerRoute();
    BlockedUsersScreen::registerRoute();
  });
  // Both consent gates fetch their flag from this service through the app root, so they depend on
  // it being listed here.
  app.processService<PrivacyProcessState>(AppRanks::areaState);
  // The user's analytics consent is read while the program prepares, and
  // reaches the analytics client once that client is up.
  app.startUpTask(StartUpStage::prepare, 100, []() -> QCoro::Task<> { (void)co_await AnalyticsConsentGate::ensureLoaded(); });
  app.startUpTask(StartUpStage::backendReady, 100, []() -> QCoro::Task<> {
    // applyToAnalytics() reads the notifier as it stands, so the flag is loaded first here too,
    // and this task doesn't rely on the earlier one having finished.
    co_await AnalyticsConsentGate::ensureLoaded();
    co_await AnalyticsConsentGate::applyToAnalytics();
  });
}
