// The socket schedule page at 1280 × 720 in the tidal design, offscreen: a
// 140-slot answer read, flattened and laid out on the simple tab (it should
// show in the frame after its answer), and one slot's box toggled on the
// advanced tab with seven cards of 20 slots, laid out and painted again
// (half a frame). Alert rules: 20 older-form rules read, signed and laid
// out as expanded cards on a screen just opened, and one keystroke in a
// threshold field among them.

#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_tokens.h"
#include "core/runtime/service_owner.h"
#include "features/devices/presentation/controller/device_actions_controller.h"
#include "features/devices/domain/alert_rule_model.h"
#include "features/devices/presentation/controller/temperature_actions_controller.h"
#include "features/devices/presentation/screens/device_actions_screen.h"
#include "features/devices/presentation/screens/temperature_actions_screen.h"
#include "features/devices/presentation/widgets/alert_rule_card.h"
#include "core/design_system/widgets/halvix_inputs.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVariantMap>

#include <memory>

namespace {

// `perDay` slots on each of the seven days, at times that differ by day so
// that every slot is a row of its own.
QByteArray answer(int perDay) {
  QJsonObject week;
  const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  for (int d = 0; d < 7; ++d) {
    QJsonArray list;
    for (int i = 0; i < perDay; ++i)
      list.append(QJsonObject{{"id", QStringLiteral("[#%1]").arg(d * 100 + i, 5, 16, QLatin1Char('0'))},
                               {"time", QStringLiteral("%1:%2").arg(i, 2, 10, QLatin1Char('0')).arg(d * 5, 2, 10, QLatin1Char('0'))},
                               {"action", i % 2 ? "off" : "on"},
                               {"enabled", (i + d) % 3 != 0}});
    week.insert(days[d], list);
  }
  return QJsonDocument(QJsonObject{{"success", true},
                                   {"data", QJsonObject{{"schedule", week}, {"enabled", true}}}})
      .toJson(QJsonDocument::Compact);
}

std::unique_ptr<DeviceActionsScreen> makeScreen() {
  auto& host = HalvixThemeHost::instance();
  host.setAnimationsEnabled(false);
  const HalvixPalette palette = HalvixDesignMeta::defaultPalette(HalvixDesign::tidal);
  host.setThemes(HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::light),
                 HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::dark), HalvixThemeMode::light);
  // No ids: nothing is loaded, the bench hands the answer over itself.
  auto screen = std::make_unique<DeviceActionsScreen>(QVariantMap{{"socketName", "Lamp"}, {"socketIcon", "icon_default_lamp"}});
  screen->setAttribute(Qt::WA_DontShowOnScreen);
  screen->resize(1280, 720);
  screen->show();
  QCoreApplication::processEvents();
  return screen;
}

QJsonObject dataOf(const QByteArray& body) { return QJsonDocument::fromJson(body).object().value("data").toObject(); }

void BM_SchedulePlanApply(benchmark::State& state) {
  auto screen = makeScreen();
  const QByteArray body = answer(static_cast<int>(state.range(0)) / 7);
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    screen->controller()->applyBackend(dataOf(body), false);
    QCoreApplication::processEvents();  // the queued layout of the new plan
    screen->render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_SchedulePlanApply)->Arg(140)->Unit(benchmark::kMillisecond);

void BM_ScheduleToggleRepaint(benchmark::State& state) {
  auto screen = makeScreen();
  screen->setTab(DeviceActionsScreen::Tab::advanced);
  screen->controller()->applyBackend(dataOf(answer(20)), false);
  QCoreApplication::processEvents();
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  screen->render(&target);
  const quint64 row = screen->controller()->day("Wed").at(3).row;
  bool on = false;
  for (auto _ : state) {
    OrderedJson change = OrderedJson::object();
    change["enabled"] = on;
    on = !on;
    screen->controller()->updateSlot("Wed", row, change);
    QCoreApplication::processEvents();
    screen->render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_ScheduleToggleRepaint)->Unit(benchmark::kMillisecond);

// `count` temperature rules as an older backend wrote them: Pascal keys,
// numbers as text, recipients on the split lists.
OrderedJson rulesAnswer(int count) {
  OrderedJson rules = OrderedJson::array();
  for (int i = 0; i < count; ++i) {
    OrderedJson rule = OrderedJson::parse(
        R"({"Name":"Room","Enabled":true,"Condition":{"Metric":"humidity","Operator":"outside","Min":" 30 ","Max":60.0,)"
        R"("DurationMin":5},"Actions":{"Notify":true,"Alarm":true,"Email":true,"NotifyUserIds":["0123456789abcdef"],)"
        R"("NotifyEmails":["ann@example.com"],"EmailTo":["bob@example.com"],)"
        R"("DeviceAction":{"Enabled":true,"DeviceId":"strip","SocketId":2,"Action":"off"}}})");
    rule["Id"] = i;
    rule["Condition"]["DurationMin"] = i;
    rules.push_back(std::move(rule));
  }
  OrderedJson data = OrderedJson::object();
  data["rules"] = std::move(rules);
  data["enabled"] = true;
  return data;
}

std::unique_ptr<TemperatureActionsScreen> makeRulesScreen() {
  auto& host = HalvixThemeHost::instance();
  host.setAnimationsEnabled(false);
  const HalvixPalette palette = HalvixDesignMeta::defaultPalette(HalvixDesign::tidal);
  host.setThemes(HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::light),
                 HalvixTokens::themeFor(HalvixDesign::tidal, palette, HalvixBrightness::dark), HalvixThemeMode::light);
  // No sensor: nothing is loaded, the bench hands the answer over itself.
  auto screen = std::make_unique<TemperatureActionsScreen>(QVariant());
  screen->setAttribute(Qt::WA_DontShowOnScreen);
  screen->resize(1280, 720);
  screen->show();
  QCoreApplication::processEvents();
  return screen;
}

// Turns the event loop until what the new cards posted (their layouts, moves
// and resizes) is through, as the loop's next turns would before a frame.
void settle() {
  for (int turn = 0; turn < 4; ++turn) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
  }
}

// Turns the loop until every card below the view has its editor; false if
// some still wait after many turns.
bool openEveryEditor(TemperatureActionsScreen& screen) {
  auto waiting = [&] {
    for (const auto& h : screen.controller()->rules())
      if (AlertRuleCard* c = screen.card(h.row); !c || c->pending()) return true;
    return false;
  };
  for (int turn = 0; turn < 1000 && waiting(); ++turn) QCoreApplication::processEvents();
  return !waiting();
}

// The answer applied to an open screen, its rules signed, its cards laid out
// and the screen painted.
void loadAndPaint(TemperatureActionsScreen& screen, const OrderedJson& data, QImage& target) {
  screen.controller()->applyBackend(data);
  std::size_t signed_ = 0;
  for (const auto& h : screen.controller()->rules())
    signed_ += AlertRuleModel::ruleSignature(h.rule, AlertRuleModel::Variant::temperature).size();
  benchmark::DoNotOptimize(signed_);
  settle();
  screen.render(&target);
  benchmark::DoNotOptimize(target.constBits());
}

// A rules answer read, migrated, signed and laid out as expanded cards, then
// painted: it should be on screen within the screen's first paint. The cards
// in view and one view further are built open on their editors; the others
// hold their places and are built one per turn of the loop (some of them
// within these turns). Each round opens a screen of its own (made and taken
// down untimed), as a screen that opens has no cards of an earlier answer to
// take away.
void BM_RulesLoad(benchmark::State& state) {
  const OrderedJson data = rulesAnswer(static_cast<int>(state.range(0)));
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    state.PauseTiming();
    auto screen = makeRulesScreen();
    state.ResumeTiming();
    loadAndPaint(*screen, data, target);
    state.PauseTiming();
    screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RulesLoad)->Arg(20)->Unit(benchmark::kMillisecond);

// The same, on until the last card below the view has its editor too.
void BM_RulesLoadEveryEditor(benchmark::State& state) {
  const OrderedJson data = rulesAnswer(static_cast<int>(state.range(0)));
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    state.PauseTiming();
    auto screen = makeRulesScreen();
    state.ResumeTiming();
    loadAndPaint(*screen, data, target);
    openEveryEditor(*screen);
    settle();
    state.PauseTiming();
    screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RulesLoadEveryEditor)->Arg(20)->Unit(benchmark::kMillisecond);

// One keystroke in a threshold field with 20 expanded cards: the merge, the
// summary, the screen's layout pass and a paint. Summaries follow every key.
void BM_RuleCardKeystroke(benchmark::State& state) {
  auto screen = makeRulesScreen();
  screen->controller()->applyBackend(rulesAnswer(20));
  // Every card open on its editor, the ones below the view too.
  if (!openEveryEditor(*screen)) {
    state.SkipWithError("cards still waiting for their editors");
    return;
  }
  QCoreApplication::processEvents();
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  screen->render(&target);
  AlertRuleCard* card = screen->card(screen->controller()->rules().at(0).row);
  auto* field = card ? card->findChild<HalvixTextField*>(QStringLiteral("rule-card-min")) : nullptr;
  auto* edit = field ? qobject_cast<QLineEdit*>(field->editor()) : nullptr;
  if (!edit) {
    state.SkipWithError("no threshold field");
    return;
  }
  edit->setFocus();
  int i = 0;
  for (auto _ : state) {
    const bool erase = i++ % 2;
    QKeyEvent key(QEvent::KeyPress, erase ? Qt::Key_Backspace : Qt::Key_5, Qt::NoModifier,
                  erase ? QString() : QStringLiteral("5"));
    QCoreApplication::sendEvent(edit, &key);
    QCoreApplication::processEvents();
    screen->render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_RuleCardKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
