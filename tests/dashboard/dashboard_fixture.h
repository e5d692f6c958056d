/*
 * Prepares everything a dashboard test needs, from the backend's answers to a state whose outside
 * effects land in plain lists. SetUp signs in u1 and gives each family an empty answer; a test
 * then replaces the answers it cares about, calls make() for a state and load() to run it. The
 * state is null until make(), so load() and deviceIds() must come after it. Messages, routes and
 * recoveries pass through the ports into the members at the end, where the test reads them.
 */
#pragma once

// A signed-in user whose every device family the fake backend answers
// (empty unless a test serves something), and a dashboard state whose snack
// bars and routes are recorded.

#include "support/fake_hub.h"
#include "support/recording_presenter.h"
#include "support/test_world.h"

#include "core/shared/services/message_service.h"
#include "core/shared/widgets/in_window_messenger.h"

#include "core/services/cameras/local_camera_host_service.h"
#include "core/services/mqtt/mqtt_service_io.h"
#include "core/shared/services/app_data_cache.h"
#include "features/dashboard/data/dashboard_device_families.h"
#include "features/dashboard/presentation/controller/dashboard_screen_state.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QStringList>
#include <QTest>

#include <memory>

class DashboardFixture : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    // The presenter and the messenger are global and point into this fixture, so TearDown has to
    // clear both.
    HalvixOverlayPresenter::setInstance(&snacks);
    window = std::make_unique<QWidget>();
    MessageService::setMessenger(new InWindowMessenger(window.get()));
    signIn("u1");
    serveEmptyFamilies();
  }
  void TearDown() override {
    // The state goes first, while what it might still call exists. The messenger is cleared before
    // its window is deleted, and the presenter before the snacks member dies with the fixture.
    state.reset();
    MessageService::setMessenger(nullptr);
    window.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }

  // The snack bars shown through the app's messenger (the socket switch's).
  QStringList snackTexts() const {
    QStringList out;
    for (const auto& s : snacks.shown) {
      auto* label = s.bar->findChild<QLabel*>("halvix-snackbar-message");
      // A bar without the label still adds an empty string, so the list stays as long as the
      // number of bars shown.
      out.append(label ? label->text() : QString());
    }
    return out;
  }

  static FakeReply ok(const QJsonValue& data) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }
  static FakeReply failing(int status = 500) {
    return FakeReply::json(QJsonObject{{"success", false}, {"message", "boom"}}, status);
  }
  static QString listPath(const DashboardDeviceKind& kind) { return "/" + kind.resource + "/getByUserId"; }

  // Every family path of the load, 38 of them.
  static QStringList familyPaths() {
    // These four are not part of the family tables. The device list, /extension/getByUserId, is
    // left out because tests treat it separately.
    QStringList paths{"/Temperature/getByUserId", "/VoiceHub/getByUserId", "/IR/devices", "/cameras"};
    for (auto family : {DashboardFamilies::Family::detectors, DashboardFamilies::Family::sensors,
                        DashboardFamilies::Family::covers})
      for (const DashboardDeviceKind& kind : DashboardFamilies::kinds(family)) paths.append(listPath(kind));
    return paths;
  }

  void serveEmptyFamilies() {
    for (auto family : {DashboardFamilies::Family::detectors, DashboardFamilies::Family::sensors,
                        DashboardFamilies::Family::covers})
      for (const DashboardDeviceKind& kind : DashboardFamilies::kinds(family))
        backend.on("GET", listPath(kind), ok(QJsonObject{{kind.listKey, QJsonArray{}}}));
    backend.on("GET", "/Temperature/getByUserId", ok(QJsonObject{{"temperatures", QJsonArray{}}}));
    backend.on("GET", "/VoiceHub/getByUserId", ok(QJsonObject{{"voiceHubs", QJsonArray{}}}));
    // The IR list is a bare array under "data", while the others sit under a key of their own.
    backend.on("GET", "/IR/devices", ok(QJsonArray{}));
    backend.on("GET", "/cameras", ok(QJsonObject{{"cameras", QJsonArray{}}}));
    serveDevices({});
  }

  void serveDevices(const QJsonArray& devices) {
    backend.on("GET", "/extension/getByUserId", ok(QJsonObject{{"extensions", devices}}));
  }

  static QJsonObject strip(const QString& id, bool alive, const QJsonArray& sockets,
                           const QString& localIp = {}) {
    QJsonObject o{{"deviceId", id}, {"deviceName", "Strip " + id}, {"isAlive", alive}, {"sockets", sockets}};
    // Without an address the key is absent, not empty.
    if (!localIp.isEmpty()) o.insert("localIP", localIp);
    return o;
  }
  static QJsonObject socket(const QString& id, bool on) {
    return QJsonObject{{"socketId", id}, {"name", "Socket " + id}, {"status", on}};
  }

  // May be called again in one test to imitate a restart of the app: the old state is destroyed,
  // but the backend, the cache and the recorded lists carry on.
  DashboardScreenState& make() {
    state = std::make_unique<DashboardScreenState>();
    DashboardScreenState::Ports ports;
    ports.showMessage = [this](const QString& text) { shown.append(text); };
    ports.openRoute = [this](const QString& route, const QVariantMap&) { routes.append(route); };
    // Reads the recovery member when it is called, so a test may choose the outcome after make().
    ports.recoverSession = [this]() -> QCoro::Task<RecoveryOutcome> {
      ++recoveries;
      co_return recovery;
    };
    state->setPorts(std::move(ports));
    return *state;
  }

  // A failed ASSERT leaves just this helper, and the test itself goes on with its next line.
  void load() { ASSERT_TRUE(runTask(state->load(), Millis(30000))); }

  QStringList deviceIds() const {
    QStringList ids;
    for (const ExtensionModel& e : state->extensions()) ids.append(e.deviceId);
    return ids;
  }

  std::optional<QJsonObject> cacheOf(const QString& userId) {
    // A failed read and a missing entry both come back as nullopt, so tests cannot tell them
    // apart.
    return runTask(AppDataCache::instance().readJson(DashboardCacheEntry::key(userId))).value_or(std::nullopt);
  }

  RecordingPresenter snacks;
  // Where this computer's camera host, started by every load, connects.
  FakeHub cameraHub{backend, QStringLiteral("/CameraStreamHub")};
  std::unique_ptr<QWidget> window;
  std::unique_ptr<DashboardScreenState> state;
  QStringList shown;
  QStringList routes;
  RecoveryOutcome recovery = RecoveryOutcome::transient;
  int recoveries = 0;
};
