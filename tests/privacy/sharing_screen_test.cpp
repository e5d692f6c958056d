// The location-sharing page offscreen on the fake clock: time left on each
// row, stopping with and without confirming, revoking one person, the grant
// sheet's choice of person, switching on with nobody yet, and loads whose
// answers arrive out of order.

#include "privacy_world.h"

#include "core/design_system/halvix_settings.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "features/privacy/presentation/controller/location_sharing_controller.h"
#include "features/privacy/presentation/screens/location_sharing_settings_screen.h"
#include "features/privacy/presentation/widgets/location_consumer_list.h"
#include "features/privacy/presentation/widgets/location_grant_sheet.h"

#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace {

// Runs the location-sharing page against scripted backend replies, with the clock, the panels and
// the fake backend inherited from PrivacyWorld. A test scripts the GET of the share list first and
// then calls open(), because the page loads as soon as it is shown. Clicks go through widgets
// looked up by object name at the moment of use, and drive() or settle() then lets the answers
// arrive. Results are read in three places that have to agree: the visible rows, the controller's
// state and the sharing state kept by UserLocationService.
class SharingScreenTest : public PrivacyWorld {
protected:
  // Scripts only the replies the tests have in common. The share list is left out, so each test
  // must script its own GET before open().
  void SetUp() override {
    PrivacyWorld::SetUp();
    backend.on("DELETE", "/UserLocation/share/*", ok());
    // Echoes the grant back with an id made from the person, so "sam-id" becomes "g-sam-id". The
    // tests that grant never add the new person to the scripted list, so the row they wait for
    // cannot come from a reload.
    backend.on("POST", "/UserLocation/share/grant", [](const RecordedRequest& r) {
      QJsonObject echoed = r.json();
      echoed.insert("id", "g-" + echoed.value("consumerId").toString());
      return ok(echoed);
    });
    // One accepted connection, which the grant sheet offers as the chip "picker-chip-sam-id".
    backend.on("GET", "/connections/list",
               ok(QJsonObject{{"data", QJsonArray{QJsonObject{{"connectionId", "c1"},
                                                               {"status", "accepted"},
                                                               {"user", QJsonObject{{"userId", "sam-id"}, {"firstName", "Sam"}}}}}}}));
  }
  // Members outlive TearDown(), so the page is destroyed by hand here, before the base takes down
  // what the page still uses.
  void TearDown() override {
    page.reset();
    PrivacyWorld::TearDown();
  }
  // The ASSERT inside returns from open() only, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop the test as well.
  void open() {
    page = std::make_unique<LocationSharingSettingsScreen>();
    page->resize(480, 900);
    page->show();
    ASSERT_TRUE(drive([&] { return !controller()->loading(); }));
    settle();
  }
  LocationSharingController* controller() const { return page->controller(); }
  // Looked up afresh on every call and null while not visible, so no test holds a pointer to a
  // widget that the page may have replaced.
  HalvixSwitch* masterSwitch() const { return visible<HalvixSwitch>(page.get(), "location-sharing-switch"); }
  LocationConsumerList* list() const { return visible<LocationConsumerList>(page.get(), "location-sharing-consumers"); }
  // Gives -1 both when nobody matches and when the page shows no list at all, which is what the
  // check of l in the loop condition is for. With alice and bob listed, "bob" gives 1.
  int indexOf(const QString& consumer) const {
    LocationConsumerList* l = list();
    for (int i = 0; l && i < l->rows()->rowCount(); ++i)
      if (l->rows()->index(i).data(LocationConsumerModel::consumerIdRole).toString() == consumer) return i;
    return -1;
  }
  bool row(const QString& consumer) const { return indexOf(consumer) >= 0; }
  // The row's name and subtitle.
  QString textsOf(const QString& consumer) const {
    // Needs a visible list, so check row() first. Alice's row reads "Alice|Exact location ·
    // Expires in 1h".
    const QModelIndex i = list()->rows()->index(indexOf(consumer));
    return i.data().toString() + "|" + i.data(LocationConsumerModel::subtitleRole).toString();
  }
  void revoke(const QString& consumer) {
    ASSERT_TRUE(row(consumer));
    // The revoke control is an area inside the row and not a widget of its own, so the click is
    // sent to the viewport at the centre of that area.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, list()->revokeRect(indexOf(consumer)).center());
  }
  int deletes() const {
    int n = 0;
    // The comparison adds 1 or 0. Every DELETE counts, whatever its path.
    for (const RecordedRequest& r : backend.requests()) n += r.method == "DELETE";
    return n;
  }
  // Null when no panel is open and also when the open panel holds something else, such as the
  // question before stopping.
  LocationGrantSheet* sheet() const { return panel() ? panel()->findChild<LocationGrantSheet*>() : nullptr; }
  void typeId(const QString& text) {
    // Replaces the whole text of the field, so a second call does not append to the first.
    auto* edit = qobject_cast<QLineEdit*>(sheet()->idField()->editor());
    ASSERT_TRUE(edit);
    edit->setText(text);
  }

  std::unique_ptr<LocationSharingSettingsScreen> page;
};

TEST_F(SharingScreenTest, RowsShowTheirTimeLeftAndEndedGrantsHaveNone) {
  // Time left is shown in whole units rounded down: 90 minutes reads 1h and 30 hours reads 1d.
  // Carol's grant has ended, so three grants make two rows.
  backend.on("GET", "/UserLocation/share",
             grants(QJsonArray{grant("g1", "alice", minutesFromNow(90), "exact", "Alice"),
                               grant("g2", "bob", hoursFromNow(30), "approximate"),
                               grant("g3", "carol", expiredAMinuteAgo())}));
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_TRUE(row("alice") && row("bob"));
  EXPECT_FALSE(row("carol"));
  EXPECT_EQ(list()->rows()->rowCount(), 2);
  EXPECT_EQ(textsOf("alice"), "Alice|Exact location · Expires in 1h");
  EXPECT_EQ(textsOf("bob"), "bob|Approximate location · Expires in 1d") << "listed by its id";
  EXPECT_TRUE(masterSwitch()->value());
  EXPECT_EQ(UserLocationService::instance().sharingState().value(), controller()->state()) << "shared with other pages";
}

TEST_F(SharingScreenTest, StoppingAsksFirstAndACancelSendsNothing) {
  backend.on("GET", "/UserLocation/share", grants(QJsonArray{grant("g1", "alice", std::nullopt)}));
  ASSERT_NO_FATAL_FAILURE(open());
  click(masterSwitch());
  ASSERT_TRUE(drive([&] { return panel() != nullptr; }));
  EXPECT_EQ(panels.title(), "Stop sharing");
  answer(false);
  settle();
  // The switch is looked up again and checked for null before its value is read.
  EXPECT_TRUE(masterSwitch() && masterSwitch()->value()) << "back on";
  EXPECT_EQ(deletes(), 0);

  click(masterSwitch());
  ASSERT_TRUE(drive([&] { return panel() != nullptr; }));
  // Scripted before the answer is given, so that a load following the DELETE finds nobody. With
  // the earlier reply alice would come back and the switch would stay on.
  backend.on("GET", "/UserLocation/share", grants(QJsonArray{}));
  answer(true);
  // The DELETE is logged before its answer has been handled, so the count alone would be too early
  // a moment to check the switch.
  ASSERT_TRUE(drive([&] { return deletes() == 1 && !controller()->busy() && !controller()->loading(); }));
  settle();
  EXPECT_FALSE(masterSwitch()->value());
  EXPECT_FALSE(UserLocationService::instance().sharingState().value().sharingEnabled);
}

TEST_F(SharingScreenTest, ARowRevokesItsPersonAfterConfirming) {
  backend.on("GET", "/UserLocation/share",
             grants(QJsonArray{grant("g1", "alice", std::nullopt, "exact", "Alice"), grant("g2", "bob", std::nullopt)}));
  ASSERT_NO_FATAL_FAILURE(open());
  revoke("alice");
  ASSERT_TRUE(drive([&] { return panel() != nullptr; }));
  EXPECT_EQ(panels.title(), "Stop sharing with Alice?");
  answer(true);
  ASSERT_TRUE(drive([&] { return !row("alice") && row("bob"); }));
  // The row is found by the person's id, "alice", but the request names the grant, "g1".
  EXPECT_EQ(backend.requestsTo("/UserLocation/share/g1").size(), 1);
  EXPECT_EQ(UserLocationService::instance().sharingState().value().consumers.size(), 1);

  // The Delete key acts on the current row, so bob's row is made current first.
  list()->setCurrentIndex(list()->rows()->index(indexOf("bob")));
  QTest::keyClick(list(), Qt::Key_Delete);
  ASSERT_TRUE(drive([&] { return panel() != nullptr; })) << "the keyboard reaches the revoke too";
  EXPECT_EQ(panels.title(), "Stop sharing with bob?");
  answer(false);
  settle();
  EXPECT_TRUE(row("bob")) << "not confirmed";
}

TEST_F(SharingScreenTest, TheGrantSheetPrefersThePickTrimsATypedIdAndRefusesNone) {
  backend.on("GET", "/UserLocation/share", grants(QJsonArray{grant("g1", "alice", std::nullopt)}));
  ASSERT_NO_FATAL_FAILURE(open());
  const auto openSheet = [&] {
    click(visible(page.get(), "location-sharing-add"));
    ASSERT_TRUE(drive([&] { return sheet() != nullptr; }));
    EXPECT_EQ(panels.title(), "Share with a user");
  };
  const auto sentIds = [&] {
    // Collects the ids in the order sent since the start of the test, so the second check expects
    // both grants.
    QStringList ids;
    for (const RecordedRequest& r : backend.requestsTo("/UserLocation/share/grant")) ids << r.json().value("consumerId").toString();
    return ids;
  };

  ASSERT_NO_FATAL_FAILURE(openSheet());
  // Blanks alone trim down to nothing, so the submit is refused and no grant is sent.
  typeId("   ");
  click(visible(sheet(), "location-grant-submit"));
  settle();
  EXPECT_TRUE(sheet()) << "still open";
  EXPECT_EQ(panels.snacks.last(), "Enter a user ID or username");
  // The typed id stays in the field while the chip is picked, so both candidates are present at
  // the submit.
  typeId("  jane.doe  ");
  ASSERT_TRUE(drive([&] { return visible(sheet(), "picker-chip-sam-id") != nullptr; }));
  click(visible(sheet(), "picker-chip-sam-id"));
  settle();
  click(visible(sheet(), "location-grant-approximate"));
  click(visible(sheet(), "location-grant-submit"));
  ASSERT_TRUE(drive([&] { return row("sam-id"); }));
  EXPECT_EQ(sentIds(), QStringList{"sam-id"}) << "the pick beats the typed id";
  EXPECT_EQ(backend.requestsTo("/UserLocation/share/grant").last().json().value("precision").toString(), "approximate");

  // A newly opened sheet must not remember the earlier pick, or sam-id would be sent again in
  // place of the typed id.
  ASSERT_NO_FATAL_FAILURE(openSheet());
  typeId("  jane.doe  ");
  click(visible(sheet(), "location-grant-submit"));
  ASSERT_TRUE(drive([&] { return row("jane.doe"); }));
  EXPECT_EQ(sentIds(), (QStringList{"sam-id", "jane.doe"}));
}

TEST_F(SharingScreenTest, SwitchingOnWithNobodyAsksWhomAndACancelLeavesItOff) {
  // The only grant has already ended, so the account has a record but nobody to share with, and
  // the switch starts off.
  backend.on("GET", "/UserLocation/share", grants(QJsonArray{grant("g0", "old", expiredAMinuteAgo())}));
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_FALSE(masterSwitch()->value());
  click(masterSwitch());
  ASSERT_TRUE(drive([&] { return sheet() != nullptr; }));
  panels.dismiss();
  settle();
  EXPECT_FALSE(masterSwitch()->value()) << "nobody was named";
  EXPECT_TRUE(backend.requestsTo("/UserLocation/share/grant").isEmpty());

  click(masterSwitch());
  ASSERT_TRUE(drive([&] { return sheet() != nullptr; }));
  typeId("jane");
  click(visible(sheet(), "location-grant-submit"));
  ASSERT_TRUE(drive([&] { return row("jane"); }));
  EXPECT_TRUE(masterSwitch()->value());
  EXPECT_TRUE(UserLocationService::instance().sharingState().value().sharingEnabled);
}

TEST_F(SharingScreenTest, AnOlderLoadAnsweringLastIsDropped) {
  backend.on("GET", "/UserLocation/share", grants(QJsonArray{}));
  ASSERT_NO_FATAL_FAILURE(open());
  // Queued replies are handed out in order: the first load gets "stale" after 3000 ms, the second
  // gets "fresh" without delay.
  backend.enqueue("GET", "/UserLocation/share", grants(QJsonArray{grant("g1", "stale", std::nullopt)}).after(Millis(3000)));
  backend.enqueue("GET", "/UserLocation/share", grants(QJsonArray{grant("g2", "fresh", std::nullopt)}));
  fireAndForget(controller()->load(), "test.first");
  // Waits for the second request in all, after the one from open(). Only then may the next load
  // start, or the two could take each other's replies.
  ASSERT_TRUE(backend.waitForRequest("/UserLocation/share", Millis(5000), 2));
  fireAndForget(controller()->load(), "test.second");
  ASSERT_TRUE(drive([&] { return backend.requestsTo("/UserLocation/share").size() == 3 && !controller()->loading(); }));
  // Moves past the 3000 ms delay so the late answer falls due. The real wait below gives it time
  // to arrive; without it the test could pass simply because nothing had come yet.
  clock.advance(Millis(4000));
  settle();
  QTest::qWait(100);
  settle();
  ASSERT_EQ(controller()->state().consumers.size(), 1);
  EXPECT_EQ(controller()->state().consumers[0].consumerId, "fresh");
  EXPECT_EQ(UserLocationService::instance().sharingState().value().consumers[0].consumerId, "fresh");
}

}  // namespace
