/*
 * Checks how notifications reach the desktop's notification service, with FakeNotifier recording
 * what would be shown or closed. Text goes through DesktopNotificationPresenter, which filters by
 * platform, skips blank ones and escapes the body. One test starts further back, at events from a
 * fake device hub that SignalRService passes on. The service exists only while a FakeNotifier
 * lives, so tests of its absence act before creating one.
 */
#include "support/fake_notifier.h"

#include "realtime/realtime_fixture.h"

#include "core/services/notifications/desktop_notification_presenter.h"
#include "core/services/notifications/notification_inbox_events.h"
#include "core/services/notifications/push_permission_outcome.h"
#include "core/services/realtime/signalr_service.h"
#include "core/shared/services/push/push_token_service.h"

namespace {

TEST(DesktopNotification, RendersForThisPlatformOnly) {
  // No list and an empty list both mean no restriction. Otherwise one entry has to name this
  // platform, in either case of letters: "LINUX" matches.
  EXPECT_TRUE(DesktopNotificationPresenter::shouldRender(std::nullopt));
  EXPECT_TRUE(DesktopNotificationPresenter::shouldRender(QStringList{}));
  EXPECT_TRUE(DesktopNotificationPresenter::shouldRender(QStringList{"Android", "LINUX"}));
  EXPECT_FALSE(DesktopNotificationPresenter::shouldRender(QStringList{"android"}));
  EXPECT_EQ(DesktopNotificationPresenter::escapeBody("a < b & c > d"), "a &lt; b &amp; c &gt; d");
}

class DesktopNotificationTest : public RealtimeFixture {
protected:
  void SetUp() override {
    RealtimeFixture::SetUp();
  }
  void TearDown() override {
    RealtimeFixture::TearDown();
  }
  // True means that the task finished within 10 seconds, not that something appeared: a skipped
  // notification gives true as well.
  bool show(const QString& title, const QString& body, std::optional<QStringList> platforms = std::nullopt) {
    return runTask(DesktopNotificationPresenter::instance().show(title, body, std::move(platforms)), Millis(10000));
  }
};

TEST_F(DesktopNotificationTest, WithoutTheServiceNothingIsShownAndNothingFails) {
  ASSERT_TRUE(show("t", "b"));
  EXPECT_FALSE(DesktopNotificationPresenter::instance().isSetUp());

  // Set-up is tried again with the next notification.
  FakeNotifier notifier;
  ASSERT_TRUE(show("t", "b"));
  ASSERT_TRUE(waitFor([&] { return notifier.shown.size() == 1; }));
  EXPECT_TRUE(DesktopNotificationPresenter::instance().isSetUp());
}

TEST_F(DesktopNotificationTest, ShowsTitleAndEscapedBody) {
  FakeNotifier notifier;
  ASSERT_TRUE(show("", "<b>Door</b> & <a href='x'>open</a>"));
  ASSERT_TRUE(show("   ", "  "));                        // blank: skipped
  ASSERT_TRUE(show("Only there", "x", QStringList{"android"}));  // not this platform
  ASSERT_TRUE(show("Gas", "Kitchen"));
  // Four calls, of which the blank one and the Android one are dropped, leave two. The further 100
  // ms would let a wrongly shown third arrive before the exact count.
  ASSERT_TRUE(waitFor([&] { return notifier.shown.size() == 2; }));
  settle(100);
  ASSERT_EQ(notifier.shown.size(), 2);
  EXPECT_EQ(notifier.shown[0].appName, "Halvix");
  // An empty title is replaced by the application's name.
  EXPECT_EQ(notifier.shown[0].summary, "Halvix");
  // Angle brackets and ampersands are escaped while single quotes stay as they are, so markup in a
  // body is shown as text.
  EXPECT_EQ(notifier.shown[0].body, "&lt;b&gt;Door&lt;/b&gt; &amp; &lt;a href='x'&gt;open&lt;/a&gt;");
  EXPECT_TRUE(notifier.shown[0].actions.isEmpty());
  EXPECT_EQ(notifier.shown[1].summary, "Gas");
  EXPECT_EQ(notifier.shown[1].body, "Kitchen");
}

TEST_F(DesktopNotificationTest, ANotificationReplacesAndClosesTheOneBefore) {
  auto& presenter = DesktopNotificationPresenter::instance();
  // The outer optional belongs to the task and the inner one to the notification's id; value_or
  // folds both into one.
  EXPECT_EQ(runTask(presenter.showReplacing("Incoming voice call", "Ana")).value_or(std::nullopt), std::nullopt)
      << "without the service nothing is shown";

  FakeNotifier notifier;
  const std::optional<uint> first = runTask(presenter.showReplacing("Incoming voice call", "<b>Ana</b>")).value_or(std::nullopt);
  ASSERT_TRUE(first.has_value());
  const std::optional<uint> second =
      runTask(presenter.showReplacing("Incoming video call", "Ben", *first)).value_or(std::nullopt);
  EXPECT_EQ(second, first) << "the replacement keeps the notification's place";
  ASSERT_EQ(notifier.shown.size(), 2);
  // 0 stands for a new notification that replaces none.
  EXPECT_EQ(notifier.shown[0].replacesId, 0u);
  EXPECT_EQ(notifier.shown[0].body, "&lt;b&gt;Ana&lt;/b&gt;");
  EXPECT_EQ(notifier.shown[1].replacesId, *first);

  ASSERT_TRUE(runTask(presenter.close(*second)));
  ASSERT_TRUE(runTask(presenter.close(0)));  // nothing to close
  // Only the real id reached the service; closing 0 sent nothing.
  EXPECT_EQ(notifier.closed, QList<uint>{*second});
  EXPECT_TRUE(notifier.open.isEmpty());
}

TEST_F(DesktopNotificationTest, TheDeviceHubsNotificationAndInboxEventsArrive) {
  FakeNotifier notifier;
  FakeHub deviceHub(backend, QStringLiteral("/SignalRConnectionHub"));
  signIn();
  SignalRService s;
  SignalRService::Callbacks cb;
  cb.onAlive = [](const QString&, bool) {};
  cb.onSocket = [](const QString&, const QString&, bool) {};
  ASSERT_TRUE(runTask(s.connect(cb), Millis(10000)));
  ASSERT_TRUE(s.connected());

  // Read after connecting, so only what the events below add is counted.
  const int revision = NotificationInboxEvents::instance().revision();
  // This payload is JSON text with capitalised keys and names linux. The next is an object meant
  // for ios only, so one notification is expected from the two.
  deviceHub.sendEvent("desktopNotification",
                      {QStringLiteral("{\"Title\":\"Smoke\",\"Body\":\"<i>Hall</i>\",\"ForPlatforms\":[\"linux\",\"windows\"]}")});
  deviceHub.sendEvent("desktopNotification", {QJsonObject{{"title", "Phone only"}, {"forPlatforms", QJsonArray{"ios"}}}});
  deviceHub.sendEvent("InboxChanged", {});
  ASSERT_TRUE(waitFor([&] { return notifier.shown.size() == 1 && NotificationInboxEvents::instance().revision() == revision + 1; }));
  settle(100);
  ASSERT_EQ(notifier.shown.size(), 1);
  EXPECT_EQ(notifier.shown[0].summary, "Smoke");
  EXPECT_EQ(notifier.shown[0].body, "&lt;i&gt;Hall&lt;/i&gt;");
}

TEST(PushPermission, DesktopPushRecordsUnsupported) {
  // The outcome is shared by the process. It is cleared first, so a value left by an earlier test
  // cannot satisfy the check.
  pushPermissionOutcome().setValue(std::nullopt);
  ASSERT_TRUE(runTask(PushTokenService::registerPushToken(QStringLiteral("u1"))));
  EXPECT_EQ(pushPermissionOutcome().value(), PushPermissionOutcome::unsupported);
}

}  // namespace
