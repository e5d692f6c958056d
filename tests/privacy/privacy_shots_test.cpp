// Pictures of the privacy pages in light, dark and Arabic: what leaves the
// home, sharing with three people, the grant and explanation sheets,
// presence with its banner and the blocked users.

#include "privacy_world.h"

#include "support/look_shots.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "features/presence/presentation/widgets/background_presence_section.h"
#include "features/privacy/presentation/controller/blocked_users_controller.h"
#include "features/privacy/presentation/controller/location_sharing_controller.h"
#include "features/privacy/presentation/controller/what_leaves_controller.h"
#include "features/privacy/presentation/screens/blocked_users_screen.h"
#include "features/privacy/presentation/screens/location_sharing_settings_screen.h"
#include "features/privacy/presentation/screens/what_leaves_my_home_screen.h"
#include "features/privacy/presentation/widgets/location_grant_sheet.h"
#include "features/privacy/presentation/widgets/location_sharing_consent_sheet.h"
#include "l10n/keys/comm.h"
#include "platform/permission_service.h"

#include <QVBoxLayout>

namespace {

// Holds one fixed situation for the presence picture: location allowed only while in use, which
// brings up the banner, and notifications granted, which gives the push row its pill. It needs no
// script because nothing changes during the pictures.
class InUsePermissions final : public PermissionService {
public:
  QCoro::Task<bool> isLocationServiceEnabled() override { co_return true; }
  QCoro::Task<SystemLocationPermission> locationPermission() override { co_return SystemLocationPermission::whileInUse; }
  QCoro::Task<SystemLocationPermission> requestLocationPermission() override {
    co_return SystemLocationPermission::whileInUse;
  }
  QCoro::Task<SystemNotificationPermission> notificationPermission() override {
    co_return SystemNotificationPermission::granted;
  }
  QCoro::Task<SystemNotificationPermission> requestNotificationPermission() override {
    co_return SystemNotificationPermission::granted;
  }
  QCoro::Task<bool> openAppSettings() override { co_return false; }
};

using PrivacyShotsTest = PrivacyWorld;

// Replies, sharing state and permissions are prepared first, as the pages read them while being
// built. Each picture then has a function that makes the widget and waits for its data, a size,
// and the names of the parts it is about.
TEST_F(PrivacyShotsTest, Pictures) {
  backend.on("GET", "/Setting/get",
             ok(QJsonObject{{"id", "s1"}, {"AllowPushNotification", true}, {"TrackUserLocation", true}}));
  // The three grants differ in what the page has to show: one ends in 90 minutes, one has no end
  // and one ends in 30 hours, with both precisions present.
  backend.on("GET", "/UserLocation/share",
             grants(QJsonArray{grant("g1", "mia", minutesFromNow(90), "exact", "Mia Novak"),
                               grant("g2", "omar", std::nullopt, "approximate", "Omar Haddad"),
                               grant("g3", "lea", hoursFromNow(30), "exact", "Lea Brun")}));
  // Blocked users come in three shapes: with name and email, with an email alone, and as a bare id
  // string. The id becomes part of the row's name, as in "blocked-row-b1".
  backend.on("GET", "/Report/blocked",
             ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"userId", "b1"}, {"name", "Victor Lang"}, {"email", "victor@example.test"}},
                                                 QJsonObject{{"userId", "b2"}, {"email", "spam.sender@example.test"}},
                                                 QJsonValue("a3f9c2d17be4")}}}));
  // Takes the place of the empty list from SetUp; without these two connections the grant sheet
  // would have no chips for Sam and Noor.
  backend.on("GET", "/connections/list",
             ok(QJsonObject{{"data", QJsonArray{QJsonObject{{"connectionId", "c1"},
                                                               {"status", "accepted"},
                                                               {"user", QJsonObject{{"userId", "sam"}, {"firstName", "Sam"}}}},
                                                   QJsonObject{{"connectionId", "c2"},
                                                               {"status", "accepted"},
                                                               {"user", QJsonObject{{"userId", "noor"}, {"firstName", "Noor"}}}}}}}));
  // Loads the grants into the shared service up front and stops the test if that fails.
  ASSERT_TRUE(runTask(UserLocationService::instance().refreshSharingState()));
  PermissionService::setInstance(std::make_unique<InUsePermissions>());
  LookShots shots(clock);

  // The wait lets the page finish loading before it is handed over. Its result is dropped because
  // the lambda returns a widget, and the ASSERT macros work only in functions returning void.
  shots.take("privacy", "what_leaves_my_home", [this]() -> QWidget* {
    auto* page = new WhatLeavesMyHomeScreen;
    (void)drive([page] { return page->controller()->loaded(); });
    return page;
  }, QSize(480, 1500), {.parts = {"app-bar-title", "what-leaves-intro", "what-leaves-analytics-switch", "what-leaves-crash",
                                  "what-leaves-tracking-switch", "what-leaves-ai", "what-leaves-footer"}});
  shots.take("privacy", "sharing_three_people", [this]() -> QWidget* {
    auto* page = new LocationSharingSettingsScreen;
    (void)drive([page] { return !page->controller()->loading(); });
    return page;
  }, QSize(480, 720), {.parts = {"location-sharing-status", "location-sharing-switch", "location-sharing-exact",
                                 "location-sharing-approximate", "location-sharing-consumers", "location-sharing-add"},
                       .ownTexts = {"Sam", "Noor"}});
  // The sheet is built before its panel so the wait can look for a chip directly. It waits for
  // Noor, the second connection in the reply, with a limit of 3000 ms in place of the default.
  // buildPanel then adds the frame with the title.
  shots.take("privacy", "grant_sheet", [this]() -> QWidget* {
    auto* sheet = new LocationGrantSheet({}, {});
    (void)drive([sheet] { return sheet->findChild<QWidget*>("picker-chip-noor") != nullptr; }, 3000);
    return HalvixBottomSheet::buildPanel(sheet, AppLocalizations::of(sheet).text(tx::commPrivacyShareWithUser), false, 900);
  }, QSize(480, 640), {.parts = {"halvix-overlay-title", "picker-chip-sam", "picker-chip-noor", "location-grant-user-id",
                                 "location-grant-exact", "location-grant-approximate", "location-grant-expiry",
                                 "location-grant-submit"},
                       .ownTexts = {"Sam", "Noor"}});
  // Captures nothing and waits for nothing: the explanation is complete once constructed.
  shots.take("privacy", "explanation_sheet", []() -> QWidget* {
    auto* content = new LocationSharingConsentSheet({});
    return HalvixBottomSheet::buildPanel(content, AppLocalizations::of(content).text(tx::commPrivacyShareLocationTitle), false, 900);
  }, QSize(480, 560), {.parts = {"halvix-overlay-title", "location-sharing-consent", "location-sharing-consent-ok"}});
  shots.take("privacy", "presence_banner", [this]() -> QWidget* {
    // The wait is on the status itself, since the banner and the location button depend on it.
    auto* section = new BackgroundPresenceSection;
    (void)drive([section] { return section->locationStatus() == PresenceLocationStatus::whileInUse; });
    // The section is no page of its own, so a plain frame gives it a margin of 16 on each side,
    // and the stretch below keeps it at the top instead of spread over the 420 pixels.
    auto* frame = new QWidget;
    auto* box = new QVBoxLayout(frame);
    box->setContentsMargins(16, 16, 16, 16);
    box->addWidget(section);
    box->addStretch(1);
    return frame;
  }, QSize(480, 420), {.parts = {"presence-degraded-banner", "presence-degraded-fix", "presence-location",
                                 "presence-location-action", "presence-push", "presence-pill"}});
  // users() is an optional, so the wait can tell a list not yet loaded from one that is loaded and
  // empty.
  shots.take("privacy", "blocked_users", [this]() -> QWidget* {
    auto* page = new BlockedUsersScreen;
    (void)drive([page] { return page->controller()->users().has_value(); });
    return page;
  }, QSize(480, 640), {.parts = {"blocked-row-b1", "blocked-avatar-b1", "blocked-email", "blocked-row-b2",
                                 "blocked-row-a3f9c2d17be4"}});
}

}  // namespace
