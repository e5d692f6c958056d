// The agent page in the running app, found by object name: loading, the
// create view, the tabs, schedule and host changes on the wire, activity
// counts, the provider order, and pictures in each look.

#include "qov_agent_world.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/design_system/widgets/halvix_reorderable_list.h"
#include "core/i18n/locale_controller.h"
#include "core/shared/navigation/navigator.h"
#include "core/theme/app_theme.h"
#include "core/widgets/pages/page_opener.h"
#include "features/qov_agent/presentation/screens/qov_agent_screen.h"
#include "features/qov_agent/presentation/widgets/run_card.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/settings.h"
#include "shell/navigation/my_app.h"
#include "support/recording_presenter.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

using namespace qov_agent;

namespace {

// Runs the app on the fake backend, works the agent page with mouse events and reads the outcome
// from widgets, the controller and the recorded requests. Answers must be set before open(),
// because the page loads as it opens. open() starts the app if there is none and waits for the
// page; click() acts on a named widget and ends in settle(), which lets queued work finish before
// the next lookup. Changes are then awaited with waitForPuts() and compared as sent. The
// presenter, the motion setting, the language and the theme belong to the whole process, so a test
// that changes one must put it back.
class QovScreenTest : public QovAgentWorld {
protected:
  void SetUp() override {
    QovAgentWorld::SetUp();
    // The recorder notes the short messages and hands panels on to the presenter in place so far.
    // That one has to be fetched before the recorder is installed, or the recorder would point to
    // itself.
    snacks.panels = &HalvixOverlayPresenter::instance();
    HalvixOverlayPresenter::setInstance(&snacks);
    HalvixMotion::setReduced(true);
  }
  void TearDown() override {
    // The app goes first, while the recorder and the fake backend that its widgets use are still
    // there.
    app.reset();
    HalvixMotion::setReduced(false);
    HalvixOverlayPresenter::setInstance(nullptr);
    QovAgentWorld::TearDown();
  }

  // A failed ASSERT leaves this function but not the test, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE. The same holds for open() and waitForPuts().
  void launch() {
    app = std::make_unique<MyApp>();
    app->resize(900, 1300);
    app->show();
    ASSERT_TRUE(driveUntil(clock, [&] { return app->navigator()->currentName() == "/dashboard"; }, 8000));
  }
  // The page opened as the AI hub opens it, on `tab`.
  void open(int tab = 0, bool waitLoaded = true) {
    // A running app is used again, so a second open() puts another page on the same navigator. A
    // test that needs a clean start resets the app first.
    if (!app) {
      ASSERT_NO_FATAL_FAILURE(launch());
    }
    PageOpener::screen(app->navigator(), "QovAgentScreen", "/dashboard/qov-agent", tab);
    ASSERT_TRUE(waitFor([&] { return screen() != nullptr; }));
    // Turned off to look at the page while its first load is still under way.
    if (waitLoaded) {
      ASSERT_TRUE(waitFor([&] { return !screen()->controller()->loading(); }));
    }
    settle();
  }
  QovAgentScreen* screen() const { return find<QovAgentScreen>("qov-agent-screen"); }
  QovAgentController& ctl() const { return *screen()->controller(); }
  // Pages below the current one can hold widgets of the same name, so the search goes from the
  // last found to the first and takes a visible one. Null therefore means not visible, whether the
  // widget is hidden or was never built.
  template <typename T = QWidget>
  T* find(const QString& name) const {
    if (!app) return nullptr;
    const auto all = app->findChildren<T*>(name);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)->isVisible()) return *it;
    return nullptr;
  }
  // Deferred deletes run here as the app's own loop runs them: a theme or
  // language change made from the test body rebuilds pages, and the old ones
  // would otherwise stay in the tree and be restyled on every later change.
  void settle() {
    // Handling one event can post another or set a timer, so one round is not enough. The eight
    // rounds move the test clock by 400 ms in all.
    for (int i = 0; i < 8; ++i) {
      clock.advance(Millis(50));
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  bool waitFor(const std::function<bool()>& done) { return driveUntil(clock, done, 5000, Millis(20)); }
  // Ends by settling, so two calls are two separate presses and not a quick double press.
  void click(const QString& name) {
    QWidget* w = find(name);
    ASSERT_TRUE(w) << name.toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }
  const AppLocalizations& t() const { return AppLocalizations::of(nullptr); }
  QString text(const QString& name) const {
    auto* label = find<QLabel>(name);
    // A missing label gives an empty text, so the comparison in the test fails instead of the
    // process crashing on a null pointer.
    return label ? label->text() : QString();
  }
  // The last schedule sent, as its compact JSON.
  QByteArray lastPut() const { return puts().isEmpty() ? QByteArray() : puts().last().body; }
  // Counts all saves since the log was last cleared, so a test passes a rising number: 1 for its
  // first change, 2 for the next. A PUT is recorded before its answer is handled, hence the
  // settling afterwards.
  void waitForPuts(int count) { ASSERT_TRUE(waitFor([&] { return puts().size() >= count; })); settle(); }

  // Takes one view in three looks: the name "overview" gives overview_light.png, overview_dark.png
  // and overview_rtl.png. The callback runs after each change of language and theme, because these
  // rebuild the page and whatever it had selected must be chosen again.
  void shots(const QString& name, const std::function<void()>& show) {
    struct Look {
      const char* lang;
      HalvixThemeMode mode;
      const char* suffix;
    };
    // The folder comes from the environment if it is set there, otherwise from the system's
    // temporary path.
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("qov_agent"));
    QDir().mkpath(dir.path());
    for (const Look& look : {Look{"en", HalvixThemeMode::light, "light"}, Look{"en", HalvixThemeMode::dark, "dark"},
                             Look{"ar", HalvixThemeMode::light, "rtl"}}) {
      runTask(LocaleController::instance().setLocale(AppLocale(look.lang)));
      runTask(AppTheme::setMode(look.mode));
      clock.advance(Millis(1000));
      settle();
      show();
      settle();
      // Checks that the picture could be written; what it shows is not compared with anything.
      EXPECT_TRUE(app->grab().save(dir.filePath(name + "_" + look.suffix + ".png")));
    }
    // Language and theme outlive the app, so both return to following the system before the next
    // test.
    runTask(LocaleController::instance().setLocale(std::nullopt));
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settle();
  }

  RecordingPresenter snacks;
  std::unique_ptr<MyApp> app;
};

TEST_F(QovScreenTest, SpinnerThenCreateViewAndADoublePressCreatesOneAgent) {
  // The list of agents is held back for 2000 ms, which leaves time to see the spinner. The step of
  // 2100 ms below goes past it.
  backend.enqueue("GET", "/api/agent/agents", FakeReply::json(QJsonObject{{"agents", QJsonArray{}}}).after(Millis(2000)));
  ASSERT_NO_FATAL_FAILURE(open(0, false));
  EXPECT_NE(find("qov-spinner"), nullptr);
  EXPECT_EQ(find("qov-create-agent"), nullptr);
  clock.advance(Millis(2100));
  ASSERT_TRUE(waitFor([&] { return find("qov-create-agent") != nullptr; }));
  EXPECT_EQ(find("qov-tabs"), nullptr);

  // The answer takes 500 ms, so the creation is still under way while the further presses arrive.
  backend.enqueue("POST", "/api/agent/agents",
                  FakeReply::json(QJsonObject{{"id", "new-1"}, {"state", "created"}}, 201).after(Millis(500)));
  QWidget* button = find("qov-create-agent");
  // Sent directly and not through click(), so the event loop gets no full turn between the two
  // presses. The third one goes to whatever create button is visible by then, in case the view was
  // rebuilt.
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  if (QWidget* again = find("qov-create-agent")) QTest::mouseClick(again, Qt::LeftButton, {}, again->rect().center());
  clock.advance(Millis(600));
  ASSERT_TRUE(waitFor([&] { return find("qov-tabs") != nullptr; }));
  int posts = 0;
  for (const RecordedRequest& r : backend.requestsTo("/api/agent/agents")) posts += r.method == u"POST";
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(find("qov-data-source-banner"), nullptr) << "live data has no banner";
  EXPECT_EQ(text("qov-header-subtitle"), "Your personal AI agent");
}

TEST_F(QovScreenTest, PreviewOpensOnTheAskedTabWithTheBanner) {
  runtime.failWith(404);
  ASSERT_NO_FATAL_FAILURE(open(4));
  EXPECT_EQ(screen()->selectedTab(), 4);
  EXPECT_NE(find("qov-tasks-tab"), nullptr);
  QWidget* header = find("qov-header");
  QWidget* banner = find("qov-data-source-banner");
  QWidget* tabs = find("qov-tab-bar");
  // Stops here if one of the three is missing, since the lines below read their positions.
  ASSERT_TRUE(header && banner && tabs);
  EXPECT_LT(header->y(), banner->y());
  EXPECT_LT(banner->y(), tabs->y());
  click("qov-tab-1");
  EXPECT_EQ(screen()->selectedTab(), 1);
  // The list opens on runs with activity, which hides one quiet run of the three. The second
  // segment shows them all.
  EXPECT_EQ(text("qov-runs-count"), "RUNS · 2 of 3");
  auto* filter = find<HalvixSegmented>("qov-activity-filter");
  ASSERT_TRUE(filter);
  // The segments are painted parts of one widget and cannot be found by name, so the press goes to
  // the middle of segment 1.
  QTest::mouseClick(filter, Qt::LeftButton, {}, filter->segmentRect(1).center().toPoint());
  settle();
  EXPECT_EQ(text("qov-runs-count"), "RUNS · 3");
  // Pausing in preview is local and sends nothing.
  click("qov-tab-0");
  backend.clearLog();
  click("qov-pause");
  EXPECT_EQ(ctl().agent()->state, AgentState::paused);
  // The buttons follow the state: a paused agent can be started or stopped, but not paused again.
  EXPECT_NE(find("qov-start"), nullptr);
  EXPECT_NE(find("qov-stop"), nullptr);
  EXPECT_EQ(find("qov-pause"), nullptr);
  EXPECT_TRUE(backend.requestsTo("/api/agent/agents/qov-agent-preview/pause").isEmpty());
}

// Live, with the runs or the hosts unread: their samples stand in, and the
// page says so rather than showing made-up runs as the agent's own.
TEST_F(QovScreenTest, LiveRunsOrHostsThatCannotBeReadAreShownAsSamplesUnderABanner) {
  // The first case fails nothing. It shows that the banner comes from the failure and is not
  // simply there on each live page.
  const struct {
    const char* failing;
    bool banner;
  } cases[] = {{nullptr, false}, {"/api/agent/agents/a1/runs", true}, {"/api/agent/hosts", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.failing ? k.failing : "nothing fails");
    // Each case needs its own app, or open() would add a page to the one left by the case before.
    app.reset();
    seed();
    if (k.failing) backend.enqueue("GET", k.failing, FakeReply::json(QJsonObject{{"error", "down"}}, 500));
    ASSERT_NO_FATAL_FAILURE(open(1));
    EXPECT_EQ(ctl().dataSource(), QovAgentDataSource::live);
    QWidget* banner = find("qov-data-source-banner");
    // Checked in both directions, so the case without a failure passes with no banner and leaves
    // the loop round just below.
    ASSERT_EQ(banner != nullptr, k.banner);
    if (!banner) continue;
    QStringList lines;
    for (auto* label : banner->findChildren<QLabel*>()) lines << label->text();
    EXPECT_TRUE(lines.contains(t().text(tx::aiQovSampleStandInsMsg))) << lines.join(" | ").toStdString();
    EXPECT_FALSE(lines.contains(t().text(tx::aiQovPreviewDataMsg))) << "live: changes are not kept here";
  }
}

// The sample agent belongs to the page: in Persian its words are Persian, and
// its run is the preview's, not one going on. A live agent's words are the
// user's, whatever they say.
TEST_F(QovScreenTest, TheSampleAgentSpeaksTheReadersLanguageAndItsRunIsThePreviews) {
  // The destructor puts the language back even when a failed ASSERT leaves the test early;
  // TearDown() does not do it.
  struct LocaleBack {
    ~LocaleBack() { runTask(LocaleController::instance().setLocale(std::nullopt)); }
  } localeBack;
  runTask(LocaleController::instance().setLocale(AppLocale("fa")));
  const std::unique_ptr<AppLocalizations> fa = lookupAppLocalizations(AppLocale("fa"));
  const auto pill = [&] {
    QStringList words;
    if (QWidget* p = find("qov-state-pill"))
      for (auto* label : p->findChildren<QLabel*>()) words << label->text();
    return words.join(u' ').trimmed();
  };
  runtime.failWith(404);
  ASSERT_NO_FATAL_FAILURE(open(0));
  EXPECT_EQ(text("qov-header-title"), fa->text(tx::aiQovQovAgent));
  EXPECT_EQ(text("qov-header-subtitle"), fa->text(tx::aiQovSampleAgentSystem));
  EXPECT_EQ(pill(), fa->text(tx::aiQovPreviewData));
  EXPECT_FALSE(find<HvSurface>("qov-state-card")->isHighlighted());
  // The rules arrive after the controller has loaded, so the test waits for the last of the three
  // before it reads them.
  ASSERT_TRUE(waitFor([&] { return find("qov-rule-text-2") != nullptr; }));
  EXPECT_EQ((QStringList{text("qov-rule-text-0"), text("qov-rule-text-1"), text("qov-rule-text-2")}),
            (QStringList{fa->text(tx::aiQovSampleRuleHeating), fa->text(tx::aiQovSampleRuleCredits),
                         fa->text(tx::aiQovSampleRuleOffline)}));
  // A paused sample says so as any agent would.
  click("qov-pause");
  EXPECT_EQ(pill(), fa->text(tx::aiQovStatePaused));

  click("qov-tab-1");
  auto* runs = find<RunList>("qov-runs");
  ASSERT_TRUE(runs);
  // Two cards and not three, because the page opens on runs with activity.
  ASSERT_EQ(runs->count(), 2);
  const QString hallway = runs->card(0).lines().join(u'\n');
  const QString freezer = runs->card(1).lines().join(u'\n');
  EXPECT_TRUE(hallway.contains(fa->text(tx::aiQovSampleRunHallway))) << hallway.toStdString();
  EXPECT_TRUE(hallway.contains(fa->text(tx::aiQovSampleRunHallwayWhy))) << hallway.toStdString();
  EXPECT_TRUE(freezer.contains(fa->text(tx::aiQovSampleRunFreezerMessage))) << freezer.toStdString();
  // Looks for the English word, which would show that a sample text got past the translation.
  EXPECT_FALSE(freezer.contains("Freezer")) << freezer.toStdString();

  click("qov-tab-2");
  EXPECT_EQ(text("host-name-hub"), fa->text(tx::aiQovSampleHostHomeHub));
  EXPECT_EQ(text("host-name-desktop"), fa->text(tx::settingsAiProviderVoiceMyComputer));

  click("qov-tab-4");
  ASSERT_TRUE(waitFor([&] { return find("qov-task-request-task-preview-3") != nullptr; }));
  EXPECT_EQ(text("qov-task-request-task-preview-1"), fa->text(tx::aiQovSampleTaskCall));
  EXPECT_EQ(text("qov-task-request-task-preview-3"), fa->text(tx::aiQovSampleTaskLate));

  // Live, the same words are the user's own and the run is real.
  app.reset();
  // Takes the 404 away, so the next app finds a live runtime. The new agent has to be seeded
  // before its page opens.
  runtime.failWith(std::nullopt);
  seed();
  runtime.setInstructions("a1", {"Never turn the heating above 22°C."});
  ASSERT_NO_FATAL_FAILURE(open(0));
  ASSERT_TRUE(waitFor([&] { return find("qov-rule-text-0") != nullptr; }));
  // The user's sentence stays in English although the page is in Persian: translation is for the
  // sample agent alone.
  EXPECT_EQ(text("qov-rule-text-0"), "Never turn the heating above 22°C.");
  EXPECT_EQ(pill(), fa->text(tx::aiQovStateRunning));
  EXPECT_TRUE(find<HvSurface>("qov-state-card")->isHighlighted());
}

TEST_F(QovScreenTest, QuietRunsOfferToShowAll) {
  seed();
  runtime.setRuns("a1", QJsonArray{QJsonObject{{"id", "r1"}, {"decided", QJsonObject{{"action", "none"}}}}});
  ASSERT_NO_FATAL_FAILURE(open(1));
  // A run that decided on nothing has no activity, so the count is missing and the button to show
  // all runs takes its place.
  EXPECT_EQ(find("qov-runs-count"), nullptr);
  click("qov-show-all-runs");
  EXPECT_EQ(text("qov-runs-count"), "RUNS · 1");
}

TEST_F(QovScreenTest, ScheduleControlsSendTheScheduleOnly) {
  seed({}, QJsonObject{{"intervalMs", 300000}, {"enabled", false}, {"triggers", QJsonArray{"device.change"}}, {"auto", false}});
  ASSERT_NO_FATAL_FAILURE(open(3));
  click("qov-wake-switch");
  ASSERT_NO_FATAL_FAILURE(waitForPuts(1));
  // The body holds the schedule and no other part of the config, so a save cannot overwrite the
  // agent's name or hosts with old values. The schedule itself is sent whole, with the three
  // values that did not change.
  EXPECT_EQ(lastPut(), R"({"schedule":{"intervalMs":300000,"enabled":true,"triggers":["device.change"],"auto":false}})");
  EXPECT_EQ(text("qov-wake-summary"), "Wakes every 5 minutes to check on things");

  auto* interval = find<HalvixDropdown>("qov-interval");
  ASSERT_TRUE(interval);
  // The seeded 300000 ms is the second choice in the list.
  EXPECT_EQ(interval->combo()->currentIndex(), 1);
  interval->combo()->setCurrentIndex(4);  // every hour, as a pick from the list
  // setCurrentIndex() does not emit activated, which Qt keeps for picks by the user, so the signal
  // is sent by hand.
  emit interval->combo()->activated(4);
  ASSERT_NO_FATAL_FAILURE(waitForPuts(2));
  EXPECT_EQ(lastPut(), R"({"schedule":{"intervalMs":3600000,"enabled":true,"triggers":["device.change"],"auto":false}})");

  click("qov-auto-switch");
  ASSERT_NO_FATAL_FAILURE(waitForPuts(3));
  EXPECT_EQ(lastPut(), R"({"schedule":{"intervalMs":3600000,"enabled":true,"triggers":["device.change"],"auto":true}})");

  // A trigger that is switched on goes to the end of the list. Pressing device.change afterwards
  // takes that one out and leaves the new one alone.
  click("qov-trigger-energy.spike");
  ASSERT_NO_FATAL_FAILURE(waitForPuts(4));
  EXPECT_EQ(lastPut(),
            R"({"schedule":{"intervalMs":3600000,"enabled":true,"triggers":["device.change","energy.spike"],"auto":true}})");
  click("qov-trigger-device.change");
  ASSERT_NO_FATAL_FAILURE(waitForPuts(5));
  EXPECT_EQ(lastPut(), R"({"schedule":{"intervalMs":3600000,"enabled":true,"triggers":["energy.spike"],"auto":true}})");

  // A refusal puts the switch back and says why.
  backend.enqueue("PUT", "/api/agent/agents/a1", FakeReply::json(QJsonObject{{"error", "x"}}, 404));
  click("qov-wake-switch");
  ASSERT_NO_FATAL_FAILURE(waitForPuts(6));
  // The request is recorded before its refusal is handled, so the message needs a wait of its own.
  ASSERT_TRUE(waitFor([&] { return !snacks.texts().isEmpty(); }));
  EXPECT_EQ(snacks.lastText(), "Your agent service does not support this yet — not saved.");
  auto* wake = find<HalvixSwitch>("qov-wake-switch");
  ASSERT_TRUE(wake);
  // The switch was on before the press, so on again is the rolled-back state.
  EXPECT_TRUE(wake->value());
}

TEST_F(QovScreenTest, DraggingAHostReordersAndSavesTheList) {
  seed(QJsonArray{pref("desktop", true), pref("cloud", false), pref("dedicated", true)});
  runtime.setHosts(QJsonArray{host("d1", "desktop"), host("c1", "cloud"), host("s1", "dedicated")});
  // No credit at all, which puts the card used at the end on the page. It has to be set before
  // open() loads the credit.
  backend.on("GET", "/AiProvider/credits", ok(QJsonObject{{"monthlyTotal", 0}, {"totalRemaining", 0}}));
  ASSERT_NO_FATAL_FAILURE(open(2));
  auto* list = find<HalvixReorderableList>("qov-host-list");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->count(), 3);
  // The last row, dedicated, is the one dragged.
  HalvixDragHandle* handle = list->handle(2);
  const QPoint start = handle->rect().center();
  // One pixel below the top edge of the list, so the row is dropped above the first one.
  const QPoint top = list->mapToGlobal(QPoint(10, 1));
  QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(handle, &press);
  // Qt's convention for moves: no button caused the event, but the left one is still held. Without
  // the held button the move would not count as a drag.
  QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(top), top, Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(handle, &move);
  // The handle may have moved along with its row, so the local point is worked out again from the
  // same global one.
  QMouseEvent release(QEvent::MouseButtonRelease, handle->mapFromGlobal(top), top, Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(handle, &release);
  ASSERT_NO_FATAL_FAILURE(waitForPuts(1));
  QStringList sent;
  for (const QJsonValue& v : puts().last().json().value("hostPreferences").toArray())
    sent.append(v.toObject().value("kind").toString());
  // The row from index 2 comes first and the other two move down in their old order.
  EXPECT_EQ(sent, (QStringList{"dedicated", "desktop", "cloud"}));
  ASSERT_TRUE(find("host-dedicated") && find("host-desktop"));
  EXPECT_LT(find("host-dedicated")->y(), find("host-desktop")->y());

  // The cloud lacks credit: its card leads to the subscription page.
  click("qov-credit-cta");
  ASSERT_TRUE(waitFor([&] { return app->navigator()->currentName() == "/dashboard/subscription"; }));
}

TEST_F(QovScreenTest, ProviderTabShowsTheResolvedOrderOrTheFallback) {
  seed();
  // With the managed fallback turned off the order ends after these two, so a third row would mean
  // that it was added all the same.
  backend.on("GET", "/AiProvider/chain",
             ok(QJsonObject{{"chain", QJsonArray{QJsonObject{{"provider", "openai"}}, QJsonObject{{"provider", "local"}}}},
                            {"disableManagedFallback", true}}));
  ASSERT_NO_FATAL_FAILURE(open(5));
  EXPECT_NE(find("qov-chain-row-1"), nullptr);
  EXPECT_EQ(find("qov-chain-row-2"), nullptr) << "no managed fallback";
  EXPECT_EQ(find("qov-chain-row-0")->findChild<QLabel*>("qov-chain-label")->text(), "OpenAI");
  EXPECT_NE(find("qov-chain-row-0")->findChild<QWidget*>("qov-chain-default"), nullptr);
  EXPECT_EQ(find("qov-provider-fallback"), nullptr);
  click("qov-provider-card");
  ASSERT_TRUE(waitFor([&] { return app->navigator()->currentName() == "AiProviderScreen"; }));

  // Replaces the good answer for each later load, not just for the next one.
  backend.on("GET", "/AiProvider/chain", FakeReply::json(QJsonObject{{"error", "down"}}, 500));
  app->navigator()->pop(QVariant());
  settle();
  // Opens a new page, because the one returned to has already read its chain. find() starts from
  // the last match, so the checks below see the new page.
  ASSERT_NO_FATAL_FAILURE(open(5));
  EXPECT_NE(find("qov-provider-fallback"), nullptr);
  EXPECT_EQ(find("qov-chain-row-0"), nullptr);
}

TEST_F(QovScreenTest, Pictures) {
  ASSERT_NO_FATAL_FAILURE(open(0));
  // The create view has no tabs, so there is nothing to choose before each picture.
  shots("create_view", [] {});
  // The page without an agent is left before one is seeded; the next open() then loads the agent.
  app->navigator()->pop(QVariant());
  settle();
  seed(QJsonArray{pref("hub", true), pref("desktop", true), pref("cloud", false)},
       QJsonObject{{"intervalMs", 900000}, {"enabled", true}, {"triggers", QJsonArray{"device.change", "leave.home"}},
                   {"auto", true}});
  // host() uses the id as the label too, so the ids are names that read well in the pictures.
  runtime.setHosts(QJsonArray{host("Kitchen hub", "hub"), host("Study desktop", "desktop", false), host("Halvix Cloud", "cloud")});
  runtime.setRuns("a1", QJsonArray{QJsonObject{{"id", "r2"}, {"at", "2026-06-25T08:00:00Z"},
                                               {"received", QJsonObject{{"devices", 9}, {"events", 2}}},
                                               {"decided", QJsonObject{{"action", "act"}, {"detail", "Lower the blinds"}}},
                                               {"acted", QJsonArray{QJsonObject{{"tool", "devices.act"},
                                                                                {"args", QJsonObject{{"device", "blinds"}}},
                                                                                {"result", QJsonObject{{"ok", true}}}}}},
                                               {"why", "The sun is on the window."}, {"durationMs", 640}},
                                   QJsonObject{{"id", "r1"}, {"at", "2026-06-25T07:00:00Z"}, {"error", "The light did not answer."},
                                               {"outcome", "error"}}});
  // Replaces the world's empty hub list. Without an owned hub the hub entry would be left out of
  // the hosts picture.
  backend.on("GET", "/Hub/mine", ok(QJsonObject{{"hubs", QJsonArray{QJsonObject{{"id", "hub-1"}}}}}));
  ASSERT_NO_FATAL_FAILURE(open(0));
  const QStringList names{"overview", "activity", "hosts", "schedule"};
  const int tabs[] = {0, 1, 2, 3};
  for (int i = 0; i < 4; ++i)
    shots(names[i], [this, tab = tabs[i]] {
      // With no visible page there is nothing to select, and the picture shows what is on screen.
      if (screen()) screen()->selectTab(tab);
    });
}

}  // namespace
