// The settings page's frame budgets: the list made again from loaded
// settings until the window has painted it (a first paint, 100 ms), and
// one answer with pills joining an exchange of 50 bubbles, laid out (a
// frame, 16 ms).

#include "signed_in_world.h"

#include "support/run_task.h"

#include "../common/window_paint.h"

#include "core/runtime/service_owner.h"
#include "features/settings/presentation/screens/settings_screen.h"
#include "features/settings/presentation/widgets/settings_ai_chat_box.h"
#include "features/settings/presentation/widgets/settings_turn_runner.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTest>

#include <memory>

namespace {

class InstantTurns final : public SettingsTurnRunner {
public:
  QCoro::Task<std::optional<SettingsTurnResult>> ask(QString) override {
    SettingsTurnResult r;
    r.reply = QStringLiteral("Dark mode, German and push notifications are set as you asked.");
    r.applied = QStringList{QStringLiteral("set_theme_mode"), QStringLiteral("set_language"),
                            QStringLiteral("toggle_setting")};
    co_return std::optional<SettingsTurnResult>(r);
  }
  QString takeNotice() override { return {}; }
};

void paint(QWidget& page) {
  if (QLayout* l = page.layout()) l->activate();
  QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  page.render(&p);
}

// The shown one of the widgets named `name` under `page`: a rebuilt list's
// parts stand beside the hidden ones they replace until those are deleted.
QWidget* shownPart(QWidget& page, const QString& name) {
  for (QWidget* part : page.findChildren<QWidget*>(name))
    if (part->isVisible()) return part;
  return nullptr;
}

void BM_SettingsFirstPaint(benchmark::State& state) {
  SignedInWorld world;
  useTidalTheme(HalvixThemeMode::light);
  world.backend.on("GET", "/Setting/get",
                   FakeReply::json(QJsonObject{{"success", true},
                                               {"data", QJsonObject{{"AllowPushNotification", true},
                                                                    {"TrackUserLocation", false}}}}));
  world.backend.on("GET", "/orgs", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonArray()}}));
  SettingsScreen page;
  page.resize(900, 1000);
  page.show();
  (void)QTest::qWaitFor([&] { return !page.state()->loading() && page.list(); }, 10000);
  // The list has faded in, as it has long before the user changes a language or theme.
  (void)QTest::qWaitFor([&] { return page.list() && !page.list()->graphicsEffect(); }, 10000);
  QImage fallback(page.size(), QImage::Format_ARGB32_Premultiplied);
  // Rebuilds whose list the window had not painted within a few turns, so the bench rendered it.
  int rendered = 0;
  for (auto _ : state) {
    WindowPaints paints(&page);
    page.rebuildList();
    // The list stands in the window once the window has painted its sections.
    if (!paints.finish(fallback, [&] { return shownPart(page, QStringLiteral("settings-section-security")); })) ++rendered;
    // The list just replaced goes as the program's event loop would take it,
    // off the clock: a first paint has no earlier list, and lists left
    // waiting here lengthen every later one's focus chain.
    state.PauseTiming();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["rendered"] = rendered;
}
BENCHMARK(BM_SettingsFirstPaint)->Unit(benchmark::kMillisecond);

void BM_ChatBoxAppend(benchmark::State& state) {
  InstantTurns turns;
  SettingsTurnRunner::setInstance(&turns);
  std::unique_ptr<SettingsAiChatBox> box;
  const auto fresh = [&] {
    box = std::make_unique<SettingsAiChatBox>();
    box->resize(560, 400);
    box->setExpanded(true);
    box->show();
    while (box->messages().size() < 50) (void)runTask(box->send(QStringLiteral("Switch to dark mode")));
    paint(*box);
  };
  fresh();
  for (auto _ : state) {
    if (box->messages().size() >= 60) {
      state.PauseTiming();
      fresh();
      state.ResumeTiming();
    }
    // One turn: the request's bubble, then the answer's with its pills.
    (void)runTask(box->send(QStringLiteral("Switch to dark mode")));
    paint(*box);
  }
  box.reset();
  SettingsTurnRunner::setInstance(nullptr);
}
BENCHMARK(BM_ChatBoxAppend)->Unit(benchmark::kMillisecond);

}  // namespace
