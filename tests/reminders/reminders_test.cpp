// Reminders against the fake backend: how entries are read and split around
// now, the bodies and paths of the writes, the pickers, a failed list, a
// missing user, writes that overlap, and the page with its dialog.

#include "dashboard_widgets/widget_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/i18n/locale_controller.h"
#include "core/runtime/guarded_zone.h"
#include "features/reminders/presentation/controller/reminders_controller.h"
#include "features/reminders/presentation/screens/reminders_screen.h"
#include "features/reminders/presentation/widgets/reminder_card.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Builds one list entry with capitalised field names; the reading test also writes an entry by
// hand with small first letters.
QJsonObject entry(const QString& id, const QString& at, const QString& title = QStringLiteral("Plants"),
                  bool processed = false) {
  return {{"Id", id}, {"Title", title}, {"AtUtc", at}, {"Processed", processed}};
}

class RemindersTest : public WidgetWorld {
protected:
  void SetUp() override {
    WidgetWorld::SetUp();
    // Errors that nobody caught are kept by the name of their site, so a test can tell which
    // action failed.
    GuardedZone::setHandler([this](const UncaughtError& e) { uncaught.append(e.site); });
    // By default the list is empty and each write succeeds. A test that needs something else
    // registers the same route again, and the later answer takes over.
    serveList(QJsonArray{});
    backend.on("POST", "/Reminder", ok(QJsonObject{}));
    backend.on("PUT", "/Reminder/*", ok(QJsonObject{}));
    backend.on("DELETE", "/Reminder/*", ok(QJsonValue(true)));
  }
  void TearDown() override {
    // The page goes first, while the backend and the error handler it may still use are in place.
    // The prompts and the handler are global, and the handler captures this fixture, so they are
    // cleared before the base class tears down.
    page.reset();
    RemindersScreen::setPrompts({}, {});
    GuardedZone::setHandler({});
    setLook(HalvixThemeMode::system);
    WidgetWorld::TearDown();
  }
  // The backend wraps the entries in an object under "value"; a bare array is not what this route
  // answers.
  void serveList(const QJsonArray& items) { backend.on("GET", "/Reminder/list", ok(QJsonObject{{"value", items}})); }

  // A controller without a page, returned once its first load has ended.
  std::unique_ptr<RemindersController> loaded() {
    auto c = std::make_unique<RemindersController>();
    runTask(c->init(), Millis(10000));
    return c;
  }
  static QStringList ids(const QList<Reminder>& list) {
    QStringList out;
    for (const Reminder& r : list) out.append(r.id);
    return out;
  }
  // The test clock's moment in local time, the form the controller's moment is compared with.
  QDateTime now() const { return clock.nowUtc().toLocalTime(); }
  // The requests of one method that change reminders, in the order they were sent. Failed and
  // unanswered ones count too, since a request is recorded when it goes out.
  QList<RecordedRequest> writes(const char* method) const {
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : backend.requests())
      if (r.method == QLatin1String(method) && r.path.startsWith(QLatin1String("/Reminder")) &&
          r.path != QLatin1String("/Reminder/list"))
        out.append(r);
    return out;
  }

  RemindersScreen& open() {
    auto* s = new RemindersScreen;
    // `page` takes ownership, and a page opened earlier is deleted here, so pointers into the old
    // one are no longer valid.
    page.reset(s);
    s->resize(720, 900);
    s->show();
    // Cards can be looked up only once the first load is over.
    EXPECT_TRUE(driveUntil([s] { return !s->controller()->loading(); }));
    settle();
    return *s;
  }
  // Searches the whole page by object name. Gives null when there is no page, no such name, or the
  // widget is not a W, so a test can also use it to check that something is absent.
  template <typename W = QWidget>
  W* find(const QString& name) const {
    return page ? page->findChild<W*>(name) : nullptr;
  }
  // Works for a HalvixButton only; the icon buttons on the cards need their own lookup. The ASSERT
  // leaves just this helper, so the calling test goes on after a missing button.
  void press(const QString& name) {
    auto* b = find<HalvixButton>(name);
    ASSERT_TRUE(b) << name.toStdString();
    b->activate();
    settle();
  }
  void openNewDialog() {
    press(QStringLiteral("reminders-new"));
    ASSERT_TRUE(driveUntil([this] { return find(QStringLiteral("reminder-title")) != nullptr; }));
    settle();
  }
  // The result belongs to the dialog and must be fetched again whenever the dialog has been
  // reopened.
  QLineEdit* titleEditor() const {
    auto* field = find<HalvixTextField>(QStringLiteral("reminder-title"));
    return field ? qobject_cast<QLineEdit*>(field->editor()) : nullptr;
  }
  // Light and dark are taken in the current language, then Arabic in light. Whatever the look was
  // before, the page ends in light English, left to right.
  void shoot(const char* name) {
    const QDir dir = shotDir("reminders");
    for (auto [mode, suffix] : {std::pair{HalvixThemeMode::light, "light"}, std::pair{HalvixThemeMode::dark, "dark"}}) {
      setLook(mode);
      EXPECT_TRUE(page->grab().save(dir.filePath(QStringLiteral("%1_%2.png").arg(name, suffix))));
    }
    setLook(HalvixThemeMode::light, "ar");
    page->setLayoutDirection(Qt::RightToLeft);
    settle();
    EXPECT_TRUE(page->grab().save(dir.filePath(QStringLiteral("%1_ar.png").arg(name))));
    page->setLayoutDirection(Qt::LeftToRight);
    setLook(HalvixThemeMode::light, "en");
  }

  // The dialog is made in the language of the moment: the Arabic shot opens it anew.
  void shootDialog() {
    const QDir dir = shotDir("reminders");
    for (auto [mode, suffix] : {std::pair{HalvixThemeMode::light, "light"}, std::pair{HalvixThemeMode::dark, "dark"}}) {
      setLook(mode);
      EXPECT_TRUE(page->grab().save(dir.filePath(QStringLiteral("reminders_dialog_%1.png").arg(suffix))));
    }
    // The open dialog is cancelled and waited for, so that the lookup after reopening cannot find
    // the old one.
    press(QStringLiteral("reminder-cancel"));
    ASSERT_TRUE(driveUntil([this] { return find(QStringLiteral("reminder-title")) == nullptr; }));
    setLook(HalvixThemeMode::light, "ar");
    page->setLayoutDirection(Qt::RightToLeft);
    openNewDialog();
    EXPECT_TRUE(page->grab().save(dir.filePath(QStringLiteral("reminders_dialog_ar.png"))));
    press(QStringLiteral("reminder-cancel"));
    ASSERT_TRUE(driveUntil([this] { return find(QStringLiteral("reminder-title")) == nullptr; }));
    page->setLayoutDirection(Qt::LeftToRight);
    setLook(HalvixThemeMode::light, "en");
    // Leaves a new, open dialog behind, so widgets the caller fetched before this call are gone.
    openNewDialog();
  }

  std::unique_ptr<QWidget> page;
  QStringList uncaught;
};

// The clock stands at 2026-01-15 09:00 UTC, 10:00 in Berlin.
TEST_F(RemindersTest, EntriesAreReadInTheirZoneAndSplitAroundNow) {
  // Berlin is one hour ahead of UTC in January. 08:00+02:00 is 06:00 UTC, 08:00 without a zone is
  // read as local and is 07:00 UTC, and 08:00Z stays as it is, which gives the order offset,
  // local, utc.
  serveList(QJsonArray{
      entry("utc", "2026-01-16T08:00:00Z"),
      entry("local", "2026-01-16T08:00:00"),
      entry("offset", "2026-01-16T08:00:00+02:00"),
      entry("now", "2026-01-15T09:00:00Z"),
      entry("yesterday", "2026-01-14T09:00:00Z"),
      entry("garbage", "soon"),
      QJsonObject{{"id", "camel"}, {"title", "camel case"}, {"atUtc", "2026-01-20T08:00:00Z"}, {"processed", "true"}},
      QJsonObject{{"Title", "no id"}, {"AtUtc", "2026-01-16T08:00:00Z"}},
      QJsonValue("not an entry"),
  });
  const auto c = loaded();
  EXPECT_EQ(ids(c->upcoming(now())), (QStringList{"offset", "local", "utc", "camel"}));
  // An entry due at this very moment already counts as past. The past runs from newest to oldest,
  // and an unreadable time comes last instead of being dropped.
  EXPECT_EQ(ids(c->past(now())), (QStringList{"now", "yesterday", "garbage"}));

  // Local time, as an American reader writes a day and time, and as a German one.
  const struct {
    const char* at;
    const char* shown;
    const char* german;
  } moments[] = {
      {"2026-01-16T08:00:00Z", "Jan 16, 2026, 9:00 AM", "16. Jan. 2026, 09:00"},
      {"2026-01-16T08:00:00", "Jan 16, 2026, 8:00 AM", "16. Jan. 2026, 08:00"},
      {"2026-07-16T08:00:00Z", "Jul 16, 2026, 10:00 AM", "16. Juli 2026, 10:00"},  // summer time
      {"2026-01-16T08:00:00+02:00", "Jan 16, 2026, 7:00 AM", "16. Jan. 2026, 07:00"},
      {"soon", "Jan 15, 2026, 10:00 AM", "15. Jan. 2026, 10:00"},  // unreadable: the card shows now
  };
  // Both languages read the same moments, so only the wording and the clock style may differ. In
  // July the local time is two hours ahead, so 08:00Z is shown as 10:00.
  for (const char* tag : {"en", "de"}) {
    runTask(LocaleController::instance().setLocale(LocaleController::localeForTag(QString::fromLatin1(tag))));
    for (const auto& m : moments) {
      Reminder r;
      r.atUtc = QLatin1String(m.at);
      EXPECT_EQ(ReminderCard::momentText(r), QString::fromUtf8(tag == QLatin1String("en") ? m.shown : m.german)) << m.at;
    }
  }
  // Takes back the chosen language, which is shared by the whole process.
  runTask(LocaleController::instance().setLocale(std::nullopt));

  const Reminder camel = c->upcoming(now()).last();
  EXPECT_EQ(camel.title, "camel case");
  // The entry carries the text "true", which is not taken for the boolean.
  EXPECT_FALSE(camel.processed) << "only the JSON boolean true counts";
  // Nine entries came in. The one without an id and the one that is not an object are left out;
  // small first letters in the field names are accepted.
  EXPECT_EQ(c->reminders().size(), 7);
}

TEST_F(RemindersTest, ANewReminderIsSentInTheFixedOrderWithBlanksMadeNull) {
  auto c = loaded();
  c->openDialog(std::nullopt);
  // Half an hour after the moment of opening on the test clock, so 10:30 local time.
  EXPECT_EQ(c->moment(), now().addSecs(1800));
  c->setTitleText(QStringLiteral("  Pay rent "));
  c->setNoteText(QStringLiteral("   "));
  // Served before the save, because submit reads the list again once the write has succeeded.
  serveList(QJsonArray{entry("r1", "2026-01-15T09:30:00Z", "Pay rent")});
  EXPECT_EQ(runTask(c->submit(), Millis(10000)), RemindersController::SubmitResult::saved);

  const QList<RecordedRequest> posts = writes("POST");
  ASSERT_EQ(posts.size(), 1);
  EXPECT_EQ(posts[0].path, "/Reminder");
  EXPECT_EQ(posts[0].query.queryItemValue("userId"), "u1");
  // Compared byte for byte, so the order of the fields and the absence of spaces count as well.
  // The title is trimmed, a note of blanks becomes null, and 10:30 in Berlin goes out as 09:30 UTC
  // with milliseconds.
  EXPECT_EQ(posts[0].body, QByteArray(R"({"UserId":"u1","Title":"Pay rent","Note":null,)"
                                      R"("AtUtc":"2026-01-15T09:30:00.000Z","Type":"reminder","Processed":false})"));
  // Saved: the fields are cleared and the list is read again.
  EXPECT_TRUE(c->titleText().isEmpty());
  EXPECT_EQ(ids(c->reminders()), QStringList{"r1"});
  EXPECT_FALSE(c->isBusy());

  // Opening again starts 30 minutes after the new moment of opening.
  clock.advance(Millis(600'000));
  // Ten minutes have passed on the clock, so a start time kept from the first opening would fail
  // here.
  c->openDialog(std::nullopt);
  EXPECT_EQ(c->moment(), now().addSecs(1800));
}

TEST_F(RemindersTest, ABlankTitleSendsNothingUntilOneIsTyped) {
  auto c = loaded();
  c->openDialog(std::nullopt);
  c->setTitleText(QStringLiteral("   "));
  // Needs no time limit of its own: the answer comes before any request is made.
  EXPECT_EQ(runTask(c->submit()), RemindersController::SubmitResult::titleMissing);
  EXPECT_TRUE(c->titleMissing());
  EXPECT_TRUE(writes("POST").isEmpty());
  c->setTitleText(QStringLiteral("B"));
  EXPECT_FALSE(c->titleMissing()) << "typing clears the error";
}

TEST_F(RemindersTest, AnEditKeepsProcessedAndEncodesTheIdAsOneSegment) {
  // The slash in the id is the point of this test: put into the path as it is, it would split the
  // id into two segments. Encoded as %2F it stays one, both for the edit and for the delete.
  serveList(QJsonArray{entry("a/b", "2026-01-10T08:00:00Z", "Bins", true)});
  auto c = loaded();
  c->openDialog(c->reminders().first());
  EXPECT_EQ(c->titleText(), "Bins");
  // Read as 08:00 UTC, the moment is edited as 09:00 in Berlin.
  EXPECT_EQ(c->moment(), QDateTime(QDate(2026, 1, 10), QTime(9, 0), Qt::LocalTime));
  EXPECT_EQ(runTask(c->submit(), Millis(10000)), RemindersController::SubmitResult::saved);
  const QList<RecordedRequest> puts = writes("PUT");
  ASSERT_EQ(puts.size(), 1);
  EXPECT_EQ(puts[0].path, "/Reminder/a%2Fb");
  // The untouched moment comes back as the same 08:00 UTC, and the reminder stays processed
  // although the dialog was only opened and saved.
  EXPECT_TRUE(puts[0].body.endsWith(R"("AtUtc":"2026-01-10T08:00:00.000Z","Type":"reminder","Processed":true})"))
      << puts[0].body.toStdString();

  runTask(c->remove(QStringLiteral("a/b")), Millis(10000));
  const QList<RecordedRequest> deletes = writes("DELETE");
  ASSERT_EQ(deletes.size(), 1);
  EXPECT_EQ(deletes[0].path, "/Reminder/a%2Fb");
  EXPECT_EQ(deletes[0].query.queryItemValue("userId"), "u1");
}

TEST_F(RemindersTest, ThePickersKeepTheMomentWhenCancelledAndStartInsideTheirRange) {
  // One entry lies before today and one after the last day on offer; both are needed for the range
  // check at the end.
  serveList(QJsonArray{entry("old", "2025-03-01T08:00:00Z"), entry("far", "2040-01-01T08:00:00Z")});
  auto c = loaded();
  c->openDialog(std::nullopt);
  const QDateTime before = c->moment();
  // Initial, first and last day of each time the day picker was asked.
  QList<std::tuple<QDate, QDate, QDate>> asked;
  // The prompts read these by reference when they are called, so a new value before a run changes
  // the next answer. An empty one means the user cancelled.
  std::optional<QDate> day;
  std::optional<QTime> time;
  QTime askedTime;
  // A named variable and not a temporary: the coroutine reads its captures through the lambda,
  // which has to live until the prompt has finished.
  const RemindersController::DayPrompt dayPrompt = [&](QDate initial, QDate first,
                                                       QDate last) -> QCoro::Task<std::optional<QDate>> {
    asked.append({initial, first, last});
    co_return day;
  };
  const RemindersController::TimePrompt timePrompt = [&](QTime initial) -> QCoro::Task<std::optional<QTime>> {
    askedTime = initial;
    co_return time;
  };

  runTask(c->pickDateTime(dayPrompt, timePrompt));  // the day cancelled
  day = QDate(2026, 2, 1);
  runTask(c->pickDateTime(dayPrompt, timePrompt));  // the time cancelled
  // A day chosen before the time was cancelled must not be kept: the moment changes only when both
  // answers are there.
  EXPECT_EQ(c->moment(), before);
  // The time picker starts at the dialog's current time, 10:00 plus the thirty minutes.
  EXPECT_EQ(askedTime, QTime(10, 30));
  time = QTime(7, 45);
  runTask(c->pickDateTime(dayPrompt, timePrompt));
  EXPECT_EQ(c->moment(), QDateTime(QDate(2026, 2, 1), QTime(7, 45), Qt::LocalTime));

  const QDate today(2026, 1, 15);
  // The range is counted in days, not in calendar years: 3650 days after 2026-01-15 is 2036-01-13,
  // still before the reminder in 2040.
  const QDate last = today.addDays(3650);
  ASSERT_EQ(asked.size(), 3);
  EXPECT_EQ(asked[0], std::make_tuple(today, today, last));
  // A past reminder and one beyond the range open on the nearest day offered.
  for (const auto& [id, initial] : {std::pair{"old", today}, std::pair{"far", last}}) {
    const auto it = std::find_if(c->reminders().begin(), c->reminders().end(),
                                 [&](const Reminder& r) { return r.id == QLatin1String(id); });
    c->openDialog(*it);
    // The day is cancelled again, as only the initial day handed to the picker matters here.
    day.reset();
    runTask(c->pickDateTime(dayPrompt, timePrompt));
    EXPECT_EQ(std::get<0>(asked.last()), initial) << id;
  }
}

TEST_F(RemindersTest, AFailedListKeepsThePreviousOneAndSaysWhy) {
  serveList(QJsonArray{entry("r1", "2026-01-16T08:00:00Z")});
  auto c = loaded();
  ASSERT_EQ(c->reminders().size(), 1);
  // From here on the same route fails, while the controller still holds the list it read first.
  backend.on("GET", "/Reminder/list", failure(QStringLiteral("Reminders are resting")));
  runTask(c->load(), Millis(10000));
  EXPECT_EQ(ids(c->reminders()), QStringList{"r1"});
  ASSERT_TRUE(c->loadError());
  // Only asks that the backend's own text is part of the message, so words around it are allowed.
  EXPECT_TRUE(c->loadError()->contains("Reminders are resting")) << c->loadError()->toStdString();
  EXPECT_FALSE(c->loading());

  serveList(QJsonArray{});
  runTask(c->load(), Millis(10000));
  // A load that succeeds clears the error and replaces the old list, even with an empty one.
  EXPECT_FALSE(c->loadError());
  EXPECT_TRUE(c->reminders().isEmpty());
}

TEST_F(RemindersTest, AWriteThatEndsFirstDoesNotFreeAnotherStillRunning) {
  serveList(QJsonArray{entry("r1", "2026-01-16T08:00:00Z")});
  auto c = loaded();
  // The request is recorded but gets no answer, so the save stays in progress to the end of the
  // test.
  backend.on("POST", "/Reminder", FakeReply::never());
  c->openDialog(std::nullopt);
  c->setTitleText(QStringLiteral("Held"));
  // The task is started without being waited for, and kept so that it can be asked at the end
  // whether it is done.
  auto save = start(c->submit());
  // The save has to be on its way before the delete starts, otherwise the two writes would not
  // overlap.
  ASSERT_TRUE(driveUntil([this] { return !writes("POST").isEmpty(); }));
  EXPECT_TRUE(c->isBusy(RemindersController::createKey));

  runTask(c->remove(QStringLiteral("r1")), Millis(10000));
  // Busy is kept by key: the delete under the reminder's id, the new reminder under createKey.
  // Finishing one may clear only its own key.
  EXPECT_FALSE(c->isBusy(QStringLiteral("r1")));
  EXPECT_TRUE(c->isBusy()) << "the held save still holds the main button";
  EXPECT_FALSE(save.done());
}

class RemindersSignedOutTest : public RemindersTest {
protected:
  void SetUp() override {
    RemindersTest::SetUp();
    // The stored sign-in is removed only after the base set-up, and before any controller or page
    // is made, so they start without a user.
    runTask(AuthStorage::clear());
  }
};

TEST_F(RemindersSignedOutTest, WithoutAUserTheSaveFailsAndSaysSo) {
  auto c = std::make_unique<RemindersController>();
  (void)runTask(c->init(), Millis(10000));
  // Makes sure the test really runs without a user; otherwise the save below would prove nothing.
  ASSERT_TRUE(c->userId().isEmpty());
  c->openDialog(std::nullopt);
  c->setTitleText(QStringLiteral("Pay rent"));
  EXPECT_EQ(runTask(c->submit()), RemindersController::SubmitResult::notSignedIn);
  EXPECT_TRUE(c->signInNeeded());
  EXPECT_EQ(c->titleText(), "Pay rent") << "what was typed stays";
  EXPECT_TRUE(writes("POST").isEmpty());
}

TEST_F(RemindersTest, ThePageShowsPastRemindersOnRequestAndTheCardsState) {
  // At 09:00 UTC on the 15th only "soon" still lies ahead; the other two are past and stay off the
  // page until they are asked for.
  serveList(QJsonArray{entry("soon", "2026-01-15T12:00:00Z", "Water the plants"),
                       entry("done", "2026-01-14T18:00:00Z", "Take the bins out", true),
                       entry("old", "2026-01-12T08:00:00Z", "Book the dentist")});
  // The texts below are compared word for word, so the language is fixed before the page is built.
  runTask(LocaleController::instance().setLocale(LocaleController::localeForTag(QStringLiteral("en"))));
  RemindersScreen& s = open();
  EXPECT_TRUE(find(QStringLiteral("reminder-card-soon")));
  EXPECT_FALSE(find(QStringLiteral("reminder-card-done")));
  press(QStringLiteral("reminders-load-past"));
  EXPECT_TRUE(find(QStringLiteral("reminders-past-heading")));
  auto* done = find(QStringLiteral("reminder-card-done"));
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->findChild<QLabel*>(QStringLiteral("reminder-card-processed")));
  // 18:00 UTC is 7:00 PM in Berlin. The two invisible marks isolate the inserted date, so its
  // direction cannot disturb the text around it in a right-to-left language.
  EXPECT_EQ(done->findChild<QLabel*>(QStringLiteral("reminder-card-at"))->text(),
            QStringLiteral("At: \u2068Jan 14, 2026, 7:00 PM\u2069"));
  EXPECT_FALSE(find(QStringLiteral("reminders-load-past")));
  shoot("reminders_past");

  // The bin asks first: Cancel keeps the reminder, Delete removes it.
  backend.on("DELETE", "/Reminder/*", FakeReply::never());
  // An icon button is not a HalvixButton, so press() would not find it; it is activated the way a
  // screen reader does it.
  auto* bin = find<HalvixIconButton>(QStringLiteral("reminder-delete-old"));
  ASSERT_TRUE(bin);
  bin->accessibleActivate();
  ASSERT_TRUE(driveUntil([this] { return find(QStringLiteral("reminder-delete-question")) != nullptr; }));
  EXPECT_EQ(find<QLabel>(QStringLiteral("reminder-delete-question"))->text(),
            QStringLiteral("“\u2068Book the dentist\u2069” will be removed. This cannot be undone."));
  press(QStringLiteral("halvix-dialog-cancel"));
  ASSERT_TRUE(driveUntil([this] { return find(QStringLiteral("reminder-delete-question")) == nullptr; }));
  EXPECT_TRUE(writes("DELETE").isEmpty()) << "nothing is deleted without a yes";
  // Looked up again instead of relying on the card having stayed the same while the question was
  // open.
  bin = find<HalvixIconButton>(QStringLiteral("reminder-delete-old"));
  ASSERT_TRUE(bin);
  bin->accessibleActivate();
  ASSERT_TRUE(driveUntil([this] { return find(QStringLiteral("reminder-delete-question")) != nullptr; }));
  press(QStringLiteral("halvix-dialog-confirm"));
  // A delete in progress turns the card's bin into a spinner.
  ASSERT_TRUE(driveUntil([this] { return find(QStringLiteral("reminder-busy-old")) != nullptr; }));
  // While the delete is held the card can't be edited either. The controller reports the work
  // under the reminder's own id.
  EXPECT_FALSE(find(QStringLiteral("reminder-edit-old"))->isEnabled());
  EXPECT_TRUE(s.controller()->isBusy(QStringLiteral("old")));
}

// A title says its limit before and refuses a longer one under itself; the
// text stays as typed. A longer one the backend already holds is cut on its card.
TEST_F(RemindersTest, ATitleLongerThanTheLimitIsRefusedUnderTheFieldAndCutOnItsCard) {
  const QString limit = QString::number(RemindersController::maxTitleLength);
  // Far beyond the limit, and without a space where a line could break.
  const QString huge(10000, QChar(u'x'));
  serveList(QJsonArray{entry("long", "2026-01-15T12:00:00Z", huge)});
  open();
  auto* card = find(QStringLiteral("reminder-card-long"));
  ASSERT_TRUE(card);
  auto* shown = card->findChild<QLabel*>(QStringLiteral("reminder-card-title"));
  // The limit's worth of characters plus one for the ellipsis. The full title remains readable in
  // the tooltip.
  EXPECT_EQ(shown->text().size(), RemindersController::maxTitleLength + 1);
  EXPECT_TRUE(shown->text().endsWith(QChar(0x2026)));
  EXPECT_EQ(shown->toolTip(), huge);
  EXPECT_LE(card->width(), page->width()) << "the card stays inside the page";

  openNewDialog();
  auto* field = find<HalvixTextField>(QStringLiteral("reminder-title"));
  ASSERT_TRUE(field);
  EXPECT_EQ(field->messageLabel()->text(), QStringLiteral("Up to %1 characters").arg(limit)) << "said before";
  struct Case {
    const char* label;
    QString title;
    bool refused;
  };
  // An emoji is one character, as the reader counts.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  // The emoji takes two UTF-16 units, so that title has a size() of twice the limit and still
  // fits: characters are counted, not units. Blanks at both ends are left out, as the title is
  // trimmed before it is sent.
  const std::vector<Case> cases = {
      {"at the limit", QString(RemindersController::maxTitleLength, QChar(u'a')), false},
      {"emoji at the limit", emoji.repeated(RemindersController::maxTitleLength), false},
      {"one over", QString(RemindersController::maxTitleLength + 1, QChar(u'a')), true},
      {"blanks around do not count", QStringLiteral("  ") + QString(RemindersController::maxTitleLength, QChar(u'b')) + QStringLiteral("  "), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(RemindersController::titleFits(c.title), !c.refused);
  }
  titleEditor()->setText(huge);
  press(QStringLiteral("reminder-save"));
  EXPECT_EQ(field->messageLabel()->text(), QStringLiteral("A title can have at most %1 characters").arg(limit));
  // The refusal happens before any request, as with a missing title.
  EXPECT_TRUE(writes("POST").isEmpty());
  EXPECT_EQ(titleEditor()->text(), huge) << "what was typed stays";
  // The first key replaces the whole selection, so the text fits again from then on and the
  // message goes back to the hint.
  titleEditor()->selectAll();
  QTest::keyClicks(titleEditor(), QStringLiteral("Water the plants"));
  EXPECT_EQ(field->messageLabel()->text(), QStringLiteral("Up to %1 characters").arg(limit)) << "the refusal goes when it fits";
  press(QStringLiteral("reminder-save"));
  ASSERT_TRUE(driveUntil([this] { return writes("POST").size() == 1; }));

  // Set before the dialog opens, because the dialog takes its texts from the language at that
  // moment.
  setLook(HalvixThemeMode::light, "de");
  openNewDialog();
  titleEditor()->setText(huge);
  press(QStringLiteral("reminder-save"));
  // This is a new dialog, so the field from the first one must not be used.
  field = find<HalvixTextField>(QStringLiteral("reminder-title"));
  EXPECT_EQ(field->messageLabel()->text(), QStringLiteral("Ein Titel darf höchstens %1 Zeichen haben").arg(limit));
  setLook(HalvixThemeMode::light, "en");
}

TEST_F(RemindersTest, TheDialogStaysOpenUntilASaveGoesThrough) {
  serveList(QJsonArray{entry("soon", "2026-01-15T12:00:00Z", "Water the plants")});
  open();
  openNewDialog();
  QLineEdit* title = titleEditor();
  ASSERT_TRUE(title);
  EXPECT_TRUE(title->hasFocus());
  EXPECT_GE(find<QWidget>(QStringLiteral("reminder-dialog"))->width(), 360);
  // 10:00 local time plus the thirty minutes a new reminder starts with.
  EXPECT_EQ(find<QLabel>(QStringLiteral("reminder-when"))->text(), QStringLiteral("When: \u2068Jan 15, 2026, 10:30 AM\u2069"));
  shootDialog();
  // The shots closed the first dialog and opened another, so the earlier pointer is no longer
  // valid.
  title = titleEditor();
  ASSERT_TRUE(title);

  press(QStringLiteral("reminder-save"));  // no title
  auto* field = find<HalvixTextField>(QStringLiteral("reminder-title"));
  ASSERT_TRUE(field);
  EXPECT_EQ(field->messageLabel()->text(), "Title is required");

  // A failing save goes to the uncaught errors and leaves the dialog open.
  backend.on("POST", "/Reminder", failure(QStringLiteral("Nope")));
  title->setText(QStringLiteral("Pay rent"));
  press(QStringLiteral("reminder-save"));
  ASSERT_TRUE(driveUntil([this] { return !uncaught.isEmpty(); }));
  // The name tells that the error came from the save and that nothing else failed on the way.
  EXPECT_EQ(uncaught, QStringList{"reminders.save"});
  EXPECT_TRUE(find(QStringLiteral("reminder-title")));
  EXPECT_EQ(titleEditor()->text(), "Pay rent");

  // While a save is held the main button stays off: a second press adds nothing.
  backend.on("POST", "/Reminder", FakeReply::never());
  press(QStringLiteral("reminder-save"));
  // The failed save was the first request and the held one is the second.
  ASSERT_TRUE(driveUntil([this] { return writes("POST").size() == 2; }));
  auto* save = find<HalvixButton>(QStringLiteral("reminder-save"));
  EXPECT_TRUE(save->isDisabled());
  // Called directly on the disabled button, and the count of requests has to stay at two.
  save->activate();
  settle();
  EXPECT_EQ(writes("POST").size(), 2);

  // Once a save goes through the dialog closes.
  backend.on("POST", "/Reminder", ok(QJsonObject{}));
  // The held save never ends, so its button would stay off for good. A new page brings its own
  // controller, which is not busy.
  page.reset();
  open();
  openNewDialog();
  titleEditor()->setText(QStringLiteral("Call mum"));
  press(QStringLiteral("reminder-save"));
  EXPECT_TRUE(driveUntil([this] { return find(QStringLiteral("reminder-title")) == nullptr; }));
}

TEST_F(RemindersTest, AFailedListShowsItsTextWithTryAgainOverTheKeptList) {
  serveList(QJsonArray{entry("soon", "2026-01-15T12:00:00Z", "Water the plants")});
  RemindersScreen& s = open();
  backend.on("GET", "/Reminder/list", failure(QStringLiteral("Reminders are resting")));
  // Loads through the page's controller, so the page has to pick up the failure from it without
  // any press.
  runTask(s.controller()->load(), Millis(10000));
  settle();
  EXPECT_TRUE(find<QLabel>(QStringLiteral("reminders-error-text"))->text().contains("Reminders are resting"));
  EXPECT_TRUE(find(QStringLiteral("reminder-card-soon")));
  // Served before the press, as the retry sends its request at once.
  serveList(QJsonArray{});
  press(QStringLiteral("reminders-retry"));
  ASSERT_TRUE(driveUntil([&s] { return !s.controller()->loadError(); }));
  settle();
  // After an empty answer the kept card gives way to the notice that there is nothing to show.
  EXPECT_TRUE(find(QStringLiteral("reminders-none")));
}

TEST_F(RemindersSignedOutTest, TheDialogSaysToSignInAndStaysOpen) {
  open();
  openNewDialog();
  // The notice is part of the dialog from the start and merely hidden, so the test checks that it
  // is visible, not that it exists.
  EXPECT_FALSE(find(QStringLiteral("reminder-sign-in"))->isVisible());
  titleEditor()->setText(QStringLiteral("Pay rent"));
  press(QStringLiteral("reminder-save"));
  EXPECT_TRUE(find(QStringLiteral("reminder-sign-in"))->isVisible());
  EXPECT_TRUE(find(QStringLiteral("reminder-title")));
  // Without a user the save ends before any request is made.
  EXPECT_TRUE(writes("POST").isEmpty());
}

}  // namespace
