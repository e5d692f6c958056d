// The hub log page against the fake backend: what they
// ask for, what they list and in which order, and how a failure shows.

#include "dashboard_widgets/widget_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/shared/utils/log_time.h"
#include "core/shared/widgets/device_log_list.h"
#include "features/devices/presentation/controller/hub_logs_controller.h"
#include "features/devices/presentation/screens/hub_logs_screen.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// Holds one open page at a time. Each test scripts the fake backend, opens a page, works its
// controls by object name and reads back the requests sent and the rows listed.
class LogPagesTest : public WidgetWorld {
protected:
  // The page goes before the base fixture is torn down, and the look that shoot() changed is put
  // back.
  void TearDown() override {
    page.reset();
    setLook(HalvixThemeMode::system);
    WidgetWorld::TearDown();
  }
  // The new screen is built before reset() deletes the old one, so for a moment both exist. The
  // first load starts here, so the backend must have its answers before open() is called.
  template <typename Screen, typename... Args>
  Screen& open(Args&&... args) {
    auto* s = new Screen(std::forward<Args>(args)...);
    page.reset(s);
    s->resize(720, 640);
    s->show();
    settle();
    return *s;
  }
  // A missing list also comes back as no rows, so tests assert the size before they index.
  QList<DeviceLogRow> rows(const char* list) const {
    auto* view = page->findChild<DeviceLogList*>(QLatin1String(list));
    return view ? view->rowsModel()->rows() : QList<DeviceLogRow>{};
  }
  bool errorShown(const char* name) const {
    auto* label = page->findChild<QLabel*>(QLatin1String(name));
    return label && label->isVisibleTo(page.get());
  }
  // QLineEdit::setText() emits textChanged but not textEdited, so a handler of user edits would
  // not run without the second step.
  void type(const char* field, const QString& text) {
    auto* f = page->findChild<HalvixTextField*>(QLatin1String(field));
    ASSERT_TRUE(f);
    auto* edit = qobject_cast<QLineEdit*>(f->editor());
    ASSERT_TRUE(edit);
    edit->setText(text);
    Q_EMIT edit->textEdited(text);  // as typing does
  }
  void press(const char* button) {
    auto* b = page->findChild<HalvixButton*>(QLatin1String(button));
    ASSERT_TRUE(b);
    b->activate();
  }
  // Ends in the light Arabic look with only the layout direction put back, so the caller sets the
  // look again before going on.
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
  }
  std::unique_ptr<QWidget> page;
};

// Out of order on purpose of the sort check: the dates carry milliseconds, microseconds or no
// zone, and the keys come in both spellings. Sorted as text, the third entry (09:00) would pass
// the first (08:00Z), yet at two hours ahead of UTC the first is 10:00 local and the later one.
QJsonArray hubEntries() {
  return {QJsonObject{{"hubId", "hub-1"}, {"temperatureC", 21}, {"humidityPercent", 47.5},
                      {"createdDate", "2026-05-01T08:00:00.250Z"}},
          QJsonObject{{"HubId", "hub-2"}, {"Event", "IR_SEND"}, {"CreatedDate", "2026-05-02T08:00:00.000123Z"}},
          QJsonObject{{"hubId", "hub-1"}, {"temperatureC", 19.25}, {"createdDate", "2026-05-01T09:00:00"}}};
}

TEST_F(LogPagesTest, HubLogsListNewestFirstAndKeepThemOnAFailure) {
  backend.on("GET", "/Hub/logs", ok(QJsonObject{{"items", hubEntries()}}));
  auto& s = open<HubLogsScreen>();
  ASSERT_TRUE(driveUntil([&] { return !s.controller()->loading(); }));
  settle();
  const auto first = backend.requestsTo("/Hub/logs");
  ASSERT_EQ(first.size(), 1) << "the first load starts with the page";
  EXPECT_TRUE(first[0].query.isEmpty()) << "no range and no device";
  const auto shown = rows("hub-logs-list");
  ASSERT_EQ(shown.size(), 3);
  EXPECT_EQ(shown[0].lines, (QStringList{"ID: hub-2", "  ", "Event: IR command sent"}));
  EXPECT_EQ(shown[0].trailing, QStringLiteral("2 May 2026 10:00:00.000123")) << "UTC shown in local time";
  // 47.5 is rounded to 48%, and a whole 21 still gets its decimal.
  EXPECT_EQ(shown[1].lines, (QStringList{"ID: hub-1", "21.0 °C  48%", "Event: reading"}));
  EXPECT_EQ(shown[1].trailing, QStringLiteral("1 May 2026 10:00:00.250"));
  EXPECT_EQ(shown[2].trailing, QStringLiteral("1 May 2026 09:00:00.000")) << "a zone-less date is local";
  shoot("hub_logs");
  setLook(HalvixThemeMode::light);

  // A filter of spaces asks for everything; a typed id is sent trimmed.
  type("hub-logs-filter", QStringLiteral("   "));
  press("hub-logs-load");
  ASSERT_TRUE(driveUntil([&] { return backend.requestsTo("/Hub/logs").size() == 2 && !s.controller()->loading(); }));
  EXPECT_FALSE(backend.requestsTo("/Hub/logs")[1].query.hasQueryItem("deviceId"));

  // A held answer: the button is off until it comes; a failure keeps the list.
  backend.on("GET", "/Hub/logs", failure("boom").after(Millis(2000)));
  type("hub-logs-filter", QStringLiteral(" hub-1 "));
  press("hub-logs-load");
  // The request is counted when it is sent, two seconds before its answer, so the checks up to the
  // next wait run while the load is under way.
  ASSERT_TRUE(driveUntil([&] { return backend.requestsTo("/Hub/logs").size() == 3; }));
  EXPECT_EQ(backend.requestsTo("/Hub/logs")[2].query.queryItemValue("deviceId"), QStringLiteral("hub-1"));
  EXPECT_FALSE(s.findChild<HalvixButton*>("hub-logs-load")->isEnabled());
  press("hub-logs-load");
  ASSERT_TRUE(driveUntil([&] { return !s.controller()->loading(); }));
  settle();
  EXPECT_EQ(backend.requestsTo("/Hub/logs").size(), 3) << "no second load while one runs";
  EXPECT_TRUE(errorShown("hub-logs-error"));
  EXPECT_EQ(rows("hub-logs-list").size(), 3);

  // An element that is not an object fails the whole load.
  QJsonArray broken = hubEntries();
  broken.append(QStringLiteral("x"));
  // The first element alone is a valid answer and cuts the list from three rows to one. The
  // failing answer after it holds three good entries, so a list still at one row shows that none
  // of them was taken over.
  backend.on("GET", "/Hub/logs", ok(QJsonObject{{"value", QJsonArray{broken[0]}}}));
  press("hub-logs-load");
  // The load before this one failed, so waiting for failed() to clear cannot end on the old state.
  ASSERT_TRUE(driveUntil([&] { return !s.controller()->loading() && !s.controller()->failed(); }));
  EXPECT_EQ(rows("hub-logs-list").size(), 1);
  backend.on("GET", "/Hub/logs", ok(QJsonObject{{"value", broken}}));
  press("hub-logs-load");
  ASSERT_TRUE(driveUntil([&] { return !s.controller()->loading() && s.controller()->failed(); }));
  EXPECT_EQ(rows("hub-logs-list").size(), 1);
}

}  // namespace
