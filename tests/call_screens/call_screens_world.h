/*
 * Builds the state a call screen test starts from and puts a recorder between the console and the
 * account's call manager. A test sets the call through `videoCall` or `voiceCall`, opens the
 * console with `openConsole`, then works its widgets by object name. What the console asks of its
 * port lands in `port->asked`, what it asks of the window's owner lands in `acts`. The console
 * draws from the fixture's three renderers and holds pointers to them, so the window must go
 * before they do. Time moves through the test clock that `settle` drives.
 */
#pragma once

// A signed-in user ("me") in a one-to-one call with "dana" that the test
// scripts through the call manager, the console over it in a window, the
// console's port recording what it asks (and failing where told), snack
// bars kept, and pictures of the call screens in the light, dark and Arabic
// looks under $HALVIX_SHOT_DIR/call_console/.

#include "support/look_shots.h"
#include "support/recording_presenter.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "features/calls/services/call_background_effects.h"
#include "features/calls/services/call_manager.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/in_window_messenger.h"
#include "features/calls/presentation/widgets/call_console_calls.h"
#include "features/calls/presentation/widgets/call_video_renderer.h"
#include "features/calls/presentation/widgets/halvix_call_console.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The console's port over the account's call manager, keeping each request
// it passes on and failing those the test names.
class RecordingConsoleCalls : public CallManagerConsoleCalls {
public:
  // In the order asked, as the method's name, or the name, a colon and the argument.
  // `availableRoutes` and `canShareScreen` leave no entry, so a test can compare the whole list
  // without counting those queries.
  QStringList asked;
  // Set, to either value, it answers `canShareScreen` and also keeps start, switch and toggle of a
  // share from reaching the call manager. Unset, all four go through to it.
  std::optional<bool> shareable;
  std::function<void()> failShare;   // throws inside start, switch or toggle
  bool failSwitchCamera = false;
  std::optional<QString> assistantRoom;
  std::optional<QList<AudioRoute>> routes;

  void toggleMute() override {
    asked.append("toggleMute");
    CallManagerConsoleCalls::toggleMute();
  }
  QCoro::Task<> toggleCamera() override {
    asked.append("toggleCamera");
    co_await CallManagerConsoleCalls::toggleCamera();
  }
  QCoro::Task<> switchCamera() override {
    asked.append("switchCamera");
    // The request is already in `asked` when this throws, so a test can check both that the
    // console asked and how it took the failure. Inside a coroutine the exception reaches the
    // caller at its `co_await`.
    if (failSwitchCamera) throw std::runtime_error("camera busy");
    co_await CallManagerConsoleCalls::switchCamera();
  }
  QCoro::Task<bool> setVoiceIsolation(bool on) override {
    asked.append(QStringLiteral("setVoiceIsolation:%1").arg(on));
    const bool now = co_await CallManagerConsoleCalls::setVoiceIsolation(on);
    co_return now;
  }
  bool toggleOutputMute() override {
    asked.append("toggleOutputMute");
    return CallManagerConsoleCalls::toggleOutputMute();
  }
  QCoro::Task<> setAudioRoute(AudioRoute route) override {
    asked.append(QStringLiteral("setAudioRoute:%1").arg(int(route)));
    co_await CallManagerConsoleCalls::setAudioRoute(route);
  }
  QCoro::Task<> toggleSpeaker() override {
    asked.append("toggleSpeaker");
    co_await CallManagerConsoleCalls::toggleSpeaker();
  }
  QCoro::Task<QList<AudioRoute>> availableRoutes() override {
    // An empty list counts as set too: it stands for a machine with no routes, and the call
    // manager isn't asked.
    if (routes) co_return QList<AudioRoute>(*routes);
    const QList<AudioRoute> all = co_await CallManagerConsoleCalls::availableRoutes();
    co_return all;
  }
  QCoro::Task<> sendReaction(QString sticker) override {
    asked.append("sendReaction:" + sticker);
    co_await CallManagerConsoleCalls::sendReaction(sticker);
  }
  bool canShareScreen() const override { return shareable.value_or(CallManagerConsoleCalls::canShareScreen()); }
  QCoro::Task<> startScreenShare(std::optional<QString> id) override {
    // A share started with no source chosen is kept as "startScreenShare:-", which tells it from
    // one with an id.
    asked.append("startScreenShare:" + id.value_or("-"));
    // Runs before `shareable` is looked at, so a share can fail whether or not the call manager is
    // bypassed. The test for an empty function is needed, as calling one throws
    // `std::bad_function_call`.
    if (failShare) failShare();
    if (!shareable) co_await CallManagerConsoleCalls::startScreenShare(id);
  }
  QCoro::Task<> switchScreenSource(QString id) override {
    asked.append("switchScreenSource:" + id);
    if (failShare) failShare();
    if (!shareable) co_await CallManagerConsoleCalls::switchScreenSource(id);
  }
  QCoro::Task<> toggleScreenShare() override {
    asked.append("toggleScreenShare");
    if (failShare) failShare();
    if (!shareable) co_await CallManagerConsoleCalls::toggleScreenShare();
  }
  QCoro::Task<std::optional<QString>> openAssistantRoom() override {
    asked.append("openAssistantRoom");
    if (assistantRoom) co_return std::optional<QString>(assistantRoom);
    const std::optional<QString> room = co_await CallManagerConsoleCalls::openAssistantRoom();
    co_return room;
  }
  QCoro::Task<> abandonAssistantRoom(QString id) override {
    asked.append("abandonAssistantRoom:" + id);
    co_await CallManagerConsoleCalls::abandonAssistantRoom(id);
  }
  // Set: the call moves into the room as this says, without the call manager.
  std::optional<bool> escalates;
  QCoro::Task<bool> escalateForAssistant(QString id) override {
    asked.append("escalateForAssistant:" + id);
    // Tests whether a value is there, not what it is: a set `false` is a refused move and doesn't
    // fall through to the call manager.
    if (escalates) co_return *escalates;
    const bool moved = co_await CallManagerConsoleCalls::escalateForAssistant(id);
    co_return moved;
  }
};

class CallScreensWorld : public TestWorld {
public:
  void SetUp() override {
    TestWorld::SetUp();
    // `accessToken` is virtual and read here, after construction, so a derived fixture can sign in
    // with another token by overriding it alone.
    signIn("me", accessToken());
    CallManager::instance().labels().registerLabel("dana", "Dana Ray");
    presenter.panels = &HalvixOverlayPresenter::inWindow();
    HalvixOverlayPresenter::setInstance(&presenter);
  }
  void TearDown() override {
    // The window goes first, while the presenter and the renderers its console uses still stand.
    // The presenter is a member of this fixture, so the shared pointer to it is cleared before the
    // fixture is destroyed.
    window.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    looks.end();
    TestWorld::TearDown();
  }

  // The signed-in user's access token.
  virtual QString accessToken() const { return QStringLiteral("access-1"); }
  static CallManager& calls() { return CallManager::instance(); }
  // A send that is done at once.
  static QCoro::Task<> sentNow() { co_return; }
  static void click(QWidget* w) {
    // A failed assertion returns from this helper only; the test that called it goes on.
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  // The condition never holds, so the loop is driven for the full `ms` and the result says nothing
  // worth keeping.
  void settle(int ms = 30) { (void)driveUntil(clock, [] { return false; }, ms); }

  // A camera frame of one colour with a lighter band, so a picture shows what it is.
  static QImage frameOf(QColor colour, QSize size = QSize(1280, 720)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    // At 1280 by 720 the band starts at y 480 and is 120 high, and the disc below it in the code
    // has its centre at (640, 288) and a radius of 144.
    p.fillRect(QRect(0, size.height() * 2 / 3, size.width(), size.height() / 6), colour.lighter(150));
    p.setPen(Qt::NoPen);
    p.setBrush(colour.darker(160));
    p.drawEllipse(QPoint(size.width() / 2, size.height() * 2 / 5), size.height() / 5, size.height() / 5);
    return image;
  }
  static CallMediaStream stream(const QString& id, QList<CallMediaTrack> video, bool audio = true) {
    CallMediaStream s;
    s.id = id;
    s.videoTracks = std::move(video);
    // The audio track's id comes from the stream's: "local" gets "local-a", switched on.
    if (audio) s.audioTracks = {{id + "-a", true}};
    return s;
  }
  // A video call with both cameras on.
  void videoCall(CallPhase phase = CallPhase::inCall) {
    calls().setCallState(phase, "dana", true);
    CallMediaState media;
    media.localStream = stream("local", {{"cam-0", true}});
    media.remoteStream = stream("remote", {{"far-0", true}});
    calls().setMediaState(media);
  }
  void voiceCall(CallPhase phase = CallPhase::inCall) {
    calls().setCallState(phase, "dana", false);
    // No remote stream is set, and the local one has audio alone, so neither side has a video
    // track.
    CallMediaState media;
    media.localStream = stream("local", {});
    calls().setMediaState(media);
  }

  // The console in a window of its own, with its port kept in `port`.
  HalvixCallConsole* openConsole(QString name = "Dana Ray", QSize size = QSize(480, 800)) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    auto recording = std::make_unique<RecordingConsoleCalls>();
    // Taken before the pointer is moved into the console, which owns the port from then on.
    // `port`, `console` and `messenger` hold only until the next `openConsole` or `TearDown`.
    port = recording.get();
    CallActions actions;
    actions.minimize = [this] { acts.append("minimize"); };
    actions.endCall = [this] { acts.append("end"); };
    actions.addPeople = [this] { acts.append("addPeople"); };
    console = new HalvixCallConsole(&local, &remote, &screen, std::move(name), std::nullopt, actions, window.get(),
                                    std::move(recording));
    // No layout is set on the window, so the console is given the window's whole area by hand.
    console->setGeometry(window->rect());
    messenger = new InWindowMessenger(window.get());
    MessageService::setMessenger(messenger);
    window->show();
    settle();
    return console;
  }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    // Null before `openConsole` as well as for an unknown name; the search goes through all
    // descendants.
    return window ? window->findChild<T*>(name) : nullptr;
  }
  QString labelText(const QString& name) const {
    auto* label = find<QLabel>(name);
    // Asks about visibility relative to the window, so a hidden parent in between counts as
    // hidden. A missing, a hidden and an empty label all give an empty string.
    return label && label->isVisibleTo(window.get()) ? label->text() : QString();
  }
  bool shown(const QString& name) const {
    auto* w = find(name);
    return w && w->isVisibleTo(window.get());
  }
  // The snack bars shown so far.
  QStringList snacks() const { return presenter.texts(); }

  // Pictures of the call screens under call_console/.
  void shots(const QString& name, const std::function<QWidget*()>& make, QSize size = QSize(480, 800),
             const Shows& shows = {}) {
    looks.take(QStringLiteral("call_console"), name, make, size, shows);
  }

  RecordingPresenter presenter;
  // Declared before `window`, so they outlive it even where members are destroyed without
  // `TearDown`: members go in reverse order.
  PlainCallVideoRenderer local, remote, screen;
  std::unique_ptr<QWidget> window;
  HalvixCallConsole* console = nullptr;
  RecordingConsoleCalls* port = nullptr;
  InWindowMessenger* messenger = nullptr;
  QStringList acts;
  LookShots looks{clock};
};
