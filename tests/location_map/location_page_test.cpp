// The location page offscreen against the fake backend: the header and
// range layouts by width, the controls while loading, the error card, the
// chips, the map buttons, full screen and back, the range pickers, the
// latest position's details in two languages, and the page's shots.

#include "dashboard_widgets/widget_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/runtime/async.h"
#include "core/services/location/user_location_service.h"
#include "core/widgets/map/map_view.h"
#include "features/location/presentation/screens/user_location_map_screen.h"
#include "core/shared/navigation/navigator.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "shell/navigation/my_app.h"

#include <QLabel>
#include <QPointer>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace {

// Fixture for the page on its own, without the app around it. serve() sets the history the backend
// will answer with, open() builds the page and waits for it, and find() and press() reach its
// widgets by object name. Tests then compare what the widgets show with what the controller holds.
// A reply has to be set before the page asks for it, so serve() comes before open() or before a
// press on Apply.
class LocationPageTest : public WidgetWorld {
protected:
  void SetUp() override {
    WidgetWorld::SetUp();
    // Taken once, after the base has set up the clock. The points' times are counted from this
    // fixed moment, so advancing the clock later does not shift them.
    now = clock.nowUtc();
    backend.on("GET", "/User/get",
               ok(QJsonObject{{"id", "u1"}, {"firstName", "Ada"}, {"lastName", "Lovelace"}, {"email", "ada@example.com"}}));
    serve({});
    // The page asks for a day and a time through these two functions, so no dialog opens. Each
    // notes what it was offered and returns what the test put in pickedDay or pickedTime. They
    // capture this, which is why TearDown has to take them out again.
    UserLocationMapScreen::setPrompts(
        [this](QDate initial, QDate first, QDate last) -> QCoro::Task<std::optional<QDate>> {
          askedDay = {initial, first, last};
          co_return pickedDay;
        },
        [this](QTime initial) -> QCoro::Task<std::optional<QTime>> {
          askedTime = initial;
          co_return pickedTime;
        });
  }
  void TearDown() override {
    // The page goes before the prompts and the world it was built on, so nothing of it is left
    // running when they are torn down.
    page.reset();
    UserLocationMapScreen::setPrompts({}, {});
    setLook(HalvixThemeMode::system);
    WidgetWorld::TearDown();
  }

  // Negative seconds lie before now: iso(-60) is the minute before.
  QString iso(qint64 seconds) const { return now.addSecs(seconds).toString(Qt::ISODateWithMs); }
  QJsonObject point(const QString& id, qint64 seconds, double latitude, double longitude) const {
    return {{"id", id}, {"userId", "u1"}, {"latitude", latitude}, {"longitude", longitude}, {"reportedAtUtc", iso(seconds)}};
  }
  void serve(const QJsonArray& points) {
    // The count equals the number of points sent here. A test that needs more stored points than
    // returned ones writes its own reply.
    backend.on("GET", "/UserLocation/history", ok(QJsonObject{{"locations", points}, {"count", points.size()}}));
  }
  // A town's afternoon: two stretches with a gap between them.
  static QJsonArray afternoon(const LocationPageTest& t) {
    QJsonArray points;
    for (int i = 0; i < 40; ++i) {
      // Points come 30 s apart, and from the 21st on they are 900 s later still. Point 19 lies at
      // -3430 s and point 20 at -2500 s, a gap of 930 s; the last one, 39, is at -1930 s, still
      // before now.
      const int seconds = -4000 + i * 30 + (i >= 20 ? 900 : 0);
      // Latitude climbs steadily from 47.3769 to 47.3925 while longitude swings by up to 0.0006 to
      // either side, so the path is a wavy line northwards.
      points.append(t.point(QString::number(i), seconds, 47.3769 + 0.0004 * i, 8.5417 + 0.0006 * std::sin(i / 4.0)));
    }
    return points;
  }

  // Replaces the page of an earlier call. The returned reference is to the widget that page owns,
  // so it ends with page.reset() or the next open().
  UserLocationMapScreen& open(int bodyWidth = 1000, int height = 900) {
    auto* s = new UserLocationMapScreen;
    page.reset(s);
    s->resize(bodyWidth, height);
    s->show();
    // History and profile are separate requests, so both results are waited for. With a failing
    // profile displayName() stays empty and this would run to its limit; such a test has to build
    // the page itself.
    EXPECT_TRUE(driveUntil([s] { return !s->controller()->loading() && s->controller()->displayName(); }));
    setBodyWidth(bodyWidth);
    return *s;
  }
  // The page widened until the width available to its body is `width`.
  void setBodyWidth(int width) {
    // One correction may not be enough, as a new width can change the layout around the body, for
    // instance by bringing in a scroll bar. If the body has 985 px where 1000 are wanted, the page
    // grows by 15 and is measured again. The local now hides the member of that name.
    for (int i = 0; i < 3; ++i) {
      settle();
      const int now = bodyWidth();
      if (now == width) break;
      page->resize(page->width() + width - now, page->height());
    }
    settle();
    // A failed ASSERT leaves only this helper; the calling test goes on and reports its own
    // failures after it.
    ASSERT_EQ(bodyWidth(), width);
  }
  // Measured at the viewport, since a vertical scroll bar or a margin takes width from the page
  // that the body does not get.
  int bodyWidth() const { return page->findChild<QScrollArea*>("location-scroll")->viewport()->width(); }
  template <typename W = QWidget>
  W* find(const char* name) const {
    // Null without a page or without a child of that name and type. press() and inPage() check for
    // it; tests that use the result directly rely on the widget being there.
    return page ? page->findChild<W*>(QLatin1String(name)) : nullptr;
  }
  void press(const char* name) {
    QWidget* w = find(name);
    ASSERT_TRUE(w) << name;
    // The named field is a wrapper; the click has to reach the editor inside it.
    if (auto* field = qobject_cast<HalvixTextField*>(w)) w = field->editor();
    if (auto* b = qobject_cast<HalvixButton*>(w)) {
      b->activate();
    } else {
      // Anything that is not a HalvixButton gets a real press and release at its centre.
      // sendEvent() delivers at once and does not take ownership, so the events can live on the
      // stack.
      const QPointF centre = QRectF(w->rect()).center();
      QMouseEvent release(QEvent::MouseButtonRelease, centre, w->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QMouseEvent down(QEvent::MouseButtonPress, centre, w->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(w, &down);
      QCoreApplication::sendEvent(w, &release);
    }
    // Lets the work that the press started run before the test looks at the result.
    settle();
  }
  QRect inPage(const char* name) const {
    // Mapped into the page's coordinates, so widgets with different parents can be compared. A
    // missing widget gives an empty rectangle at 0, 0.
    QWidget* w = find(name);
    return w ? QRect(w->mapTo(page.get(), QPoint(0, 0)), w->size()) : QRect();
  }
  int mapCount() const { return int(page->findChildren<MapView*>().size()); }
  // Counts the requests logged so far. Tests compare the number before and after a step to show
  // that the step asked for nothing.
  int historyRequests() const { return int(backend.requestsTo(QStringLiteral("/UserLocation/history")).size()); }
  // A point with every optional part filled in, reported a minute before now and created five
  // seconds after that. Each call builds an equal value, because now does not move during a test.
  UserLocation latest() const {
    QJsonObject full = point("loc-9", -60, 47.376912, 8.541694);
    full.insert("accuracyMeters", 4.25);
    full.insert("altitudeMeters", 408);
    full.insert("speedMetersPerSecond", 1.44);
    full.insert("batteryLevelPercent", 76.6);
    full.insert("platform", "android");
    full.insert("createdAtUtc", iso(-55));
    return UserLocation::fromMap(full);
  }
  void shoot(const QString& name) {
    const QDir dir = shotDir("location_map");
    for (auto [mode, suffix] : {std::pair{HalvixThemeMode::light, "light"}, std::pair{HalvixThemeMode::dark, "dark"}}) {
      setLook(mode);
      // bottom() is the last row inside the frame, so this leaves at least 19 free rows between
      // frame and summary. If both widgets were missing the test would fail too, as 0 is less than
      // -1 + 20.
      EXPECT_GE(inPage("location-summary").top(), inPage("location-map-frame").bottom() + 20) << suffix;
      EXPECT_TRUE(page->grab().save(dir.filePath(QStringLiteral("%1_%2.png").arg(name, suffix))));
    }
    // The theme settles first: a new language builds the page again.
    setLook(HalvixThemeMode::light);
    setLook(HalvixThemeMode::light, "ar");
    // The direction is set on the page by hand, apart from the language, and is put back before
    // English returns so that the next shot starts from the same state.
    page->setLayoutDirection(Qt::RightToLeft);
    settle();
    EXPECT_TRUE(page->grab().save(dir.filePath(QStringLiteral("%1_ar.png").arg(name))));
    page->setLayoutDirection(Qt::LeftToRight);
    setLook(HalvixThemeMode::light, "en");
  }

  QDateTime now;
  std::unique_ptr<UserLocationMapScreen> page;
  // The first day, the earliest and the latest day that the day prompt was last given.
  std::tuple<QDate, QDate, QDate> askedDay;
  // Empty stands for a prompt that was dismissed.
  std::optional<QDate> pickedDay;
  QTime askedTime;
  std::optional<QTime> pickedTime;
};

// One page is resized through all the cases, so each case also checks that the layout of the one
// before is undone.
TEST_F(LocationPageTest, TheHeaderAndTheRangeFollowTheWidthAvailable) {
  struct Case {
    int body;
    bool headerInOneRow;
    int menuWidth;
    bool filtersStacked;
    int fieldWidth;
  };
  // 650: one header row with a 260 px menu, filters stacked in 618 px.
  // 768: filters in one row of 720 px, fields 230.4 px wide.
  const Case cases[] = {{520, false, 488, true, 488}, {650, true, 260, true, 618}, {768, true, 260, false, 230},
                        {1280, true, 260, false, 320}};
  open();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.body);
    setBodyWidth(k.body);
    // The side padding grows from 16 to 24 px at a body width of 700. So 520 leaves 488 px, 650
    // leaves 618 and 768 leaves 720, while 1280 would leave 1232 and is held at 1200.
    const int pad = k.body >= 700 ? 24 : 16;
    EXPECT_EQ(find("location-filters")->width(), std::min(1200, k.body - 2 * pad));
    const QRect menu = inPage("location-user-menu"), title = inPage("location-title"), focus = inPage("location-focus");
    EXPECT_EQ(menu.width(), k.menuWidth);
    EXPECT_TRUE(find("location-focus")->isVisible());
    EXPECT_EQ(focus.right(), inPage("location-filters").right());
    // In two rows the menu ends above the title's first row. In one row that must not hold,
    // whatever the heights of the two.
    EXPECT_EQ(menu.top() < title.top() && menu.bottom() < title.top(), !k.headerInOneRow);
    // Centres of odd and even heights round differently, so one pixel of difference passes.
    EXPECT_EQ(title.center().y() == focus.center().y() || std::abs(title.center().y() - focus.center().y()) <= 1, true);
    const QRect from = inPage("location-from"), to = inPage("location-to"), apply = inPage("location-apply");
    EXPECT_EQ(from.width(), k.fieldWidth);
    EXPECT_EQ(to.top() > from.bottom(), k.filtersStacked);
    if (!k.filtersStacked) {
      EXPECT_EQ(apply.bottom(), from.bottom());  // aligned at the bottom
    }
    EXPECT_GE(inPage("location-map-frame").height(), 260);
    EXPECT_LE(inPage("location-map-frame").height(), 480);
  }
  // Only the width was changed in the loop. At the 900 px asked for by open(), 0.55 of the height
  // is 495, which is cut to 480.
  EXPECT_EQ(inPage("location-map-frame").height(), std::clamp(int(0.55 * page->height()), 260, 480));
}

// The first half has a profile request that fails and builds the page by hand, because open()
// waits for a name that never comes here.
TEST_F(LocationPageTest, TheUserMenuComesWithTheProfileAndItsFocusEntryScrollsToTheMap) {
  backend.on("GET", "/User/get", failure("Profile unavailable"));
  auto* hidden = new UserLocationMapScreen;
  page.reset(hidden);
  hidden->resize(900, 700);
  hidden->show();
  ASSERT_TRUE(driveUntil([&] { return !hidden->controller()->loading(); }));
  // A menu that stays hidden gives nothing to wait for, so a late one gets some time to appear
  // before the check.
  QTest::qWait(50);
  settle();
  EXPECT_FALSE(find("location-user-menu")->isVisible());
  page.reset();

  // Without a first and last name the user name takes their place in the menu.
  backend.on("GET", "/User/get", ok(QJsonObject{{"id", "u1"}, {"userName", "ada"}}));
  auto& s = open(900, 700);
  auto* menu = find<HalvixDropdown>("location-user-menu");
  ASSERT_TRUE(menu->isVisible());
  EXPECT_EQ(menu->combo()->itemText(0), "ada");
  EXPECT_EQ(menu->combo()->itemText(1), "Focus on live map");
  auto* bar = page->findChild<QScrollArea*>("location-scroll")->verticalScrollBar();
  ASSERT_EQ(bar->value(), 0);
  // As a user picks it: the entry becomes current and is activated.
  menu->combo()->setCurrentIndex(1);
  // QComboBox sends activated() for a user's choice but not for setCurrentIndex(), so the signal
  // is sent by hand.
  Q_EMIT menu->combo()->activated(1);
  // The entry is an action and not a lasting choice: the menu goes back to the name at index 0,
  // and the entry can be picked again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0 && menu->combo()->currentIndex() == 0; }, 3000));
  // The condition above already holds when the bar has only begun to move, so the scrolling gets
  // time to end before its place is measured.
  QTest::qWait(400);
  const int frameTop = find("location-map-frame")->mapTo(page->findChild<QScrollArea*>("location-scroll")->viewport(), QPoint()).y();
  const int viewport = page->findChild<QScrollArea*>("location-scroll")->viewport()->height();
  // The frame should rest a tenth of the viewport from its top, give or take 2 px: 60 px down in a
  // viewport of 600. Where the content ends too soon for that, the bar at its maximum counts as
  // well.
  EXPECT_TRUE(std::abs(frameTop - int(0.1 * viewport)) <= 2 || bar->value() == bar->maximum()) << frameTop;
  EXPECT_EQ(menu->combo()->currentText(), "ada");
  (void)s;
}

// Opened with an empty history first, so the note about missing records is up and has to give way
// to the loading state.
TEST_F(LocationPageTest, WhileLoadingTheButtonsAreOffAndTheMapIsDimmed) {
  auto& s = open(900);
  EXPECT_TRUE(find("location-no-records")->isVisible());
  // Holds the second history reply back. The reply waits on the gate's future, so the page stays
  // in its loading state until complete() is called.
  auto gate = std::make_shared<Completer<bool>>();
  const QJsonArray points = afternoon(*this);
  backend.on("GET", "/UserLocation/history", FakeReply::deferred([gate, points]() -> QCoro::Task<FakeReply> {
    (void)co_await gate->future();
    co_return ok(QJsonObject{{"locations", points}, {"count", 120}});
  }));
  press("location-apply");
  ASSERT_TRUE(s.controller()->loading());
  EXPECT_FALSE(find("location-apply")->isEnabled());
  EXPECT_FALSE(find("location-last24h")->isEnabled());
  EXPECT_TRUE(find("location-loading")->isVisible());
  EXPECT_FALSE(find("location-no-records")->isVisible());
  gate->complete(true);
  ASSERT_TRUE(driveUntil([&] { return !s.controller()->loading(); }));
  settle();
  EXPECT_TRUE(find("location-apply")->isEnabled());
  EXPECT_TRUE(find("location-last24h")->isEnabled());
  EXPECT_FALSE(find("location-loading")->isVisible());
  EXPECT_FALSE(find("location-no-records")->isVisible());
  // The two numbers come from different places: 40 is the length of the list, 120 the count sent
  // beside it.
  EXPECT_EQ(find<QLabel>("location-showing")->text(), "Showing 40 of 120 stored points in this range.");
}

TEST_F(LocationPageTest, AnEndBeforeTheStartIsRefusedOnApplyAndTheCardCloses) {
  open(900);
  // Neither choosing a time nor applying a reversed range may add to this number.
  const int before = historyRequests();
  // Pick the end a day before the start: nothing is asked until Apply.
  pickedDay = now.toLocalTime().date().addDays(-3);
  // The 30 seconds are there to be dropped: the range end is expected at 07:45 sharp.
  pickedTime = QTime(7, 45, 30);
  press("location-to");
  // The day prompt starts from the present end of the range, which is now, and allows 365 days
  // back and one day ahead.
  EXPECT_EQ(std::get<0>(askedDay), now.toLocalTime().date());
  EXPECT_EQ(std::get<1>(askedDay), now.toLocalTime().addSecs(-365 * 86400).date());
  EXPECT_EQ(std::get<2>(askedDay), now.toLocalTime().date().addDays(1));
  // The time prompt is offered the end's hour and minute, without its seconds.
  EXPECT_EQ(askedTime, QTime(now.toLocalTime().time().hour(), now.toLocalTime().time().minute()));
  EXPECT_EQ(page->controller()->rangeEnd(), QDateTime(*pickedDay, QTime(7, 45)));
  // The field writes the chosen time as the reader's dates read, not as a stamp.
  const QString toText = find<HalvixTextField>("location-to")->text();
  EXPECT_EQ(toText, UserLocationMapScreen::stamp(QDateTime(*pickedDay, QTime(7, 45)), "en"));
  EXPECT_FALSE(toText.contains(pickedDay->toString("yyyy-MM-dd"))) << toText.toStdString();
  EXPECT_EQ(historyRequests(), before);
  EXPECT_FALSE(find("location-error")->isVisible());

  press("location-apply");
  EXPECT_EQ(historyRequests(), before);
  ASSERT_TRUE(find("location-error")->isVisible());
  EXPECT_EQ(find<QLabel>("location-error-text")->text(), "Start time must be before end time.");
  press("location-error-close");
  EXPECT_FALSE(find("location-error")->isVisible());

  // A dismissed picker changes nothing.
  pickedDay.reset();
  // pickedTime still holds a time here, so this also shows that a time without a day does not move
  // the start.
  const QDateTime start = page->controller()->rangeStart();
  press("location-from");
  EXPECT_EQ(page->controller()->rangeStart(), start);
}

// Goes from a page without a position to one with a live point, then into full screen and back,
// counting the maps at each stage.
TEST_F(LocationPageTest, TheChipsTheCentreButtonAndFullScreenWithOneMap) {
  auto& s = open(900);
  auto* center = find("location-center");
  // Without a latest position there is nothing to centre on.
  EXPECT_FALSE(center->isEnabled());
  EXPECT_TRUE(find<QLabel>("location-summary-empty")->isVisible());

  // Heat starts off and the track starts on, so the two presses cover both directions. Controller
  // and chips are both checked, since either could change without the other.
  press("location-chip-heat");
  EXPECT_TRUE(s.controller()->showHeat());
  press("location-chip-track");
  EXPECT_FALSE(s.controller()->showTrack());
  EXPECT_TRUE(find<HalvixChip>("location-chip-heat")->isSelected());
  EXPECT_FALSE(find<HalvixChip>("location-chip-track")->isSelected());

  // A live point is handed straight to the controller; no request is involved.
  s.controller()->receive(latest());
  settle();
  EXPECT_TRUE(find("location-center")->isEnabled());

  EXPECT_EQ(mapCount(), 1);
  press("location-fullscreen");
  ASSERT_TRUE(s.controller()->fullscreen());
  // Full screen must not leave a second map behind in the page, so the count stays at one with the
  // overlay open.
  EXPECT_EQ(mapCount(), 1);
  EXPECT_TRUE(find("location-overlay")->isVisible());
  EXPECT_TRUE(find("location-fullscreen-open")->isVisible());
  EXPECT_TRUE(find("location-overlay")->isAncestorOf(s.mapView()));
  EXPECT_EQ(find("location-overlay")->geometry(), page->rect());
  // The new map reports ready and is brought to the latest point.
  ASSERT_TRUE(driveUntil([&] { return s.controller()->mapReady(); }));
  settle();
  EXPECT_EQ(s.controller()->map()->center(), (GeoPoint{latest().latitude, latest().longitude}));

  // Back leaves full screen and stays; a second back may leave the page.
  EXPECT_FALSE(s.handleBack());
  settle();
  EXPECT_FALSE(s.controller()->fullscreen());
  EXPECT_EQ(mapCount(), 1);
  EXPECT_FALSE(find("location-overlay")->isVisible());
  EXPECT_FALSE(find("location-fullscreen-open")->isVisible());
  EXPECT_TRUE(s.handleBack());
}

TEST_F(LocationPageTest, TheLatestPositionsDetailsInEnglishAndGerman) {
  auto& s = open(1280);
  s.controller()->receive(latest());
  settle();
  using Entries = QList<std::pair<QString, QString>>;
  // The values are picked so that rounding shows: 4.25 becomes 4.3, 1.44 becomes 1.4, 76.6 becomes
  // 77, and 408 gains a decimal. The lists are compared pair by pair, so the order of the entries
  // counts too.
  const Entries english = {{"Latitude", "47.376912"},
                           {"Longitude", "8.541694"},
                           {"Updated", UserLocationMapScreen::stamp(latest().reportedAtUtc, "en")},
                           {"Accuracy", "4.3 m"},
                           {"Altitude", "408.0 m"},
                           {"Speed", "1.4 m/s"},
                           {"Battery", "77%"},
                           {"Platform", "Android"},
                           {"User ID", "u1"},
                           {"Location ID", "loc-9"},
                           {"Recorded at", UserLocationMapScreen::stamp(latest().createdAtUtc.value(), "en")}};
  EXPECT_EQ(s.latestDetailEntries(), english);
  // Berlin time, the locale's medium date and its clock.
  const QString updated = english[2].second;
  EXPECT_TRUE(updated.startsWith(now.addSecs(-60).toLocalTime().toString("MMM d, yyyy"))) << updated.toStdString();
  // U+202F is a narrow no-break space, which some locale data puts before AM and PM; an ordinary
  // space or none passes as well.
  EXPECT_TRUE(updated.contains(QRegularExpression("\\d:\\d\\d[\\s\\x{202F}]?(AM|PM)$"))) << updated.toStdString();
  // Four of them are tiles; the rest are written as lines below.
  EXPECT_EQ(page->findChildren<QLabel*>("location-detail").size(), 7);

  setLook(HalvixThemeMode::light, "de");
  // Read again from the same page, now in German. Names and dates follow the language, but the
  // accuracy keeps its decimal point.
  const Entries german = s.latestDetailEntries();
  ASSERT_EQ(german.size(), english.size());
  EXPECT_EQ(german[0].first, "Breitengrad");
  EXPECT_EQ(german[3].second, "4.3 m");
  const QString aktualisiert = german[2].second;
  EXPECT_TRUE(aktualisiert.contains(now.addSecs(-60).toLocalTime().toString("HH:mm"))) << aktualisiert.toStdString();
  // German dates write the day with a full stop after it, as in "5. ".
  EXPECT_TRUE(aktualisiert.contains(QString::number(now.addSecs(-60).toLocalTime().date().day()) + ". ")) << aktualisiert.toStdString();
  setLook(HalvixThemeMode::light, "en");
}

TEST_F(LocationPageTest, ALivePointChangesTheSummarysValuesAndAPointWithOtherPartsItsTiles) {
  auto& s = open(1280);
  s.controller()->receive(latest());
  settle();
  const auto texts = [this](const char* name) {
    QStringList out;
    for (const QLabel* l : page->findChildren<QLabel*>(name)) out << l->text();
    return out;
  };
  // Held weakly: a summary built anew is another widget, whatever its address.
  const QPointer<QWidget> body = page->findChild<QWidget*>("location-summary-body");
  ASSERT_FALSE(body.isNull());
  EXPECT_EQ(page->findChildren<QWidget*>("location-metric").size(), 4);

  // The next point moved on: the same parts, the new values.
  UserLocation moved = latest();
  // Only id, latitude and time differ from the point before, so the summary keeps the same set of
  // parts.
  moved.id = "loc-10";
  moved.latitude = 47.3801;
  moved.reportedAtUtc = now;
  s.controller()->receive(moved);
  settle();
  // The widget from before the update still exists, so its values were changed in place.
  ASSERT_FALSE(body.isNull());
  QStringList all;
  for (const QLabel* l : body->findChildren<QLabel*>()) all << l->text();
  // The tiles write five decimals, the detail lines six: 47.376912 was shown as 47.37691 here.
  EXPECT_TRUE(all.contains("47.38010")) << all.join(" | ").toStdString();
  EXPECT_FALSE(all.contains("47.37691")) << all.join(" | ").toStdString();
  EXPECT_TRUE(texts("location-detail").join(" ").contains("loc-10"));

  // One without speed or battery has two tiles, and no value of the last.
  UserLocation bare = UserLocation::fromMap(point("loc-11", 0, 47.3811, 8.5421));
  s.controller()->receive(bare);
  settle();
  // This point also lacks accuracy and altitude, but speed and battery are the two that cost a
  // tile each.
  EXPECT_EQ(page->findChildren<QWidget*>("location-metric").size(), 2);
  all.clear();
  // Looked up by name again, because a point with other parts may come with a new body.
  for (const QLabel* l : page->findChild<QWidget*>("location-summary-body")->findChildren<QLabel*>()) all << l->text();
  EXPECT_TRUE(all.contains("47.38110")) << all.join(" | ").toStdString();
  EXPECT_FALSE(all.join(" ").contains("77%"));
  EXPECT_FALSE(texts("location-detail").join(" ").contains("loc-10"));
}

TEST_F(LocationPageTest, TheDotPulsesOnlyWhileItCanBeSeenWithTrackingOnAndInAFewStepsASecond) {
  auto& s = open();
  // The notifier belongs to a service shared by the whole process. The test ends with it switched
  // off, so the next one does not start with tracking on.
  ValueNotifier<bool>& tracking = UserLocationService::instance().isTracking();
  tracking.setValue(true);
  settle();
  EXPECT_FALSE(s.pulsing()) << "no position yet, no dot";
  s.controller()->receive(latest());
  settle();
  EXPECT_TRUE(s.pulsing());

  // Its rate: the dot's own repaints over a second.
  struct Paints : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++count;
      // False lets the event through, so the map still paints while it is counted.
      return false;
    }
  } paints;
  s.mapView()->installEventFilter(&paints);
  // A hundred steps of 10 ms make one second on the fake clock. Events are processed after each
  // step, since repaints asked for in one long jump could be merged into one.
  for (int i = 0; i < 100; ++i) {
    clock.advance(Millis(10));
    QCoreApplication::processEvents();
  }
  s.mapView()->removeEventFilter(&paints);
  // The lower bound shows that the dot moves at all, the upper one that it does not repaint at a
  // full frame rate.
  EXPECT_GE(paints.count, 2);
  EXPECT_LE(paints.count, 12);

  s.hide();
  settle();
  EXPECT_FALSE(s.pulsing()) << "nobody sees it";
  s.show();
  settle();
  EXPECT_TRUE(s.pulsing());
  tracking.setValue(false);
  settle();
  EXPECT_FALSE(s.pulsing()) << "tracking off";
}

// Takes pictures of four states at two widths. Apart from the spacing checked in shoot(), the
// layout is left to whoever looks at the files.
TEST_F(LocationPageTest, Shots) {
  serve(afternoon(*this));
  for (const int width : {768, 1280}) {
    SCOPED_TRACE(width);
    auto& s = open(width, 1100);
    s.controller()->setShowHeat(true);
    s.controller()->receive(latest());
    ASSERT_TRUE(driveUntil([&] { return s.controller()->mapReady(); }));
    settle();
    shoot(QStringLiteral("track_heat_%1").arg(width));
    press("location-fullscreen");
    // Full screen brings a new map, so readiness is waited for a second time before the shot.
    ASSERT_TRUE(driveUntil([&] { return s.controller()->mapReady(); }));
    settle();
    shoot(QStringLiteral("fullscreen_%1").arg(width));
    page.reset();
  }
  // From here on the pages get an empty history, until the track is served again below.
  serve({});
  for (const int width : {768, 1280}) {
    open(width, 1100);
    settle();
    shoot(QStringLiteral("no_records_%1").arg(width));
    page.reset();
  }
  // Without a tile source the map is a graticule under the layers: the
  // path alone, and the latest point on its own.
  serve(afternoon(*this));
  for (const int width : {768, 1280}) {
    auto& s = open(width, 1100);
    ASSERT_TRUE(driveUntil([&] { return s.controller()->mapReady(); }));
    settle();
    shoot(QStringLiteral("graticule_%1").arg(width));
    page.reset();
  }
}


// The page in the running app: its route opens it, and back leaves full
// screen before it leaves the page.
class LocationRouteTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    // Signed in before the app is built, so that it can start on the dashboard.
    signIn("u1");
    backend.on("GET", "/UserLocation/history",
               FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"locations", QJsonArray{}}}}}));
  }
  void TearDown() override {
    app.reset();
    TestWorld::TearDown();
  }
  bool waitFor(const std::function<bool()>& done) { return driveUntil(clock, done, kDriveLimitMs, Millis(20)); }
  // Null until the route has built its page, which is why the wait below tests the pointer before
  // using it. With several pages the last one found is taken.
  UserLocationMapScreen* screen() const {
    const auto all = app->findChildren<UserLocationMapScreen*>();
    return all.isEmpty() ? nullptr : all.back();
  }
  std::unique_ptr<MyApp> app;
};

TEST_F(LocationRouteTest, BackInFullScreenLeavesFullScreenAndASecondBackLeavesThePage) {
  app = std::make_unique<MyApp>();
  app->resize(1000, 900);
  app->show();
  ASSERT_TRUE(waitFor([&] { return app->navigator()->currentName() == "/dashboard"; }));
  app->navigator()->pushNamed("/dashboard/location-tracking");
  ASSERT_TRUE(waitFor([&] { return screen() && !screen()->controller()->loading(); }));
  EXPECT_EQ(app->navigator()->currentName(), "/dashboard/location-tracking");
  EXPECT_EQ(screen()->scaffold()->currentRoute(), "/dashboard/location-tracking");

  screen()->toggleFullscreen(true);
  ASSERT_TRUE(screen()->controller()->fullscreen());
  // The fallback is the opposite of what is expected, here and in the second pop, so a task that
  // gives no result fails the check.
  EXPECT_FALSE(runTask(app->navigator()->maybePop()).value_or(true));
  EXPECT_EQ(app->navigator()->currentName(), "/dashboard/location-tracking");
  EXPECT_FALSE(screen()->controller()->fullscreen());
  EXPECT_EQ(app->findChildren<MapView*>().size(), 1);

  EXPECT_TRUE(runTask(app->navigator()->maybePop()).value_or(false));
  // The navigator may need more turns of the event loop to get back to the dashboard, so the route
  // is waited for.
  ASSERT_TRUE(waitFor([&] { return app->navigator()->currentName() == "/dashboard"; }));
}

}  // namespace
