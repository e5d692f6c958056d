/*
 * Builds a fixture on top of another one, so a settings test starts with canned replies for the
 * settings routes and with its own objects standing behind the global snack bar and message
 * outlets. SetUp runs the base first, because the replies go into the backend that the base
 * supplies, and TearDown clears both outlets before the base is taken down. The reply builders are
 * static and give a test bodies of the same shape with other values. The position source at the
 * end grants permission but never delivers a position.
 */
#pragma once

// A signed-in user whose server-side settings the fake backend holds and
// whose switches it takes; snack bars and messages are recorded.

#include "support/recording_presenter.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/in_window_messenger.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

#include <memory>

// Base must supply backend, SetUp and TearDown. As it is a template parameter, its members are
// reached through this-> or Base::.
template <typename Base>
class SettingsWorldOn : public Base {
protected:
  void SetUp() override {
    Base::SetUp();
    // The starting switches are push on, voice off, chat on and tracking off.
    this->backend.on("GET", "/Setting/get", settingsReply(true, false, true, false));
    // The reply only reports success and does not repeat the value sent.
    for (const char* path : {"/Setting/update-push-notification-option", "/Setting/update-voice-button-option",
                             "/Setting/update-chat-notification-option", "/Setting/update-track-user-location-option"})
      this->backend.on("PUT", path, FakeReply::json(QJsonObject{{"success", true}, {"data", true}}));
    this->backend.on("POST", "/token/logout", FakeReply::json(QJsonObject{{"success", true}}));
    this->backend.on("GET", "/orgs", FakeReply::json(QJsonObject{{"success", true}, {"data", QJsonArray()}}));
    this->backend.on("GET", "/l10n/manifest.json", FakeReply::raw(404));
    // The global holds a plain pointer to a member, so it must be cleared before the fixture is
    // destroyed.
    HalvixOverlayPresenter::setInstance(&snacks);
    messageWindow = std::make_unique<QWidget>();
    messenger = new InWindowMessenger(messageWindow.get());
    MessageService::setMessenger(messenger);
  }
  void TearDown() override {
    // Members are destroyed after TearDown, so both globals are cleared while their targets still
    // exist.
    MessageService::setMessenger(nullptr);
    HalvixOverlayPresenter::setInstance(nullptr);
    Base::TearDown();
  }

  static FakeReply settingsReply(bool push, bool voice, bool chat, bool track) {
    return FakeReply::json(QJsonObject{{"success", true},
                                       {"data", QJsonObject{{"id", "s1"},
                                                            {"AllowPushNotification", push},
                                                            {"ShowVoiceButton", voice},
                                                            {"AllowChatNotification", chat},
                                                            {"TrackUserLocation", track}}}});
  }
  // Fails both ways at once: HTTP status 500 and success false in the body.
  static FakeReply failure() {
    return FakeReply::json(QJsonObject{{"success", false}, {"message", "Server error"}}, 500);
  }
  static FakeReply oneCompany(const QString& owner) {
    return FakeReply::json(QJsonObject{
        {"success", true}, {"data", QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Works"}, {"ownerUserId", owner}}}}});
  }

  RecordingPresenter snacks;
  std::unique_ptr<QWidget> messageWindow;
  InWindowMessenger* messenger = nullptr;
};

using SettingsWorld = SettingsWorldOn<TestWorld>;

#include "core/services/location/position_source.h"

#include <stdexcept>

// Positions on demand: always permitted, a stream that runs while listened
// to; `broken` makes the first question throw.
class SettingsPositions final : public PositionSource {
public:
  bool broken = false;
  QCoro::Task<bool> isServiceEnabled() override {
    // The co_return below makes this a coroutine, so the exception is kept in the task and reaches
    // whoever awaits it.
    if (broken) throw std::runtime_error("position service gone");
    co_return true;
  }
  QCoro::Task<LocationPermission> checkPermission() override { co_return LocationPermission::always; }
  QCoro::Task<LocationPermission> requestPermission() override { co_return LocationPermission::always; }
  QCoro::Task<std::optional<PositionFix>> lastKnownPosition() override { co_return std::optional<PositionFix>(); }
  QCoro::Task<PositionFix> currentPosition() override {
    throw std::runtime_error("no fix");
    // Never reached, but its presence makes the function a coroutine, so the error travels through
    // the task.
    co_return PositionFix();
  }
  // The callback is dropped, so a listener holds a subscription and hears nothing.
  std::unique_ptr<PositionSubscription> listen(std::function<void(const PositionFix&)>) override {
    return std::make_unique<PositionSubscription>();
  }
};
