// The cover page against the fake backend: which kind and device the route
// arguments name, the picker, the state card, one command at a time with its
// optimistic state, the single re-read after a command, the slider's rounded
// position, failures, a preselected device the list does not hold, and shots.

#include "support/device_screen_world.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/runtime/async.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "features/devices/presentation/controller/cover_control_controller.h"
#include "features/devices/presentation/screens/cover_control_screen.h"

#include "core/widgets/dashboard/dashboard_scaffold.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QTest>

#include <vector>

namespace {

// Delays here run on the test clock: an answer registered with after() stays back until a test
// advances the clock that far, so a command in flight can be looked at for as long as a test
// likes. A test changes an answer by registering the same path again, which replaces what SetUp
// put there.
class CoverControlTest : public DeviceScreenWorld {
protected:
  void SetUp() override {
    DeviceScreenWorld::SetUp();
    // Three resources times four commands gives twelve routes that succeed at once with no data.
    // The window and door rail kinds have none, as they appear just in the argument table, which
    // sends nothing.
    for (const char* resource : {"Curtain", "GarageDoor", "Blind"})
      for (const char* command : {"open", "close", "stop", "setPosition"})
        backend.on("POST", QStringLiteral("/%1/%2").arg(resource, command), envelope(QJsonValue()));
    serveCurtains();
  }
  // Each record stands for one way a backend spells a cover. c1 has the full set of fields, the
  // second uses capitalised keys and a number as its id, and the third has no id and must be left
  // out of the picker.
  void serveCurtains() {
    serve("/Curtain/getByUserId", "curtains",
          QJsonArray{QJsonObject{{"id", "c1"}, {"curtainName", "Living room"}, {"lastPosition", 40}, {"lastTarget", 80},
                                 {"isAlive", true}},
                     QJsonObject{{"Id", 2}, {"DeviceName", "Bedroom"}, {"lastState", "closed"}},
                     QJsonObject{{"curtainName", "no id"}}});
  }
  void serve(const QString& path, const QString& key, const QJsonArray& records) {
    backend.on("GET", path, envelope(QJsonObject{{key, records}}));
  }
  // The screen starts loading by itself, so whatever the backend should answer has to be
  // registered before this call. It returns once the load is over and the widgets have caught up
  // with the controller.
  CoverControlScreen* open(const QVariant& arguments, QSize size = QSize(900, 760)) {
    auto* s = host(new CoverControlScreen(arguments), size);
    EXPECT_TRUE(waitFor([s] { return !s->controller()->loading(); }));
    settle();
    return s;
  }
  static QString text(QWidget* w, const char* name) {
    auto* l = child<QLabel>(w, name);
    return l ? l->text() : QStringLiteral("<none>");
  }
  QList<RecordedRequest> posts(const QString& path) const { return backend.requestsTo(path); }
};

TEST(CoverArguments, NameTheKindAndTheDevice) {
  struct Case {
    const char* label;
    QVariant arguments;
    CoverKind kind;
    QString id;
  };
  // The rows fix the precedence. "cover" beats "deviceType", and "deviceId" beats the kind's own
  // key, so the door rail row yields "5", a number turned into text, and not "9". An unknown kind
  // falls back to curtain but without the curtain's key: "blinds" with curtainId "3" leaves the id
  // empty.
  const std::vector<Case> cases = {
      {"garage and an id", QVariantMap{{"cover", "garage"}, {"deviceId", "7"}}, CoverKind::garageDoor, "7"},
      {"a device type and the kind's id key", QVariantMap{{"deviceType", "Blind"}, {"blindId", "12"}}, CoverKind::blind, "12"},
      {"cover before device type", QVariantMap{{"cover", "window"}, {"deviceType", "blind"}}, CoverKind::window, ""},
      {"deviceId before the kind's key", QVariantMap{{"cover", "doorRail"}, {"deviceId", 5}, {"doorRailId", "9"}},
       CoverKind::doorRail, "5"},
      {"an unknown kind has no id key", QVariantMap{{"cover", "blinds"}, {"curtainId", "3"}}, CoverKind::curtain, ""},
      {"nothing", QVariant(), CoverKind::curtain, ""},
      {"not a map", QVariant(QStringLiteral("garage")), CoverKind::curtain, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto args = CoverControlController::readArguments(c.arguments);
    EXPECT_EQ(args.kind, c.kind);
    EXPECT_EQ(args.deviceId, c.id);
  }
  // A null isAlive is passed over and isActive decides, whereas a false isAlive is an answer and
  // ends the search. The text "true" is not a boolean and does not count.
  EXPECT_TRUE(CoverControlController::readAlive(QJsonObject{{"isAlive", QJsonValue()}, {"isActive", true}}));
  EXPECT_FALSE(CoverControlController::readAlive(QJsonObject{{"isAlive", false}, {"isActive", true}}));
  EXPECT_FALSE(CoverControlController::readAlive(QJsonObject{{"IsAlive", "true"}}));
}

TEST_F(CoverControlTest, WithoutArgumentsTheFirstCurtainShowsWithItsTarget) {
  CoverControlScreen* s = open(QVariant());
  const auto* c = s->controller();
  EXPECT_EQ(backend.requestsTo("/Curtain/getByUserId").first().query.queryItemValue("userId"), "u1");
  // Two entries from three records: the one without an id is gone, and the numeric Id 2 has become
  // the text "2", the form in which pick() takes it.
  EXPECT_EQ(c->devices(), (QList<CoverPickerEntry>{{"c1", "Living room"}, {"2", "Bedroom"}}));
  EXPECT_EQ(c->selectedId(), "c1");
  EXPECT_EQ(text(s, "cover-position"), "40%");
  // The target is added because it differs from the position, 80 against 40. The garage door below
  // has 55 for both and shows the bare caption.
  EXPECT_EQ(text(s, "cover-position-caption"), "Position  ·  target 80%");
  EXPECT_EQ(text(s, "cover-reach"), "Online");
  EXPECT_FALSE(child<QLabel>(s, "cover-obstruction"));
  EXPECT_EQ(child<HalvixDropdown>(s, "cover-picker")->combo()->currentText(), "Living room");
}

TEST_F(CoverControlTest, AGarageDoorShowsItsObstruction) {
  serve("/GarageDoor/getByUserId", "garageDoors",
        QJsonArray{QJsonObject{{"id", "7"}, {"garageDoorName", "Garage"}, {"lastPosition", 55}, {"lastTarget", 55},
                               {"lastObstruction", true}, {"IsAlive", true}}});
  CoverControlScreen* s = open(QVariantMap{{"cover", "garage"}, {"deviceId", "7"}});
  EXPECT_EQ(s->controller()->kind(), CoverKind::garageDoor);
  EXPECT_EQ(text(s, "cover-obstruction"), "Obstruction detected");
  EXPECT_EQ(text(s, "cover-position-caption"), "Position");
  EXPECT_EQ(s->scaffold()->pageTitle(), "Garage door Control");
  auto* pill = child<CoverStatePill>(s, "cover-state-pill");
  ASSERT_TRUE(pill);
  // The record carries no lastState, yet a position between the two ends, 55, reads as stopped.
  EXPECT_EQ(pill->label(), "Stopped");
  EXPECT_EQ(pill->color(), hv(s).alert) << "an obstruction colours the status";

  // The same flag on a curtain record must be ignored, so this answer replaces the default one and
  // a second screen reads it.
  serve("/Curtain/getByUserId", "curtains", QJsonArray{QJsonObject{{"id", "c1"}, {"lastObstruction", true}}});
  CoverControlScreen* curtain = open(QVariant());
  EXPECT_FALSE(child<QLabel>(curtain, "cover-obstruction")) << "only garage doors report obstructions";
}

TEST_F(CoverControlTest, ABlindByItsOwnIdKeyAndAKindWithoutDevices) {
  // The wanted blind is second in the list on purpose: had blindId been ignored, the first record,
  // "11", would be selected instead.
  serve("/Blind/getByUserId", "blinds", QJsonArray{QJsonObject{{"id", "11"}}, QJsonObject{{"id", "12"}, {"isActive", true}}});
  CoverControlScreen* s = open(QVariantMap{{"deviceType", "Blind"}, {"blindId", "12"}});
  EXPECT_EQ(s->controller()->selectedId(), "12");
  EXPECT_EQ(text(s, "cover-reach"), "Online") << "isActive stands in for isAlive";

  // An empty list is a successful load, so the page names the missing kind, builds no card and
  // leaves refresh disabled.
  serve("/Blind/getByUserId", "blinds", QJsonArray{});
  CoverControlScreen* none = open(QVariantMap{{"cover", "blind"}});
  EXPECT_EQ(text(none, "cover-no-devices"), "No blind devices yet.");
  EXPECT_FALSE(child<QWidget>(none, "cover-card"));
  EXPECT_FALSE(child<QWidget>(none, "cover-refresh")->isEnabled());
}

TEST_F(CoverControlTest, OpenShowsOpeningAtOnceAndReReadsThreeSecondsAfterTheAnswer) {
  CoverControlScreen* s = open(QVariant());
  const auto* c = s->controller();
  // Replaces the immediate answer with one held for 500 ms, which keeps the command running while
  // the optimistic state is checked.
  backend.on("POST", "/Curtain/open", envelope(QJsonValue()).after(Millis(500)));
  QTest::mouseClick(child<QWidget>(s, "cover-open"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([c] { return c->busy(); }));
  EXPECT_EQ(c->state(), "opening");
  EXPECT_TRUE(c->moving());
  settle();
  EXPECT_EQ(child<CoverStatePill>(s, "cover-state-pill")->color(), hv(s).info) << "moving shows in the info colour";
  EXPECT_EQ(child<CoverStatePill>(s, "cover-state-pill")->label(), "Opening");
  EXPECT_TRUE(child<QWidget>(s, "cover-busy"));

  // The request has to be at the backend before the clock moves, or the advance could pass before
  // its delay has begun and the answer would stay pending.
  ASSERT_TRUE(backend.waitForRequest("/Curtain/open"));
  clock.advance(Millis(500));
  ASSERT_TRUE(waitFor([c] { return !c->busy(); }));
  const auto sent = posts("/Curtain/open").first();
  EXPECT_EQ(sent.query.toString(), "userId=u1&curtainId=c1");
  // Counted after the command has been answered, so the re-read is measured from the answer and
  // not from the click. At 2999 ms the count must be unchanged; one more millisecond reaches 3000
  // and brings the read.
  const qsizetype reads = backend.requestsTo("/Curtain/getByUserId").size();
  clock.advance(Millis(2999));
  settle();
  EXPECT_EQ(backend.requestsTo("/Curtain/getByUserId").size(), reads);
  clock.advance(Millis(1));
  ASSERT_TRUE(backend.waitForRequest("/Curtain/getByUserId", Millis(5000), int(reads + 1)));
  // The fake backend did not move the curtain, so the re-read replaces "opening" with what the
  // unchanged record says.
  ASSERT_TRUE(waitFor([c] { return c->state() == "stopped"; })) << "the record as stored: position 40";
  // Ten more seconds would reveal a repeating timer.
  clock.advance(Millis(10000));
  settle();
  EXPECT_EQ(backend.requestsTo("/Curtain/getByUserId").size(), reads + 1) << "one re-read only";
}

TEST_F(CoverControlTest, StopIsNotMovingAndASecondCommandWhileOneRunsIsIgnored) {
  CoverControlScreen* s = open(QVariant());
  auto* c = s->controller();
  backend.on("POST", "/Curtain/stop", envelope(QJsonValue()).after(Millis(200)));
  // Started without waiting, because the answer needs the clock to move and this test has yet to
  // move it. The state is checked on the very next line, so run() must set it before it first
  // suspends.
  fireAndForget(c->run(CoverCommand::stop), "test.stop");
  EXPECT_EQ(c->state(), "stopped");
  EXPECT_FALSE(c->moving());
  // This call can be awaited with the clock standing still, since a command refused while another
  // runs returns without sending anything.
  runTask(c->run(CoverCommand::close));
  EXPECT_EQ(c->state(), "stopped");
  ASSERT_TRUE(backend.waitForRequest("/Curtain/stop"));
  clock.advance(Millis(200));
  ASSERT_TRUE(waitFor([c] { return !c->busy(); }));
  settle();
  // Checked after the first command has ended, so a close that had been queued rather than dropped
  // would show up here too.
  EXPECT_TRUE(posts("/Curtain/close").isEmpty());
  EXPECT_EQ(child<CoverStatePill>(s, "cover-state-pill")->color(), hv(s).success);
}

TEST_F(CoverControlTest, TheSliderShowsTheDragAndSendsTheRoundedPosition) {
  CoverControlScreen* s = open(QVariant());
  auto* c = s->controller();
  auto* slider = child<HalvixSlider>(s, "cover-slider");
  ASSERT_TRUE(slider);
  // Dragging changes what is shown and sends nothing; the single request counted after the release
  // proves it. The shown text and the sent value round alike, 37.6 to 38.
  c->drag(37.6);
  EXPECT_EQ(text(s, "cover-position"), "38%");
  // Compares the pointers: rebuilding the card during a drag would destroy the widget that holds
  // the mouse.
  EXPECT_EQ(child<HalvixSlider>(s, "cover-slider"), slider) << "the slider under the pointer stays";
  runTask(c->release(37.6));
  const auto sent = posts("/Curtain/setPosition");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent.first().query.toString(), "userId=u1&curtainId=c1&position=38");
  settle();
  EXPECT_EQ(text(s, "cover-position"), "38%") << "the slider stays at the dragged value until the re-read";
  // A position command has no direction of its own, so the optimistic state is plain "moving".
  EXPECT_EQ(c->state(), "moving");
  // The drag value is dropped by the re-read, not by the answer. The stored record still says 40,
  // so the page returns from 38% to 40%.
  clock.advance(Millis(3000));
  ASSERT_TRUE(waitFor([c] { return !c->dragValue(); }));
  settle();
  EXPECT_EQ(text(s, "cover-position"), "40%");
}

TEST_F(CoverControlTest, AFailedCommandKeepsTheOptimisticStateWithoutAReRead) {
  CoverControlScreen* s = open(QVariant());
  auto* c = s->controller();
  backend.on("POST", "/Curtain/close", failure());
  runTask(c->run(CoverCommand::close));
  settle();
  EXPECT_EQ(text(s, "cover-error"), "Command failed");
  // The failure does not roll the state back, and since no re-read follows, "closing" stays until
  // something else changes it.
  EXPECT_EQ(c->state(), "closing");
  const qsizetype reads = backend.requestsTo("/Curtain/getByUserId").size();
  // Well past the 3000 ms after which a successful command would have read the list again.
  clock.advance(Millis(5000));
  settle();
  EXPECT_EQ(backend.requestsTo("/Curtain/getByUserId").size(), reads);
  runTask(c->run(CoverCommand::open));
  settle();
  EXPECT_EQ(text(s, "cover-error"), "<none>") << "the next command clears the error";
}

TEST_F(CoverControlTest, APreselectedDeviceOutsideTheListIsStillCommanded) {
  CoverControlScreen* s = open(QVariantMap{{"deviceId", "ghost"}});
  auto* c = s->controller();
  // No entry matches "ghost", so the picker shows no selection rather than jumping to the first
  // curtain, which would disagree with the device the commands go to.
  EXPECT_EQ(child<HalvixDropdown>(s, "cover-picker")->combo()->currentIndex(), -1);
  EXPECT_TRUE(child<QWidget>(s, "cover-card"));
  // Without a record the card falls back to an unknown state, position zero and offline, but its
  // commands still carry the preselected id.
  EXPECT_EQ(c->state(), "unknown");
  EXPECT_EQ(text(s, "cover-position"), "0%");
  EXPECT_EQ(text(s, "cover-reach"), "Offline");
  runTask(c->run(CoverCommand::open));
  EXPECT_EQ(posts("/Curtain/open").first().query.queryItemValue("curtainId"), "ghost");
}

TEST_F(CoverControlTest, ALoadFailureShowsItsLineAndPickingReadsTheOtherDevice) {
  backend.on("GET", "/Curtain/getByUserId", failure());
  CoverControlScreen* failed = open(QVariant());
  // A failed load leaves the list empty, so the error and the empty line appear together.
  EXPECT_EQ(text(failed, "cover-error"), "Failed to load covers");
  EXPECT_EQ(text(failed, "cover-no-devices"), "No curtain devices yet.");

  serveCurtains();
  CoverControlScreen* s = open(QVariant());
  // Device "2" is the record whose lastState is "closed", a state c1 does not have, so reaching it
  // proves that the other record was read.
  s->controller()->pick("2");
  ASSERT_TRUE(waitFor([s] { return s->controller()->state() == "closed"; }));
}

TEST_F(CoverControlTest, Shots) {
  // Position and target differ and the obstruction is set, so the picture holds the longer caption
  // and the warning together; the second door gives the picker another entry.
  serve("/GarageDoor/getByUserId", "garageDoors",
        QJsonArray{QJsonObject{{"id", "7"}, {"garageDoorName", "Garage"}, {"lastState", "stopped"}, {"lastPosition", 55},
                               {"lastTarget", 100}, {"lastObstruction", true}, {"isAlive", true}},
                   QJsonObject{{"id", "8"}, {"garageDoorName", "Carport"}}});
  CoverControlScreen* s = open(QVariantMap{{"cover", "garageDoor"}, {"deviceId", "7"}});
  shots("covers", "cover_garage_obstruction", s);
}

}  // namespace
