// The scheduled messages over the TLS fake backend: the list read from
// every shape of answer, what is kept and how its time reads, the exact
// create, update and delete requests, the checks before anything is sent,
// what a failure shows, and the page opened by its named route.

#include "message_screens/message_screens_world.h"

#include "support/scoped_locale.h"
#include "core/i18n/message_format.h"
#include "core/shared/utils/clock_text.h"
#include "features/messages/presentation/screens/message_schedules_controller.h"
#include "features/messages/presentation/screens/message_schedules_screen.h"
#include "support/look_shots.h"
#include "shell/navigation/app_route_table.h"

#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>

namespace {

// The fake clock's start, 2026-01-15 09:00 UTC, is 10:00 in Berlin.
const QString future = "2026-02-01T12:00:00.000Z";

// The items go out inside the success envelope, so a test that uses this exercises the same
// unwrapping each time. The bare and deeper shapes are written by hand in the test about shapes.
FakeReply scheduleList(const QJsonArray& items) {
  return FakeReply::json(QJsonObject{{"success", true}, {"data", items}});
}

// The ids keep the controller's own order, so comparing them with a list checks the order as well
// as what was kept.
QStringList scheduleIds(const MessageSchedulesController& c) {
  QStringList ids;
  for (const MessageScheduleItem& s : c.schedules()) ids << s.id;
  return ids;
}

}  // namespace

// Every test starts signed in, with one contact and one future schedule, s1. The fake backend's
// answers are fixed, not a store: a successful POST, PUT or DELETE changes nothing in what the
// next GET returns, so s1 comes back after each reload until a test sets another list.
class MessageSchedulesTest : public MessageScreensWorld {
protected:
  void SetUp() override {
    MessageScreensWorld::SetUp();
    signIn("me");
    // This contact is what turns the recipient u2 into an email on the page. An id that is not in
    // the list, such as u7, falls back to a label made from the id.
    backend.on("GET", "/connections/list",
               FakeReply::json(QJsonObject{{"success", true},
                                           {"data", QJsonArray{QJsonObject{{"user", QJsonObject{{"userId", "u2"},
                                                                                                  {"email", "ann@example.org"}}}}}}}));
    backend.on("GET", "/messages/schedule",
               scheduleList({QJsonObject{{"id", "s1"}, {"recipientUserId", "u2"}, {"text", "hello"}, {"whenUtc", future}}}));
    backend.on("POST", "/messages/schedule", FakeReply::json(QJsonObject{{"success", true}}));
    backend.on("PUT", "/messages/schedule", FakeReply::json(QJsonObject{{"success", true}}));
    backend.on("DELETE", "/messages/schedule", FakeReply::json(QJsonObject{{"success", true}}));
  }
  // Builds a controller and runs start() to its end, so the first list has already been requested
  // when this returns. Any answer a test wants for that first read must be set on the backend
  // before the call. The date and time pickers stay unset here, so tests that use this set the
  // time as text.
  std::unique_ptr<MessageSchedulesController> started(const QVariant& args = QVariantMap{{"recipient", "u2"}}) {
    auto c = std::make_unique<MessageSchedulesController>(args);
    MessageSchedulesController::Prompt prompt;
    // The prompt's functions capture the fixture, so the controller must not outlive it. The tests
    // hold it in a local of the test body, which is gone before the fixture is.
    prompt.show = [this](const QString& text) { shown << text; };
    // Stands in for the edit dialog: it records what the dialog was opened with and answers at
    // once with editAnswer. That is empty by default, so a test that expects an update must fill
    // it before calling edit().
    prompt.editSchedule = [this](MessageScheduleItem item, QString when) -> QCoro::Task<std::optional<MessageScheduleEdit>> {
      editedItem = item;
      editedWhen = when;
      co_return editAnswer;
    };
    // The prompt is set before start(), so a message shown during the first load would land in
    // shown too.
    c->setPrompt(std::move(prompt));
    EXPECT_TRUE(runTask(c->start(), Millis(10000)));
    return c;
  }
  // All four methods share one path, so they are told apart by method here. The count covers the
  // whole test and includes the GET made by started(): a fresh controller already stands at one.
  int requestsOf(const QString& method) const {
    int n = 0;
    // The comparison binds tighter than the addition, so each matching request adds one and the
    // others add zero.
    for (const RecordedRequest& r : backend.requestsTo("/messages/schedule")) n += r.method == method;
    return n;
  }

  // Messages pile up in the order they were shown. A test that compares the whole list for several
  // steps has to clear it between them.
  QStringList shown;
  std::optional<MessageScheduleEdit> editAnswer;
  MessageScheduleItem editedItem;
  QString editedWhen;
};

// The list may come bare, in the envelope, or one or two levels below it under data, Data or
// items. A key outside those gives an empty list, not a guess at which array was meant.
TEST_F(MessageSchedulesTest, TheListIsReadFromEveryShapeOfAnswer) {
  const QJsonObject item{{"id", "a"}, {"whenUtc", future}};
  struct Case {
    const char* name;
    QByteArray body;
    QStringList ids;
  };
  // The entry is spliced into the bodies as raw bytes, because some shapes, such as a bare array
  // at the top, do not fit the envelope that scheduleList() writes.
  const QByteArray one = QJsonDocument(item).toJson(QJsonDocument::Compact);
  // In the row with entries that are not maps, the number, the string and the null are skipped one
  // by one and the valid entry after them still counts. The last row uses capitalised field names,
  // and both the id and the time must be found under them.
  const Case cases[] = {
      {"a bare list", "[" + one + "]", {"a"}},
      {"an envelope of a list", R"({"success":true,"data":[)" + one + "]}", {"a"}},
      {"under data", R"({"success":true,"data":{"data":[)" + one + "]}}", {"a"}},
      {"under Data", R"({"success":true,"data":{"Data":[)" + one + "]}}", {"a"}},
      {"under items", R"({"success":true,"data":{"items":[)" + one + "]}}", {"a"}},
      {"a level deeper", R"({"success":true,"data":{"data":{"items":[)" + one + "]}}}", {"a"}},
      {"under another key", R"({"success":true,"data":{"schedules":[)" + one + "]}}", {}},
      {"entries that are not maps", R"({"success":true,"data":[1,"x",null,)" + one + "]}", {"a"}},
      {"Pascal keys", R"({"success":true,"data":[{"Id":"P","WhenUtc":")" + future.toLatin1() + R"("}]})", {"P"}},
  };
  // The answer is replaced before started(), since the list is read inside start(). Each row gets
  // a new controller, so no list from the row before can make it pass.
  for (const Case& k : cases) {
    backend.on("GET", "/messages/schedule", FakeReply::json(k.body));
    auto c = started();
    EXPECT_EQ(scheduleIds(*c), k.ids) << k.name;
  }
}

// Only a time that can be read and has passed drops an entry: "past" lies one second before the
// clock's start. An entry with no time or an unreadable one is kept, while one without an id is
// dropped. A numeric id becomes text, 7 turning into "7".
TEST_F(MessageSchedulesTest, PastSchedulesDropOutAndTimesReadInLocalTime) {
  const ScopedLocale reader("en_US");
  backend.on("GET", "/messages/schedule",
             scheduleList({
                 QJsonObject{{"id", "past"}, {"whenUtc", "2026-01-15T08:59:59.000Z"}},
                 QJsonObject{{"id", "utc"}, {"whenUtc", "2026-01-20T08:30:00.123Z"}},
                 QJsonObject{{"id", "local"}, {"whenUtc", "2026-01-20T08:30:00"}},
                 QJsonObject{{"id", "missing"}},
                 QJsonObject{{"id", "raw"}, {"whenUtc", "soon"}},
                 QJsonObject{{"whenUtc", future}},
                 QJsonObject{{"Id", 7}, {"Text", "number id"}, {"WhenUtc", future}},
             }));
  auto c = started();
  // The kept entries stay in the order of the answer and are not sorted by time: "utc" falls at
  // 9:30 in Berlin and "local" at 8:30, yet "utc" comes first. It is an ASSERT because first() and
  // last() below need a filled list.
  ASSERT_EQ(scheduleIds(*c), (QStringList{"utc", "local", "missing", "raw", "7"}));
  // The suffix Z decides the zone. With it, 08:30 UTC reads as 9:30 in Berlin's winter time;
  // without it, 08:30 is taken as local time already and reads as 8:30.
  const QStringList titles = [&] {
    QStringList out;
    for (const MessageScheduleItem& s : c->schedules()) out << MessageSchedulesController::titleOf(s);
    return out;
  }();
  // Berlin's times as the reader writes them; a text that is no time stays as it came.
  EXPECT_EQ(titles, (QStringList{"Jan 20, 2026, 9:30 AM", "Jan 20, 2026, 8:30 AM", "", "soon", "Feb 1, 2026, 1:00 PM"}));
  // Persian joins the day and the time with its own comma, the day first.
  {
    // The inner locale lasts only for this block. The title is made when titleOf() is called, so
    // the same loaded item reads in Persian without a new request.
    const ScopedLocale persian("fa");
    const QString title = MessageSchedulesController::titleOf(c->schedules().first());
    EXPECT_TRUE(title.contains(QChar(0x060C))) << title.toStdString();
    EXPECT_FALSE(title.contains(u',')) << title.toStdString();
    // The expected start is the day number 20 in Persian digits, followed by a space. It is the
    // same "utc" entry that began with the month in English.
    EXPECT_TRUE(title.startsWith(QString::fromUtf8("۲۰ "))) << title.toStdString();
  }
  // The last entry has its text under a capitalised key as well, so this checks that field beside
  // the id and the time.
  EXPECT_EQ(c->schedules().last().text, "number id");
}

// The label falls back in steps: the contact's email, then the bare id, then a request to pick
// someone. Without a recipient, add() must stop before any request is made.
TEST_F(MessageSchedulesTest, TheRecipientReadsAsItsEmailItsIdOrAnAsk) {
  EXPECT_EQ(started()->recipientLabel(), "ann@example.org");
  EXPECT_EQ(started(QVariantMap{{"recipient", "u7"}})->recipientLabel(), "User u7");
  // A plain string is not taken as the recipient's id, even though u2 is a known contact.
  EXPECT_EQ(started(QString("u2"))->recipientLabel(), "Select from Messages") << "arguments that are not a map";
  auto none = started(QVariantMap{{"text", "preset"}});
  EXPECT_EQ(none->messageText(), "preset");
  // The text is preset and this time is valid, so the missing recipient is the only thing that can
  // stop add().
  none->setTimeText("2026-01-16T10:00");
  runTask(none->add());
  EXPECT_EQ(shown, QStringList{"Select a recipient from Messages"});
  EXPECT_EQ(requestsOf("POST"), 0);
}

// Each row breaks one rule and leaves the rest valid, so the message shown names the check that
// stopped it. Text and time of blanks alone count as missing, and the time must lie after the
// present: exactly now is refused too.
TEST_F(MessageSchedulesTest, NothingIsSentForAnIncompleteOrPastTime) {
  struct Case {
    const char* name;
    QString text, time, shown;
  };
  // The typed times are local. The clock starts at 10:00 in Berlin, so 09:59 is a minute late;
  // read as UTC it would be 59 minutes ahead and wrongly pass.
  const Case cases[] = {
      {"no text", "   ", "2026-01-16T10:00", "Enter a message"},
      {"no time", "hi", "  ", "Select date/time"},
      {"not a time", "hi", "tomorrow", "Invalid date/time"},
      {"a minute in the past", "hi", "2026-01-15T09:59", "Invalid date/time"},
      {"now", "hi", "2026-01-15T10:00", "Invalid date/time"},
  };
  auto c = started();
  for (const Case& k : cases) {
    // The comparison below is with the whole list, so the message of the row before has to go
    // first.
    shown.clear();
    c->setMessageText(k.text);
    c->setTimeText(k.time);
    runTask(c->add());
    EXPECT_EQ(shown, QStringList{k.shown}) << k.name;
  }
  EXPECT_EQ(requestsOf("POST"), 0);
}

// Follows one controller through all three changes. Each one must send a single well-formed
// request and then read the list again.
TEST_F(MessageSchedulesTest, CreateUpdateAndDeleteSendTheirExactRequests) {
  auto c = started();
  // The blanks around the text must be gone in the body that is sent, and 14:30 in Berlin must
  // leave as 13:30 UTC.
  c->setMessageText("  see you  ");
  c->setTimeText("2026-01-16T14:30");
  runTask(c->add());
  const auto posted = backend.requestsTo("/messages/schedule");
  // The count is asserted before the loop because the loop only checks the POST requests it finds;
  // with none it would pass without checking anything.
  ASSERT_EQ(requestsOf("POST"), 1);
  for (const RecordedRequest& r : posted)
    if (r.method == "POST") {
      // The body is compared as text, so the order of the keys, the spacing and the three digits
      // of milliseconds are part of what is checked.
      EXPECT_EQ(r.body, R"({"recipientUserId":"u2","text":"see you","whenUtc":"2026-01-16T13:30:00.000Z"})");
    }
  EXPECT_TRUE(c->messageText().isEmpty());
  EXPECT_TRUE(c->timeText().isEmpty());
  EXPECT_EQ(c->recipient(), "u2") << "the recipient stays for the next one";
  EXPECT_EQ(requestsOf("GET"), 2) << "the list is read again";

  editAnswer = MessageScheduleEdit{" later ", "2026-01-17T08:00"};
  runTask(c->edit(c->schedules().first()));
  // The stored 12:00 UTC is handed over as 13:00, in the same form that setTimeText() takes, so it
  // can come back unchanged.
  EXPECT_EQ(editedWhen, "2026-02-01T13:00") << "the dialog shows the local time";
  for (const RecordedRequest& r : backend.requestsTo("/messages/schedule"))
    if (r.method == "PUT") {
      // An update names the schedule by its id and carries no recipient. The 08:00 chosen in
      // Berlin becomes 07:00 UTC.
      EXPECT_EQ(r.body, R"({"id":"s1","text":"later","whenUtc":"2026-01-17T07:00:00.000Z"})");
    }
  EXPECT_EQ(requestsOf("PUT"), 1);

  runTask(c->remove("s1"));
  for (const RecordedRequest& r : backend.requestsTo("/messages/schedule"))
    if (r.method == "DELETE") {
      // The id travels in the query, not in a body.
      EXPECT_EQ(r.query.query(), "id=s1");
      EXPECT_TRUE(r.body.isEmpty());
    }
  // Four reads: the one at start and one after each of the create, the update and the delete.
  EXPECT_EQ(requestsOf("GET"), 4);
  EXPECT_TRUE(shown.isEmpty());
}

// Separates a failed change from a failed reload after a change that worked. Only the first may
// claim that scheduling failed; otherwise the user might send the same message twice.
TEST_F(MessageSchedulesTest, OnlyAFailedCreateOrUpdateSaysSoAndAFailedReloadKeepsTheList) {
  // The first list is loaded before the failing answer is queued, so the failure meets the reload
  // and s1 is there to be kept.
  auto c = started();
  ASSERT_EQ(scheduleIds(*c), QStringList{"s1"});
  // The create goes through, the list after it does not.
  backend.enqueue("GET", "/messages/schedule", FakeReply::json(QJsonObject{{"success", false}, {"message", "down"}}, 500));
  c->setMessageText("hi");
  c->setTimeText("2026-01-16T10:00");
  runTask(c->add());
  EXPECT_FALSE(shown.contains("Failed to schedule"));
  EXPECT_EQ(scheduleIds(*c), QStringList{"s1"});
  // The loading state must end on the failure path as well, or the page would go on looking busy.
  EXPECT_FALSE(c->isLoading());

  // From here the create itself fails, so the fields must not be cleared as they are after a
  // success.
  backend.on("POST", "/messages/schedule", FakeReply::json(QJsonObject{{"success", false}, {"message", "no"}}, 500));
  c->setMessageText("again");
  c->setTimeText("2026-01-16T11:00");
  runTask(c->add());
  EXPECT_TRUE(shown.contains("Failed to schedule"));
  EXPECT_EQ(c->messageText(), "again") << "the fields keep what was typed";

  backend.on("PUT", "/messages/schedule", FakeReply::json(QJsonObject{{"success", false}, {"message", "no"}}, 500));
  editAnswer = MessageScheduleEdit{"x", "2026-01-17T08:00"};
  runTask(c->edit(c->schedules().first()));
  EXPECT_TRUE(shown.contains("Failed to update"));
  // The dialog gets the whole schedule, including the recipient that the update request leaves
  // out.
  EXPECT_EQ(editedItem.recipientUserId, "u2");
}

// After a failed delete the list is read again all the same, so the page shows what the server
// still holds.
TEST_F(MessageSchedulesTest, ADeleteThatFailsSaysSoAndStillReloads) {
  auto c = started();
  backend.on("DELETE", "/messages/schedule", FakeReply::json(QJsonObject{{"success", false}, {"message", "no"}}, 500));
  const int before = requestsOf("GET");
  runTask(c->remove("s1"));
  EXPECT_EQ(shown, QStringList{"Couldn't delete that scheduled message — it is still scheduled."});
  EXPECT_EQ(requestsOf("GET"), before + 1);
}

// Goes from the route's name to a working page: the arguments fill the fields, the list is shown,
// and a click on a row's delete button reaches the backend.
TEST_F(MessageSchedulesTest, TheNamedRouteOpensThePageWithTheRecipientAndText) {
  const ScopedLocale reader("en_US");
  // The route has to be registered before it is looked up by name below.
  MessageSchedulesScreen::registerRoute();
  showNavigator();
  const auto target = AppRouteTable::named(RouteSettings{QString::fromLatin1(MessageSchedulesScreen::route),
                                                         QVariantMap{{"recipient", "u2"}, {"text", "Water the plants"}}});
  ASSERT_TRUE(target);
  pushTarget(*target, nullptr);
  MessageSchedulesScreen* screen = nullptr;
  // The page must exist and have finished loading, since the recipient's email and the rows come
  // from the backend. The pointer is set inside the condition and used after it.
  ASSERT_TRUE(waitFor([&] { return (screen = host->findChild<MessageSchedulesScreen*>()) && !screen->controller()->isLoading(); }));
  auto* recipient = find<QLineEdit>("schedule-recipient");
  ASSERT_TRUE(recipient);
  EXPECT_EQ(recipient->text(), "ann@example.org");
  // The recipient's key belongs to the line edit itself, while this key belongs to a widget around
  // one, hence the second search.
  auto* message = screen->findChild<QWidget*>("schedule-message")->findChild<QLineEdit*>();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text(), "Water the plants");
  QWidget* row = find("schedule-s1");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->findChild<QLabel*>("schedule-title")->text(), "Feb 1, 2026, 1:00 PM");
  // The empty list is set before the click because the reload after the delete fetches it. Seeing
  // the empty state therefore proves that the reload took place.
  backend.on("GET", "/messages/schedule", scheduleList({}));
  click(find("schedule-delete-s1"));
  ASSERT_TRUE(waitFor([&] { return visible("schedule-empty"); }));
  EXPECT_EQ(requestsOf("DELETE"), 1);
  // The page goes first, then the builder. Builders are registered for the whole process, so one
  // left behind would still be there for later tests.
  host.reset();
  AppRoutes::setScreenBuilder(QString::fromLatin1(MessageSchedulesScreen::screenName), {});
}

// The time is chosen, never typed: a click or Return on the field opens the
// pickers, the field shows the moment as the reader writes dates, and the
// schedule sends that moment.
TEST_F(MessageSchedulesTest, TheTimeIsChosenWithThePickersAndShownAsTheReaderWritesIt) {
  // Counts the date picker only; the time picker is opened with it but not counted. The prompt
  // refers to this local, so it has to be declared before the screen that uses it.
  int picks = 0;
  MessageSchedulesController::Prompt prompt;
  prompt.show = [this](const QString& text) { shown << text; };
  prompt.pickDate = [&](QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> {
    ++picks;
    co_return QDate(2026, 2, 1);
  };
  prompt.pickTime = [](QTime) -> QCoro::Task<std::optional<QTime>> { co_return QTime(14, 30); };
  MessageSchedulesScreen screen(QVariantMap{{"recipient", "u2"}, {"text", "Water the plants"}}, nullptr, prompt);
  screen.resize(560, 820);
  screen.show();
  ASSERT_TRUE(waitFor([&] { return !screen.controller()->isLoading(); }));
  auto* field = screen.findChild<QWidget*>("schedule-time");
  ASSERT_TRUE(field);
  auto* editor = field->findChild<QLineEdit*>();
  ASSERT_TRUE(editor);

  // Even text in the form that the controller accepts must leave both the field and the controller
  // empty when it is typed.
  QTest::keyClicks(editor, "2026-02-01T14:30");
  EXPECT_TRUE(editor->text().isEmpty());
  EXPECT_TRUE(screen.controller()->timeText().isEmpty());

  QTest::mouseClick(editor, Qt::LeftButton, {}, editor->rect().center());
  ASSERT_TRUE(waitFor([&] { return !editor->text().isEmpty(); }));
  // The expected text is made with the same formatter, so the check holds in whatever locale the
  // test runs. The line after it makes sure that the machine form does not show.
  const QDateTime chosen(QDate(2026, 2, 1), QTime(14, 30), Qt::LocalTime);
  EXPECT_EQ(editor->text(), MessageFormat::leftToRight(ClockText::dateTime(chosen)));
  EXPECT_FALSE(editor->text().contains("2026-02-01")) << editor->text().toStdString();
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_Return);
  // The field already holds text from the first pick, so waiting for text would prove nothing
  // here; the count shows that Return opened the pickers again.
  ASSERT_TRUE(waitFor([&] { return picks == 2; }));

  // Both picks gave 14:30 local time, so the request must carry 13:30 UTC.
  click(screen.findChild<QWidget*>("schedule-add"));
  // The field is cleared for the next one once the schedule is made.
  ASSERT_TRUE(waitFor([&] { return requestsOf("POST") == 1 && editor->text().isEmpty(); }));
  for (const RecordedRequest& r : backend.requestsTo("/messages/schedule"))
    if (r.method == "POST") {
      EXPECT_EQ(r.body, R"({"recipientUserId":"u2","text":"Water the plants","whenUtc":"2026-02-01T13:30:00.000Z"})");
    }
  EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
}

// The time field stays empty in the picture, since the arguments fill only the recipient and the
// text.
TEST_F(MessageSchedulesTest, ShotsOfTheScheduleList) {
  backend.on("GET", "/messages/schedule",
             scheduleList({QJsonObject{{"id", "s1"}, {"recipientUserId", "u2"}, {"text", "Happy birthday! 🎂"}, {"whenUtc", future}},
                           QJsonObject{{"id", "s2"}, {"recipientUserId", "u3"}, {"text", "Bring the keys"},
                                       {"whenUtc", "2026-01-18T17:45:00.000Z"}}}));
  LookShots shots(clock);
  shots.take("message_screens", "schedules", [&]() -> QWidget* {
    // The builder waits for the load, so the picture shows the rows and not the loading state. A
    // wait that runs out is ignored and the screen is handed over as it is.
    auto* screen = new MessageSchedulesScreen(QVariantMap{{"recipient", "u2"}, {"text", "See you at the cabin"}});
    (void)QTest::qWaitFor([&] { return !screen->controller()->isLoading(); }, 5000);
    return screen;
  }, QSize(560, 820), {.parts = {"schedule-recipient", "schedule-message", "schedule-time", "schedule-add", "schedule-s1",
                                 "schedule-delete-s2"},
                       .ownTexts = {"See you at the cabin", "Happy birthday! 🎂", "Bring the keys"}});
}

// "Select from Messages" takes the user there: the recipient field of a page
// opened over Messages without one goes back to Messages; a page that has its
// recipient stays.
TEST_F(MessageSchedulesTest, TheEmptyRecipientFieldGoesBackToMessages) {
  // Three visits to the page over Messages: with a recipient a click does nothing, and without one
  // both a click and the Return key lead back.
  MessageSchedulesScreen::registerRoute();
  showNavigator();
  RouteTarget messages;
  messages.screen = QStringLiteral("MessagesBelow");
  // Only the route's name matters here, as the checks compare the navigator's current name. The
  // page itself is the same plain one that showNavigator() uses below.
  messages.settings = RouteSettings{"/dashboard/messages", QVariant()};
  pushTarget(messages, nullptr);
  // An ASSERT inside this lambda leaves the lambda only, not the test, so the checks after each
  // call still run.
  const auto open = [&](const QVariant& args) {
    const auto target = AppRouteTable::named(RouteSettings{QString::fromLatin1(MessageSchedulesScreen::route), args});
    ASSERT_TRUE(target);
    pushTarget(*target, nullptr);
    ASSERT_TRUE(waitFor([&] {
      auto* s = host->findChild<MessageSchedulesScreen*>();
      // A page closed earlier may still be among the children, so being visible is part of the
      // condition.
      return s && s->isVisibleTo(host.get()) && !s->controller()->isLoading();
    }));
  };

  open(QVariantMap{{"recipient", "u2"}});
  click(find<QLineEdit>("schedule-recipient"));
  // That nothing happens cannot be waited for as a condition, so the event loop gets a short fixed
  // time in which a wrong step back would show.
  QTest::qWait(50);
  EXPECT_EQ(nav->currentName(), MessageSchedulesScreen::route) << "a chosen recipient stays";
  nav->pop();
  ASSERT_TRUE(waitFor([&] { return nav->currentName() == "/dashboard/messages"; }));

  open(QVariant());
  auto* recipient = find<QLineEdit>("schedule-recipient");
  ASSERT_TRUE(recipient);
  EXPECT_EQ(recipient->text(), "Select from Messages");
  click(recipient);
  EXPECT_TRUE(waitFor([&] { return nav->currentName() == "/dashboard/messages"; })) << nav->currentName().toStdString();

  // The keyboard gets there too: the field is a button a reader names.
  open(QVariant());
  // The field is looked up again because the earlier pointer belongs to a page that has been left.
  recipient = find<QLineEdit>("schedule-recipient");
  ASSERT_TRUE(recipient);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(recipient)->role(), QAccessible::Button);
  // The focus is set with the Tab reason, as if the user had reached the field from the keyboard.
  recipient->setFocus(Qt::TabFocusReason);
  QTest::keyClick(recipient, Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return nav->currentName() == "/dashboard/messages"; })) << nav->currentName().toStdString();
  host.reset();
  AppRoutes::setScreenBuilder(QString::fromLatin1(MessageSchedulesScreen::screenName), {});
}
