// Background presence offscreen on the fake clock over a scripted
// permission service: the rows and banner for every status, the 48-hour
// quiet after "Not now", a sheet dragged away, and a return to the front;
// and the Linux layer over a private bus with and without a notification
// server.

#include "privacy_world.h"

#include "support/private_bus.h"

#include "core/design_system/halvix_settings.h"
#include "core/services/notifications/push_permission_outcome.h"
#include "core/runtime/async.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/shared/services/storage/preferences.h"
#include "features/presence/presentation/widgets/background_presence_section.h"
#include "features/presence/presentation/widgets/preprompt_sheet.h"
#include "platform/permission_service.h"

#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QLabel>

#include <memory>

namespace {

// Answers from a state shared with the test, read anew at each call, so a test can change a
// permission while a section is open. The service itself belongs to PermissionService once
// installed.
class ScriptedPermissions final : public PermissionService {
public:
  struct State {
    bool serviceOn = true;
    SystemLocationPermission location = SystemLocationPermission::always;
    // Without a value notificationPermission() throws PermissionUnknown, while a request answers
    // denied.
    std::optional<SystemNotificationPermission> push = SystemNotificationPermission::granted;  // none: cannot tell
    bool opens = false;
    int locationRequests = 0;
    int pushRequests = 0;
    // Counts calls to isLocationServiceEnabled() alone; open() uses it to know that the section
    // has started reading.
    int reads = 0;
    // When set, the next read of the location service waits for it.
    std::optional<Completer<bool>> hold;
  };
  explicit ScriptedPermissions(std::shared_ptr<State> state) : s(std::move(state)) {}
  QCoro::Task<bool> isLocationServiceEnabled() override {
    ++s->reads;
    if (s->hold) {
      // The gate is copied and the hold cleared before the wait, so exactly one read is held up
      // and the next one passes straight through. Clearing it after the wait would stop the later
      // read as well. Copies share their completion, so the test can release this one through its
      // own.
      Completer<bool> gate = *s->hold;
      s->hold.reset();
      (void)co_await gate.future();
    }
    // Read after the wait, so a held call answers with the state at its release and not at its
    // start.
    co_return s->serviceOn;
  }
  QCoro::Task<SystemLocationPermission> locationPermission() override { co_return s->location; }
  QCoro::Task<SystemLocationPermission> requestLocationPermission() override {
    // A request is counted but changes nothing: it returns what the test has set, so a test that
    // wants a grant must set it before the tap.
    ++s->locationRequests;
    co_return s->location;
  }
  QCoro::Task<SystemNotificationPermission> notificationPermission() override {
    if (!s->push) throw PermissionUnknown();
    co_return *s->push;
  }
  QCoro::Task<SystemNotificationPermission> requestNotificationPermission() override {
    ++s->pushRequests;
    co_return s->push.value_or(SystemNotificationPermission::denied);
  }
  QCoro::Task<bool> openAppSettings() override { co_return s->opens; }

private:
  std::shared_ptr<State> s;
};

// Puts the section over the scripted permissions. Tests set perms first, then call open(), and
// read the result through rowOf().
class PresenceTest : public PrivacyWorld {
protected:
  void SetUp() override {
    PrivacyWorld::SetUp();
    PermissionService::setInstance(std::make_unique<ScriptedPermissions>(perms));
  }
  void TearDown() override {
    // Destroys the section while the presenter and the rest of the world are still up; left to the
    // member's destructor it would outlive TearDown.
    section.reset();
    PrivacyWorld::TearDown();
  }
  // Can be called repeatedly in one test: each call replaces the section, so new permissions are
  // read from the start. The assertion inside returns from this helper alone, which is why callers
  // wrap it in ASSERT_NO_FATAL_FAILURE.
  void open() {
    section = std::make_unique<BackgroundPresenceSection>();
    section->resize(480, 400);
    section->show();
    ASSERT_TRUE(drive([&] { return perms->reads > 0 && visible(section.get(), "presence-push"); }));
    settle();
  }
  // The row's status text and its trailing: the button's label or the pill's text.
  std::pair<QString, QString> rowOf(const char* name) const {
    auto* row = visible<HalvixSettingsRow>(section.get(), QString::fromLatin1("presence-") + name);
    // An absent row gives two empty strings, so the comparison fails with a message instead of a
    // crash.
    if (!row) return {};
    QString status;
    const QList<QLabel*> labels = row->findChildren<QLabel*>();
    // Relies on the order of the row's labels: the status is the second one, and a row with fewer
    // than two has no status.
    if (labels.size() >= 2) status = labels.at(1)->text();
    QString trailing;
    // The prefix tells the kinds of trailing apart, so "button:Open Settings" cannot be mistaken
    // for a pill. A pill has no label to ask for and is read through its accessible name.
    if (auto* button = qobject_cast<HalvixButton*>(row->trailing()))
      trailing = "button:" + button->label();
    else if (row->trailing())
      trailing = "pill:" + row->trailing()->accessibleName();
    return {status, trailing};
  }
  void tapPushAction() {
    click(visible(section.get(), "presence-push-action"));
    settle();
  }

  // Exists from construction with everything allowed, so a test changes just what it is about.
  std::shared_ptr<ScriptedPermissions::State> perms = std::make_shared<ScriptedPermissions::State>();
  std::unique_ptr<BackgroundPresenceSection> section;
};

TEST_F(PresenceTest, EveryStatusHasItsRowAndTheBannerOnlyWhileInUse) {
  struct LocationCase {
    bool serviceOn;
    SystemLocationPermission permission;
    const char* status;
    const char* trailing;
  };
  // The last case has the permission at always and the service off: the row then reads "Location
  // off", so the service outranks the permission.
  const std::vector<LocationCase> locations{
      {true, SystemLocationPermission::always, "Always on", "pill:On"},
      {true, SystemLocationPermission::whileInUse, "While in use only", "button:Enable always"},
      {true, SystemLocationPermission::denied, "Not granted", "button:Allow location"},
      {true, SystemLocationPermission::deniedForever, "Permanently denied", "button:Open Settings"},
      {false, SystemLocationPermission::always, "Location off", "button:Open Settings"},
  };
  for (const LocationCase& c : locations) {
    SCOPED_TRACE(c.status);
    perms->serviceOn = c.serviceOn;
    perms->location = c.permission;
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(rowOf("location"), std::make_pair(QString(c.status), QString(c.trailing)));
    // Checked for each case, so the banner must also be gone when the service is off or location
    // is denied.
    EXPECT_EQ(visible(section.get(), "presence-degraded-banner") != nullptr,
              c.permission == SystemLocationPermission::whileInUse);
  }
  struct PushCase {
    std::optional<SystemNotificationPermission> permission;
    const char* status;
    const char* trailing;
  };
  // Denied and not determined share one row, since both can still be asked; a permanent denial can
  // only be changed in the settings. No answer at all reads as a dash with the pill off.
  const std::vector<PushCase> pushes{
      {SystemNotificationPermission::granted, "Allowed", "pill:On"},
      {SystemNotificationPermission::denied, "Not granted", "button:Allow notifications"},
      {SystemNotificationPermission::notDetermined, "Not granted", "button:Allow notifications"},
      {SystemNotificationPermission::permanentlyDenied, "Permanently denied", "button:Open Settings"},
      {std::nullopt, "—", "pill:Off"},
  };
  for (const PushCase& c : pushes) {
    SCOPED_TRACE(c.status);
    perms->push = c.permission;
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(rowOf("push"), std::make_pair(QString(c.status), QString(c.trailing)));
  }
  // Where push does not exist (registration found it so), no permission
  // turns it on: the row reads as the privacy page does, whatever is granted.
  pushPermissionOutcome().setValue(PushPermissionOutcome::unsupported);
  perms->push = SystemNotificationPermission::granted;
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(rowOf("push"), std::make_pair(QString("Off — no push token is registered."), QString("pill:Off")));
  // The outcome is held outside the fixture, so it must be cleared or the permanently denied row
  // opened next would still read as unsupported.
  pushPermissionOutcome().setValue(std::nullopt);

  // State::opens is still false, so openAppSettings() reports failure and the tap has to end in a
  // snack bar.
  perms->push = SystemNotificationPermission::permanentlyDenied;
  ASSERT_NO_FATAL_FAILURE(open());
  tapPushAction();
  EXPECT_EQ(panels.snacks.value(0), "Allow location and notifications for Halvix in your computer's system settings")
      << "no settings page to open";
}

TEST_F(PresenceTest, NotNowKeepsThePushSheetQuietForFortyEightHours) {
  perms->push = SystemNotificationPermission::denied;
  ASSERT_NO_FATAL_FAILURE(open());
  tapPushAction();
  ASSERT_TRUE(drive([&] { return panel() != nullptr; }));
  EXPECT_EQ(panels.title(), "Notifications");
  // Taken before the click as the lower bound. settle() moves the clock by 120 ms, so the upper
  // bound leaves a second of room.
  const qint64 declinedAt = clock.nowUtc().toMSecsSinceEpoch();
  click(visible(panel(), "preprompt-not-now"));
  settle();
  const qint64 stored = Preferences::instance().getInt("push_preprompt_not_now_ts").value_or(0);
  EXPECT_GE(stored, declinedAt);
  EXPECT_LE(stored, declinedAt + 1000) << "UTC milliseconds of the decline";

  // 47 hours 59 minutes is 2879 minutes or 172,740,000 ms, one minute short of 48 hours; the few
  // hundred milliseconds added by settle() do not close that gap.
  clock.advance(Millis((47 * 60 + 59) * 60 * 1000));
  const size_t shown = panels.panels.size();
  tapPushAction();
  EXPECT_EQ(panels.panels.size(), shown) << "still quiet";
  EXPECT_EQ(perms->pushRequests, 0);

  // The missing minute brings the total to 48 hours and a little more, which ends the quiet.
  clock.advance(Millis(60 * 1000));
  tapPushAction();
  ASSERT_TRUE(drive([&] { return panel() != nullptr; })) << "48 hours later";
  // Set before the tap, because the request answers with whatever the state holds at that moment.
  perms->push = SystemNotificationPermission::granted;
  click(visible(panel(), "preprompt-allow"));
  ASSERT_TRUE(drive([&] { return rowOf("push").first == "Allowed"; })) << "asked, then read again";
  EXPECT_EQ(perms->pushRequests, 1);
}

TEST_F(PresenceTest, ASheetDraggedAwayCountsAsNotNowAndAnAlwaysLocationNeedsNoSheet) {
  perms->location = SystemLocationPermission::denied;
  ASSERT_NO_FATAL_FAILURE(open());
  click(visible(section.get(), "presence-location-action"));
  ASSERT_TRUE(drive([&] { return panel() != nullptr; }));
  EXPECT_EQ(panels.title(), "Location access");
  // Closes the sheet without an answer; the time stamp must be written all the same, and no
  // permission requested.
  panels.dismiss();
  settle();
  EXPECT_TRUE(Preferences::instance().getInt("location_preprompt_not_now_ts").has_value());
  EXPECT_TRUE(PrepromptSheet::isSuppressed(PrepromptSheet::Kind::location));
  EXPECT_EQ(perms->locationRequests, 0);

  // Stands for a clock that was set back after the decline: the stamp lies five days ahead, so the
  // time elapsed is negative and still counts as quiet.
  ASSERT_TRUE(Preferences::instance().setInt("location_preprompt_not_now_ts", clock.nowUtc().addDays(5).toMSecsSinceEpoch()));
  EXPECT_TRUE(PrepromptSheet::isSuppressed(PrepromptSheet::Kind::location)) << "a time ahead is quiet too";
  // Removed so that suppression cannot be what keeps the sheet away in the next step; the granted
  // permission has to do it.
  ASSERT_TRUE(Preferences::instance().remove("location_preprompt_not_now_ts"));
  perms->location = SystemLocationPermission::always;
  EXPECT_EQ(runTask(LocationPrepromptSheet::showIfNeeded(section.get())), std::optional<bool>(false));
  EXPECT_EQ(panels.panels.size(), 1u) << "no sheet while always allowed";
}

TEST_F(PresenceTest, ComingBackToTheFrontReadsBothRowsAgain) {
  perms->location = SystemLocationPermission::denied;
  perms->push = SystemNotificationPermission::denied;
  ASSERT_NO_FATAL_FAILURE(open());
  // Changed behind the open section, which has no reason to read again until the application
  // becomes active.
  perms->location = SystemLocationPermission::whileInUse;
  perms->push = SystemNotificationPermission::granted;
  // Emitted by hand, as no window system activates the application in an offscreen run.
  Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
  ASSERT_TRUE(drive([&] { return rowOf("push").first == "Allowed"; }));
  // Checked without further waiting, so the location row must be up to date by the time the push
  // row is.
  EXPECT_EQ(rowOf("location").first, "While in use only");
  EXPECT_TRUE(visible(section.get(), "presence-degraded-banner"));
}

// Two refreshes overlap: the older is parked at its first read, the newer finishes, then the older
// is let go.
TEST_F(PresenceTest, AnOlderReadFinishingLastIsDropped) {
  perms->push = SystemNotificationPermission::denied;
  ASSERT_NO_FATAL_FAILURE(open());
  Completer<bool> gate;
  perms->hold = gate;
  // Started without waiting, since this refresh cannot finish before the gate opens. It takes the
  // hold, which leaves the next refresh free to run through.
  fireAndForget(section->refresh(), "test.older");
  perms->push = SystemNotificationPermission::granted;
  ASSERT_TRUE(runTask(section->refresh()));
  ASSERT_TRUE(drive([&] { return rowOf("push").first == "Allowed"; }));
  // Gives the older read a different answer to bring back: were it applied, the row would change
  // to "Permanently denied".
  perms->push = SystemNotificationPermission::permanentlyDenied;
  gate.complete(true);
  settle();
  EXPECT_EQ(rowOf("push").first, "Allowed") << "the newer read decides";
}

TEST(LinuxPermissionsTest, NotificationsAreGrantedOnlyWhileSomeoneServesThem) {
  if (!PrivateBus::available()) GTEST_SKIP() << "no dbus-daemon";
  PrivateBus bus;
  ASSERT_TRUE(bus.start()) << bus.error().toStdString();
  // Two connections, so that the one serving notifications is not the one asking about them.
  QDBusConnection asker = QDBusConnection::connectToBus(bus.address(), "presence-asker");
  QDBusConnection server = QDBusConnection::connectToBus(bus.address(), "presence-server");
  ASSERT_TRUE(asker.isConnected() && server.isConnected());
  // Both arguments are the private bus, so the answers do not depend on what runs on the machine's
  // own buses.
  LinuxPermissionService permissions(asker, asker);
  // The same lack of knowledge has two forms: notificationPermission() throws, while
  // knownNotificationPermission() returns an empty optional.
  EXPECT_THROW(taskResult(permissions.notificationPermission()), PermissionUnknown) << "nobody serves notifications";
  EXPECT_EQ(taskResult(permissions.knownNotificationPermission()), std::nullopt) << "cannot tell, said as an answer";
  EXPECT_EQ(runTask(permissions.isLocationServiceEnabled()), std::optional<bool>(false)) << "no GeoClue";
  EXPECT_EQ(runTask(permissions.locationPermission()), std::optional(SystemLocationPermission::denied));
  EXPECT_EQ(runTask(permissions.openAppSettings()), std::optional<bool>(false));

  // Owning the name is enough; the server exports no object. The same permissions object answers
  // differently from here on, so its earlier finding is not kept.
  ASSERT_TRUE(server.registerService("org.freedesktop.Notifications"));
  EXPECT_EQ(runTask(permissions.notificationPermission()), std::optional(SystemNotificationPermission::granted));
  EXPECT_EQ(runTask(permissions.requestNotificationPermission()), std::optional(SystemNotificationPermission::granted));
  EXPECT_EQ(taskResult(permissions.knownNotificationPermission()), std::optional(SystemNotificationPermission::granted));
  ASSERT_TRUE(server.unregisterService("org.freedesktop.Notifications"));
  EXPECT_THROW(taskResult(permissions.notificationPermission()), PermissionUnknown);
  // Qt keeps named connections for the whole process, so they have to be closed by name; the local
  // objects going out of scope does not do it.
  QDBusConnection::disconnectFromBus("presence-asker");
  QDBusConnection::disconnectFromBus("presence-server");
}

}  // namespace
