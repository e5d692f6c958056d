/*
 * Hands the app module a screens callback that registers the member support access route.
 */
#include "features/support_consent/support_consent_module.h"

#include "features/support_consent/presentation/screens/member_support_access_screen.h"

void SupportConsentModule::install(AppModules::Module& app) {
  app.screens([] {
    MemberSupportAccessScreen::registerRoute();
  });
}
