// The interpreter reading one spoken sentence on a large account: 200
// devices of 8 sockets, a 30-word sentence whose named socket is near the
// end of the list, and a hostile sentence of 10 000 words, each switched
// through a recording fake so only understanding is timed. Both should stay
// under 2 ms, so the spoken answer starts at once.

#include "core/app_root/account_session.h"
#include "core/config/app_env.h"
#include "core/config/app_paths.h"
#include "core/local_ai/iot_command_service.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "support/fake_backend.h"
#include "support/fake_secure_store.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

namespace {

// The order of both tables matters: strip d takes room d % 8 and socket s takes thing s, with d as
// the number at the end. The sentences and expected answers below rely on this, so a reordered
// table changes which names exist.
const char* const kRooms[] = {"Kitchen", "Hall", "Bedroom", "Study", "Garage", "Attic", "Porch", "Office"};
const char* const kThings[] = {"Lamp", "Kettle", "Heater", "Fan", "Speaker", "Television", "Router", "Charger"};

// Signed in as "u1" with 200 strips of 8 sockets on the loopback backend.
struct CommandWorld {
  // Members are destroyed in reverse order: the settings go before the backend they were made
  // from, and the folder goes last, after everything that may keep files in it.
  QTemporaryDir dir;
  std::unique_ptr<AppRoot> root = std::make_unique<AppRoot>();
  FakeBackend backend;
  std::unique_ptr<ScopedBackendSettings> settings;
  int routed = 0;
  // Stays false when the constructor returns early, so a caller has to check it before timing
  // anything.
  bool ready = false;

  // The device list is put on the backend first, then storage is pointed at the temporary folder
  // and the fake store, then the session is saved, and only then are the devices loaded, since
  // loading needs all of these.
  CommandWorld() {
    QJsonArray devices;
    for (int d = 0; d < 200; ++d) {
      QJsonArray sockets;
      // Socket ids s0 to s7 repeat on every strip, so an id is unique only together with its
      // strip; the names differ across all 1600 sockets because they carry the strip number.
      for (int s = 0; s < 8; ++s)
        sockets.append(QJsonObject{{"id", QStringLiteral("s%1").arg(s)},
                                   {"name", QStringLiteral("%1 %2 %3").arg(kRooms[d % 8], kThings[s]).arg(d)},
                                   {"status", false}});
      devices.append(QJsonObject{{"deviceId", QStringLiteral("strip-%1").arg(d)},
                                 {"deviceName", QStringLiteral("Power strip %1").arg(d)},
                                 {"isAlive", true},
                                 {"sockets", sockets}});
    }
    backend.on("GET", "/extension/getByUserId",
               FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"extensions", devices}}}}));
    settings = std::make_unique<ScopedBackendSettings>(backend);
    AppEnv::reset();
    AppPaths::setRoot(dir.filePath(QStringLiteral("app")));
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    FakeSecureStore::install();
    CertPinning::setPinTable(QHash<QString, QStringList>{});
    AuthSessionSave save;
    save.token = QStringLiteral("access-1");
    save.refreshToken = QStringLiteral("refresh-1");
    save.userId = QStringLiteral("u1");
    // One hour ahead in UTC, so the saved session does not run out during a run.
    save.expireDateUtc = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs);
    // A save that gives no result counts the same as one that reports failure.
    if (!runTask(AuthStorage::save(save), Millis(10000)).value_or(false)) return;
    IotCommandService& iot = IotCommandService::instance();
    iot.setConnector([]() -> QCoro::Task<> { co_return; });
    // Counts the command and reports the cloud route without sending anything. It captures this
    // world, while the service is a shared instance, so commands may be handled only while the
    // world lives; the next world sets its own toggler.
    iot.setToggler([this](IotToggleRequest) -> QCoro::Task<ToggleOutcome> {
      ++routed;
      co_return ToggleOutcome{ToggleRoute::cloud};
    });
    runTask(iot.loadDevices(true), Millis(10000));
    ready = iot.devices().size() == 200;
  }
};

// The world is built outside the loop and so is not timed. The answer is compared once, after the
// loop, which keeps the check out of the figure but covers the last pass only.
void runSentence(benchmark::State& state, const QString& sentence, const QString& expected) {
  CommandWorld world;
  if (!world.ready) {
    state.SkipWithError("the device list did not load");
    return;
  }
  IotCommandService& iot = IotCommandService::instance();
  IotCommandResult last;
  for (auto _ : state) {
    last = runTask(iot.handleUtterance(sentence)).value_or(IotCommandResult{});
    benchmark::DoNotOptimize(last);
  }
  if (last.spoken != expected) state.SkipWithError(("unexpected answer: " + last.spoken).toStdString().c_str());
  // A total over all passes of this run, not an average: with one switch per sentence it equals
  // the number of iterations.
  state.counters["routed"] = world.routed;
}

// 198 % 8 is 6, which gives Porch, and Kettle is the second thing, so the sentence names socket s1
// of strip-198. The sentence is in lower case, while the expected answer has the capitals of the
// device's name.
void BM_HandleUtterance200x8(benchmark::State& state) {
  // 30 words; the socket named is on strip 198.
  const QString sentence = QStringLiteral(
      "could you please be so kind as to turn on the porch kettle 198 for me right now because I am "
      "coming home soon and want some tea ready now");
  runSentence(state, sentence, QStringLiteral("Turned on Porch Kettle 198."));
}
BENCHMARK(BM_HandleUtterance200x8)->Unit(benchmark::kMillisecond);

void BM_HandleUtteranceHostile(benchmark::State& state) {
  QString sentence = QStringLiteral("turn on the attic fan 5 ");
  // The command itself is six words, so 9994 fillers bring the sentence to 10,000. The filler
  // occurs in no device name, and the expected answer is still the plain one for strip 5, whose
  // room is 5 % 8, Attic.
  sentence += QStringLiteral("blorp ").repeated(10000 - 6);
  runSentence(state, sentence, QStringLiteral("Turned on Attic Fan 5."));
}
BENCHMARK(BM_HandleUtteranceHostile)->Unit(benchmark::kMillisecond);

}  // namespace
