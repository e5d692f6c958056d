#pragma once

// The cameras screen's world: the TLS fake backend with the camera
// registry's routes, this computer as "pc-1", test webcams, and snack bars
// recorded instead of shown.

#include "support/recording_presenter.h"
#include "support/test_world.h"

#include "core/i18n/app_localization_scope.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/widgets/in_window_messenger.h"
#include "features/cameras/presentation/controller/cameras_screen_state.h"
#include "l10n/app_localizations.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

#include <memory>

class CamerasWorld : public TestWorld {
protected:
  QJsonObject extraSettings() const override { return {{"callCapture", "test"}}; }

  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1");
    ASSERT_TRUE(Preferences::instance().setString("device_id", "pc-1"));
    HalvixOverlayPresenter::setInstance(&snacks);
    window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    MessageService::setMessenger(new InWindowMessenger(window.get()));
    backend.on("GET", "/cameras", listReply({}));
  }
  void TearDown() override {
    state.reset();
    MessageService::setMessenger(nullptr);
    window.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
  }

  static QJsonObject camera(const QString& id, const QString& name, const QString& type = "ip") {
    return QJsonObject{{"cameraId", id}, {"name", name}, {"cameraType", type}};
  }
  static QJsonObject webcam(const QString& id, const QString& name, const QString& deviceId, const QString& label,
                            const QString& host = {}) {
    QJsonObject o = camera(id, name, "local");
    if (!deviceId.isEmpty()) o.insert("localDeviceId", deviceId);
    if (!label.isEmpty()) o.insert("localLabel", label);
    if (!host.isEmpty()) o.insert("hostDeviceId", host);
    return o;
  }
  static FakeReply listReply(const QJsonArray& cameras) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonObject{{"cameras", cameras}}}});
  }
  static FakeReply okReply(const QJsonObject& data = {}) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }

  CamerasScreenPorts webcams(QList<TestWebcam> list) {
    auto provider = std::make_shared<TestCaptureProvider>(std::move(list));
    CamerasScreenPorts ports;
    ports.listWebcams = [provider] { return provider->cameras(); };
    ports.openWebcam = [this, provider](const QString& id) {
      opened << id;
      return provider->openCamera(id, CamerasScreenState::captureSize, 30);
    };
    return ports;
  }
  // A state with `cams` as this computer's webcams, started and loaded.
  void startState(QList<TestWebcam> cams = {}) {
    state = std::make_unique<CamerasScreenState>(webcams(std::move(cams)));
    state->start();
    waitLoaded();
  }
  void waitLoaded() {
    ASSERT_TRUE(driveUntil(clock, [&] { return state && !state->loading(); }, 15000));
    // The walk's pauses and the cache write.
    for (int i = 0; i < 10; ++i) {
      clock.advance(Millis(100));
      QCoreApplication::processEvents();
    }
  }
  QStringList ids(const QList<CameraItem>& list) const {
    QStringList out;
    for (const CameraItem& c : list) out << c.id;
    return out;
  }
  const AppLocalizations& texts() { return AppLocalizationScope::instance().current(); }

  RecordingPresenter snacks;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<CamerasScreenState> state;
  QStringList opened;
};
