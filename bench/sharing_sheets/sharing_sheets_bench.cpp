// A chip tap among 500 connections reported and repainted (limit 16 ms), the
// access sheet for 100 devices built and painted (limit 100 ms), and a home
// card reopened over 300 stored members, laid out and painted (limit 100 ms).

#include "core/app_root/account_session.h"
#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/widgets/connected_user_picker.h"
#include "features/sharing/presentation/controller/home_family_controller.h"
#include "features/sharing/presentation/screens/home_family_screen.h"
#include "features/sharing/presentation/sheets/access_controls_sheet.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include "../common/window_paint.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Runs a nested event loop until `done` holds or `limitMs` has passed. The condition is tested
// once up front, so one that already holds costs no loop, and then on each 1 ms tick.
bool sheetsBenchSpin(const std::function<bool()>& done, int limitMs = 20000) {
  if (done()) return true;
  QEventLoop loop;
  QTimer look;
  look.setInterval(1);
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  // The loop is the shot's context object, so when the wait ends early and the loop is destroyed,
  // the pending shot is dropped with it.
  QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
  look.start();
  loop.exec();
  // Asked again because the loop also ends on the time limit: false here means the time ran out
  // with the condition still unmet.
  return done();
}

// User "owner" signed in with one home of `n` members.
struct SheetsBenchWorld {
  // Members are destroyed in reverse order, so `settings` goes before the backend it was built on,
  // and the directory holding the preferences file goes last.
  QTemporaryDir dir;
  std::unique_ptr<AppRoot> root = std::make_unique<AppRoot>();
  FakeBackend backend;
  std::unique_ptr<ScopedBackendSettings> settings;
  bool ready = false;

  explicit SheetsBenchWorld(int n) {
    settings = std::make_unique<ScopedBackendSettings>(backend, QJsonObject{});
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    QJsonArray members;
    // With `n` at 0 the list stays empty, but home "h1" is still answered.
    for (int i = 0; i < n; ++i) {
      // Roles repeat every four members: m0 owner, m1 parent, m2 child, m3 guest, m4 owner again.
      // 300 members give 75 of each.
      QJsonObject m{{"userId", QStringLiteral("m%1").arg(i)},
                    {"firstName", QStringLiteral("Member")},
                    {"lastName", QString::number(i)},
                    {"role", QStringList{"owner", "parent", "child", "guest"}.at(i % 4)}};
      // Guests alone carry an expiry, so a quarter of the rows have one more field to show.
      if (i % 4 == 3) m.insert("expiresAtUtc", "2026-03-20T20:30:00.000Z");
      members.append(m);
    }
    backend.on("GET", "/homes",
               FakeReply::json(QJsonObject{{"success", true},
                                           {"data", QJsonArray{QJsonObject{{"id", "h1"}, {"name", "Flat"}, {"role", "owner"}}}}}));
    // The "h1" in this path must match the id in the homes answer above and the one the home card
    // benchmark toggles.
    backend.on("GET", "/homes/h1/members", FakeReply::json(QJsonObject{{"success", true}, {"data", members}}));
    AuthSessionSave save;
    save.token = QStringLiteral("access-1");
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = QStringLiteral("owner");
    // Counted from the present, so the stored session has an hour left whenever the benchmark is
    // run.
    save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    // A save that yields no value within 10 s counts as not ready, the same as one that reports
    // false.
    ready = runTask(AuthStorage::save(save), Millis(10000)).value_or(false);
  }
};

void BM_PickerChipTap(benchmark::State& state) {
  SheetsBenchWorld world(0);
  const int n = static_cast<int>(state.range(0));
  QList<ConnectionUser> users;
  for (int i = 0; i < n; ++i) {
    ConnectionUser u;
    u.userId = QStringLiteral("u%1").arg(i);
    u.firstName = QStringLiteral("Person %1").arg(i);
    // Every third person has no email: u0, u3, u6 and so on, 167 of 500.
    if (i % 3) u.email = QStringLiteral("person%1@example.com").arg(i);
    users.append(u);
  }
  // Declared before the sheet because the picker's callback holds it by reference and it has to
  // outlive the sheet.
  int reports = 0;
  auto* picker = new ConnectedUserPicker([&](const PickedTarget&) { ++reports; }, true, nullptr,
                                         [users]() -> QCoro::Task<QList<ConnectionUser>> { co_return users; });
  // As the sheets show it: in a scrolling sheet of a 1,000 high window.
  std::unique_ptr<QWidget> sheet(HalvixBottomSheet::buildPanel(picker, QString(), true, 1000));
  sheet->resize(480, 900);
  sheet->show();
  if (!sheetsBenchSpin([&] { return !picker->loading(); })) {
    state.SkipWithError("the picker did not load");
    return;
  }
  QCoreApplication::processEvents();
  int i = 0;
  for (auto _ : state) {
    // 7 and 500 share no factor, so the taps go u0, u7, u14 up to u497, then u4, and reach all 500
    // people before one repeats. Two taps in a row never fall on the same person, so each one
    // changes the choice. `n` must not be 0, as it is the divisor.
    picker->pickUser(QStringLiteral("u%1").arg((i++ * 7) % n));
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(sheet->grab());
  }
  benchmark::DoNotOptimize(reports);
}
BENCHMARK(BM_PickerChipTap)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_AccessSheetFirstPaint(benchmark::State& state) {
  SheetsBenchWorld world(0);
  QList<AccessDeviceRef> devices;
  // Access alternates, d0 "control" and d1 "view", so 100 devices split evenly.
  for (int i = 0; i < state.range(0); ++i)
    devices.append({QStringLiteral("d%1").arg(i), QStringLiteral("Socket %1").arg(i), i % 2 ? "view" : "control", {}});
  // Made once outside the loop, so its allocation is not timed.
  QImage image(480, 850, QImage::Format_ARGB32_Premultiplied);
  int rendered = 0;
  for (auto _ : state) {
    // Built inside the timed part, since the figure covers construction as well as the paint.
    auto* content = new AccessControlsSheet(devices, QStringLiteral("guest@example.com"), QStringLiteral("guest"));
    // The sheet as shown: at most 85 % of a 1,000 high window, scrolling.
    std::unique_ptr<QWidget> sheet(HalvixBottomSheet::buildPanel(content, QString(), true, 1000));
    WindowPaints paints(sheet.get());
    sheet->resize(480, 850);
    sheet->show();
    // Counts the rounds in which `finish` returned false; the total is reported as the "rendered"
    // counter.
    if (!paints.finish(image, [content] { return content; })) ++rendered;
    state.PauseTiming();
    // Destroying the sheet and handling the events left over stay off the clock, and the next
    // round starts without them.
    sheet.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["rendered"] = rendered;
}
BENCHMARK(BM_AccessSheetFirstPaint)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_HomeCardReopen(benchmark::State& state) {
  SheetsBenchWorld world(static_cast<int>(state.range(0)));
  if (!world.ready) {
    state.SkipWithError("no session");
    return;
  }
  auto page = std::make_unique<HomeFamilyScreen>();
  page->resize(900, 1400);
  page->show();
  // Belongs to the page, so it is used only while `page` lives.
  HomeFamilyController* ctl = page->controller();
  // Both halves are needed: a controller that is not loading may still have no homes, and the card
  // toggled next needs "h1" to be there.
  if (!sheetsBenchSpin([&] { return !ctl->loading() && !ctl->homes().isEmpty(); })) {
    state.SkipWithError("the homes did not load");
    return;
  }
  // The first opening is done before the clock and brings in the members, so that the rounds
  // measure a reopening.
  runTask(ctl->toggleOpen(QStringLiteral("h1")), Millis(20000));
  // The null test comes first because there may be no list for the home; the size test then
  // refuses a partial one.
  if (!ctl->membersOf(QStringLiteral("h1")) || ctl->membersOf(QStringLiteral("h1"))->size() != state.range(0)) {
    state.SkipWithError("the members did not load");
    return;
  }
  // The toggle flips the state, so the count of calls matters: open, closed here, then one opening
  // and one closing per round. An odd call more or less would make the timed half measure the
  // closing.
  runTask(ctl->toggleOpen(QStringLiteral("h1")));  // closed; each round reopens it
  QCoreApplication::processEvents();
  for (auto _ : state) {
    runTask(ctl->toggleOpen(QStringLiteral("h1")));
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(page->grab());
    state.PauseTiming();
    // Closed again off the clock, with its events handled, so that the next timed toggle is an
    // opening.
    runTask(ctl->toggleOpen(QStringLiteral("h1")));
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HomeCardReopen)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
