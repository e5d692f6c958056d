// The remote's logic against the fake backend and the fake device hub:
// loading, sending keys, the learn flow with its candidates and assignment,
// the listen button, the filter of caught signals, the caps, leaving the
// page while listening, and remote ids that must not steer the REST path.

#include "support/device_screen_world.h"

#include "core/runtime/async.h"
#include "features/devices/data/ir_remote_repository.h"
#include "features/devices/presentation/controller/ir_device_settings_controller.h"
#include "l10n/app_localizations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <memory>
#include <vector>

namespace {

// Stands for the learn sheet: open until the test (or the controller) closes it.
class SheetGate : public QObject {
  Q_OBJECT
public:
  // Counts openings and is not lowered by closing, so a test can show that a failed start opened
  // no further sheet.
  int opened = 0;
  // Set before the wait begins and cleared only when the waiting step resumes, so it follows a
  // close and does not anticipate it.
  bool isOpen = false;
  // Open until closed; the gate is held by this step, not by the port that
  // starts it (the controller may go first).
  QCoro::Task<> open() {
    // The gate can be destroyed while this step is suspended, so after the wait its members are
    // touched only if the guarded pointer still holds.
    QPointer<SheetGate> self(this);
    ++opened;
    isOpen = true;
    co_await qCoro(this, &SheetGate::closed);
    if (self) isOpen = false;
  }
  // Ends the step waiting in open; with no sheet open nobody waits for the signal and the gate
  // stays as it was.
  void close() { Q_EMIT closed(); }
Q_SIGNALS:
  void closed();
};

// Gives every test a controller wired to the fake backend and hub, with its messages collected in
// a list and its learn sheet replaced by a gate. Tests steer it by changing the stored remote, the
// hub's answers or the backend's replies.
class IrRemoteTest : public DeviceScreenWorld {
protected:
  void SetUp() override {
    DeviceScreenWorld::SetUp();
    deviceHub.onInvoke("IRListenStart", HubAnswer::ok());
    deviceHub.onInvoke("IRListenStop", HubAnswer::ok());
    // Reads the member at each request, so a test can change the remote and call load again to
    // have the controller see it.
    backend.on("GET", "/IR/device", [this](const RecordedRequest&) { return envelope(remote); });
    backend.on("PUT", "/IR/devices/*", envelope(QJsonValue()));
    backend.on("POST", "/IR/sendByDeviceId", envelope(QJsonValue()));
  }

  // Only builds the controller; loading and connecting are left to the test or to ready. The ports
  // hold plain pointers to the gate and the fixture, so the controller must not use them after the
  // fixture is gone.
  std::unique_ptr<IRDeviceSettingsController> make(const QVariant& arguments = QVariantMap{{"irId", "r1"}}) {
    IRDeviceSettingsPorts ports;
    ports.showMessage = [this](const QString& text) { said.append(text); };
    ports.openLearnSheet = [g = gate.get()] { return g->open(); };
    ports.closeLearnSheet = [g = gate.get()] { g->close(); };
    return std::make_unique<IRDeviceSettingsController>(arguments, std::move(ports));
  }
  // A loaded remote with its hub connected.
  std::unique_ptr<IRDeviceSettingsController> ready() {
    auto c = make();
    runTask(c->init(), Millis(10000));
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(c->hub().connected());
    return c;
  }
  // The bit count is a JSON value so that tests can send it as a number or as text.
  void learned(const QString& controller, const QString& protocol, const QString& data, const QJsonValue& bits) {
    deviceHub.sendEvent("irLearned", QJsonArray{QJsonObject{
                                         {"deviceId", controller}, {"protocol", protocol}, {"data", data}, {"nbits", bits}, {"ts", 17}}});
  }
  // Hub events arrive in order: once this ack is logged, everything sent before it was handled.
  void flush(IRDeviceSettingsController& c) {
    // Each mark is new, so an earlier flush cannot satisfy this wait. The log has its newest line
    // first, and the acknowledgement adds a line of its own, which tests must count.
    const QString mark = QStringLiteral("flush-%1").arg(++flushes);
    deviceHub.sendEvent("updateIrAck", QJsonArray{QJsonObject{{"deviceId", mark}, {"ok", true}}});
    ASSERT_TRUE(waitFor([&] { return !c.log().isEmpty() && c.log().first().endsWith(mark); }));
  }
  // Lists the calls the hub received, in order, as the method name, a space and the first
  // argument. Each call must have at least one argument.
  QStringList invoked() const {
    QStringList out;
    for (const HubInvocation& i : deviceHub.invocations()) out << i.target + u' ' + i.arguments.at(0).toString();
    return out;
  }

  // The key names mix cases and include a digit, and no key is learned yet, which leaves every key
  // sendable.
  QJsonObject remote{{"controllerId", "ctl-1"},
                     {"Label", "Living room TV"},
                     {"keys", QJsonArray{"POWER", "VOL_UP", "Mute", "7"}},
                     {"learnedKeys", QJsonArray{}}};
  // Belongs to the fixture, while controllers are local to a test and so go first.
  std::unique_ptr<SheetGate> gate = std::make_unique<SheetGate>();
  QStringList said;
  int flushes = 0;
};

TEST_F(IrRemoteTest, LoadsTheRemoteLenientlyAndResetsThePicker) {
  // The names are capitalised, the id and one key are numbers, and the learned list mixes an
  // object, a text and two empty entries. Numbers become text, 44 to "44" and 5 to "5", and the
  // empty entries are dropped.
  remote = QJsonObject{{"ControllerId", 44},
                       {"Keys", QJsonArray{"ok", 5}},
                       {"Learned", QJsonArray{QJsonObject{{"Key", "ok"}}, "5", QJsonObject{}, ""}}};
  auto c = make();
  // The picker's value before anything is loaded; it moves to "ok" below because the loaded remote
  // has no power key.
  EXPECT_EQ(c->selectedKey(), "power");
  runTask(c->load());
  EXPECT_EQ(c->controllerId(), "44");
  // The remote came without a label, so a general name stands in.
  EXPECT_EQ(c->label(), "IR Device");
  EXPECT_EQ(c->keys(), (QStringList{"ok", "5"}));
  EXPECT_EQ(c->selectedKey(), "ok");
  EXPECT_EQ(c->learnedKeys(), (QSet<QString>{"ok", "5"}));
  // Learned keys may also come as an object: its member names count, even where the value is null,
  // as for b.
  EXPECT_EQ(IrRemoteRepository::fromData(QJsonObject{{"learnedKeys", QJsonObject{{"a", 1}, {"b", QJsonValue()}}}}).learnedKeys,
            (QSet<QString>{"a", "b"}));

  backend.on("GET", "/IR/device", failure());
  runTask(c->load());
  EXPECT_EQ(c->error(), "Could not load this IR device.");
  EXPECT_FALSE(c->loading());
}

TEST_F(IrRemoteTest, TheKeypadTableAndThePowerKey) {
  // The first power key in list order wins, so "Pwr" is taken before "POWER", and it is returned
  // as the remote spells it.
  EXPECT_EQ(IRDeviceSettingsController::findPowerKey({"VOL_UP", "Pwr", "POWER"}), "Pwr");
  EXPECT_EQ(IRDeviceSettingsController::findPowerKey({"VOL_UP", "7"}), std::nullopt);
  // The lookup ignores case, as "VOL_UP", "Mute" and "ch_down" show; a key without an icon, such
  // as a digit, gives no value.
  EXPECT_EQ(IRDeviceSettingsController::keyGlyph("VOL_UP"), HalvixControlGlyph::volumeUp);
  EXPECT_EQ(IRDeviceSettingsController::keyGlyph("Mute"), HalvixControlGlyph::mute);
  EXPECT_EQ(IRDeviceSettingsController::keyGlyph("ch_down"), HalvixControlGlyph::remove);
  EXPECT_EQ(IRDeviceSettingsController::keyGlyph("7"), std::nullopt);
}

// Messages and icon keys name a key in the reader's words, never by its code;
// a key shown by its name keeps the name its button shows.
TEST_F(IrRemoteTest, AKeyIsNamedInTheReadersWords) {
  const std::unique_ptr<AppLocalizations> german = lookupAppLocalizations(AppLocale(QStringLiteral("de")));
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"POWER", "Ein/Aus"}, {"VOL_UP", "Lauter"}, {"ch_down", "Vorheriger Sender"}, {"Mute", "Stumm"}, {"netflix", "NETFLIX"}, {"7", "7"}};
  // A key without a translation is shown in capitals, as "netflix" is, and a digit stays as it is.
  for (const auto& [key, name] : cases) EXPECT_EQ(IRDeviceSettingsController::keyName(QString::fromLatin1(key), *german), QString::fromUtf8(name)) << key;
}

TEST_F(IrRemoteTest, UseModeSendsOnlyLearnedKeysOrEveryKeyWhileNoneIsLearned) {
  auto c = ready();
  // Nothing is learned yet, so the key is sent, under the remote's id and in its original
  // spelling.
  runTask(c->sendKey("Mute"));
  ASSERT_EQ(backend.requestsTo("/IR/sendByDeviceId").size(), 1);
  EXPECT_EQ(backend.requestsTo("/IR/sendByDeviceId").first().json(), (QJsonObject{{"irDeviceId", "r1"}, {"key", "Mute"}}));
  EXPECT_EQ(said.last(), "Sent Mute");

  remote["learnedKeys"] = QJsonArray{"power"};
  // The controller works on what it last loaded, so the changed remote has an effect only after
  // this.
  runTask(c->load());
  runTask(c->sendKey("mute"));
  EXPECT_EQ(said.last(), "“Mute” isn’t learned yet — switch to Learn to teach it");
  // The learned key is "power", so "Power" is refused, although the message names it the same way
  // a matching key would be named.
  runTask(c->sendKey("Power"));
  EXPECT_EQ(said.last(), "“Power” isn’t learned yet — switch to Learn to teach it") << "learned names match exactly";
  EXPECT_EQ(backend.requestsTo("/IR/sendByDeviceId").size(), 1) << "nothing sent for keys that are not learned";

  backend.on("POST", "/IR/sendByDeviceId", failure());
  // This spelling passes the check for learned keys, so the message comes from the failed request.
  runTask(c->sendKey("power"));
  EXPECT_EQ(said.last(), "Failed to send Power");

  // Without an id in the arguments there is nothing to send to, and the tap ends in a message.
  auto none = make(QVariantMap{});
  runTask(none->sendKey("power"));
  EXPECT_EQ(said.last(), "No IR device");
}

TEST_F(IrRemoteTest, TheWholeLearnFlow) {
  auto c = ready();
  c->setUseMode(false);
  // In learn mode a tap opens the learning for that key instead of sending it.
  c->onKeyTap("Mute");
  ASSERT_TRUE(waitFor([&] { return gate->isOpen; }));
  // Once the sheet is open the hub has already been told to listen, so no signal shown in it can
  // have been missed by a late start.
  EXPECT_EQ(invoked(), QStringList{R"(IRListenStart {"deviceId":"ctl-1"})"});
  EXPECT_EQ(c->learningKey(), "Mute");

  // The first two signals are the same after normalising: protocol in capitals, data in lower case
  // with a 0x prefix, both NEC 0xa1b2. The third sends its bits as text, which become the number
  // 12.
  learned("ctl-1", "NEC", "A1B2", 32);
  learned("ctl-1", "nec", "0xA1B2", 32);
  learned("ctl-1", "SONY", "0x0F", "12");
  ASSERT_NO_FATAL_FAILURE(flush(*c));
  EXPECT_EQ(c->candidates(), (QList<IrCandidate>{{"SONY", "0x0f", 12}, {"NEC", "0xa1b2", 32}}))
      << "one candidate per protocol and data, newest first";
  // Repeats are merged only among the candidates; the captured list keeps all three signals.
  EXPECT_EQ(c->captured().size(), 3);
  // Three learned lines plus the acknowledgement that flush sent. That one is the newest, so the
  // last signal is found at index 1.
  EXPECT_EQ(c->log().size(), 4);
  EXPECT_EQ(c->log().at(1), clock.nowUtc().toLocalTime().toString("HH:mm:ss") + " LEARNED: SONY 0x0f");

  // Changed before the assignment, because a successful one loads the remote again and must find
  // the key learned.
  remote["learnedKeys"] = QJsonArray{QJsonObject{{"key", "Mute"}}};
  runTask(c->assignLearned("Mute", c->candidates().last()));
  const auto puts = backend.requestsTo("/IR/devices/r1/learned");
  ASSERT_EQ(puts.size(), 1);
  EXPECT_EQ(puts.first().method, "PUT");
  // Compared as text, so the order of the members, the number type of nbits and the fixed repeat
  // of 0 are checked as well.
  EXPECT_EQ(puts.first().body, R"({"key":"Mute","protocol":"NEC","dataHex":"0xa1b2","nbits":32,"repeat":0})");
  EXPECT_EQ(said.last(), "Assigned to Mute");
  EXPECT_EQ(backend.requestsTo("/IR/device").size(), 2) << "the remote is loaded again";
  EXPECT_EQ(c->learnedKeys(), QSet<QString>{"Mute"});
  EXPECT_EQ(c->selectedKey(), "POWER");
  // The stop reaches the hub after the sheet has closed, so it is waited for and not expected at
  // once.
  ASSERT_TRUE(waitFor([&] { return deviceHub.invocations().size() == 2; }));
  EXPECT_EQ(invoked().last(), R"(IRListenStop {"deviceId":"ctl-1"})");
  EXPECT_FALSE(gate->isOpen);
  // The learning key is cleared when the step that waited on the sheet resumes, which can be later
  // than the assignment's own end.
  ASSERT_TRUE(waitFor([&] { return !c->learningKey(); }));
  EXPECT_TRUE(c->candidates().isEmpty());
  EXPECT_FALSE(c->assigning());
}

TEST_F(IrRemoteTest, AFailedAssignmentKeepsTheSheetAndItsCandidates) {
  auto c = ready();
  // This task lasts as long as the sheet is open; waiting for it here would keep the test from
  // closing the sheet.
  fireAndForget(c->openLearnFor("VOL_UP"), "test.learn");
  ASSERT_TRUE(waitFor([&] { return gate->isOpen; }));
  learned("ctl-1", "NEC", "10", 8);
  ASSERT_NO_FATAL_FAILURE(flush(*c));
  backend.on("PUT", "/IR/devices/*", failure());
  runTask(c->assignLearned("VOL_UP", c->candidates().first()));
  EXPECT_EQ(said.last(), "Failed to assign");
  EXPECT_TRUE(gate->isOpen);
  EXPECT_EQ(c->candidates().size(), 1);
  EXPECT_EQ(c->learningKey(), "VOL_UP");
  EXPECT_FALSE(c->assigning());
  // Other data than before, since a repeat of "10" would be merged and leave the count at one.
  learned("ctl-1", "NEC", "11", 8);
  ASSERT_NO_FATAL_FAILURE(flush(*c));
  EXPECT_EQ(c->candidates().size(), 2) << "the sheet still collects";

  backend.on("PUT", "/IR/devices/*", envelope(QJsonValue()));
  // The newest candidate is first, so this assigns the signal "11", and the success closes the
  // sheet that the failure had left open.
  runTask(c->assignLearned("VOL_UP", c->candidates().first()));
  EXPECT_EQ(said.last(), "Assigned to Volume up");
  EXPECT_FALSE(gate->isOpen);
}

TEST_F(IrRemoteTest, ClosingTheSheetStopsListeningAndAFailedStartOpensNothing) {
  auto c = ready();
  fireAndForget(c->openLearnFor("7"), "test.learn");
  ASSERT_TRUE(waitFor([&] { return gate->isOpen; }));
  // Closed as a user would, with no assignment made; the stop must be sent all the same.
  gate->close();
  ASSERT_TRUE(waitFor([&] { return !c->learningKey(); }));
  EXPECT_EQ(invoked().last(), R"(IRListenStop {"deviceId":"ctl-1"})");

  deviceHub.onInvoke("IRListenStart", HubAnswer::fail("busy"));
  // Can be run to its end because a refused start returns without opening a sheet, so the count of
  // openings stays at 1.
  runTask(c->openLearnFor("7"));
  EXPECT_EQ(gate->opened, 1);
  EXPECT_FALSE(c->learningKey());

  // Without a controller id there is no device to address, so both learning and listening end
  // before they begin.
  remote.remove("controllerId");
  runTask(c->load());
  runTask(c->openLearnFor("7"));
  EXPECT_EQ(said.last(), "No controller");
  runTask(c->start());
  EXPECT_FALSE(c->listening());
}

TEST_F(IrRemoteTest, TheListenButtonCapturesSignalsForSavingUnderAKey) {
  auto c = ready();
  runTask(c->start());
  EXPECT_TRUE(c->listening());
  // Three hex digits are kept as they are: "abc" becomes "0xabc", without padding.
  learned("ctl-1", "RC5", "abc", 12);
  ASSERT_NO_FATAL_FAILURE(flush(*c));
  ASSERT_EQ(c->captured().size(), 1);
  EXPECT_TRUE(c->candidates().isEmpty()) << "candidates only while a learn sheet is open";
  // The index counts in the captured list, whose newest signal is at 0.
  runTask(c->saveLearned(0, "7"));
  EXPECT_EQ(backend.requestsTo("/IR/devices/r1/learned").first().json(),
            (QJsonObject{{"key", "7"}, {"protocol", "RC5"}, {"dataHex", "0xabc"}, {"nbits", 12}, {"repeat", 0}}));
  EXPECT_EQ(said.last(), "Saved 7");
  backend.on("PUT", "/IR/devices/*", failure());
  runTask(c->saveLearned(0, "7"));
  EXPECT_EQ(said.last(), "Failed to save");

  deviceHub.onInvoke("IRListenStop", HubAnswer::fail("no"));
  runTask(c->stop());
  // The flag follows the hub's answer and not the request, so the page does not claim to have
  // stopped while the device may still listen.
  EXPECT_TRUE(c->listening()) << "a refused stop leaves listening on";
  deviceHub.onInvoke("IRListenStop", HubAnswer::ok());
  runTask(c->stop());
  EXPECT_FALSE(c->listening());
}

TEST_F(IrRemoteTest, CaughtSignalsAreFilteredAndNormalised) {
  auto c = ready();
  struct Case {
    const char* label;
    QString controller;
    QString protocol;
    QString data;
    QJsonValue bits;
    QString shown;  // empty: dropped
  };
  const std::vector<Case> cases = {
      {"this controller", "ctl-1", "NEC", "A1B2", 32, "NEC 0xa1b2"},
      {"another controller", "ctl-2", "NEC", "A1B2", 32, ""},
      {"all ones", "ctl-1", "NEC", "FFFFFFFFFFFFFFFF", 64, ""},
      {"all ones with the prefix in lower case", "ctl-1", "NEC", "0xffffffffffffffff", 64, ""},
      {"all ones mixed case", "ctl-1", "NEC", "0XfFfFfFfFfFfFfFfF", 64, ""},
      {"no bits", "ctl-1", "NEC", "12", 0, ""},
      {"bits as text", "ctl-1", "NEC", "12", "16", "NEC 0x12"},
      {"an unknown protocol", "ctl-1", "Unknown", "12", 16, ""},
      {"no data", "ctl-1", "NEC", "", 16, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    // The list grows across the cases, so each one is judged by the change in size and not by a
    // fixed number.
    const qsizetype before = c->captured().size();
    learned(k.controller, k.protocol, k.data, k.bits);
    // Needed for the dropped signals above all: without it, an unchanged count could mean that the
    // event has not arrived yet.
    ASSERT_NO_FATAL_FAILURE(flush(*c));
    if (k.shown.isEmpty()) {
      EXPECT_EQ(c->captured().size(), before);
    } else {
      ASSERT_EQ(c->captured().size(), before + 1);
      EXPECT_EQ(c->captured().first().protocol + u' ' + c->captured().first().dataHex, k.shown);
    }
  }
  // An event the page cannot read changes nothing.
  deviceHub.sendEvent("irLearned", QJsonArray{"not json"});
  deviceHub.sendEvent("irLearned", QJsonArray{42});
  ASSERT_NO_FATAL_FAILURE(flush(*c));
  // Only two of the cases are kept, the plain one and the one with its bits as text; the
  // unreadable events added nothing.
  EXPECT_EQ(c->captured().size(), 2);
  // The text "true" is not the boolean and counts as a failure. The device is not this remote's
  // controller, yet it is logged.
  deviceHub.sendEvent("updateIrAck", QJsonArray{QJsonObject{{"deviceId", "other"}, {"ok", "true"}}});
  ASSERT_NO_FATAL_FAILURE(flush(*c));
  EXPECT_TRUE(c->log().at(1).endsWith(" ACK: FAIL for other")) << "every device's acknowledgement, ok only for true";
}

TEST_F(IrRemoteTest, TheCapturedListAndTheLogKeepTheirNewestEntries) {
  auto c = make();
  // Loaded but not connected: the controller id must be known for the signals to match, and the
  // handlers are called directly.
  runTask(c->load());
  // The loop index is also the time stamp, so the newest signal carries 104 and a list cut at the
  // wrong end would show another number first.
  for (int i = 0; i < 105; ++i) c->handleLearned("ctl-1", "NEC", QString::number(i, 16), 8, i);
  EXPECT_EQ(c->captured().size(), IRDeviceSettingsController::kMaxCaptured);
  EXPECT_EQ(c->captured().first().ts, 104);
  for (int i = 0; i < 500; ++i) c->handleAck("d", true);
  EXPECT_EQ(c->log().size(), IRDeviceSettingsController::kMaxLogLines);
  // The oldest line kept is already an acknowledgement, so the lines of the learned signals have
  // been pushed out.
  EXPECT_TRUE(c->log().last().endsWith(" ACK: OK for d"));
}

TEST_F(IrRemoteTest, LeavingWhileListeningSendsOneStopAndClosesTheConnection) {
  auto c = ready();
  runTask(c->start());
  ASSERT_EQ(deviceHub.openConnections(), 1);
  c.reset();
  ASSERT_TRUE(waitFor([&] { return deviceHub.openConnections() == 0; }));
  // Leaves time for a second stop to arrive, so that the exact list below also proves there was
  // only one.
  settle(100);
  EXPECT_EQ(invoked(), (QStringList{R"(IRListenStart {"deviceId":"ctl-1"})", R"(IRListenStop {"deviceId":"ctl-1"})"}));

  // Connected but never listening, so leaving must close the connection and send nothing; the
  // count stays at the 2 calls from before.
  auto quiet = ready();
  quiet.reset();
  ASSERT_TRUE(waitFor([&] { return deviceHub.openConnections() == 0; }));
  EXPECT_EQ(deviceHub.invocations().size(), 2) << "no stop when not listening";

  // Leaving with the learn sheet open stops the learning too.
  auto learning = ready();
  fireAndForget(learning->openLearnFor("Mute"), "test.learn");
  ASSERT_TRUE(waitFor([&] { return gate->isOpen; }));
  ASSERT_EQ(deviceHub.invocations().size(), 3);
  learning.reset();
  ASSERT_TRUE(waitFor([&] { return deviceHub.openConnections() == 0; }));
  settle(100);
  // Skips the start and stop of the first run, as the hub keeps its calls for the whole test.
  EXPECT_EQ(invoked().mid(2), (QStringList{R"(IRListenStart {"deviceId":"ctl-1"})", R"(IRListenStop {"deviceId":"ctl-1"})"}));
  // The sheet goes after its page: the learning step it ends finds the page
  // gone and sends nothing more.
  gate->close();
  // Two calls from the first run and two from the learning, with no second stop after the sheet's
  // step has resumed.
  EXPECT_EQ(deviceHub.invocations().size(), 4);
}

TEST_F(IrRemoteTest, ARemoteIdReachesThePathOnlyCheckedAndAsOneSegment) {
  struct Case {
    QString id;
    bool usable;
  };
  // A blank is allowed because it can be encoded, while separators, "..", "?" and "#" could change
  // which path is requested. Two dots are refused inside a name too, as in "x..y".
  for (const Case& k : std::vector<Case>{{"r1", true}, {"r 1", true}, {"..", false}, {"a/b", false}, {"a\\b", false},
                                         {"a?b", false}, {"a#b", false}, {"x..y", false}, {"", false}}) {
    SCOPED_TRACE(k.id.toStdString());
    EXPECT_EQ(IrRemoteRepository::isUsableId(k.id), k.usable);
  }
  EXPECT_THROW(runTask(IrRemoteRepository::storeLearned("../admin", {"k", "NEC", "0x1", 8})), ApiException);
  EXPECT_TRUE(backend.requestsTo("/IR/devices/../admin/learned").isEmpty());
  // The id is refused before anything is sent, so the backend has seen no request at all.
  EXPECT_EQ(backend.requests().size(), 0);
  runTask(IrRemoteRepository::storeLearned("r 1", {"k", "NEC", "0x1", 8}));
  // The blank travels as %20 and the id stays a single segment of the path.
  EXPECT_EQ(backend.requests().last().path, "/IR/devices/r%201/learned");

  // Loading takes the id as a query value and not as part of the path, so the same check is not
  // applied. Encoding keeps its "&" from starting a second parameter, and it comes back whole when
  // decoded.
  runTask(IrRemoteRepository::load("a&id=b/../c"));
  EXPECT_EQ(backend.requests().last().path, "/IR/device");
  EXPECT_EQ(backend.requests().last().query.queryItemValue("id", QUrl::FullyDecoded), "a&id=b/../c");
}

}  // namespace

#include "ir_remote_test.moc"
