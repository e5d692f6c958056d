// The notification screen offscreen, found by its components' names: the
// space it asks for, its filters, its empty and failure views, relative
// times, the tapped card as plain text, opening a row and the sheet.

#include "inbox_world.h"

#include "core/app_root/account_session.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/identity/identity_context.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/widgets/company/space_message_view.h"
#include "features/notifications/presentation/controller/notification_inbox_controller.h"
#include "features/notifications/presentation/screens/notification_screen.h"
#include "features/notifications/presentation/widgets/inbox_categories.h"
#include "features/notifications/presentation/widgets/notification_list.h"
#include "features/notifications/presentation/widgets/inbox_settings_sheet.h"
#include "l10n/app_localizations.h"

#include <QLabel>
#include <QMouseEvent>

namespace {

// Drives the real notification screen against a fake backend, with a navigator that only records
// the routes pushed to it. A test that opens the screen first installs the replies, because
// opening starts the load at once, and then works through widgets looked up by object name. Time
// is the fixture's fake clock: drive waits until a condition holds, while settle gives a fixed six
// rounds of 20 ms for follow-up work. The fixture shares the navigator, the held panels and the
// page between the helpers, and its teardown order matters because the navigator and the panels
// are installed globally as plain pointers.
class RecordingNavigator final : public AppNavigator {
public:
  void pushNamed(const QString& route, const QVariantMap& arguments) override { pushes.append({route, arguments}); }
  QList<std::pair<QString, QVariantMap>> pushes;
};

class InboxScreenTest : public InboxWorld {
protected:
  void SetUp() override {
    InboxWorld::SetUp();
    // The key is the address of a fixture member, so TearDown has to clear it before that member
    // is destroyed.
    AppNavigator::setKey(&navigator);
  }
  void TearDown() override {
    // A sheet left open is closed as a user would, so what waits on it ends.
    while (panels.open()) panels.dismiss();
    // Code resumed by a closed sheet gets its turns here, while the page it belongs to still
    // exists.
    settle();
    // The page is destroyed while the navigator and the overlay presenter are still installed, so
    // its own teardown can still reach them.
    page.reset();
    AppNavigator::setKey(nullptr);
    InboxWorld::TearDown();
  }
  // Assigning a new page destroys the one before, so a test may open several times. A failed
  // ASSERT in here only leaves this helper, which is why callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE.
  void open(const QVariant& arguments = {}) {
    page = std::make_unique<NotificationScreen>(arguments);
    page->resize(520, 900);
    page->show();
    ASSERT_TRUE(drive([&] { return inbox()->loaded(); }));
    settle();
  }
  // Asked from the body at every call, because a change of scope gives the body another
  // controller; a pointer kept by a test would go stale.
  NotificationInboxController* inbox() const { return page->body()->controller(); }
  // Returns the first widget that matches both the type and the name and is not hidden inside the
  // page. A hidden match is passed over, and null covers both a missing widget and one of another
  // type.
  template <typename T = QWidget>
  T* visible(const QString& name) const {
    for (T* w : page->findChildren<T*>(name))
      if (w->isVisibleTo(page.get())) return w;
    return nullptr;
  }
  // A missing or hidden label reads as an empty string, so the comparison in the test fails
  // instead of following a null pointer.
  QString text(const QString& name) const {
    auto* l = visible<QLabel>(name);
    return l ? l->text() : QString();
  }
  // A null widget records a failure and returns before it is dereferenced; the calling test still
  // goes on to its next step.
  static void click(QWidget* w) {
    ASSERT_TRUE(w);
    const QPoint c = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, c);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, c);
  }
  // A row is located by its key and clicked through the list's viewport, not as a widget of its
  // own. An empty rectangle means the list has no such row, and clicking its centre would hit
  // something else.
  void clickRow(const QString& id) {
    NotificationListView* list = page->body()->list();
    const QRect r = list->rectOfKey("inbox-row-" + id);
    ASSERT_FALSE(r.isEmpty()) << id.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  }
  // The same scope is passed as the first argument and as the only entry of the list, and the id
  // also fills the scope's third field.
  void useScope(IdentityScopeKind kind, const QString& id) {
    const IdentityScope scope{kind, id, id};
    IdentityContext::instance().registerScopes(scope, {scope});
  }

  // Declared before the page, so that it is destroyed after it.
  RecordingNavigator navigator;
  std::unique_ptr<NotificationScreen> page;
};

TEST_F(InboxScreenTest, TheCompanySpaceNarrowsTheInboxAndThePersonalScopeDropsIt) {
  backend.on("GET", "/notification/inbox", inboxPage(QJsonArray{note("n1")}, 1));
  // Set before opening, since the very first inbox request must already carry the space id.
  useScope(IdentityScopeKind::org, "acme");
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(inboxLists().last().query.queryItemValue("spaceId"), "acme");
  // Kept only to compare addresses; it is not followed after the scope changes.
  NotificationInboxController* first = inbox();

  useScope(IdentityScopeKind::owner, "u1");
  // The condition asks for the controller anew on each check, so it waits for the new one to load.
  // The request count alone would already be met when the second request is sent.
  ASSERT_TRUE(drive([&] { return inboxLists().size() == 2 && inbox()->loaded(); }));
  EXPECT_NE(inbox(), first) << "a new inbox for the new scope";
  EXPECT_EQ(page->body()->installedSpaceId(), std::nullopt);
  EXPECT_FALSE(inboxLists().last().query.hasQueryItem("spaceId"));
}

TEST_F(InboxScreenTest, ChipsSendBothFiltersAndTheAllChipClearsThem) {
  backend.on("GET", "/notification/inbox", [&](const RecordedRequest& r) {
    // Only the two filters together give an empty page. Had the second click dropped the first
    // filter, the list would still show both notes and the empty view would not appear.
    if (r.query.hasQueryItem("category") && r.query.hasQueryItem("unreadOnly")) return inboxPage(QJsonArray{}, 0);
    return inboxPage(QJsonArray{note("n1"), note("n2", true)}, 1);
  });
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(text("inbox-unread-count"), "1 unread");
  ASSERT_TRUE(visible("inbox-filter-security"));
  click(visible("inbox-filter-unread"));
  // The count tells that the request went out, the loading flag that its reply was taken in. The
  // counts run on through the test: 1 for opening, 2 for unread, 3 for calls, 4 for clearing.
  ASSERT_TRUE(drive([&] { return inboxLists().size() == 2 && !inbox()->loading(); }));
  // Lets the widgets follow the new state before the next one is looked up by name.
  settle();
  click(visible("inbox-filter-calls"));
  ASSERT_TRUE(drive([&] { return inboxLists().size() == 3 && !inbox()->loading(); }));
  settle();
  const RecordedRequest both = inboxLists().last();
  EXPECT_EQ(both.query.queryItemValue("category"), "calls");
  EXPECT_EQ(both.query.queryItemValue("unreadOnly"), "true");
  ASSERT_TRUE(visible("inbox-empty-filtered"));
  EXPECT_EQ(visible<SpaceMessageView>("inbox-empty-filtered")->titleText(), "Nothing matches");
  EXPECT_TRUE(visible<HalvixChip>("inbox-filter-calls")->isSelected());

  // The button of the empty view must drop both filters with one request, not one request for
  // each.
  click(visible("inbox-empty-clear"));
  ASSERT_TRUE(drive([&] { return inboxLists().size() == 4 && !inbox()->loading(); }));
  settle();
  EXPECT_FALSE(inboxLists().last().query.hasQueryItem("category"));
  EXPECT_FALSE(inboxLists().last().query.hasQueryItem("unreadOnly"));
  EXPECT_TRUE(visible<HalvixChip>("inbox-filter-all")->isSelected());
  // A rectangle that is not empty shows that the read note is listed again.
  EXPECT_FALSE(page->body()->list()->rectOfKey("inbox-row-n2").isEmpty());
}

TEST_F(InboxScreenTest, EmptyUnavailableAndUnreadableViews) {
  struct Case {
    FakeReply reply;
    QString view, title, detail;
  };
  // 404 and 503 lead to the same view and hide the server's message, while 500 shows that message
  // as the detail.
  const std::vector<Case> cases{
      {inboxPage(QJsonArray{}, 0), "inbox-empty", "", ""},
      {failure(404, "Not here"), "inbox-unavailable", "Inbox not available yet", ""},
      {failure(503, "Later"), "inbox-unavailable", "Inbox not available yet", ""},
      {failure(500, "Database on fire"), "inbox-unreadable", "Could not load notifications", "Database on fire"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view.toStdString());
    // Replaces the reply of the previous round, and must come before open, which sends the
    // request.
    backend.on("GET", "/notification/inbox", c.reply);
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(visible(c.view));
    // This view carries its title in a label of its own, so it is read by name and not through
    // SpaceMessageView.
    if (c.view == "inbox-empty") {
      EXPECT_EQ(text("halvix-empty-title"), "No notifications yet");
      continue;
    }
    auto* view = visible<SpaceMessageView>(c.view);
    EXPECT_EQ(view->titleText(), c.title);
    EXPECT_EQ(view->detailText(), c.detail);
    ASSERT_TRUE(visible("space-message-retry"));
  }
  // The retry reads again; a later failure over a list keeps it under a banner.
  backend.on("GET", "/notification/inbox", inboxPage(QJsonArray{note("n1")}, 1));
  // The page is still the one from the last case, the 500 failure, so its retry button is what
  // gets clicked.
  click(visible("space-message-retry"));
  ASSERT_TRUE(drive([&] { return !inbox()->items().isEmpty(); }));
  backend.on("GET", "/notification/inbox", failure(500));
  QTest::keyClick(page.get(), Qt::Key_F5);  // a quiet reload
  // Waits for the failure itself, because the items from the successful read stay and would not
  // show that the reload has ended.
  ASSERT_TRUE(drive([&] { return inbox()->failure().has_value(); }));
  settle();
  EXPECT_TRUE(visible("inbox-warning"));
  EXPECT_TRUE(page->body()->list()->isVisibleTo(page.get()));
}

TEST_F(InboxScreenTest, RelativeTimes) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QDateTime now = clock.nowUtc();
  const QDateTime eightDays = now.addDays(-8);
  // Built from the same instant in local time, so the expected text holds in whatever time zone
  // the test runs.
  const QString date = eightDays.toLocalTime().toString("yyyy-MM-dd HH:mm");
  // A time 30 seconds ahead of the clock counts as now and does not give a negative age.
  EXPECT_EQ(relativeTimeLabel(t, now.addSecs(30)), "just now");
  // Units are cut, not rounded: 90 seconds is 1 minute, and 23 hours 59 minutes stays at 23 hours.
  EXPECT_EQ(relativeTimeLabel(t, now.addSecs(-90)), "1m ago");
  EXPECT_EQ(relativeTimeLabel(t, now.addSecs(-(23 * 3600 + 59 * 60))), "23h ago");
  EXPECT_EQ(relativeTimeLabel(t, now.addDays(-6)), "6d ago");
  EXPECT_EQ(relativeTimeLabel(t, eightDays), date);
}

TEST_F(InboxScreenTest, ATappedCardThatLooksLikeMarkupIsPlainText) {
  backend.on("GET", "/notification/inbox", inboxPage(QJsonArray{}, 0));
  const QString markup = "<a href='https://evil.test'><img src='x'>Click</a>";
  // The title has spaces around it and is expected without them, while the markup inside must stay
  // character for character.
  ASSERT_NO_FATAL_FAILURE(open(QVariantMap{{"title", "  " + markup + " "}, {"body", "<b>Door</b> open"}}));
  auto* title = visible<QLabel>("inbox-tapped-title");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), markup);
  // The format has to be set explicitly, since a QLabel left on its default guesses and would
  // render this text as rich text.
  EXPECT_EQ(title->textFormat(), Qt::PlainText);
  EXPECT_EQ(visible<QLabel>("inbox-tapped-body")->textFormat(), Qt::PlainText);
  page.reset();
  // A title of blanks counts as missing and gives way to the general heading, while the body is
  // kept.
  ASSERT_NO_FATAL_FAILURE(open(QVariantMap{{"body", "Only a body"}, {"title", "  "}}));
  EXPECT_EQ(text("inbox-tapped-title"), "Notification");
}

TEST_F(InboxScreenTest, TappingAnUnreadRowLowersTheCountFirstThenOpensItsPage) {
  QJsonObject dm = note("n1");
  dm.insert("type", "dm");
  // Overwritten here because note replaces an empty title argument with "Title n1".
  dm.insert("title", "");
  QJsonObject read = note("n2", true);
  read.insert("type", "dm");
  backend.on("GET", "/notification/inbox", inboxPage(QJsonArray{dm, read}, 1));
  // The delay opens a window in which the lowered count can be seen before the server has
  // answered.
  backend.on("POST", "/notification/inbox/*", ok(QJsonObject{{"changed", true}}).after(Millis(800)));
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(inbox()->items()[0].title, "");
  // With an empty title, the row's display text falls back to the message.
  EXPECT_EQ(page->body()->list()->inboxModel()->data(page->body()->list()->inboxModel()->index(0), Qt::DisplayRole),
            "Message n1") << "the message is the headline";
  EXPECT_EQ(page->body()->list()->inboxModel()->data(page->body()->list()->inboxModel()->index(0), NotificationListModel::DotKeyRole),
            "inbox-unread-dot-n1");

  clickRow("n1");
  // Advances the clock by 6 times 20 ms, 120 ms in all, so the reply due after 800 ms is still
  // outstanding below.
  settle();
  EXPECT_EQ(text("inbox-unread-count"), "You are up to date");
  EXPECT_TRUE(navigator.pushes.isEmpty()) << "opens once the server answered";
  // Takes the clock past the 800 ms delay, which releases the answer the navigation waits for.
  clock.advance(Millis(900));
  ASSERT_TRUE(drive([&] { return !navigator.pushes.isEmpty(); }));
  EXPECT_EQ(navigator.pushes[0].first, "/dashboard/messages");
  EXPECT_EQ(backend.requestsTo("/notification/inbox/n1/read").size(), 1);

  clickRow("n2");
  ASSERT_TRUE(drive([&] { return navigator.pushes.size() == 2; }));
  EXPECT_TRUE(backend.requestsTo("/notification/inbox/n2/read").isEmpty()) << "a read row opens without a request";
}

TEST_F(InboxScreenTest, TheSheetWithoutReadableUserSettingsShowsOnlyCategories) {
  backend.on("GET", "/notification/inbox", inboxPage(QJsonArray{note("n1")}, 1));
  // With this read failing, the sheet has no account values to show and leaves out the push and
  // chat switches.
  backend.on("GET", "/Setting/get", failure(500));
  backend.on("GET", "/notification/inbox/settings", ok(QJsonObject{{"muted", QJsonArray{"calls"}}}));
  backend.on("PUT", "/notification/inbox/settings", failure(500));
  ASSERT_NO_FATAL_FAILURE(open());
  click(visible("inbox-settings"));
  ASSERT_TRUE(drive([&] { return panels.open() && inbox()->settings().has_value(); }));
  ASSERT_TRUE(drive([&] { return !backend.requestsTo("/Setting/get").isEmpty(); }));
  settle();
  // Borrowed from the open panel, so it is valid only as long as the sheet stays open.
  QWidget* sheet = panels.open()->widget.get();
  EXPECT_EQ(panels.title(), "What to receive");
  EXPECT_FALSE(sheet->findChild<QWidget*>("inbox-settings-push"));
  EXPECT_FALSE(sheet->findChild<QWidget*>("inbox-settings-chat"));
  auto* calls = sheet->findChild<HalvixSwitch*>("inbox-settings-calls-switch");
  ASSERT_TRUE(calls);
  // The server lists what is muted and the switch shows what is received: calls is in the list and
  // reads off, devices is not and reads on.
  EXPECT_FALSE(calls->value());
  EXPECT_TRUE(sheet->findChild<HalvixSwitch*>("inbox-settings-devices-switch")->value());

  sheet->findChild<HalvixSwitch*>("inbox-settings-devices-switch")->tap();
  // Both parts are needed: the failure has been recorded and the save is over, so the switch has
  // its final value.
  ASSERT_TRUE(drive([&] { return inbox()->settingsFailure().has_value() && !inbox()->savingSettings(); }));
  settle();
  EXPECT_TRUE(sheet->findChild<HalvixSwitch*>("inbox-settings-devices-switch")->value()) << "flipped back";
  EXPECT_TRUE(sheet->findChild<HalvixBanner*>("inbox-settings-save-failed"));
}

TEST_F(InboxScreenTest, TheSheetsAccountSwitchesFlipBackWhenRefused) {
  backend.on("GET", "/notification/inbox", inboxPage(QJsonArray{}, 0));
  backend.on("GET", "/Setting/get", ok(QJsonObject{{"AllowPushNotification", true}, {"AllowChatNotification", false}}));
  backend.on("GET", "/notification/inbox/settings", ok(QJsonObject{}));
  // The 400 ms delay outlasts the 120 ms of settle, so the flipped switch and the busy flag can be
  // checked before the refusal arrives.
  backend.on("PUT", "/Setting/update-push-notification-option", failure(500).after(Millis(400)));
  backend.on("PUT", "/Setting/update-chat-notification-option", ok(true));
  ASSERT_NO_FATAL_FAILURE(open());
  page->body()->openSettings();
  // The panel is tested first because nothing is open at the beginning; the push switch appears
  // once the account settings are read.
  ASSERT_TRUE(drive([&] { return panels.open() && panels.open()->widget->findChild<HalvixSwitch*>("inbox-settings-push-switch"); }));
  QWidget* sheet = panels.open()->widget.get();
  // Looks the switch up anew each time, so no pointer is held across a rebuild of the sheet.
  auto pushSwitch = [&] { return sheet->findChild<HalvixSwitch*>("inbox-settings-push-switch"); };
  EXPECT_TRUE(pushSwitch()->value());
  pushSwitch()->tap();
  settle();
  EXPECT_FALSE(pushSwitch()->value()) << "shown at once";
  auto* form = sheet->findChild<InboxSettingsSheet*>();
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->pushBusy());
  ASSERT_TRUE(drive([&] { return !backend.requestsTo("/Setting/update-push-notification-option").isEmpty() && !form->pushBusy(); }));
  settle();
  EXPECT_TRUE(pushSwitch()->value()) << "refused: back again";
  // A refused change is sent once and not tried again.
  EXPECT_EQ(backend.requestsTo("/Setting/update-push-notification-option").size(), 1);
  sheet->findChild<HalvixSwitch*>("inbox-settings-chat-switch")->tap();
  ASSERT_TRUE(drive([&] { return !backend.requestsTo("/Setting/update-chat-notification-option").isEmpty(); }));
  settle();
  // The chat option started as false and its change was accepted, so the new value stays.
  EXPECT_TRUE(sheet->findChild<HalvixSwitch*>("inbox-settings-chat-switch")->value());
  EXPECT_TRUE(panels.snacks.isEmpty()) << "no message";
}

}  // namespace
