// The device access sheet: level saves device by device, the time window on
// every device in turn, and the stored end that a window save must not
// remove unseen.

#include "sheets_world.h"

#include "core/shared/services/api/api_exceptions.h"
#include "features/sharing/presentation/sheets/access_controls_sheet.h"

#include <QScrollArea>
#include <QScrollBar>

#include <stdexcept>

namespace {

using Row = AccessControlsSheet::RowState;

class AccessSheetTest : public SheetsWorld {
protected:
  void SetUp() override {
    SheetsWorld::SetUp();
    fake.addDevice("d3", "Shed", "neighbour");  // not the owner's: the backend refuses its changes
    // Each device gets one share under the user id and another under the email, because the sheet
    // may name the person by either key.
    for (const char* d : {"d1", "d2", "d3"}) {
      fake.addShare(d, "guest");
      fake.addShare(d, "guest@example.com");
    }
  }
  // Shows the sheet in a plain column without a scroll area. Replacing host deletes the previous
  // window and the sheet inside it, so a pointer from an earlier open() must not be used
  // afterwards.
  AccessControlsSheet* open(QList<AccessDeviceRef> devices, const QString& email = "guest@example.com",
                            const QString& userId = "guest") {
    host = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(host.get());
    auto* sheet = new AccessControlsSheet(devices, email, userId);
    column->addWidget(sheet);
    host->resize(480, 1000);
    host->show();
    settle();
    return sheet;
  }
  // The default end is a null QDateTime, which stands for a device whose end is not known to the
  // sheet.
  static AccessDeviceRef device(const QString& id, const QString& level = "control", QDateTime end = {}) {
    return AccessDeviceRef{id, id == "d1" ? "Front door" : id == "d2" ? "Garage" : "Shed", level, end};
  }
  QList<RecordedRequest> levelPuts() const { return backend.requestsTo("/Sharing/access-level"); }
  QList<RecordedRequest> expiryPuts() const { return backend.requestsTo("/Sharing/expiry"); }
  std::unique_ptr<QWidget> host;
};

// Each case opens a new sheet, taps one level and compares the whole set of keys in the request.
// QJsonObject::keys() comes back sorted, so the expected lists are alphabetical. An empty email or
// id must leave its key out, not send an empty string.
TEST_F(AccessSheetTest, ThePersonIsNamedByTheKeysItHas) {
  const struct {
    const char* email;
    const char* userId;
    QStringList keys;
  } cases[] = {
      {"guest@example.com", "guest", {"accessLevel", "deviceId", "sharedEmail", "sharedUserId"}},
      {"guest@example.com", "", {"accessLevel", "deviceId", "sharedEmail"}},
      {"", "guest", {"accessLevel", "deviceId", "sharedUserId"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email + std::string("/") + c.userId);
    backend.clearLog();
    open({device("d1")}, c.email, c.userId);
    // Segment 0 is "view" and segment 1 is "control". The row starts on "control", so this tap is
    // a real change.
    tapSegment(host.get(), "access-level-d1", 0);
    ASSERT_TRUE(waitFor([&] { return levelPuts().size() == 1; }));
    EXPECT_EQ(levelPuts()[0].json().keys(), c.keys);
    EXPECT_EQ(levelPuts()[0].json().value("accessLevel").toString(), "view");
  }

  // Nobody named: neither a level nor a window is sent.
  backend.clearLog();
  AccessControlsSheet* sheet = open({device("d1")}, "", "");
  tapSegment(host.get(), "access-level-d1", 0);
  click(host.get(), "access-make-permanent");
  click(host.get(), "access-save-schedule");
  settle();
  EXPECT_TRUE(levelPuts().isEmpty());
  EXPECT_TRUE(expiryPuts().isEmpty());
  // The row state is an empty optional until a save marks it, so the tap with nobody named did not
  // leave even an error mark.
  EXPECT_FALSE(sheet->rowState("d1"));
}

TEST_F(AccessSheetTest, StoredLevelsAreReadLooselyAndTheSelectedOneIsSentAgain) {
  AccessControlsSheet* sheet = open({device("d1", "VIEW "), device("d2", ""), device("d3", "owner")});
  // "VIEW " is trimmed and lower-cased to "view". The empty text of d2 and the unknown word
  // "owner" of d3 both fall back to "control", as a null string does below.
  EXPECT_EQ(sheet->level("d1"), "view");
  EXPECT_EQ(sheet->level("d2"), "control");
  EXPECT_EQ(sheet->level("d3"), "control");
  EXPECT_EQ(AccessControlsSheet::levelOf(QString()), "control");
  EXPECT_FALSE(sheet->rowState("d1")) << "no mark before the first save";
  tapSegment(host.get(), "access-level-d1", 0);  // the level already selected
  ASSERT_TRUE(waitFor([&] { return sheet->rowState("d1") == Row::saved; }));
  ASSERT_EQ(levelPuts().size(), 1);
  EXPECT_EQ(levelPuts()[0].json().value("accessLevel").toString(), "view");
  // The mark is read from the row's widget as well, since rowState() alone would not show that the
  // row was updated.
  EXPECT_EQ(in<QWidget>(host.get(), "access-status-d1")->property("state").toString(), "saved");
}

// Holds the first save of d1 open while more taps arrive, to show that one device has at most one
// save in flight and one level waiting, while another device is not held up.
TEST_F(AccessSheetTest, QuickTapsOnOneDeviceEndWithTheLastLevel) {
  bool release = false;
  int held = 0;
  backend.setFilter([&](const RecordedRequest& r) -> std::optional<FakeReply> {
    // The path is tested first, so held counts level requests only: the first sees 0 and is
    // deferred, and later ones go through to the normal routes.
    if (r.path != "/Sharing/access-level" || held++ > 0) return std::nullopt;
    // The reply checks release every 20 ms of the test clock, so the request stays open until the
    // test sets the flag and then lets the clock run.
    return FakeReply::deferred([&]() -> QCoro::Task<FakeReply> {
      while (!release) co_await Clock::instance().sleep(Millis(20));
      co_return FakeReply::json(QJsonObject{{"success", true}});
    });
  });
  AccessControlsSheet* sheet = open({device("d1"), device("d2")});
  tapSegment(host.get(), "access-level-d1", 0);
  ASSERT_TRUE(waitFor([&] { return levelPuts().size() == 1; }));
  tapSegment(host.get(), "access-level-d1", 1);
  tapSegment(host.get(), "access-level-d1", 0);
  tapSegment(host.get(), "access-level-d2", 0);  // another device saves beside it
  ASSERT_TRUE(waitFor([&] { return sheet->rowState("d2") == Row::saved; }));
  settle();
  // The two requests are one for d1 and one for d2. The second and third taps on d1 have sent
  // nothing yet, although the segment already shows the newest choice.
  EXPECT_EQ(levelPuts().size(), 2) << "one save of d1 in flight, the taps behind it wait";
  EXPECT_EQ(sheet->rowState("d1"), Row::saving);
  EXPECT_EQ(in<HalvixSegmented>(host.get(), "access-level-d1")->selected(), "view");
  release = true;
  ASSERT_TRUE(waitFor([&] { return sheet->rowState("d1") == Row::saved; }));
  // The waiting level goes from "control" to "view" before the first save ends, so d1 sends "view"
  // twice and "control" is never sent. The second save goes out even though it equals the first.
  QStringList sent;
  for (const RecordedRequest& r : levelPuts())
    if (r.json().value("deviceId") == "d1") sent << r.json().value("accessLevel").toString();
  EXPECT_EQ(sent, (QStringList{"view", "view"})) << "the level waiting was replaced by the newest";
  EXPECT_EQ(fake.shareJson("d1", "guest").value("level").toString(), "view");
}

// The refused device d3 stands between two that are accepted, so the request for d2 shows that a
// failure does not stop the run.
TEST_F(AccessSheetTest, MakePermanentClearsEveryDeviceInOrderAndReportsOnlyTheFirstFailure) {
  AccessControlsSheet* sheet = open({device("d1"), device("d3"), device("d2")});
  // The pickers take their answers from these lists in order: the start becomes 9 March 08:00 and
  // the end 12 March 20:30.
  days = {QDate(2026, 3, 9), QDate(2026, 3, 12)};
  times = {QTime(8, 0), QTime(20, 30)};
  click(host.get(), "access-start");
  click(host.get(), "access-end");
  ASSERT_TRUE(sheet->start() && sheet->end());
  click(host.get(), "access-make-permanent");
  ASSERT_TRUE(waitFor([&] { return expiryPuts().size() == 3 && !sheet->saving(); }));
  EXPECT_EQ(presenter.dialogs, 0) << "making permanent asks nothing";
  QStringList order;
  for (const RecordedRequest& r : expiryPuts()) {
    order << r.json().value("deviceId").toString();
    // QJsonValue::isNull() is false for a missing key, which reads as undefined. Both bounds must
    // therefore be present in the body with an explicit null.
    EXPECT_TRUE(r.json().value("validFromUtc").isNull());
    EXPECT_TRUE(r.json().value("expiresAtUtc").isNull());
  }
  EXPECT_EQ(order, (QStringList{"d1", "d3", "d2"}));
  // The full list is compared, so the refusal of d3 must be the only message: no success text
  // follows, even though d1 and d2 were saved.
  EXPECT_EQ(snacks(), QStringList{"Only the device owner can change this share"});
  // The picked window is cleared in the sheet as well, in spite of the refusal for one device.
  EXPECT_FALSE(sheet->start());
  EXPECT_FALSE(sheet->end());
  EXPECT_EQ(in<HalvixButton>(host.get(), "access-start")->label(), "Not set");
}

// A 404 status, or a message with "route not found" in any letter case, counts as a missing
// endpoint and gets the long text with the device's name. Other errors show their own message,
// whether they are an ApiException or a plain std::exception.
TEST_F(AccessSheetTest, FailedSavesAreExplained) {
  const struct {
    std::exception_ptr error;
    QString text;
  } cases[] = {
      {std::make_exception_ptr(ApiException(404, "Gone")),
       "Couldn't save access for Garage — this feature isn't available on the server yet (update pending)."},
      {std::make_exception_ptr(ApiException(500, "Route Not Found here")),
       "Couldn't save access for Garage — this feature isn't available on the server yet (update pending)."},
      {std::make_exception_ptr(ApiException(409, "Busy")), "Busy"},
      {std::make_exception_ptr(std::runtime_error("socket closed")), "socket closed"},
  };
  for (const auto& c : cases) EXPECT_EQ(AccessControlsSheet::friendlyError(c.error, "Garage"), c.text);

  // The backend without the endpoints: the row is marked and the level stays.
  backend.setFilter([](const RecordedRequest& r) -> std::optional<FakeReply> {
    // A 404 for the sharing paths leads the sheet into the first case above; other requests are
    // answered as usual.
    if (r.path.startsWith("/Sharing/")) return FakeReply::json(QJsonObject{{"message", "nope"}}, 404);
    return std::nullopt;
  });
  AccessControlsSheet* sheet = open({device("d2")});
  tapSegment(host.get(), "access-level-d2", 0);
  ASSERT_TRUE(waitFor([&] { return sheet->rowState("d2") == Row::error; }));
  // A failed save does not roll the row back: "view" stays selected beside the error mark.
  EXPECT_EQ(sheet->level("d2"), "view");
  EXPECT_EQ(snacks().last(), cases[0].text);
}

TEST_F(AccessSheetTest, PickingBoundsAndRefusingAnEmptyWindow) {
  AccessControlsSheet* sheet = open({device("d1")});
  // An unset bound proposes tomorrow at this time, from today up to ten years on.
  days = {QDate(2026, 3, 10)};
  times = {QTime(14, 45)};
  click(host.get(), "access-start");
  ASSERT_EQ(dayAsks.size(), 1);
  // The test clock stands at 7 March 2026, 09:05 in Tehran. An unset bound therefore proposes 8
  // March at 09:05 and allows days from the 7th onwards.
  EXPECT_EQ(dayAsks[0].initial, QDate(2026, 3, 8));
  EXPECT_EQ(dayAsks[0].first, QDate(2026, 3, 7));
  EXPECT_EQ(dayAsks[0].last, QDate(2026, 3, 7).addDays(3650));
  EXPECT_EQ(timeAsks.value(0), QTime(9, 5));
  // Tehran is 3 hours 30 minutes ahead of UTC, so 14:45 on the wall is 11:15 UTC, while the button
  // keeps showing local time.
  EXPECT_EQ(sheet->start()->toUTC(), QDateTime(QDate(2026, 3, 10), QTime(11, 15), Qt::UTC));
  EXPECT_EQ(in<HalvixButton>(host.get(), "access-start")->label(), "2026-03-10 14:45");
  // Each bound's caption keeps its column: the picker beside it, not over it.
  for (const auto& [name, caption] : {std::pair{"access-start", "Starts"}, std::pair{"access-end", "Ends"}}) {
    QWidget* pick = in<HalvixButton>(host.get(), name);
    const QLabel* label = nullptr;
    // Only direct children of the picker's own row are searched, so a label nested deeper, or in
    // the other bound's row, cannot be taken for the caption.
    for (const QLabel* l : pick->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
      if (l->text() == QLatin1String(caption)) label = l;
    ASSERT_TRUE(label) << caption;
    // The caption's right edge must lie before the picker's left edge, and its width must hold the
    // full text, so a squeezed caption fails too.
    EXPECT_LT(label->geometry().right(), pick->geometry().left()) << caption;
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << caption;
  }

  // A cancelled time is midnight of the day; a cancelled day changes nothing.
  days = {QDate(2026, 3, 10)};
  // The start used up the only entry in times, so this click gets a day but no time.
  click(host.get(), "access-end");
  EXPECT_EQ(sheet->end()->toLocalTime().time(), QTime(0, 0));
  // Now days is empty as well, so this click ends at the day picker and the end from the click
  // before must survive.
  click(host.get(), "access-end");
  EXPECT_EQ(sheet->end()->toLocalTime(), QDateTime(QDate(2026, 3, 10), QTime(0, 0), Qt::LocalTime));

  // The end before, then equal to, the start: refused, nothing sent.
  for (const QTime at : {QTime(14, 0), QTime(14, 45)}) {
    // The start is still 10 March 14:45. An end at 14:00 lies before it and one at 14:45 gives a
    // window of no length; both are refused before any confirmation is asked.
    days = {QDate(2026, 3, 10)};
    times = {at};
    click(host.get(), "access-end");
    click(host.get(), "access-save-schedule");
    EXPECT_EQ(snacks().last(), "The end time must be after the start time.");
  }
  EXPECT_TRUE(expiryPuts().isEmpty());
  EXPECT_EQ(presenter.dialogs, 0);

  // A bound in the past is proposed as today.
  AccessControlsSheet* old = open({device("d1", "control", QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC))});
  ASSERT_TRUE(old->end());
  // Earlier questions are dropped so that entry 0 is the one asked by the next click. The stored
  // end, 1 March, lies before today and is moved up to 7 March.
  dayAsks.clear();
  click(host.get(), "access-end");
  EXPECT_EQ(dayAsks.value(0).initial, QDate(2026, 3, 7));
}

TEST_F(AccessSheetTest, AnEndStoredButNotShownIsOnlyRemovedOnceConfirmed) {
  // The backend's share gets an end that the device given to the sheet does not carry, so only the
  // confirmation can warn that saving would remove it.
  fake.addShare("d1", "guest", "control", "2026-04-01T00:00:00.000Z");
  AccessControlsSheet* sheet = open({device("d1")});
  EXPECT_FALSE(sheet->end()) << "the sharing data did not carry this end";
  days = {QDate(2026, 3, 10)};
  times = {QTime(10, 0)};
  click(host.get(), "access-start");
  // Each entry answers one confirmation dialog: false cancels the save, true lets it go on.
  presenter.answers = {false};
  click(host.get(), "access-save-schedule");
  settle();
  EXPECT_EQ(presenter.dialogs, 1);
  EXPECT_TRUE(presenter.dialogTexts.contains(
      "Saving also removes any end time on every listed device, so access no longer ends by itself."));
  EXPECT_TRUE(expiryPuts().isEmpty()) << "cancelled: nothing sent";
  EXPECT_EQ(fake.shareJson("d1", "guest").value("expiresAtUtc").toString(), "2026-04-01T00:00:00.000Z");

  presenter.answers = {true};
  // The start picked before the cancelled save is still in the sheet, so saving again needs no new
  // picking. 10:00 in Tehran is sent as 06:30 UTC.
  click(host.get(), "access-save-schedule");
  ASSERT_TRUE(waitFor([&] { return expiryPuts().size() == 1 && !sheet->saving(); }));
  const QJsonObject body = expiryPuts()[0].json();
  EXPECT_EQ(body.value("validFromUtc").toString(), "2026-03-10T06:30:00.000Z");
  EXPECT_TRUE(body.value("expiresAtUtc").isNull());
  EXPECT_TRUE(fake.shareJson("d1", "guest").value("expiresAtUtc").isNull());
  EXPECT_EQ(snacks().last(), "Temporary access saved for all devices.");
}

TEST_F(AccessSheetTest, AnEndKnownForEveryDeviceIsShownAndKept) {
  const QDateTime end(QDate(2026, 4, 1), QTime(0, 0), Qt::UTC);
  fake.addShare("d1", "guest", "control", "2026-04-01T00:00:00.000Z");
  fake.addShare("d2", "guest", "control", "2026-04-01T00:00:00.000Z");
  AccessControlsSheet* mixed = open({device("d1", "control", end), device("d2")});
  EXPECT_FALSE(mixed->end()) << "one device without a known end: nothing to show for all";

  // This open() deletes the mixed sheet. Both devices now carry the same end, so it can be shown
  // for all of them.
  AccessControlsSheet* sheet = open({device("d1", "control", end), device("d2", "control", end)});
  ASSERT_TRUE(sheet->end());
  // Midnight UTC is 03:30 in Tehran. The loop below checks that saving turns this back into the
  // same UTC instant.
  EXPECT_EQ(in<HalvixButton>(host.get(), "access-end")->label(), "2026-04-01 03:30");
  // The start is never known, so leaving it unset still asks.
  presenter.answers = {true};
  click(host.get(), "access-save-schedule");
  ASSERT_TRUE(waitFor([&] { return expiryPuts().size() == 2 && !sheet->saving(); }));
  EXPECT_TRUE(presenter.dialogTexts.contains(
      "Saving also removes any start time on every listed device, so access begins at once."));
  for (const RecordedRequest& r : expiryPuts())
    EXPECT_EQ(r.json().value("expiresAtUtc").toString(), "2026-04-01T00:00:00.000Z");
}

}  // namespace

namespace {

// A long list fills the sheet at once and grows as it is scrolled, every
// device reachable in order and in the Tab order before the time window; a
// sheet that does not scroll shows every row. A save's mark set before its
// row is made shows in that row.
TEST_F(AccessSheetTest, ALongListFillsTheSheetAndGrowsAsItIsScrolled) {
  QList<AccessDeviceRef> devices;
  for (int i = 0; i < 200; ++i) devices.append({QStringLiteral("x%1").arg(i), QStringLiteral("Socket %1").arg(i), "control", {}});
  auto* sheet = new AccessControlsSheet(devices, "guest@example.com", "guest");
  // Unlike open(), this puts the sheet into a bottom sheet panel with a scroll area and a height
  // cap of its own, which is what makes the rows appear in portions.
  std::unique_ptr<QWidget> panel(HalvixBottomSheet::buildPanel(sheet, QString(), true, 1000));
  auto* area = panel->findChild<QScrollArea*>();
  ASSERT_TRUE(area);
  const auto made = [&] { return panel->findChildren<HalvixSegmented*>().size(); };
  EXPECT_GE(panel->sizeHint().height(), panel->maximumHeight()) << "the first rows fill the sheet to its cap";
  panel->resize(480, panel->maximumHeight());
  panel->show();
  settle();
  // x199 is the last device, so with fewer than 200 rows made, its row does not exist yet when the
  // save below starts.
  ASSERT_LT(made(), 200);
  ASSERT_GT(made(), 0);
  (void)runTask(sheet->saveLevel("x199", "view"));
  // New rows lengthen the scroll range, so the maximum is read again on every turn. The limit of
  // 200 turns ends the loop if rows stop coming.
  for (int turn = 0; turn < 200 && made() < 200; ++turn) {
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    settle();
  }
  ASSERT_EQ(made(), 200);
  const QList<HalvixSegmented*> segments = panel->findChildren<HalvixSegmented*>();
  // findChildren() follows child order, so matching index and name shows that rows made later are
  // added behind the earlier ones.
  for (int i = 0; i < 200; ++i) EXPECT_EQ(segments[i]->objectName(), QStringLiteral("access-level-x%1").arg(i));
  EXPECT_EQ(in<HalvixSegmented>(panel.get(), "access-level-x199")->selected(), "view");
  // Only the presence of a mark is checked, not whether that save succeeded.
  EXPECT_TRUE(sheet->rowState("x199"));
  EXPECT_FALSE(panel->findChild<QWidget*>("access-status-x199")->property("state").toString().isEmpty());
  // Tab from the first device: every device's level, then the time window.
  QStringList stops;
  QWidget* w = in<HalvixSegmented>(panel.get(), "access-level-x0");
  // Qt's focus chain is a ring that also holds widgets Tab skips, so other widgets are passed
  // over, and the step limit ends the walk if the start button is never met.
  for (int steps = 0; w && w->objectName() != "access-start" && steps < 20000; ++steps, w = w->nextInFocusChain())
    if (qobject_cast<HalvixSegmented*>(w) && (w->focusPolicy() & Qt::TabFocus)) stops << w->objectName();
  ASSERT_EQ(stops.size(), 200);
  EXPECT_EQ(stops.last(), "access-level-x199");

  open(devices.mid(0, 120));
  EXPECT_EQ(host->findChildren<HalvixSegmented*>().size(), 120);
}

}  // namespace
