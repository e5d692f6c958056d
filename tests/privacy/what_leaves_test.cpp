// "What leaves my home" in a navigator offscreen: each row's states, the
// switches with their gates, tracking switched off while it runs (settings
// missing, save refused), the sharing row's one-time explanation and count,
// and the analytics notice.

#include "privacy_world.h"

#include "lan/unwritable_store.h"

#include "core/design_system/halvix_settings.h"
#include "core/services/notifications/push_permission_outcome.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/services/location/location_consent_gate.h"
#include "core/services/location/position_source.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/storage/preferences.h"
#include "features/privacy/presentation/controller/what_leaves_controller.h"
#include "features/privacy/presentation/screens/location_sharing_settings_screen.h"
#include "features/privacy/presentation/screens/what_leaves_my_home_screen.h"
#include "features/privacy/presentation/widgets/analytics_first_run_notice.h"
#include "features/privacy/presentation/widgets/privacy_status_pill.h"
#include "features/privacy/services/analytics_consent_gate.h"
#include "platform/backend_client.h"

#include <QLabel>
#include <QPointer>

#include <memory>

namespace {

// Always permitted; a stream that runs while listened to.
class AllowedPositions final : public PositionSource {
public:
  QCoro::Task<bool> isServiceEnabled() override { co_return true; }
  QCoro::Task<LocationPermission> checkPermission() override { co_return LocationPermission::always; }
  QCoro::Task<LocationPermission> requestPermission() override { co_return LocationPermission::always; }
  // Empty: no earlier position is known.
  QCoro::Task<std::optional<PositionFix>> lastKnownPosition() override { co_return std::optional<PositionFix>(); }
  // The co_return after the throw is never reached, but it makes this function a coroutine. The
  // exception is therefore kept in the task and thrown where the task is awaited, not at the call.
  QCoro::Task<PositionFix> currentPosition() override {
    throw std::runtime_error("no fix");
    co_return PositionFix();
  }
  // Drops the callback, so no position is ever reported. The subscription itself is not null,
  // which lets tracking count as running.
  std::unique_ptr<PositionSubscription> listen(std::function<void(const PositionFix&)>) override {
    return std::make_unique<PositionSubscription>();
  }
};

// Only the push setting varies. TrackUserLocation is true in every reply, so the server keeps
// asking for tracking even after the user has switched it off here.
FakeReply settingsWith(bool push) {
  return FakeReply::json(QJsonObject{{"success", true},
                                     {"data", QJsonObject{{"id", "s1"}, {"AllowPushNotification", push}, {"TrackUserLocation", true}}}});
}

// Shows the page as the root route of a real Navigator, so that rows can open other screens and
// pop() can return to it. As with the sharing page, replies are scripted before open().
class WhatLeavesTest : public PrivacyWorld {
protected:
  void SetUp() override {
    PrivacyWorld::SetUp();
    UserLocationService::instance().setPositionSource(std::make_unique<AllowedPositions>());
    backend.on("POST", "/UserLocation/track", ok());
    backend.on("GET", "/UserLocation/share", grants(QJsonArray{}));
    // Replaces two destinations by empty widgets and notes each opening as name and input:
    // "SettingsScreen:push", or "AiProviderScreen:" when there is no input.
    for (const char* screen : {"SettingsScreen", "AiProviderScreen"}) {
      const QString name = QString::fromLatin1(screen);
      AppRoutes::setScreenBuilder(name, [this, name](const RouteTarget& target, Route&) -> QWidget* {
        opened << name + ":" + target.input.value_or(QVariant()).toString();
        return new QWidget;
      });
    }
  }
  // The navigator owns the pages, so it is destroyed before the base takes down what they use.
  void TearDown() override {
    nav.reset();
    PrivacyWorld::TearDown();
  }
  // May be called again within one test. The new navigator is built first, and the assignment then
  // destroys the old one with its pages.
  void open() {
    nav = std::make_unique<Navigator>();
    nav->resize(480, 1200);
    nav->show();
    pushRoot();
    // page() is null until the root route is current, so it is tested before its controller is
    // asked.
    ASSERT_TRUE(drive([&] { return page() && page()->controller()->loaded(); }));
    settle();
  }
  void pushRoot() {
    // The navigator is passed as a parameter and not captured. Parameters are copied into the
    // coroutine's frame, while captures live in the lambda object, a temporary that is gone once
    // this statement ends.
    fireAndForget([](QPointer<Navigator> n) -> QCoro::Task<> {
      if (!n) co_return;
      auto route = std::make_unique<Route>(RouteSettings{"root", {}}, [](Route&) -> QWidget* { return new WhatLeavesMyHomeScreen; });
      (void)co_await n->pushRoute(std::move(route));
    }(nav.get()), "test.root");
  }
  // Also null while another screen is on top, so waiting for it to be non-null after pop() means
  // that this page is back.
  WhatLeavesMyHomeScreen* page() const {
    return nav && nav->currentRoute() ? qobject_cast<WhatLeavesMyHomeScreen*>(nav->currentRoute()->page()) : nullptr;
  }
  // Takes the short name: "push" finds "what-leaves-push".
  HalvixSettingsRow* row(const char* name) const {
    return visible<HalvixSettingsRow>(nav.get(), QString::fromLatin1("what-leaves-") + name);
  }
  // Takes the second label found in the row, so it depends on the order in which the row creates
  // its labels. A missing row gives an empty string instead of a crash.
  QString subtitle(const char* name) const {
    HalvixSettingsRow* r = row(name);
    const QList<QLabel*> labels = r ? r->findChildren<QLabel*>() : QList<QLabel*>();
    return labels.size() >= 2 ? labels.at(1)->text() : QString();
  }
  // Rows that end in something other than a pill, such as a switch, give an empty string.
  QString pill(const char* name) const {
    auto* p = row(name) ? dynamic_cast<PrivacyStatusPill*>(row(name)->trailing()) : nullptr;
    return p ? p->text() : QString();
  }
  // Consent comes first and the sync after it. The final check makes sure that a test about
  // stopping really starts from running tracking, even where the scripted settings request fails.
  void startTracking() {
    ASSERT_TRUE(runTask(LocationConsentGate::setEnabled(true)));
    ASSERT_TRUE(runTask(UserLocationService::instance().syncFromServer(true)));
    ASSERT_TRUE(UserLocationService::instance().isTracking().value());
  }

  std::unique_ptr<Navigator> nav;
  QStringList opened;
};

TEST_F(WhatLeavesTest, ThePushRowFollowsTheSettingsAndOpensThemAtPush) {
  struct Case {
    const char* name;
    FakeReply reply;
    const char* subtitle;
    const char* pill;
  };
  const std::vector<Case> cases{
      {"missing", failure(), "Managed in Settings.", "—"},
      {"on", settingsWith(true), "On — a push token is registered so alerts can reach you.", "On"},
      {"off", settingsWith(false), "Off — no push token is registered.", "Off"},
  };
  // Each pass scripts its reply and opens a new page. The checks after the loop run on the page of
  // the last case, "off".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/Setting/get", c.reply);
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(subtitle("push"), c.subtitle);
    EXPECT_EQ(pill("push"), c.pill);
  }
  EXPECT_EQ(subtitle("device-sync"), "Needed to control your devices and sync between phones. Server: 127.0.0.1.");
  click(row("push"));
  ASSERT_TRUE(drive([&] { return opened.size() == 1; }));
  EXPECT_EQ(opened, QStringList{"SettingsScreen:push"});
  nav->pop();
  ASSERT_TRUE(drive([&] { return page() != nullptr; }));
  settle();
  click(row("ai"));
  ASSERT_TRUE(drive([&] { return opened.size() == 2; }));
  EXPECT_EQ(opened.last(), "AiProviderScreen:");

  // With a reply that never comes the page would not finish loading, so open() would wait in vain.
  // The navigator is built by hand and only the row itself is waited for.
  nav.reset();
  backend.on("GET", "/Setting/get", FakeReply::never());
  nav = std::make_unique<Navigator>();
  nav->show();
  pushRoot();
  ASSERT_TRUE(drive([&] { return row("push") != nullptr; }));
  EXPECT_EQ(subtitle("push"), "Checking…");
  EXPECT_EQ(pill("push"), "—");

  // Where push does not exist no token is registered, whatever the account allows.
  pushPermissionOutcome().setValue(PushPermissionOutcome::unsupported);
  // The account says on, yet the row must read off: the outcome on this device wins over the
  // setting.
  backend.on("GET", "/Setting/get", settingsWith(true));
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(subtitle("push"), "Off — no push token is registered.");
  EXPECT_EQ(pill("push"), "Off");
}

TEST_F(WhatLeavesTest, TheSwitchesFollowAndWriteTheirGates) {
  backend.on("GET", "/Setting/get", settingsWith(true));
  // Written straight to the preferences and followed by a restart, so the consent can reach the
  // page only by being read from storage.
  ASSERT_TRUE(Preferences::instance().setBool("location_tracking_consent", true));
  restartApp();
  signIn("u1");
  // Put in place again after the restart, before the page opens.
  UserLocationService::instance().setPositionSource(std::make_unique<AllowedPositions>());
  HalvixOverlayPresenter::setInstance(&panels);
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(subtitle("tracking"), "On — your location is shared for presence and geo-automation features.")
      << "the page loads the stored consent";
  EXPECT_EQ(subtitle("analytics"), "Off — no usage stats leave this device.");
  click(visible(row("analytics"), "what-leaves-analytics-switch"));
  ASSERT_TRUE(drive([&] { return subtitle("analytics").startsWith("On"); }));
  // The switch has to reach three places: the row's text, the backend client and the stored
  // preference. A missing preference counts as false.
  EXPECT_TRUE(BackendClient::instance().analyticsCollectionEnabled());
  EXPECT_TRUE(Preferences::instance().getBool("analytics_consent_enabled").value_or(false));
}

TEST_F(WhatLeavesTest, TrackingOffStopsAtOnceWhateverTheServerDoes) {
  struct Case {
    const char* name;
    FakeReply settings;
    FakeReply save;
    // How many save requests are expected.
    int puts;
  };
  // Without settings nothing is sent to the server (0 saves). With settings one save is sent and
  // refused. Tracking has to stop in both.
  const std::vector<Case> cases{
      {"settings missing", failure(), ok(true), 0},
      {"save refused", settingsWith(false), failure(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case counts its saves from zero.
    backend.clearLog();
    backend.on("GET", "/Setting/get", c.settings);
    backend.on("PUT", "/Setting/update-track-user-location-option", c.save);
    ASSERT_NO_FATAL_FAILURE(startTracking());
    ASSERT_NO_FATAL_FAILURE(open());
    click(visible(row("tracking"), "what-leaves-tracking-switch"));
    // Tracking is checked right after the gate reads off, with no wait between, so it must have
    // stopped by then and not only after the server has answered.
    ASSERT_TRUE(drive([&] { return !LocationConsentGate::isOn(); }));
    EXPECT_FALSE(UserLocationService::instance().isTracking().value()) << "stopped here at once";
    ASSERT_TRUE(drive([&] { return backend.requestsTo("/Setting/update-track-user-location-option").size() == c.puts; }));
    // The server's answer makes the page again; its row reads off once it has.
    EXPECT_TRUE(drive([&] { return subtitle("tracking") == "Off — your location is not collected from this device."; }))
        << subtitle("tracking").toStdString();
    // A failed save must not bring tracking back.
    EXPECT_FALSE(UserLocationService::instance().isTracking().value());
    ASSERT_TRUE(runTask(UserLocationService::instance().syncFromServer(true)));
    EXPECT_FALSE(UserLocationService::instance().isTracking().value()) << "the server's on does not restart it";
  }
}

TEST_F(WhatLeavesTest, TheSharingRowExplainsOnceAndCountsAfterThePageCloses) {
  backend.on("GET", "/Setting/get", settingsWith(true));
  // One grant without an end, one with three hours left and one already ended: two people are
  // counted.
  backend.on("GET", "/UserLocation/share",
             grants(QJsonArray{grant("g1", "a", std::nullopt), grant("g2", "b", hoursFromNow(3)),
                               grant("g3", "c", expiredAMinuteAgo())}));
  ASSERT_TRUE(runTask(UserLocationService::instance().refreshSharingState()));
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(subtitle("sharing"), "2 people can see your location.");

  // Changed before the visit, so the sharing page loads one person and the row must go from 2 to
  // 1, with the singular wording.
  backend.on("GET", "/UserLocation/share", grants(QJsonArray{grant("g1", "a", std::nullopt)}));
  click(row("sharing"));
  ASSERT_TRUE(drive([&] { return panel() != nullptr; }));
  EXPECT_EQ(panels.title(), "Share your location");
  click(visible(panel(), "location-sharing-consent-ok"));
  ASSERT_TRUE(drive([&] { return nav->currentName() == LocationSharingSettingsScreen::routeName; }));
  nav->pop();
  ASSERT_TRUE(drive([&] { return subtitle("sharing") == "1 person can see your location."; }));

  // The number of panels so far. If it is unchanged after the second visit, the explanation did
  // not appear again.
  const size_t sheets = panels.panels.size();
  click(row("sharing"));
  ASSERT_TRUE(drive([&] { return nav->currentName() == LocationSharingSettingsScreen::routeName; }));
  EXPECT_EQ(panels.panels.size(), sheets) << "explained once";
}

TEST_F(WhatLeavesTest, TheNoticeStaysAwayOnceDismissedAndComesBackWhenThatWasNotStored) {
  auto notice = std::make_unique<AnalyticsFirstRunNotice>();
  EXPECT_TRUE(notice->isShown()) << "a fresh install";
  click(notice->findChild<QWidget*>("analytics-notice-close"));
  EXPECT_FALSE(notice->isShown());
  // A new notice that shares nothing with the first one except what was stored.
  EXPECT_FALSE(AnalyticsFirstRunNotice().isShown()) << "the next visit";
  EXPECT_FALSE(AnalyticsConsentGate::notifier().value()) << "the notice changes no consent";

  // The old notice goes before the restart, as it belongs to the run that ends there.
  notice.reset();
  restartApp();
  // This store begins without the dismissal made above, so the notice shows again. It is installed
  // anew after the next restart as well, which leaves nothing to remember the second dismissal.
  ASSERT_TRUE(UnwritableStore::install(dir.path()));
  AnalyticsFirstRunNotice unsaved;
  ASSERT_TRUE(unsaved.isShown());
  unsaved.dismiss();
  restartApp();
  ASSERT_TRUE(UnwritableStore::install(dir.path()));
  EXPECT_TRUE(AnalyticsFirstRunNotice().isShown()) << "the dismissal was not stored";
}

}  // namespace
