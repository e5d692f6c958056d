// The AI usage page in the running app, reached from the page for serving
// this computer's AI; the limit editor; the own-key token usage card.
// Shots light, dark and Arabic.

#include "usage_world.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/i18n/locale_controller.h"
#include "core/runtime/async.h"
#include "core/services/ai_chat/ai_chat_token_format.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/widgets/token_usage_section.h"
#include "core/theme/app_theme.h"
#include "core/widgets/pages/page_opener.h"
#include "features/ai_usage/presentation/ai_usage_screen.h"
#include "features/ai_usage/presentation/limit_editor_sheet.h"
#include "features/ai_usage/presentation/widgets/current_session_card.h"
#include "features/ai_usage/presentation/widgets/usage_meter.h"
#include "features/ai_usage/presentation/widgets/usage_model_row.h"
#include "features/ai_usage/services/ai_usage_accountant.h"
#include "shell/navigation/my_app.h"
#include "support/recording_presenter.h"
#include "support/run_task.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

using ai_usage::AiUsageController;
using ai_usage::AiUsageScreen;
using ai_usage::UsageFilter;

// The month bucket is fixed to January 2026, the month of the ledger records the tests seed, so
// both sources fall in the same period.
QJsonObject aggregateRow(const char* device, const char* section, const char* model, const char* peer,
                         const char* name, qint64 sent, qint64 received) {
  return QJsonObject{{"deviceId", device},   {"deviceName", "Desk"}, {"section", section},
                     {"model", model},       {"peerUserId", peer},   {"peerName", name},
                     {"windowKind", "month"}, {"bucketKey", "2026-01"}, {"bucketStartUtc", "2026-01-01T00:00:00.000Z"},
                     {"sentTokens", sent},   {"receivedTokens", received}};
}

// The totals are summed from the rows, so an answer cannot contradict itself; no rows give totals
// of 0.
QJsonObject aggregateAnswer(const QJsonArray& rows) {
  qint64 sent = 0, received = 0;
  for (const QJsonValue& r : rows) {
    sent += r["sentTokens"].toInteger();
    received += r["receivedTokens"].toInteger();
  }
  return QJsonObject{{"rows", rows}, {"totals", QJsonObject{{"sentTokens", sent}, {"receivedTokens", received}}}};
}

// Runs the whole app against the fake backend, with one peer, p1, one other computer, "laptop",
// and this computer as "this-pc". SetUp installs the standing answers; a test replaces one with
// on() or puts a single answer ahead of it with enqueue(). Helpers that use ASSERT return only
// from themselves, so callers wrap those whose failure must end the test in
// ASSERT_NO_FATAL_FAILURE.
class UsagePageTest : public UsagePageWorld {
protected:
  void SetUp() override {
    UsagePageWorld::SetUp();
    // The presenter in place must be read before snacks replaces it; the other way round, snacks
    // would be handed itself.
    snacks.panels = &HalvixOverlayPresenter::instance();
    HalvixOverlayPresenter::setInstance(&snacks);
    HalvixMotion::setReduced(true);
    // The id is set before the app starts, so the backend's "this-pc" rows are recognised as this
    // computer's own.
    ASSERT_TRUE(Preferences::instance().setString("ai_usage_device_id", "this-pc"));
    // The own limits leave out the month and p1 has only a month, so both a mixed and a single
    // caption can be checked.
    backend.on("GET", "/AiUsage/limits",
               ok(QJsonObject{{"self", QJsonObject{{"weeklyTokenLimit", 20000}, {"fiveHourTokenLimit", 1500}}},
                              {"users", QJsonArray{QJsonObject{{"targetUserId", "p1"}, {"monthlyTokenLimit", 100000}}}}}));
    // 150 left of the month and 40 purchased make the 190 that the balance shows.
    backend.on("GET", "/AiProvider/credits",
               ok(QJsonObject{{"monthlyTotal", 1000}, {"monthlyUsed", 850}, {"monthlyRemaining", 150},
                              {"purchased", 40}, {"totalRemaining", 190}}));
    backend.on("GET", "/AiPlatform/usage/windows",
               ok(QJsonObject{{"windows", QJsonArray{QJsonObject{{"window", "5h"}, {"credits", 125}, {"requests", 4},
                                                                 {"allowanceCredits", 500}, {"secondsRemaining", 5400}}}}}));
    backend.on("POST", "/AiUsage/aggregate", ok(QJsonObject{}));
    // The other computers' rows of the asked section (the backend filters by it).
    backend.on("GET", "/AiUsage/aggregate", [](const RecordedRequest& r) {
      // The "this-pc" row repeats what the local ledger already knows, with numbers that stand
      // out: if it were counted as well, p1's sum would rise by 1,998. The u1 row is the signed-in
      // user seen from the other computer.
      const QJsonArray all{aggregateRow("this-pc", "served", "llama3", "p1", "Ann", 999, 999),
                           aggregateRow("laptop", "served", "llama3", "p1", "", 2000, 3000),
                           aggregateRow("laptop", "served", "llama3", "u1", "", 10, 10),
                           aggregateRow("laptop", "consumed", "gpt-4o", "local", "", 4000, 6000)};
      QJsonArray rows;
      for (const QJsonValue& v : all)
        if (v["section"].toString() == r.query.queryItemValue("section")) rows.append(v);
      return ok(aggregateAnswer(rows));
    });
    // The total is deliberately not the sum of its parts (1,000 + 999), which shows that the card
    // prints the answer's own total.
    backend.on("GET", "/AiProvider/byo-usage",
               ok(QJsonObject{{"providers", QJsonArray{QJsonObject{{"provider", "OpenAI"}, {"promptTokens", 1000},
                                                                   {"completionTokens", 999}, {"totalTokens", 1000000},
                                                                   {"chatRoomCount", 1}}}}}));
    // This computer: Ann used llama3 twice this month, the user ran phi3.
    seedLedger({{"served", "llama3", "p1", "Ann", ms("2026-01-15T05:00:00Z"), 100, 200},
                {"consumed", "phi3", "local", "", ms("2026-01-14T20:00:00Z"), 300, 700},
                {"consumed", "Llama3-local", "local", "", ms("2026-01-03T10:00:00Z"), 5, 5}});
  }
  void TearDown() override {
    // The app is destroyed while the presenter, clock and backend it works with are still in
    // place; the base class is torn down last.
    app.reset();
    HalvixMotion::setReduced(false);
    HalvixOverlayPresenter::setInstance(nullptr);
    UsagePageWorld::TearDown();
  }

  // The app on the page for serving this computer's AI, then the usage page from its row.
  void open() {
    // The app is built here and not in SetUp, so a test can change answers or seed the ledger
    // before the first load.
    app = std::make_unique<MyApp>();
    app->resize(900, 1400);
    app->show();
    ASSERT_TRUE(driveUntil(clock, [&] { return app->navigator()->currentName() == "/dashboard"; }, 8000));
    PageOpener::screen(app->navigator(), "BeAiProviderScreen", "BeAiProviderScreen");
    ASSERT_TRUE(waitFor([&] { return find("be-provider-row:usage") != nullptr; }));
    click("be-provider-row:usage");
    ASSERT_TRUE(waitFor([&] { return screen() != nullptr; }));
    // The upload follows the page's answers.
    ASSERT_TRUE(waitFor([&] { return aggregatePosts() >= 1 && !screen()->controller()->isLoading(); }));
    settle();
  }
  // The shown rows hold the other computer's answer to the latest load.
  bool answered() const {
    // Local rows can be on screen before the backend has answered, so a row from the laptop is the
    // proof. With an answer that holds no laptop row this stays false, and a test has to wait for
    // something else.
    if (page().isLoading()) return false;
    for (const AiAggregateRow& r : page().shown().rows)
      if (r.deviceId == u"laptop") return true;
    return false;
  }
  int aggregateGets() const {
    int n = 0;
    // The upload and the query share one path, so the method tells them apart.
    for (const RecordedRequest& r : backend.requestsTo("/AiUsage/aggregate")) n += r.method == "GET";
    return n;
  }
  int aggregatePosts() const {
    int n = 0;
    for (const RecordedRequest& r : backend.requestsTo("/AiUsage/aggregate")) n += r.method == "POST";
    return n;
  }
  AiUsageScreen* screen() const { return find<AiUsageScreen>("ai-usage-screen"); }
  // Valid only while the page is open: screen() returns null otherwise, and this dereferences it.
  AiUsageController& page() const { return *screen()->controller(); }
  LimitEditorSheet* sheet() const { return find<LimitEditorSheet>("ai-usage-limit-editor"); }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    // Widgets of an old and a new page or sheet can carry the same name for a while, so the search
    // runs from the back and prefers a visible one. Without a visible match the last hidden one is
    // returned: a non-null result does not prove that the widget is seen, while null proves that
    // it does not exist. The app must have been created.
    const auto all = app->findChildren<T*>(name);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)->isVisible()) return *it;
    return all.isEmpty() ? nullptr : all.back();
  }
  // Moves the clock 400 ms in eight steps. The events are processed after each step, so that work
  // started by one timer can set the next one before the clock moves on.
  void settle() {
    for (int i = 0; i < 8; ++i) {
      clock.advance(Millis(50));
      QCoreApplication::processEvents();
    }
  }
  bool waitFor(const std::function<bool()>& done) { return driveUntil(clock, done, 5000, Millis(20)); }
  void click(const QString& name) {
    QWidget* w = find(name);
    ASSERT_TRUE(w) << name.toStdString();
    // The press goes to the middle of the widget, in its own coordinates. The settling afterwards
    // means that 400 ms have passed when click() returns, which tests with delayed answers count
    // on.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }
  void type(const QString& field, const QString& text) {
    auto* f = find<HalvixTextField>(field);
    ASSERT_TRUE(f) << field.toStdString();
    // The text field wraps its editor, and the keys must reach the inner QLineEdit. Old text is
    // deleted first, so an empty text leaves the field blank.
    auto* line = qobject_cast<QLineEdit*>(f->editor());
    ASSERT_TRUE(line);
    line->selectAll();
    line->del();
    QTest::keyClicks(line, text);
  }
  QString text(const QString& name) const {
    auto* label = find<QLabel>(name);
    // A missing label reads as empty, so comparing with a non-empty text also checks that the
    // label is there. The two characters removed are the invisible marks that isolate text
    // direction; they would make equal-looking texts differ.
    QString shown = label ? label->text() : QString();
    shown.remove(QChar(0x2068));
    shown.remove(QChar(0x2069));
    return shown;
  }
  // The sum a model's row of the list draws; empty without the row.
  QString modelSum(const QString& model) const {
    auto* row = find<UsageModelRow>("ai-usage-model:" + model);
    return row ? row->sum() : QString();
  }
  void pickServed() {
    auto* sections = find<HalvixSegmented>("ai-usage-section");
    ASSERT_TRUE(sections);
    // The segments are areas of one widget and not children, so the click is aimed at the
    // rectangle of the second one. The filter changes at once but the rows come later; callers
    // wait for answered() before they read them.
    QTest::mouseClick(sections, Qt::LeftButton, {}, sections->segmentRect(1).center().toPoint());
    settle();
    ASSERT_EQ(page().filter().section, "served");
  }
  void openEditor(const QString& button) {
    click(button);
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    settle();
  }
  void closeSheet() {
    // Pops whatever is on top, so the sheet must be the topmost route.
    app->navigator()->pop(QVariant());
    ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
  }
  // Saves one picture per look, such as "usage_served_rtl.png". For each look the language and
  // theme are set first, then open() builds what is to be seen, so its texts are created in that
  // language, and close() clears it before the next look.
  void shots(const QString& name, const std::function<void()>& open = {}, const std::function<void()>& close = {}) {
    struct Look {
      const char* lang;
      HalvixThemeMode mode;
      const char* suffix;
    };
    const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("ai_usage_screens"));
    QDir().mkpath(dir.path());
    for (const Look& look : {Look{"en", HalvixThemeMode::light, "light"}, Look{"en", HalvixThemeMode::dark, "dark"},
                             Look{"ar", HalvixThemeMode::dark, "rtl"}}) {
      runTask(LocaleController::instance().setLocale(AppLocale(look.lang)));
      runTask(AppTheme::setMode(look.mode));
      clock.advance(Millis(1000));
      settle();
      if (open) open();
      // The bars grow on a real-time animation.
      QTest::qWait(700);
      // A picture that cannot be written fails the test without ending it, so the language and
      // theme are still put back below.
      EXPECT_TRUE(app->grab().save(dir.filePath(name + "_" + look.suffix + ".png")));
      if (close) close();
    }
    // Both settings outlive the page, and the checks that follow a call of shots() expect English
    // texts again.
    runTask(LocaleController::instance().setLocale(std::nullopt));
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    settle();
  }

  // Declared before the app, so it is destroyed after it even if TearDown did not get to reset the
  // app.
  RecordingPresenter snacks;
  std::unique_ptr<MyApp> app;
};

TEST_F(UsagePageTest, ConsumedAndServedMergeThisComputerWithTheOthers) {
  // A failed ASSERT inside open() would otherwise return to this test, which would go on to
  // dereference a page that is not there.
  ASSERT_NO_FATAL_FAILURE(open());
  // Opening uploads this computer's summary under its id.
  bool uploaded = false;
  for (const RecordedRequest& r : backend.requestsTo("/AiUsage/aggregate"))
    uploaded |= r.method == "POST" && r.json().value("deviceId") == "this-pc";
  EXPECT_TRUE(uploaded);
  EXPECT_TRUE(find<CurrentSessionCard>("ai-usage-session-card")->meter());
  // Consumed: this computer's two models and the laptop's gpt-4o; the server's
  // row of this computer is not counted twice.
  EXPECT_EQ(modelSum("gpt-4o"), "10k");
  EXPECT_EQ(modelSum("phi3"), "1.0k");
  // 10,000 from the laptop, 1,000 from phi3 and 10 from Llama3-local make 11,010, shown as "11k".
  EXPECT_EQ(text("ai-usage-total-sum"), "11k");
  EXPECT_EQ(text("ai-usage-self-caps"), "1.5k/5h · 20k/wk");
  EXPECT_TRUE(find("ai-usage-meter-self-hour5"));
  EXPECT_TRUE(find("ai-usage-balance-meter"));
  shots("usage_consumed");

  ASSERT_NO_FATAL_FAILURE(pickServed());
  ASSERT_TRUE(waitFor([&] { return answered(); }));
  settle();
  // Ann's card holds this computer's 300 and the laptop's 5,000.
  EXPECT_EQ(text("ai-usage-person-name-p1"), "Ann");
  // 300 + 5,000 = 5,300. Had the backend's row for this computer been added too, the card would
  // read 7.3k.
  EXPECT_EQ(text("ai-usage-person-sum-p1"), "5.3k");
  EXPECT_EQ(text("ai-usage-person-caps-p1"), "Limit: 100k/mo");
  EXPECT_TRUE(find("ai-usage-meter-p1-month"));
  // The row has no name, but its peer is the signed-in user's own id, so it is labelled as the
  // user and not by the id.
  EXPECT_EQ(text("ai-usage-person-name-u1"), "You (another device)");
  EXPECT_EQ(text("ai-usage-person-caps-u1"), "No limit");
  // Without a limit there is nothing to measure against, so the card has no meter.
  EXPECT_FALSE(find("ai-usage-meter-u1-month"));
  shots("usage_served");
}

TEST_F(UsagePageTest, ASecondOpenShowsTheLastBalanceUntilTheNewOneComes) {
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(text("ai-usage-balance-figure"), "190");
  app->navigator()->pop(QVariant());
  // The old page must be gone first, or the wait after the next click would be met by the page
  // that is closing.
  ASSERT_TRUE(waitFor([&] { return screen() == nullptr; }));

  // The next answer is slow: until it comes the balance read before stands
  // in its place, above the cards it would otherwise push down.
  backend.enqueue("GET", "/AiProvider/credits",
                  ok(QJsonObject{{"monthlyTotal", 1000}, {"monthlyUsed", 900}, {"totalRemaining", 140}}).after(Millis(3000)));
  click("be-provider-row:usage");
  ASSERT_TRUE(waitFor([&] { return screen() != nullptr && find("ai-usage-balance-figure") != nullptr; }));
  // The new answer is still held back, so this figure can only come from the earlier read.
  EXPECT_EQ(text("ai-usage-balance-figure"), "190");
  // Moves past the 3,000 ms delay, which lets the held answer through.
  clock.advance(Millis(3500));
  EXPECT_TRUE(waitFor([&] { return text("ai-usage-balance-figure") == "140"; }));

  // A failed read shows no balance.
  backend.on("GET", "/AiProvider/credits", down());
  // Loads once more on the open page. The check below needs the card to be gone altogether, since
  // find() also returns a hidden one.
  fireAndForget(screen()->controller()->init(), "test.refresh");
  EXPECT_TRUE(waitFor([&] { return find("ai-usage-balance") == nullptr; }));
}

// Seen at each paint of the balance card, which comes with the answers, and
// of the list's rows: the page's content had the height its cards and rows
// need.
class ContentHeightAtPaint final : public QObject {
public:
  // Installed on the application, the filter sees events of widgets that do not exist yet, so it
  // can be set up before the page opens. It has to be removed again because qApp outlives it.
  ContentHeightAtPaint() { qApp->installEventFilter(this); }
  ~ContentHeightAtPaint() override { qApp->removeEventFilter(this); }
  // Without this count, a test in which nothing was painted would pass with squeezed at 0.
  int paints = 0;
  int squeezed = 0;
  // Returns false on each path: it only watches, and returning true would swallow the paint.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint ||
        (watched->objectName() != u"ai-usage-balance" && watched->objectName() != u"ai-usage-model-row"))
      return false;
    // The cast is sound because paint events with these names come from widgets. The list is
    // looked up through the window at each paint, so no pointer to a page is kept.
    auto* scroll = static_cast<QWidget*>(watched)->window()->findChild<QScrollArea*>("ai-usage-list");
    if (!scroll || !scroll->widget()) return false;
    QWidget* content = scroll->widget();
    ++paints;
    // Less height than the layout asks for at the current width means the cards were painted
    // squashed, a state that lasts one frame and that a check after settling would miss.
    if (content->height() < content->heightForWidth(content->width())) ++squeezed;
    return false;
  }
};

TEST_F(UsagePageTest, ALongListIsMadeAsItScrollsAndIsPaintedAtItsFullHeight) {
  // Sizes fall from 1,000 to 941 as the number in the name rises, so the order by size is also the
  // order by name. These records take the place of those from SetUp; phi3 and Llama3-local would
  // otherwise make 63 rows.
  QList<AiUsageRecord> records;
  for (int i = 0; i < 60; ++i)
    records.append({"consumed", QString("model-%1").arg(i, 2, 10, QChar('0')), "local", "", ms("2026-01-14T20:00:00Z"),
                    1000 - i, 0});
  seedLedger(records);
  // Must exist before open(), since the first paints are the ones in question.
  ContentHeightAtPaint heights;
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_GE(heights.paints, 1);
  EXPECT_EQ(heights.squeezed, 0);

  auto* scroll = find<QScrollArea>("ai-usage-list");
  ASSERT_TRUE(scroll);
  const auto rows = [&] { return scroll->widget()->findChildren<QWidget*>("ai-usage-model-row"); };
  // The laptop's gpt-4o and this computer's 60 models, largest first; only
  // the first of them are made.
  const qsizetype first = rows().size();
  EXPECT_GT(first, 0);
  EXPECT_LT(first, 61);
  EXPECT_EQ(modelSum("gpt-4o"), "10k");
  EXPECT_TRUE(find("ai-usage-model:model-00"));
  // A null here means the row has not been made, not merely that it is scrolled out of view.
  EXPECT_FALSE(find("ai-usage-model:model-59"));

  // Scrolled to the end, again and again: every row, in order, above the row
  // for sharing this computer's AI.
  QScrollBar* bar = scroll->verticalScrollBar();
  // The maximum grows with each batch of rows, so it is read anew in every turn. The limit of 20
  // turns ends the loop if no more rows come.
  for (int i = 0; i < 20 && rows().size() < 61; ++i) {
    bar->setValue(bar->maximum());
    settle();
  }
  const QList<QWidget*> made = rows();
  // An ASSERT, because made.last() below needs a list that is not empty.
  ASSERT_EQ(made.size(), 61);
  QWidget* content = scroll->widget();
  // Positions are mapped to the content widget, so they compare even if the rows sit in different
  // parents.
  for (qsizetype i = 1; i < made.size(); ++i)
    EXPECT_LT(made[i - 1]->mapTo(content, QPoint()).y(), made[i]->mapTo(content, QPoint()).y()) << i;
  QWidget* share = find("ai-usage-share-controls");
  ASSERT_TRUE(share);
  EXPECT_GT(share->mapTo(content, QPoint()).y(), made.last()->mapTo(content, QPoint()).y());
  EXPECT_TRUE(find("ai-usage-model:model-59"));

  // A new picture of the list (the ledger changed) keeps as many rows as it
  // had, so the place on the page stays.
  // Rows and cards that show the same are kept; the changed ones show the change.
  const int place = bar->value();
  // 1,000 - 59 = 941; the record added below brings 1 sent and 1 received, hence 943.
  EXPECT_EQ(modelSum("model-59"), "941");
  // The pointers are kept to compare identity later: an equal text would not show whether the
  // widget had been rebuilt.
  QWidget* firstRow = find("ai-usage-model:model-00");
  QWidget* session = find("ai-usage-session-card");
  QWidget* totals = find("ai-usage-totals");
  fireAndForget(AiUsageStore::instance().record("consumed", "model-59", "local", 1, 1), "test.record");
  settle();
  EXPECT_EQ(rows().size(), 61);
  EXPECT_EQ(bar->value(), place);
  EXPECT_EQ(modelSum("model-59"), "943");
  EXPECT_EQ(find("ai-usage-model:model-00"), firstRow);
  EXPECT_EQ(find("ai-usage-session-card"), session);
  // New sums are written into the same totals card.
  EXPECT_EQ(find("ai-usage-totals"), totals);
  EXPECT_EQ(text("ai-usage-total-sent"), AiChatRoomScreenState::fmtTokens(page().shown().sent));
}

TEST_F(UsagePageTest, AFailedQueryShowsTheOfflineLineWithThisComputersTotals) {
  backend.on("GET", "/AiUsage/aggregate", down());
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_TRUE(page().isOffline());
  EXPECT_TRUE(find("ai-usage-offline"));
  // The local 1,000 and 10 alone, 1,010 in all; the laptop's 10,000 is missing.
  EXPECT_EQ(text("ai-usage-total-sum"), "1.0k");
  backend.on("GET", "/AiUsage/aggregate", ok(aggregateAnswer({})));
  fireAndForget(page().load(), "test.reload");
  // An empty answer is still a successful one. It has no laptop row, so answered() would not turn
  // true here.
  ASSERT_TRUE(waitFor([&] { return !page().isOffline(); }));
  settle();
  EXPECT_FALSE(find("ai-usage-offline"));

  // No answer in time: the client keeps no copy of answers that carry token
  // counts, so an earlier answer never passes for a current one.
  backend.on("GET", "/AiUsage/aggregate", FakeReply::never());
  fireAndForget(page().load(), "test.stale");
  // The request must be on its way before the clock jumps; moving the clock first would leave the
  // wait for an answer still to run.
  ASSERT_TRUE(backend.waitForRequest("/AiUsage/aggregate", Millis(5000), aggregateGets() + 1));
  clock.advance(Millis(60000));
  ASSERT_TRUE(waitFor([&] { return page().isOffline(); }));
  settle();
  // The rows are not marked as an older answer either: a timed-out query falls back to this
  // computer's numbers, as a refused one does.
  EXPECT_FALSE(page().isLastKnown());
  EXPECT_TRUE(find("ai-usage-offline"));
}

TEST_F(UsagePageTest, KeystrokesGiveOneSearchAndOnlyTheNewestLoadShows) {
  ASSERT_NO_FATAL_FAILURE(open());
  // Counts are compared with this starting point, because opening the page has already sent
  // queries.
  const int before = aggregateGets();
  auto* search = find<HalvixSearchField>("ai-usage-search");
  // Keys come 100 ms apart, sooner than the search waits for, so each one restarts the wait and
  // nothing is sent after three of them.
  for (const char* key : {"L", "L", "A"}) {
    QTest::keyClicks(search->editor(), key);
    clock.advance(Millis(100));
  }
  EXPECT_EQ(aggregateGets(), before);
  ASSERT_TRUE(waitFor([&] { return aggregateGets() == before + 1 && page().filter().query == "LLA" && answered(); }));
  settle();
  // The text goes to the backend as typed; ignoring case is left to the matching.
  EXPECT_EQ(backend.requestsTo("/AiUsage/aggregate").last().query.queryItemValue("search"), "LLA");
  // Capitals match the local model written in mixed case, not phi3; the
  // other computer's row stays as the backend answered it.
  EXPECT_EQ(page().shown().rows.size(), 2);

  // The older of two loads answers last and is dropped.
  backend.enqueue("GET", "/AiUsage/aggregate",
                  ok(aggregateAnswer({aggregateRow("laptop", "consumed", "old", "local", "", 1, 1)})).after(Millis(3000)));
  backend.enqueue("GET", "/AiUsage/aggregate",
                  ok(aggregateAnswer({aggregateRow("laptop", "consumed", "new", "local", "", 1, 1)})));
  fireAndForget(page().load(), "test.older");
  fireAndForget(page().load(), "test.newer");
  // One search and two loads. Both requests have to be out before the clock moves past the older
  // answer's delay.
  ASSERT_TRUE(waitFor([&] { return aggregateGets() == before + 3; }));
  clock.advance(Millis(3500));
  const auto models = [&] {
    QStringList keys;
    for (const ai_usage::UsageGroup& g : page().groups()) keys << g.key;
    return keys;
  };
  // On a busy machine the newer answer can take more than a few turns.
  EXPECT_TRUE(waitFor([&] { return models().contains("new"); }));
  settle();
  EXPECT_TRUE(models().contains("new"));
  // Checked after the late answer has arrived: it must not replace the newer rows.
  EXPECT_FALSE(models().contains("old"));
}

TEST_F(UsagePageTest, LimitEditorRefusesTyposSendsNullsAndSavesOnce) {
  ASSERT_NO_FATAL_FAILURE(open());
  int puts = 0;
  // The 500 ms delay is longer than the 400 ms that click() lets pass, so the second press on Save
  // falls into the running save.
  backend.on("PUT", "/AiUsage/limits", [&](const RecordedRequest&) {
    ++puts;
    return ok(QJsonObject{}).after(Millis(500));
  });
  ASSERT_NO_FATAL_FAILURE(pickServed());
  ASSERT_TRUE(waitFor([&] { return answered() && find("ai-usage-person-edit-u1") != nullptr; }));
  settle();

  // Nobody's limit yet: empty fields, no Remove.
  ASSERT_NO_FATAL_FAILURE(openEditor("ai-usage-person-edit-u1"));
  EXPECT_FALSE(find("ai-usage-limit-remove"));
  const struct {
    const char* typed;
    // Here an empty value marks text that must be refused; it does not mean a blank field.
    std::optional<qint64> saved;
  } cases[] = {{"1,500", 1500}, {" 2000 ", 2000}, {"10k", std::nullopt}, {"1.5", std::nullopt},
               {"0", std::nullopt}, {"99999999999999999999", std::nullopt}};
  for (const auto& c : cases) {
    // The result is an optional within an optional: the outer one is empty for refused text, the
    // inner one for a blank field, which means no limit. Grouping commas and outer spaces are
    // accepted, while 0, fractions, suffixes and numbers too large for qint64 are refused.
    EXPECT_EQ(LimitEditorSheet::parse(c.typed), c.saved ? std::optional<std::optional<qint64>>(c.saved)
                                                        : std::optional<std::optional<qint64>>())
        << c.typed;
    if (c.saved) continue;
    type("ai-usage-limit-weekly", c.typed);
    click("ai-usage-limit-save");
    EXPECT_TRUE(sheet()) << c.typed;
    EXPECT_EQ(text("ai-usage-limit-problem"), "Enter a whole number from 1 to 1,000,000,000,000,000, or leave it blank.");
  }
  // All four refused texts were stopped in the sheet, before any request.
  EXPECT_EQ(puts, 0);
  type("ai-usage-limit-weekly", "");
  // A second press while the first save runs sends nothing more.
  click("ai-usage-limit-save");
  click("ai-usage-limit-save");
  ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
  EXPECT_EQ(puts, 1);
  // The loop keeps the last PUT, since the GETs of the limits go to the same path.
  QByteArray put;
  for (const RecordedRequest& r : backend.requestsTo("/AiUsage/limits"))
    if (r.method == "PUT") put = r.body;
  // Compared as raw bytes, so the order of the keys counts and each blank limit has to be sent as
  // an explicit null instead of being left out.
  EXPECT_EQ(put, R"({"targetUserId":"u1","monthlyTokenLimit":null,"weeklyTokenLimit":null,"fiveHourTokenLimit":null})");

  // Ann's limit opens with plain digits and offers removal; a failed removal says so.
  backend.on("DELETE", "/AiUsage/limits/p1", down());
  ASSERT_NO_FATAL_FAILURE(openEditor("ai-usage-person-edit-p1"));
  EXPECT_EQ(find<HalvixTextField>("ai-usage-limit-monthly")->text(), "100000");
  EXPECT_EQ(find<HalvixTextField>("ai-usage-limit-weekly")->text(), "");
  // Opened in each look, so it is written in that look's language.
  closeSheet();
  shots("limit_editor", [&] { openEditor("ai-usage-person-edit-p1"); }, [&] { closeSheet(); });
  ASSERT_NO_FATAL_FAILURE(openEditor("ai-usage-person-edit-p1"));
  click("ai-usage-limit-remove");
  // The sheet stays open after a failed removal, which is what allows sheet() to be dereferenced
  // here.
  ASSERT_TRUE(waitFor([&] { return !sheet()->isBusy(); }));
  EXPECT_TRUE(sheet());
  EXPECT_EQ(snacks.lastText(), "Could not save the limit. Try again.");

  // Saved, then the limits cannot be fetched: the ones kept stay on screen.
  backend.on("GET", "/AiUsage/limits", down());
  type("ai-usage-limit-monthly", "200000");
  click("ai-usage-limit-save");
  ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
  settle();
  // 200,000 was accepted by the backend, but the page shows what it last fetched, and that is
  // still 100,000.
  EXPECT_EQ(text("ai-usage-person-caps-p1"), "Limit: 100k/mo");
}

TEST_F(UsagePageTest, DatesBoundTheLocalBuckets) {
  // The token counts are powers of two, so a sum tells which records were let in: 14 is 2 + 4 + 8
  // and 6 is 2 + 4.
  const QList<AiUsageRecord> records = {{"consumed", "m", "local", "", ms("2026-01-10T10:00:00Z"), 1, 0},
                                        {"consumed", "m", "local", "", ms("2026-01-15T00:00:00Z"), 2, 0},
                                        {"consumed", "m", "local", "", ms("2026-01-15T20:00:00Z"), 4, 0},
                                        {"consumed", "m", "local", "", ms("2026-01-16T00:00:00Z"), 8, 0}};
  const QDate fifteenth(2026, 1, 15);
  const QDateTime midnight(fifteenth, QTime(0, 0), QTimeZone::systemTimeZone());
  UsageFilter month;
  month.from = midnight;
  // The month's bucket starts on the 1st, before the 15th.
  EXPECT_EQ(AiUsageController::localRows(records, month).sent, 0);
  UsageFilter hours = month;
  hours.window = UsageWindow::fiveHour;
  // The start is kept, so the record of the 10th drops out and the other three remain.
  EXPECT_EQ(AiUsageController::localRows(records, hours).sent, 14);
  // From and To the same day: that day's buckets.
  hours.to = midnight.addDays(1);
  EXPECT_EQ(AiUsageController::localRows(records, hours).sent, 6);
}

TEST_F(UsagePageTest, AStartAfterTheEndIsNotTakenAndTheDaysSayWhy) {
  ASSERT_NO_FATAL_FAILURE(open());
  // The end is set first, so the later start has something to conflict with.
  page().setToDay(QDate(2026, 1, 10));
  ASSERT_TRUE(waitFor([&] { return answered() && page().toDay() == QDate(2026, 1, 10); }));
  const int before = aggregateGets();
  page().setFromDay(QDate(2026, 1, 12));
  settle();
  // A refused day leaves the filter as it was, here without a start, so no query goes out that
  // could only come back empty.
  EXPECT_FALSE(page().fromDay()) << "not taken";
  EXPECT_EQ(aggregateGets(), before) << "nothing asked";
  auto* refused = find<QLabel>("ai-usage-dates-refused");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->text(), "The start day must be on or before the end day. Pick another day.");
  page().setFromDay(QDate(2026, 1, 10));
  ASSERT_TRUE(waitFor([&] { return page().fromDay() == QDate(2026, 1, 10); })) << "one day is a range";
  settle();
  // Taking a valid day also clears the message of the refusal before it.
  EXPECT_FALSE(find<QLabel>("ai-usage-dates-refused"));
  page().setToDay(QDate(2026, 1, 9));
  settle();
  EXPECT_EQ(page().toDay(), QDate(2026, 1, 10)) << "an end before the start is not taken either";
  EXPECT_TRUE(find<QLabel>("ai-usage-dates-refused"));
}

TEST_F(UsagePageTest, LongPeerIdsAreShortened) {
  // Ten characters stay whole; from eleven on, the first eight are kept and an ellipsis follows.
  EXPECT_EQ(AiUsageScreen::shortId("0123456789"), "0123456789");
  EXPECT_EQ(AiUsageScreen::shortId("0123456789a"), QString("01234567") + QChar(0x2026));
}

TEST_F(UsagePageTest, UntilTheDeviceIsKnownALoadShowsTheServersRowsAlone) {
  // The owner is declared before the controller, so the host widget is destroyed after the
  // controller that was built on it.
  auto* host = new QWidget;
  std::unique_ptr<QWidget> owner(host);
  AiUsageController controller(host);
  // load() is called without init(), so the controller has no device id and could not tell which
  // of the backend's rows are its own.
  ASSERT_TRUE(runTask(controller.load()));
  EXPECT_TRUE(controller.deviceId().isEmpty());
  // The answer as it came, without this computer's ledger.
  ASSERT_EQ(controller.shown().rows.size(), 1);
  EXPECT_EQ(controller.shown().rows[0].model, "gpt-4o");
  EXPECT_EQ(controller.shown().sent, 4000);
}

TEST_F(UsagePageTest, TokenUsageCountsOwnKeysAndAFailureReadsAsNone) {
  EXPECT_EQ(TokenUsageSection::fmt(999), "999");
  EXPECT_EQ(TokenUsageSection::fmt(1000), "1.0K");
  // The unit is chosen before rounding: 999,999 is below a million, so it stays in thousands and
  // reads 1000.0K.
  EXPECT_EQ(TokenUsageSection::fmt(999999), "1000.0K");
  EXPECT_EQ(TokenUsageSection::fmt(1000000), "1.0M");
  EXPECT_EQ(TokenUsageSection::fmt(2345678), "2.3M");

  auto section = std::make_unique<TokenUsageSection>();
  section->resize(480, 200);
  section->show();
  EXPECT_EQ(section->subtitleText(), "Loading…");
  ASSERT_TRUE(waitFor([&] { return !section->isLoading(); }));
  EXPECT_EQ(section->subtitleText(), "1 provider");
  ASSERT_EQ(section->usage()->items.size(), 1);
  // The total is the 1,000,000 from the answer, not 1,999 from its two parts.
  EXPECT_EQ(section->statsLine(section->usage()->items[0]), "1.0M tokens · 1.0K in / 999 out · 1 chat");

  backend.on("GET", "/AiProvider/byo-usage", down());
  // The earlier answer is not kept after a failure: the section goes back to its empty text.
  section->refresh();
  ASSERT_TRUE(waitFor([&] { return !section->isLoading(); }));
  // The empty row is part of the opened section, so it has to be expanded before the row is looked
  // for.
  section->setExpanded(true);
  EXPECT_EQ(section->subtitleText(), "No usage yet (your own provider keys)");
  EXPECT_TRUE(section->findChild<QWidget*>("token-usage-empty"));
  auto* refresh = section->findChild<QWidget*>("token-usage-refresh");
  ASSERT_TRUE(refresh);
  // The button has to work after a failure, as it is the way to try again.
  EXPECT_TRUE(refresh->isEnabled());
}

TEST_F(UsagePageTest, ShotsOfMetersSessionAndTokenUsage) {
  app = std::make_unique<MyApp>();
  app->resize(520, 900);
  app->show();
  ASSERT_TRUE(driveUntil(clock, [&] { return app->navigator()->currentName() == "/dashboard"; }, 8000));
  // A child of the app and laid over its page, so that the app's own grab() takes it in and the
  // app deletes it.
  auto* board = new QWidget(app.get());
  board->setObjectName("ai-usage-shot-board");
  board->setAutoFillBackground(true);
  board->setGeometry(app->rect());
  // Passed to shots() as the step that opens, so it runs anew for each look and builds its widgets
  // in the language and theme of that look.
  const auto fill = [&] {
    // A widget accepts no second layout while it has one, so the old one goes first. Deleting a
    // layout leaves its widgets alive, and they are deleted separately. Only direct children are
    // listed, because they take their own children with them; a full list would delete those
    // twice.
    delete board->layout();
    qDeleteAll(board->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* column = new QVBoxLayout(board);
    column->setContentsMargins(16, 16, 16, 16);
    const auto allowance = [](qint64 used, std::optional<qint64> limit, bool unlimited) {
      UsageAllowance a;
      a.key = "week";
      a.used = used;
      a.limit = limit;
      a.unlimited = unlimited;
      return a;
    };
    // One meter for each look it can have: normal, warning, over, a cap of 0 and unlimited.
    for (const UsageAllowance& a : {allowance(30, 100, false), allowance(85, 100, false), allowance(150, 100, false),
                                    allowance(0, 0, false), allowance(50, std::nullopt, true)}) {
      UsageMeterOptions o;
      o.title = "Weekly";
      o.allowance = a;
      o.unit = "tokens";
      o.showReset = true;
      column->addWidget(new UsageMeter(o));
    }
    column->addWidget(new UsageMeterSkeleton);
    AiUsageWindow w;
    w.window = "5h";
    w.requests = 2;
    w.credits = 125;
    w.allowanceCredits = 500;
    w.secondsRemaining = 5400;
    w.fetchedAt = clock.nowUtc();
    column->addWidget(new CurrentSessionCard(CurrentSession::from(w)));
    auto* tokens = new TokenUsageSection;
    tokens->setExpanded(true);
    column->addWidget(tokens);
    column->addStretch(1);
    board->show();
    board->raise();
    // The token section loads its data by itself; without this wait the picture could show its
    // loading text.
    waitFor([&] { return !tokens->isLoading(); });
    settle();
  };
  // No closing step is needed, as each run of fill clears the board first.
  shots("meters_session_tokens", fill);
}

}  // namespace
