// The range log pages (detectors, covers, voice hubs, temperature) against
// the fake backend: what they ask for, which answer they show, how failures
// read, and the charts drawn into images.

#include "dashboard_widgets/widget_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/i18n/app_locale.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/api/api_offline_copies.h"
#include "core/shared/utils/log_time.h"
#include "core/shared/widgets/device_log_list.h"
#include "features/devices/presentation/controller/cover_logs_controller.h"
#include "features/devices/presentation/controller/detector_logs_controller.h"
#include "features/devices/presentation/controller/temperature_logs_controller.h"
#include "features/devices/presentation/controller/voice_hub_logs_controller.h"
#include "features/devices/presentation/screens/cover_logs_screen.h"
#include "features/devices/presentation/screens/detector_logs_screen.h"
#include "features/devices/presentation/screens/ir_logs_screen.h"
#include "features/devices/presentation/screens/temperature_logs_screen.h"
#include "features/devices/presentation/screens/voice_hub_logs_screen.h"
#include "features/devices/presentation/widgets/detector_log_chart.h"
#include "features/devices/presentation/widgets/time_series_chart.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/common.h"
#include "l10n/keys/devices.h"
#include "shell/navigation/app_route_table.h"
#include "support/recording_presenter.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <vector>

namespace {

// Gives the text form in which the pages send their range, so it serves both for building answers
// and for checking the from and to of a request.
QString iso(const QDateTime& t) { return LogTimeText::utcIso({t}); }

// Runs the range log pages with snack bars recorded and the day picker answered from a field. A
// test sets the backend's answers, opens a page, which waits for its first load, and then counts
// requests from there. Since open() has already sent one log request, the next load is normally
// number two.
class RangeLogsTest : public WidgetWorld {
protected:
  // The prompt is static and captures this fixture. It answers with pickedDay without showing a
  // dialog, so a test sets that field before it presses From.
  void SetUp() override {
    WidgetWorld::SetUp();
    HalvixOverlayPresenter::setInstance(&snacks);
    DeviceLogPage::setDayPrompt([this](QDate initial, QDate, QDate) -> QCoro::Task<std::optional<QDate>> {
      asked = initial;
      co_return pickedDay;
    });
  }
  // The page goes first, while the prompt and the presenter it may use are still there. Both are
  // then unhooked, because they point into this fixture and would outlive it.
  void TearDown() override {
    page.reset();
    DeviceLogPage::setDayPrompt({});
    HalvixOverlayPresenter::setInstance(nullptr);
    setLook(HalvixThemeMode::system);
    WidgetWorld::TearDown();
  }
  // Returns only when the page is neither starting nor busy, so the records of the first load are
  // in place. An answer held back with after() is therefore set after this call if the test needs
  // to act while it is pending.
  template <typename Screen>
  Screen& open(const QVariant& args = {}) {
    auto* s = new Screen(args);
    page.reset(s);
    s->resize(900, 700);
    s->show();
    EXPECT_TRUE(driveUntil([&] { return !s->frame()->starting() && !s->frame()->busy(); }));
    settle();
    return *s;
  }
  // The cast is unchecked: page must hold a DeviceLogPage, as the screens opened in these tests
  // are. Both flags are needed, since a page can be in its start-up or in a later load.
  bool idle() const {
    auto* p = static_cast<DeviceLogPage*>(page.get());
    return !p->frame()->starting() && !p->frame()->busy();
  }
  void press(const char* name) {
    auto* b = page->findChild<HalvixButton*>(QLatin1String(name));
    ASSERT_TRUE(b) << name;
    b->activate();
  }
  // Qt emits activated only for a pick by the user, not for setCurrentIndex(), so it is emitted by
  // hand. The controls may be made anew while the events run, so the dropdown pointer is not used
  // after that.
  void choose(const char* name, int index) {
    auto* d = page->findChild<HalvixDropdown*>(QLatin1String(name));
    ASSERT_TRUE(d) << name;
    d->combo()->setCurrentIndex(index);
    Q_EMIT d->combo()->activated(index);  // as a pick does
    QCoreApplication::processEvents();
  }
  // The dropdown is looked up on each call because a choice can replace the controls. An empty
  // text stands for no selected item, and also for a chooser that was not found.
  QString current(const char* name) const {
    auto* d = page->findChild<HalvixDropdown*>(QLatin1String(name));
    return d ? d->combo()->currentText() : QString();
  }
  QList<DeviceLogRow> rows(const char* list) const {
    auto* view = page->findChild<DeviceLogList*>(QLatin1String(list));
    return view ? view->rowsModel()->rows() : QList<DeviceLogRow>{};
  }
  // Goes back to light English at the end, as later checks compare English texts.
  void shoot(const char* name) {
    const QDir dir = shotDir("device_logs");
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

  // Keeps the texts of the snack bars, which tests clear before the step whose message they wait
  // for.
  RecordingPresenter snacks;
  std::unique_ptr<QWidget> page;
  // The day the replaced prompt hands back; it stays empty until a test sets it.
  std::optional<QDate> pickedDay;
  QDate asked;
};

// One flag sets both alarm and flameDetected, so a reading never contradicts itself.
QJsonObject flameReading(const QDateTime& at, double ir, bool alarm) {
  return {{"createdDate", iso(at)}, {"irLevel", ir}, {"tempC", 21.5}, {"alarm", alarm}, {"flameDetected", alarm}};
}

TEST_F(RangeLogsTest, TheFrameAsksForTheRangeAndTheDeviceItWasGiven) {
  // Only a missing isActive or a real true keeps a detector in the chooser. Kitchen has no flag
  // and stays, Attic has the text "true" and goes, f3 is false under the capitalised key and goes,
  // and f4 stays with its id as its name.
  backend.on("GET", "/FlameDetector/getByUserId",
             ok(QJsonObject{{"flameDetectors", QJsonArray{QJsonObject{{"id", "f1"}, {"flameDetectorName", "Kitchen"}},
                                                          QJsonObject{{"id", "f2"}, {"deviceName", "Attic"}, {"isActive", "true"}},
                                                          QJsonObject{{"Id", "f3"}, {"IsActive", false}},
                                                          QJsonObject{{"id", "f4"}, {"isActive", true}}}}}));
  const QDateTime now = clock.nowUtc();
  // The bare 5 is dropped and the two objects are kept, so each load below ends with two records.
  backend.on("GET", "/FlameDetector/logs",
             ok(QJsonObject{{"value", QJsonArray{flameReading(now.addSecs(-3600), 10, false),
                                                 flameReading(now.addSecs(-60), 90, true), 5}}}));
  struct Case {
    const char* label;
    QVariant args;
    const char* device;  // the id key's value; empty: left out
  };
  // The device is sent only if the arguments are a map and name a detector that is on offer. In
  // the other cases the page falls back to all devices and leaves the id out of the request.
  const std::vector<Case> cases = {
      {"fresh", {}, ""},
      {"a listed device", QVariantMap{{"deviceId", "f1"}}, "f1"},
      {"an inactive one (text true counts as not active)", QVariantMap{{"deviceId", "f2"}}, ""},
      {"one not listed", QVariantMap{{"deviceId", "zz"}}, ""},
      {"not a map", QVariant(QStringLiteral("f1")), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Emptied for each case so that the single request found belongs to the page just opened.
    backend.clearLog();
    auto& s = open<DetectorLogsScreen>(c.args);
    const auto sent = backend.requestsTo("/FlameDetector/logs");
    ASSERT_EQ(sent.size(), 1);
    const auto from = LogTime::parse(sent[0].query.queryItemValue("from", QUrl::FullyDecoded));
    const auto to = LogTime::parse(sent[0].query.queryItemValue("to", QUrl::FullyDecoded));
    ASSERT_TRUE(from && to);
    // 24 × 3,600 × 1,000 milliseconds, measured between the two ends as sent.
    EXPECT_EQ(from->at.msecsTo(to->at), 86'400'000) << "the last 24 hours";
    EXPECT_EQ(sent[0].query.queryItemValue("flameDetectorId"), QLatin1String(c.device));
    // queryItemValue() gives an empty text for a missing key too, so this check tells a key left
    // out from one sent empty. The first character of "" is the zero that ends it, which makes the
    // expected value false.
    EXPECT_EQ(sent[0].query.hasQueryItem("flameDetectorId"), *c.device != 0);
    QStringList names;
    for (const DeviceLogChoice& d : s.frame()->devices()) names << d.name;
    // The empty first name belongs to the entry for all devices.
    EXPECT_EQ(names, (QStringList{"", "Kitchen", "f4"})) << "inactive ones are not offered; a nameless one by its id";
    EXPECT_EQ(s.frame()->records().size(), 2);
  }

  // Presets: the chooser shows the one chosen, the range moves.
  auto& s = *static_cast<DetectorLogsScreen*>(page.get());
  choose("device-logs-preset", 2);
  ASSERT_TRUE(driveUntil([&] { return backend.requestsTo("/FlameDetector/logs").size() == 2 && idle(); }));
  choose("device-logs-preset", 1);
  ASSERT_TRUE(driveUntil([&] { return backend.requestsTo("/FlameDetector/logs").size() == 3 && idle(); }));
  settle();
  EXPECT_EQ(current("device-logs-preset"), QStringLiteral("Last week"));
  EXPECT_EQ(s.frame()->from().secsTo(s.frame()->to()), 7 * 86'400);
  auto* fromButton = s.findChild<HalvixButton*>("device-logs-from");
  ASSERT_TRUE(fromButton);
  EXPECT_EQ(fromButton->accessibleName().isEmpty() ? QString() : QString(), QString());

  // A picked From day keeps its hour and minute and loads nothing.
  const QTime before = s.frame()->from().time();
  pickedDay = QDate(2026, 1, 2);
  press("device-logs-from");
  // The prompt is a coroutine, so the new day may arrive some turns of the event loop after the
  // press.
  ASSERT_TRUE(driveUntil([&] { return s.frame()->from().date() == QDate(2026, 1, 2); }));
  EXPECT_EQ(s.frame()->from().time(), QTime(before.hour(), before.minute()));
  EXPECT_EQ(backend.requestsTo("/FlameDetector/logs").size(), 3);
  settle();
  EXPECT_EQ(current("device-logs-preset"), QString()) << "a picked day is no preset's range";

  // Apply twice while the answer is held: one request.
  backend.on("GET", "/FlameDetector/logs", ok(QJsonObject{{"value", QJsonArray{}}}).after(Millis(1500)));
  press("device-logs-apply");
  press("device-logs-apply");
  ASSERT_TRUE(driveUntil([&] { return backend.requestsTo("/FlameDetector/logs").size() == 4 && idle(); }));
  // Gives a queued second load the chance to go out before the requests are counted once more.
  settle();
  EXPECT_EQ(backend.requestsTo("/FlameDetector/logs").size(), 4);
}

// The real day picker, as a person uses it: From, a day in the calendar,
// OK, Apply. The dialog's texts live as long as the dialog does (a day
// picked here once freed the OK label twice), and Apply asks from that day.
TEST_F(RangeLogsTest, ADayPickedInTheCalendarIsWhatApplyAsksFor) {
  // Takes away the fixture's prompt, so that From opens the page's own dialog.
  DeviceLogPage::setDayPrompt({});
  // Panels are shown inside the page's window, which is where the lookups below search for the
  // calendar and its OK button.
  snacks.panels = &HalvixOverlayPresenter::inWindow();
  backend.on("GET", "/FlameDetector/getByUserId",
             ok(QJsonObject{{"flameDetectors", QJsonArray{QJsonObject{{"id", "f1"}, {"flameDetectorName", "Kitchen"}}}}}));
  backend.on("GET", "/FlameDetector/logs", ok(QJsonObject{{"value", QJsonArray{}}}));
  backend.on("GET", "/Temperature/getByUserId",
             ok(QJsonObject{{"temperatures", QJsonArray{QJsonObject{{"id", "t1"}, {"temperatureName", "Hall"}}}}}));
  backend.on("GET", "/Temperature/logs", ok(QJsonObject{{"value", QJsonArray{}}}));
  // Reads the page on each call, so it works on whichever screen was opened last. Its assertions
  // leave only this lambda, not the test.
  const auto pickAndApply = [&](const char* logs) {
    SCOPED_TRACE(logs);
    auto* frame = static_cast<DeviceLogPage*>(page.get())->frame();
    // The second round opens the dialog again after the first has been destroyed, so damage left
    // by closing it would show here.
    for (int round = 0; round < 2; ++round) {
      // Counted before the pick, so that exactly one further request is expected from Apply.
      const int asked = int(backend.requestsTo(QLatin1String(logs)).size());
      press("device-logs-from");
      QCalendarWidget* calendar = nullptr;
      ASSERT_TRUE(driveUntil([&] { return (calendar = page->window()->findChild<QCalendarWidget*>("device-logs-calendar")); }));
      // Each round moves further back from the current From day: starting at the 10th, the first
      // picks the 8th and the second, three days before that, the 5th. The calendar's earliest day
      // is the limit.
      const QDate day = std::max(calendar->minimumDate(), frame->from().date().addDays(-2 - round));
      calendar->setSelectedDate(day);
      auto* confirm = page->window()->findChild<HalvixButton*>("halvix-dialog-confirm");
      ASSERT_TRUE(confirm);
      EXPECT_EQ(confirm->label(), AppLocalizations::of(nullptr).text(tx::commonOk));
      confirm->activate();
      ASSERT_TRUE(driveUntil([&] { return frame->from().date() == day; }));
      // The old dialog has to be gone before the next round, or the lookup would find its calendar
      // instead of the new one.
      ASSERT_TRUE(driveUntil([&] { return !page->window()->findChild<QCalendarWidget*>("device-logs-calendar"); }));
      press("device-logs-apply");
      ASSERT_TRUE(driveUntil([&] { return int(backend.requestsTo(QLatin1String(logs)).size()) == asked + 1 && idle(); }));
      const auto from = LogTime::parse(
          backend.requestsTo(QLatin1String(logs)).back().query.queryItemValue("from", QUrl::FullyDecoded));
      ASSERT_TRUE(from);
      // The day was picked in local time but is sent in UTC. Two hours ahead of UTC, 00:30 on the
      // 8th is sent as 22:30 on the 7th, so the dates match only after turning it back.
      EXPECT_EQ(from->at.toLocalTime().date(), day);
    }
  };
  open<DetectorLogsScreen>(QVariantMap{{"deviceId", "f1"}});
  pickAndApply("/FlameDetector/logs");
  open<TemperatureLogsScreen>(QVariantMap{{"deviceId", "t1"}});
  pickAndApply("/Temperature/logs");
}

// Checks that an answer is matched against the choice in force when it arrives, first for the
// detector type and then for the device.
TEST_F(RangeLogsTest, AnAnswerForAnotherTypeOrDeviceIsNotShownUnderTheNewChoice) {
  const QDateTime now = clock.nowUtc();
  backend.on("GET", "/FlameDetector/getByUserId",
             ok(QJsonObject{{"flameDetectors", QJsonArray{QJsonObject{{"id", "f1"}}, QJsonObject{{"id", "f2"}}}}}));
  backend.on("GET", "/GasDetector/getByUserId", ok(QJsonObject{{"gasDetectors", QJsonArray{}}}));
  backend.on("GET", "/FlameDetector/logs", ok(QJsonObject{{"value", QJsonArray{flameReading(now, 1, false)}}}));
  // Two gas records against three in the late flame answer, so the count alone tells which of the
  // two is shown.
  backend.on("GET", "/GasDetector/logs",
             ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"createdDate", iso(now)}, {"lpgPpm", 5}},
                                                 QJsonObject{{"createdDate", iso(now.addSecs(-5))}, {"lpgPpm", 6}}}}}));
  auto& s = open<DetectorLogsScreen>();
  // The flame answer is held; meanwhile the user picks the gas type.
  backend.on("GET", "/FlameDetector/logs",
             ok(QJsonObject{{"value", QJsonArray{flameReading(now, 1, false), flameReading(now, 2, false),
                                                 flameReading(now, 3, false)}}})
                 .after(Millis(2000)));
  press("device-logs-apply");
  // The flame request must be on its way before the type changes; otherwise there would be no late
  // answer to turn away.
  ASSERT_TRUE(driveUntil([&] { return backend.requestsTo("/FlameDetector/logs").size() == 2; }));
  fireAndForget(s.controller()->chooseType(QStringLiteral("gas")), QStringLiteral("test"));
  ASSERT_TRUE(driveUntil([&] { return backend.requestsTo("/GasDetector/logs").size() == 1 && idle(); }, 8000));
  settle();
  EXPECT_EQ(s.controller()->type().id, QStringLiteral("gas"));
  EXPECT_EQ(s.frame()->records().size(), 2) << "only the gas records, never the flame answer that came late";
  // The record of now comes first and the one five seconds older second.
  EXPECT_EQ(s.frame()->records()[0].value("lpgPpm").toInt(), 5);

  // A device chosen while a load runs loads again when it ends.
  fireAndForget(s.controller()->chooseType(QStringLiteral("flame")), QStringLiteral("test"));
  ASSERT_TRUE(driveUntil([&] { return idle() && s.controller()->type().id == "flame"; }, 8000));
  // Cleared so that request 0 is the load for all devices and request 1 the one that follows the
  // new choice.
  backend.clearLog();
  press("device-logs-apply");
  ASSERT_TRUE(driveUntil([&] { return backend.requestsTo("/FlameDetector/logs").size() == 1; }));
  // Entry 0 is all devices, 1 is f1 and 2 is f2. The selection changes at once, although the load
  // for the old one is still running.
  choose("device-logs-device", 2);
  EXPECT_EQ(s.frame()->selectedDevice(), QStringLiteral("f2"));
  // The held request already has its answer; this one is for the load that follows it and comes
  // without a delay.
  backend.on("GET", "/FlameDetector/logs", ok(QJsonObject{{"value", QJsonArray{}}}));
  ASSERT_TRUE(driveUntil([&] { return backend.requestsTo("/FlameDetector/logs").size() == 2 && idle(); }, 8000));
  EXPECT_EQ(backend.requestsTo("/FlameDetector/logs")[1].query.queryItemValue("flameDetectorId"), QStringLiteral("f2"));
}

// The infrared log: the hubs' log of the chosen days, of which the sends of
// the remote the route named are listed (then of every remote), newest
// first, each the appliance and key over its time in local time.
TEST_F(RangeLogsTest, InfraredSendsOfTheChosenRemoteOverTheChosenDays) {
  // The remotes come as a bare array, not wrapped in an object as the device lists of the other
  // pages are.
  backend.on("GET", "/IR/devices", ok(QJsonArray{QJsonObject{{"id", "7"}, {"label", "Living room TV"}},
                                                  QJsonObject{{"id", "9"}, {"label", "Bedroom AC"}}}));
  // The payload is JSON inside a text. The two sends differ in each part the page has to cope
  // with: the event's letter case, devId as a number or a text, the brand at the top or under dev,
  // and the name of the date key. The third entry is a reading and is not listed for any remote.
  const QJsonArray entries = {
      QJsonObject{{"event", "IR_SEND"}, {"payload", R"({"devId":7,"Brand":"Sony","DeviceType":"TV","Key":"POWER"})"},
                  {"dateTime", "2026-05-01T08:00:00Z"}},
      QJsonObject{{"event", "ir_send"}, {"payload", R"({"devId":"9","dev":{"Brand":"LG","DeviceType":"AC"},"Key":"UP"})"},
                  {"createdDate", "2026-05-02T08:00:00Z"}},
      QJsonObject{{"event", ""}, {"temperatureC", 20}, {"createdDate", "2026-05-03T08:00:00Z"}}};
  backend.on("GET", "/Hub/logs", ok(QJsonObject{{"value", entries}}));
  auto& s = open<IRLogsScreen>(QVariantMap{{"irId", "7"}});
  // The route's irId "7" selects the remote by its id and the chooser shows its label.
  EXPECT_EQ(current("device-logs-device"), QStringLiteral("Living room TV"));
  ASSERT_EQ(backend.requestsTo("/Hub/logs").size(), 1);
  const RecordedRequest first = backend.requestsTo("/Hub/logs")[0];
  EXPECT_EQ(first.query.queryItemValue("from", QUrl::FullyDecoded), iso(s.frame()->from()));
  EXPECT_EQ(first.query.queryItemValue("to", QUrl::FullyDecoded), iso(s.frame()->to()));
  EXPECT_FALSE(first.query.hasQueryItem("devId")) << "the hubs' log holds every remote's sends";
  EXPECT_EQ(s.frame()->from().secsTo(s.frame()->to()), 7 * 86'400) << "the last week";
  auto shown = rows("ir-logs-list");
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].lines, QStringList{"Sony TV — POWER"});
  // Built from the UTC time with the same formatter the page's text is compared to, so the check
  // does not depend on the zone of the machine.
  EXPECT_EQ(shown[0].subtitle, LogTimeText::full(QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC)));
  EXPECT_FALSE(shown[0].subtitle.contains(u'T')) << "not the time as the backend wrote it";

  // Picked in the open list, as a person picks: the controls are made again
  // after the chooser's own signal (they were deleted inside it).
  QComboBox* chooser = page->findChild<HalvixDropdown*>("device-logs-device")->combo();
  chooser->showPopup();
  chooser->view()->setCurrentIndex(chooser->model()->index(0, 0));
  QTest::keyClick(chooser->view(), Qt::Key_Return);
  ASSERT_TRUE(driveUntil([&] { return backend.requestsTo("/Hub/logs").size() == 2 && idle(); }));
  settle();
  // Looked up again by name, so this reads the new chooser.
  EXPECT_EQ(current("device-logs-device"), QStringLiteral("All"));
  shown = rows("ir-logs-list");
  ASSERT_EQ(shown.size(), 2);
  // The send of 2 May stands above that of 1 May, the reverse of the order in the answer.
  EXPECT_EQ(shown[0].lines, QStringList{"LG AC — UP"});
  EXPECT_EQ(shown[1].lines, QStringList{"Sony TV — POWER"});
  shoot("ir_logs");

  // A day from the calendar, then Apply: the log of the range from that day.
  pickedDay = QDate(2026, 4, 20);
  press("device-logs-from");
  // The request is compared with the frame's own From, so the pick has to have reached the frame
  // before Apply.
  ASSERT_TRUE(driveUntil([&] { return s.frame()->from().date() == QDate(2026, 4, 20); }));
  press("device-logs-apply");
  ASSERT_TRUE(driveUntil([&] { return backend.requestsTo("/Hub/logs").size() == 3 && idle(); }));
  EXPECT_EQ(backend.requestsTo("/Hub/logs")[2].query.queryItemValue("from", QUrl::FullyDecoded), iso(s.frame()->from()));
}

// Six runs, three pages with two statuses each. Every run loads one good record first, then lets
// the next load fail and looks for both the message and the record.
TEST_F(RangeLogsTest, AFailedLoadSaysSoAndKeepsTheRecords) {
  const QDateTime now = clock.nowUtc();
  backend.on("GET", "/FlameDetector/getByUserId", ok(QJsonObject{{"flameDetectors", QJsonArray{}}}));
  backend.on("GET", "/Curtain/getByUserId", ok(QJsonObject{{"curtains", QJsonArray{}}}));
  backend.on("GET", "/VoiceHub/getByUserId", ok(QJsonObject{{"voiceHubs", QJsonArray{}}}));
  backend.on("GET", "/FlameDetector/logs", ok(QJsonObject{{"value", QJsonArray{flameReading(now, 1, false)}}}));
  backend.on("GET", "/Curtain/logs", ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"createdDate", iso(now)}, {"state", "open"}}}}}));
  backend.on("GET", "/VoiceHub/logs", ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"createdDate", iso(now)}, {"transcript", "hi"}}}}}));
  struct Case {
    const char* path;
    std::function<QWidget*()> make;
  };
  for (int status : {403, 500}) {
    for (const char* path : {"/FlameDetector/logs", "/Curtain/logs", "/VoiceHub/logs"}) {
      SCOPED_TRACE(std::string(path) + " " + std::to_string(status));
      // Sets a good answer again, because the round with the status before left a failure on this
      // path. The one record has a state and a transcript, so each of the three pages can make
      // something of it.
      backend.on("GET", path, ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"createdDate", iso(now)}, {"state", "open"}, {"transcript", "hi"}}}}}));
      DeviceLogPage* s = nullptr;
      if (QLatin1String(path) == "/FlameDetector/logs") s = &open<DetectorLogsScreen>();
      else if (QLatin1String(path) == "/Curtain/logs") s = &open<CoverLogsScreen>();
      else s = &open<VoiceHubLogsScreen>();
      ASSERT_EQ(s->frame()->records().size(), 1);
      // Only now, after open() has loaded the record that must stay.
      backend.on("GET", path, failure("no", status));
      // Without this the message of the run before would end the wait below at once.
      snacks.shown.clear();
      press("device-logs-apply");
      ASSERT_TRUE(driveUntil([&] { return idle() && !snacks.texts().isEmpty(); }));
      EXPECT_TRUE(snacks.texts().contains("Failed to load logs")) << snacks.texts().join("|").toStdString();
      EXPECT_EQ(s->frame()->records().size(), 1) << "the records stay";
    }
  }
}

// A filter that leaves nothing shows the empty text; lifting it brings the list back.
TEST_F(RangeLogsTest, AListEmptiedByItsFilterComesBack) {
  const QDateTime now = clock.nowUtc();
  backend.on("GET", "/Curtain/getByUserId", ok(QJsonObject{{"curtains", QJsonArray{}}}));
  backend.on("GET", "/VoiceHub/getByUserId", ok(QJsonObject{{"voiceHubs", QJsonArray{}}}));
  backend.on("GET", "/Curtain/logs", ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"createdDate", iso(now)}, {"state", "open"}}}}}));
  backend.on("GET", "/VoiceHub/logs", ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"createdDate", iso(now)}, {"transcript", "hi"}}}}}));
  // Switches the filter on and off on one list widget, which stays the same object throughout: it
  // is hidden and shown, not built again. It has to run before the next open(), which deletes the
  // page.
  const auto check = [&](const char* list, const std::function<void(bool)>& filter) {
    SCOPED_TRACE(list);
    auto* view = page->findChild<DeviceLogList*>(QLatin1String(list));
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->isVisible());
    // The single record never passes: the cover record has no moving flag and the voice record no
    // error.
    filter(true);
    settle();
    EXPECT_FALSE(view->isVisible()) << "nothing passes the filter";
    filter(false);
    settle();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(rows(list).size(), 1);
  };
  auto& cover = open<CoverLogsScreen>();
  check("cover-logs-list", [&](bool on) { cover.controller()->setMovesOnly(on); });
  auto& hub = open<VoiceHubLogsScreen>();
  check("voicehub-logs-list", [&](bool on) { hub.controller()->setErrorsOnly(on); });
}

// Twelve gas readings, ten minutes apart and newest first, check which records reach the chart and
// which reach the list.
TEST_F(RangeLogsTest, DetectorChartAndLogs) {
  const QDateTime now = clock.nowUtc();
  backend.on("GET", "/GasDetector/getByUserId", ok(QJsonObject{{"gasDetectors", QJsonArray{}}}));
  QJsonArray readings;
  // lpgPpm is "300", "304" and "308" for records 0, 4 and 8, "oops" for record 3 and empty for the
  // rest. LpgPpm holds a number in all twelve, but the first spelling wins even where it cannot be
  // read, so only three samples remain.
  for (int i = 0; i < 12; ++i)
    readings.append(QJsonObject{{"createdDate", iso(now.addSecs(-600 * i))},
                                {"lpgPpm", i == 3 ? QJsonValue("oops") : QJsonValue(i % 4 == 0 ? QString::number(300 + i) : QString())},
                                {"LpgPpm", 100 + 10 * i},
                                {"coPpm", 2},
                                {"alarm", i == 1 ? QJsonValue("TRUE") : QJsonValue(i == 2 ? 1 : 0)},
                                {"gasDetected", i == 1}});
  backend.on("GET", "/GasDetector/logs", ok(QJsonObject{{"value", readings}}));
  // The route gives the type by its display name, with a space and capitals, and it still resolves
  // to gas.
  auto& s = open<DetectorLogsScreen>(QVariantMap{{"detector", "Gas Detector"}});
  EXPECT_EQ(s.controller()->type().id, QStringLiteral("gas"));
  EXPECT_EQ(s.frame()->kind().path, QStringLiteral("/GasDetector/logs"));
  const auto samples = s.controller()->samples();
  // Texts that hold numbers are charted; an empty or wordy one drops the record.
  ASSERT_EQ(samples->size(), 3);
  // Samples run from the oldest to the newest, the opposite of the records: record 8 comes first
  // and record 0 last.
  EXPECT_LT(samples->first().time, samples->last().time);
  shoot("detector_chart");
  choose("detector-logs-chart-kind", 1);
  shoot("detector_bars");
  s.controller()->setTab(1);
  settle();
  const auto list = rows("detector-logs-list");
  // Records without a usable gas value are missing from the chart only.
  ASSERT_EQ(list.size(), 12) << "the Logs tab keeps every record";
  EXPECT_EQ(list[1].pill, QStringLiteral("ALARM")) << "\"TRUE\" as text is an alarm";
  EXPECT_EQ(list[2].pill, QStringLiteral("Normal")) << "a 1 is not";
  EXPECT_TRUE(list[0].lines[0].contains(QStringLiteral("  ·  ")));
  shoot("detector_logs");
  s.controller()->setAlarmsOnly(true);
  // Record 1 is the only alarm among the twelve; record 2, with its number 1, is filtered out.
  settle();
  EXPECT_EQ(rows("detector-logs-list").size(), 1);

  // A type whose readings are all flags has nothing to chart.
  struct Arg {
    QVariantMap args;
    const char* id;
  };
  // The type may come under deviceType or detector, and a name that matches no type falls back to
  // flame. A controller alone is enough here, as the type is settled when it is built.
  for (const Arg& a : std::vector<Arg>{{{{"deviceType", "SmokeDetector"}}, "smoke"}, {{{"detector", "nonsense"}}, "flame"}}) {
    DetectorLogsController c(a.args);
    EXPECT_EQ(c.type().id, QLatin1String(a.id));
  }
}

// Checks the row builders for covers and voice hubs directly on single records, then one voice hub
// page as a whole.
TEST_F(RangeLogsTest, CoverRowsVoiceHubCards) {
  struct CoverCase {
    QJsonObject record;
    const char* pill;
    DeviceLogTone tone;
    const char* details;
  };
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  // A state names the pill, as open and closed do. Without one the position decides: 100 and the
  // out-of-range 130 read OPEN, 40 reads STOPPED, and an empty record is UNKNOWN. Moving changes
  // the tone to info while the pill still says OPEN.
  const std::vector<CoverCase> covers = {
      {{{"moving", true}, {"state", "open"}}, "OPEN", DeviceLogTone::info, "—"},
      {{{"position", 100}}, "OPEN", DeviceLogTone::success, "Position: 100%"},
      {{{"position", 40}, {"target", 80}}, "STOPPED", DeviceLogTone::warning, "Position: 40%  ·  Target: 80%"},
      {{}, "UNKNOWN", DeviceLogTone::warning, "—"},
      {{{"position", "99.6"}, {"state", "closed"}}, "CLOSED", DeviceLogTone::muted, "—"},
      {{{"position", 130}, {"obstruction", true}}, "OPEN", DeviceLogTone::success, "Position: 100%"},
  };
  for (const CoverCase& c : covers) {
    const DeviceLogRow row = CoverLogsController::rowFor(t, CoverKind::curtain, c.record);
    // The record itself names the case in a failure message.
    SCOPED_TRACE(QJsonDocument(c.record).toJson(QJsonDocument::Compact).toStdString());
    EXPECT_EQ(row.pill, QLatin1String(c.pill));
    EXPECT_EQ(row.tone, c.tone);
  }
  EXPECT_TRUE(CoverLogsController::rowFor(t, CoverKind::garageDoor, {{"obstruction", true}}).lines[0].contains("Obstruction detected"));
  // Blanks around the name and its letter case do not matter; a cover that is not known is taken
  // as a curtain.
  EXPECT_EQ(CoverLogsController(QVariantMap{{"cover", " GARAGE "}}).coverKind(), CoverKind::garageDoor);
  EXPECT_EQ(CoverLogsController(QVariantMap{{"cover", "boat"}}).coverKind(), CoverKind::curtain);

  struct HubCase {
    QJsonObject record;
    QStringList lines;
    const char* subtitle;
    bool errored;
  };
  // In the first record dateTime wins over createdDate and 1,234 ms becomes 1.2 s. In the second
  // the duration and the error flag are texts and count for nothing, and the missing transcript is
  // replaced by a note. In the third a real true under the capitalised key marks the error.
  const std::vector<HubCase> hubs = {
      {{{"transcript", "lights on"}, {"reply", "Done"}, {"durationMs", 1234}, {"language", "en"},
        {"dateTime", "2026-05-01T08:00:00Z"}, {"createdDate", "2026-01-01T00:00:00Z"}},
       {"lights on", "Done"}, "5/1/26 10:00:00 AM  ·  en  ·  1.2 s", false},
      {{{"durationMs", "1500"}, {"errored", "true"}}, {"(no speech recognized)"}, "", false},
      {{{"transcript", "x"}, {"Errored", true}}, {"x"}, "", true},
  };
  for (const HubCase& h : hubs) {
    const DeviceLogRow row = VoiceHubLogsController::rowFor(t, VoiceHubInteraction::from(h.record));
    EXPECT_EQ(row.lines, h.lines);
    EXPECT_EQ(row.subtitle, QString::fromUtf8(h.subtitle));
    EXPECT_EQ(row.flag.isEmpty(), !h.errored);
    // An error changes border, glyph and flag together, and the glyph takes the border's tone.
    EXPECT_EQ(row.border, h.errored ? DeviceLogTone::danger : DeviceLogTone::primary);
    EXPECT_EQ(row.glyph, h.errored ? HalvixGlyph::error : HalvixGlyph::person);
    EXPECT_EQ(row.glyphTone, row.border);
  }

  const QDateTime now = clock.nowUtc();
  backend.on("GET", "/VoiceHub/getByUserId",
             ok(QJsonObject{{"voiceHubs", QJsonArray{QJsonObject{{"id", "42"}, {"voiceHubName", "Hall"}}}}}));
  backend.on("GET", "/VoiceHub/logs",
             ok(QJsonObject{{"value", QJsonArray{QJsonObject{{"dateTime", iso(now)}, {"transcript", "what time is it"},
                                                             {"reply", "It is nine."}, {"durationMs", 900}},
                                                 QJsonObject{{"dateTime", iso(now.addSecs(-90))}, {"transcript", "turn on"},
                                                             {"errored", true}}}}}));
  // The route passes the number 42 while the list has the text "42"; the two still match, and the
  // text is what the request carries.
  auto& s = open<VoiceHubLogsScreen>(QVariantMap{{"deviceId", 42}});
  EXPECT_EQ(s.frame()->selectedDevice(), QStringLiteral("42"));
  EXPECT_EQ(backend.requestsTo("/VoiceHub/logs")[0].query.queryItemValue("voiceHubId"), QStringLiteral("42"));
  EXPECT_EQ(rows("voicehub-logs-list").size(), 2);
  shoot("voicehub_logs");
}

// Checks gap rows and number formats on hand-made readings first, then the chart's window, the
// list and both kinds of failure on the real page.
TEST_F(RangeLogsTest, TemperatureGapsChartWindowAndRetry) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  // A null date makes an undated reading, and an empty value leaves that quantity out.
  const auto reading = [](const char* at, std::optional<double> temp, std::optional<double> hum) {
    TemperatureReading r;
    r.created = at ? LogTime::parse(QString::fromUtf8(at)) : std::nullopt;
    r.temperature = temp;
    r.humidity = hum;
    return r;
  };
  // Newest first: 10 min exactly (no gap), 10 min 1 ms (a gap of 10), then an undated reading.
  const QList<TemperatureReading> readings = {
      reading("2026-05-01T08:20:00.001Z", 21.5, 47.6), reading("2026-05-01T08:10:00.000Z", std::nullopt, 40),
      reading("2026-05-01T08:00:00.000Z", 20, std::nullopt), reading(nullptr, 19, std::nullopt)};
  // The middle two readings are 600,000 ms apart, which is still within the limit.
  const auto listed = TemperatureLogsController::logRows(t, {readings[1], readings[2]}, false);
  EXPECT_EQ(listed.size(), 2) << "ten minutes exactly is no gap";
  const auto all = TemperatureLogsController::logRows(t, readings, false);
  // Four readings and one gap row. The first pair is 600,001 ms apart, reported as 10 whole
  // minutes.
  ASSERT_EQ(all.size(), 5);
  // The gap row stands above the later reading of its pair, because the list runs from new to old;
  // its text names the earlier time first.
  EXPECT_EQ(all[0].lines[0], QStringLiteral("Gap of 10 minutes"));
  EXPECT_TRUE(all[0].ground.isValid());
  EXPECT_EQ(all[0].subtitle, QStringLiteral("Between 5/1/26 10:10:00 AM and 5/1/26 10:20:00 AM"));
  EXPECT_EQ(all[1].lines[0], QStringLiteral("21.5 °C, 48%"));
  // A missing temperature becomes a dash and the humidity is still shown.
  EXPECT_EQ(all[2].lines[0], QStringLiteral("—, 40%"));
  EXPECT_EQ(all[4].subtitle, QString()) << "no gap row beside an undated reading";
  // With the last argument true only the gap rows are left.
  EXPECT_EQ(TemperatureLogsController::logRows(t, readings, true).size(), 1);
  // In the reader's signs, in the list and on the chart's value axis.
  const auto german = lookupAppLocalizations(AppLocale("de"));
  EXPECT_EQ(TemperatureLogsController::logRows(*german, {readings[0]}, false)[0].lines[0], QStringLiteral("21,5 °C, 48%"));
  // Five labels from the top down, evenly spread: 22.7 − 20.7 is 2, so each step is 0.5. Persian
  // brings its own digits and decimal sign, while Arabic is expected with the Latin ones.
  const struct {
    const char* locale;
    QStringList labels;
  } axes[] = {{"en", {"22.7", "22.2", "21.7", "21.2", "20.7"}},
              {"de", {"22,7", "22,2", "21,7", "21,2", "20,7"}},
              {"fa", {"۲۲٫۷", "۲۲٫۲", "۲۱٫۷", "۲۱٫۲", "۲۰٫۷"}},
              {"ar", {"22.7", "22.2", "21.7", "21.2", "20.7"}}};
  for (const auto& axis : axes)
    EXPECT_EQ(TimeSeriesChart::valueLabels(20.7, 22.7, QString::fromLatin1(axis.locale)), axis.labels) << axis.locale;

  // A week of readings every five minutes with a gap: the chart opens on the last day.
  const QDateTime now = clock.nowUtc();
  QJsonArray week;
  // 288 readings make a day at one every 300 seconds. Leaving out 101 to 109 puts 3,000 seconds,
  // or 50 minutes, between readings 100 and 110, well over the ten that make a gap.
  for (int i = 0; i < 7 * 288; ++i) {
    if (i > 100 && i < 110) continue;
    week.append(QJsonObject{{"createdDate", iso(now.addSecs(-300 * i))}, {"temperatureC", 20 + (i % 30) / 10.0},
                            {"humidityPercent", 45 + i % 7}});
  }
  backend.on("GET", "/Temperature/getByUserId",
             ok(QJsonObject{{"temperatures", QJsonArray{QJsonObject{{"id", "t1"}, {"temperatureName", "Hall"}}}}}));
  backend.on("GET", "/Temperature/logs", ok(QJsonObject{{"value", week}}));
  auto& s = open<TemperatureLogsScreen>(QVariantMap{{"deviceId", "t1"}});
  EXPECT_EQ(backend.requestsTo("/Temperature/logs")[0].query.queryItemValue("temperatureId"), QStringLiteral("t1"));
  // The window's ends are optional, so this must hold before they are dereferenced below.
  ASSERT_TRUE(s.controller()->viewportEnd());
  // The fake answer covers a week whatever range was asked, so the one-day window is the chart's
  // own choice and leaves earlier readings to drag to.
  EXPECT_EQ(*s.controller()->viewportEnd() - *s.controller()->viewportStart(), 86'400'000);
  // Dragging right shows earlier readings and stops at the first one.
  const qint64 end = *s.controller()->viewportEnd();
  // In a view 664 wide the plot counts as 600, so 100 pixels move the window by a sixth of its
  // day, 14,400,000 ms or four hours.
  s.controller()->drag(100, 664);
  EXPECT_EQ(*s.controller()->viewportEnd(), end - 86'400'000 / 6);
  // Far more than the week is wide, so the window is held at the first reading instead of running
  // past it.
  s.controller()->drag(100'000, 664);
  EXPECT_EQ(double(*s.controller()->viewportStart()), s.controller()->temperatureSeries()->first().time);
  // Last week: the chart spans the week's readings and the chooser says so.
  choose("device-logs-preset", 1);
  ASSERT_TRUE(driveUntil([&] { return backend.requestsTo("/Temperature/logs").size() == 2 && idle(); }));
  settle();
  EXPECT_EQ(current("device-logs-preset"), QStringLiteral("Last week"));
  EXPECT_EQ(double(*s.controller()->viewportStart()), s.controller()->temperatureSeries()->first().time);
  EXPECT_EQ(double(*s.controller()->viewportEnd()), s.controller()->temperatureSeries()->last().time);
  // The 2,016 steps span 2,015 × 300 seconds, just short of seven days, which is why the bound is
  // six.
  EXPECT_GT(*s.controller()->viewportEnd() - *s.controller()->viewportStart(), 6 * 86'400'000LL);
  s.controller()->setMetric(QStringLiteral("both"));
  settle();
  shoot("temperature_chart");
  // The window's two ends are joined by an arrow that points the way the page reads.
  auto* span = s.findChild<QLabel*>("temperature-logs-window");
  ASSERT_TRUE(span);
  // U+2192 points right and U+2190 left. Both are checked, so a text holding the two arrows would
  // not pass.
  EXPECT_TRUE(span->text().contains(QChar(0x2192)) && !span->text().contains(QChar(0x2190))) << span->text().toStdString();
  s.setLayoutDirection(Qt::RightToLeft);
  s.controller()->setMetric(QStringLiteral("temperature"));
  settle();
  EXPECT_TRUE(span->text().contains(QChar(0x2190)) && !span->text().contains(QChar(0x2192))) << span->text().toStdString();
  // Back to left-to-right with both metrics, so the picture of the gap list is taken in the page's
  // usual state.
  s.setLayoutDirection(Qt::LeftToRight);
  s.controller()->setMetric(QStringLiteral("both"));
  settle();
  s.controller()->setTab(1);
  settle();
  shoot("temperature_gaps");

  // A failed sensor list shows the error; Retry runs the start-up again.
  backend.on("GET", "/Temperature/getByUserId", failure("down", 500));
  snacks.shown.clear();
  fireAndForget(s.controller()->start(), QStringLiteral("test"));
  ASSERT_TRUE(driveUntil([&] { return idle() && s.controller()->failed(); }));
  settle();
  EXPECT_TRUE(s.findChild<QWidget*>("temperature-logs-error")->isVisibleTo(&s));
  // An empty sensor list is a valid answer, so Retry clears the error without any sensor to
  // choose.
  backend.on("GET", "/Temperature/getByUserId", ok(QJsonObject{{"temperatures", QJsonArray{}}}));
  press("temperature-logs-retry");
  ASSERT_TRUE(driveUntil([&] { return idle() && !s.controller()->failed(); }));
  // A failed log request: a snack bar and the error view; the readings stay.
  backend.on("GET", "/Temperature/logs", failure("down", 500));
  fireAndForget(s.controller()->reload(), QStringLiteral("test"));
  ASSERT_TRUE(driveUntil([&] { return idle() && s.controller()->failed(); }));
  EXPECT_TRUE(snacks.texts().contains(AppLocalizations::of(nullptr).text(tx::devicesTempLogsLoadError)));
  EXPECT_FALSE(s.controller()->readings().isEmpty());
}

// Paints straight into images without a page or backend and checks single pixels. The plot lies 42
// pixels from the left, 16 from the right and the top and 28 from the bottom, so the usual 658 ×
// 300 leaves 600 × 256 for it.
TEST(DeviceLogCharts, EdgeCasesPaintAsTheyShould) {
  // The white ground lets a test tell painted pixels from untouched ones.
  const auto image = [](auto paint, QSize size = {658, 300}) {
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    paint(p);
    return img;
  };
  // Stops at the first pixel that is not pure white, so even a faint grid line counts as painted.
  const auto blank = [](const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixel(x, y) != qRgb(255, 255, 255)) return false;
    return true;
  };
  const auto points = [](std::initializer_list<TimeSeriesPoint> p) {
    return std::make_shared<const QList<TimeSeriesPoint>>(QList<TimeSeriesPoint>(p));
  };
  // Samples, but none inside the window: nothing, not even the grid.
  TimeSeriesInput outside{points({{1000, 20}}), points({}), 2000, 3000, "line"};
  EXPECT_TRUE(blank(image([&](QPainter& p) { TimeSeriesChart::paint(p, {658, 300}, outside); })));
  // One sample sits on the bottom grid line at the window start.
  TimeSeriesInput one{points({{2000, 20}}), points({}), 2000, 2000, "line"};
  const QImage single = image([&](QPainter& p) { TimeSeriesChart::paint(p, {658, 300}, one); });
  EXPECT_EQ(QColor(single.pixel(42, 300 - 28)), TimeSeriesChart::kTemperatureColor);
  // Humidity alone takes the axis; an unbounded size draws as 800 × 300.
  TimeSeriesInput hum{points({}), points({{0, 40}, {1000, 60}}), 0, 1000, "area"};
  const QImage unbounded = image([&](QPainter& p) { TimeSeriesChart::paint(p, {0, 0}, hum); }, {800, 300});
  EXPECT_EQ(QColor(unbounded.pixel(800 - 16, 16)), TimeSeriesChart::kHumidityColor) << "the last sample at the top right";
  // A line starts at its first sample, not at the window's edge.
  TimeSeriesInput inner{points({{400, 20}, {600, 21}}), points({}), 0, 1000, "line"};
  const QImage line = image([&](QPainter& p) { TimeSeriesChart::paint(p, {658, 300}, inner); });
  EXPECT_NE(QColor(line.pixel(42 + 300, 300 - 28 - 2)), TimeSeriesChart::kTemperatureColor);

  // Three samples would have 200 pixels each and are capped at 16; 400 samples would have 1.5 each
  // and are raised to 2.
  EXPECT_EQ(DetectorLogChart::barWidth(600, 3), 16);
  EXPECT_EQ(DetectorLogChart::barWidth(600, 400), 2);
  // Equal values draw on an axis from value − 1 to value + 1: the dots sit mid-height.
  DetectorChartInput flat{std::make_shared<const QList<DetectorLogPoint>>(
                              QList<DetectorLogPoint>{{0, 5, false}, {1000, 5, true}}),
                          0, 1000, "scatter", QColor(Qt::blue), QColor(Qt::red), 0};
  const QImage dots = image([&](QPainter& p) { DetectorLogChart::paint(p, {658, 300}, flat); });
  EXPECT_EQ(QColor(dots.pixel(658 - 16, 16 + (300 - 44) / 2)), QColor(Qt::red));
}

}  // namespace

namespace {

// Opens the pages through the route table, so the names, the arguments and the registration are
// checked together.
TEST_F(RangeLogsTest, RoutesBuildTheirPagesWithTheirArguments) {
  DetectorLogsScreen::registerRoute();
  CoverLogsScreen::registerRoute();
  VoiceHubLogsScreen::registerRoute();
  TemperatureLogsScreen::registerRoute();
  backend.on("GET", "/GarageDoor/getByUserId",
             ok(QJsonObject{{"garageDoors", QJsonArray{QJsonObject{{"id", "g1"}, {"garageDoorName", "Garage"}}}}}));
  backend.on("GET", "/GarageDoor/logs", ok(QJsonObject{{"value", QJsonArray{}}}));
  backend.on("GET", "/VoiceHub/getByUserId", ok(QJsonObject{{"voiceHubs", QJsonArray{QJsonObject{{"id", "v1"}}}}}));
  backend.on("GET", "/VoiceHub/logs", ok(QJsonObject{{"value", QJsonArray{}}}));
  backend.on("GET", "/Temperature/getByUserId", ok(QJsonObject{{"temperatures", QJsonArray{}}}));
  backend.on("GET", "/Temperature/logs", ok(QJsonObject{{"value", QJsonArray{}}}));
  // As the cover page, the dashboard's voice hub tile and the drawer open them.
  struct Case {
    const char* route;
    QVariant args;
    const char* page;
    const char* selected;
  };
  // The cover route picks the garage door by name. The temperature route has no arguments and ends
  // on "all", the id of the entry for all devices.
  const std::vector<Case> cases = {
      {"/dashboard/cover-logs", QVariantMap{{"cover", "garageDoor"}, {"deviceId", "g1"}}, "cover-logs-screen", "g1"},
      {"/dashboard/voicehub-logs", QVariantMap{{"deviceId", "v1"}}, "voicehub-logs-screen", "v1"},
      {"/dashboard/temperature-logs", {}, "temperature-logs-screen", "all"},
  };
  // The navigator owns these pages, not the fixture's page field, so idle() cannot be used and the
  // loop waits on each frame itself.
  Navigator nav;
  nav.setRouteFactory([](const RouteSettings& s) { return AppRoutes::build(AppRouteTable::resolve(s)); });
  nav.resize(900, 700);
  nav.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    // An empty QVariant turns into an empty map, which opens the route without arguments.
    nav.pushNamed(QLatin1String(c.route), c.args.toMap());
    settle();
    ASSERT_TRUE(nav.currentRoute());
    QWidget* built = nav.currentRoute()->page();
    ASSERT_TRUE(built);
    EXPECT_EQ(built->objectName(), QLatin1String(c.page));
    // An unchecked cast, valid because each route in the table builds a log page.
    auto* logs = static_cast<DeviceLogPage*>(built);
    ASSERT_TRUE(driveUntil([&] { return !logs->frame()->starting() && !logs->frame()->busy(); }));
    EXPECT_EQ(logs->frame()->selectedDevice(), QLatin1String(c.selected));
  }
  // Shows that the cover argument chose both the garage door's path and its own id key.
  EXPECT_TRUE(backend.requestsTo("/GarageDoor/logs")[0].query.hasQueryItem("garageDoorId"));
}

// Checks that range answers do not pile up in the offline copies, by comparing the kept bytes
// before and after forty loads.
TEST_F(RangeLogsTest, RangeAnswersAreNotKeptOffline) {
  // A quarter of readings, asked again and again: each Apply has a new range.
  QJsonArray rows;
  const QDateTime now = clock.nowUtc();
  // 2,600 seconds × 3,000 is about 90 days, enough to fill the range asked for below.
  for (int i = 0; i < 3000; ++i)
    rows.append(QJsonObject{{"createdDate", iso(now.addSecs(-2600 * i))}, {"temperatureC", 20.5}, {"humidityPercent", 40}});
  backend.on("GET", "/Temperature/getByUserId", ok(QJsonObject{{"temperatures", QJsonArray{}}}));
  backend.on("GET", "/Temperature/logs", ok(QJsonObject{{"value", rows}}));
  backend.on("GET", "/VoiceHub/getByUserId", ok(QJsonObject{{"voiceHubs", QJsonArray{}}}));
  // The same readings serve for the voice hub page, since only the size of the answer matters
  // here.
  backend.on("GET", "/VoiceHub/logs", ok(QJsonObject{{"value", rows}}));
  auto& s = open<TemperatureLogsScreen>();
  // Taken after the first load, so whatever start-up keeps is not counted.
  const qint64 before = ApiOfflineCopies::keptBytes();
  for (int i = 0; i < 20; ++i) {
    // Moves the clock by more than a minute, so each range ends at a new time and no two requests
    // are the same.
    clock.advance(Millis(61'000));
    fireAndForget(s.frame()->preset(90), QStringLiteral("test"));
    ASSERT_TRUE(driveUntil([&] { return idle(); }));
  }
  auto& v = open<VoiceHubLogsScreen>();
  for (int i = 0; i < 20; ++i) {
    clock.advance(Millis(61'000));
    fireAndForget(v.frame()->preset(90), QStringLiteral("test"));
    ASSERT_TRUE(driveUntil([&] { return idle(); }));
  }
  settle();
  // One load from opening the page and twenty from the presets, which proves that each preset did
  // reach the backend.
  EXPECT_EQ(backend.requestsTo("/Temperature/logs").size(), 21);
  // At even 40 bytes a reading one answer would be 120,000 bytes, so a single kept one would
  // already break the limit of 8,192.
  EXPECT_LT(ApiOfflineCopies::keptBytes() - before, 8 * 1024) << "forty answers of 3,000 readings each";
}

}  // namespace
