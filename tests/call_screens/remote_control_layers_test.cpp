// Both layers around remote control: the consent dialog and the banner of
// the user being controlled, and the capture that turns the controller's
// pointer, wheel and keys over the peer's video into events, which the
// host's injector then types in order.

#include "call_screens_world.h"

#include "../remote_control/recording_input_backend.h"

#include "remote_input/remote_input_injector.h"

#include "core/i18n/app_localization_scope.h"
#include "core/i18n/locale_controller.h"
#include "core/services/remote_control/remote_control_service.h"
#include "features/calls/presentation/widgets/remote_control_capture.h"
#include "features/calls/presentation/widgets/remote_control_overlay.h"
#include "l10n/keys/remote.h"
#include "platform/method_channel.h"

#include <QByteArray>
#include <QJsonObject>
#include <QLabel>
#include <QStringList>
#include <QtGlobal>
#include <QWheelEvent>

#include <memory>

using namespace remote_input_injector;

namespace remote_input_injector {
// GoogleTest finds this by the argument's namespace, so it has to stand here and not in the
// anonymous namespace. Failed comparisons then print the described input instead of raw bytes.
void PrintTo(const InjectedInput& input, std::ostream* os) { *os << describe(input).toStdString(); }
}  // namespace remote_input_injector

namespace {

// Runs the real remote control service between two recorders: what it sends to the peer lands in
// sent and peers, and what it would inject on this machine lands in injected. Messages from the
// other side come in through receive(). The service and the channel registry are shared by the
// whole process, so each test sets its own sender and handler.
class RemoteControlLayersTest : public CallScreensWorld {
protected:
  void SetUp() override {
    CallScreensWorld::SetUp();
    // The handler shares ownership of injected, so a test can still change the backend, for
    // example its availability, after this line.
    MethodChannelRegistry::instance().setHandler(RemoteInputInjector::channelName, RemoteControlHandler(injected));
    // The service's requests are judged against a running call, and dana is the peer of that call
    // in all these tests.
    calls().setCallState(CallPhase::inCall, "dana", true);
    // Both lists grow together, so peers at an index names the receiver of the event at the same
    // index in sent.
    service().setSender([this](QString peer, QJsonObject event) {
      sent.append(event);
      peers.append(peer);
      return sentNow();
    });
  }
  void TearDown() override {
    // The registry outlives the fixture, so the handler is taken out before the base class tears
    // down the rest.
    MethodChannelRegistry::instance().setHandler(RemoteInputInjector::channelName, {});
    CallScreensWorld::TearDown();
  }
  static RemoteControlService& service() { return RemoteControlService::instance(); }
  // The last argument stays the call's peer while the sender varies. That difference is what lets
  // a test play a stranger.
  static void receive(const QString& from, RemoteControlKind kind) {
    service().handleInbound(from, RemoteControlEvent::control(kind).toJson(), "dana");
  }
  RemoteControlOverlay* overlay() {
    window = std::make_unique<QWidget>();
    window->resize(480, 700);
    auto* layer = new RemoteControlOverlay(window.get());
    window->show();
    settle();
    return layer;
  }
  // The "k" field of an event's JSON carries its kind, for example "denyControl".
  QStringList kinds() const {
    QStringList out;
    for (const QJsonObject& e : sent) out.append(e.value("k").toString());
    return out;
  }

  std::shared_ptr<RecordingInputBackend> injected = std::make_shared<RecordingInputBackend>();
  QList<QJsonObject> sent;
  QStringList peers;
};

TEST_F(RemoteControlLayersTest, OnlyTheCallsPeerIsAskedForAndDenyOrBackDecline) {
  overlay();
  const AppLocalizations& t = AppLocalizationScope::instance().current(nullptr);
  receive("stranger", RemoteControlKind::requestControl);
  // An absence can't be waited for, so the events get a longer run before the check that no dialog
  // came up.
  settle(60);
  EXPECT_FALSE(shown("remote-control-consent")) << "nobody but the call's peer";

  struct Row {
    const char* name;
    std::function<void(RemoteControlLayersTest&)> answer;
  };
  const Row rows[] = {
      {"Deny", [](RemoteControlLayersTest& test) { click(test.find("remote-control-deny")); }},
      {"back", [](RemoteControlLayersTest& test) { QTest::keyClick(test.find("remote-control-consent"), Qt::Key_Escape); }},
  };
  for (const Row& row : rows) {
    // Emptied per row, so that the single denyControl expected below belongs to this answer. The
    // second request also shows that a declined one leaves the service ready to be asked again.
    sent.clear();
    receive("dana", RemoteControlKind::requestControl);
    ASSERT_TRUE(driveUntil(clock, [&] { return shown("remote-control-consent"); })) << row.name;
    EXPECT_EQ(labelText("remote-control-consent-body"), t.text(tx::remoteControlAllowBody, "Dana Ray")) << row.name;
    row.answer(*this);
    ASSERT_TRUE(driveUntil(clock, [&] { return !shown("remote-control-consent"); })) << row.name;
    settle();
    EXPECT_EQ(service().state(), RemoteControlState::idle) << row.name;
    EXPECT_EQ(kinds(), QStringList{"denyControl"}) << row.name;
  }
}

TEST_F(RemoteControlLayersTest, AllowShowsTheBannerUntilStop) {
  RemoteControlOverlay* layer = overlay();
  receive("dana", RemoteControlKind::requestControl);
  ASSERT_TRUE(driveUntil(clock, [&] { return shown("remote-control-allow"); }));
  click(find("remote-control-allow"));
  ASSERT_TRUE(driveUntil(clock, [&] { return service().state() == RemoteControlState::beingControlled; }));
  settle();
  EXPECT_TRUE(shown("remote-control-banner"));
  EXPECT_EQ(labelText("remote-control-banner-text"), "Dana Ray is controlling your screen");
  // A minute on the test clock shows that the banner has no time limit of that length.
  clock.advance(Millis(60000));
  settle();
  EXPECT_TRUE(shown("remote-control-banner")) << "until stopped";
  click(find("remote-control-banner-stop"));
  ASSERT_TRUE(driveUntil(clock, [&] { return service().state() == RemoteControlState::idle; }));
  settle();
  // The controller's state and the widget are checked apart, since either could stay behind when
  // the service goes idle.
  EXPECT_FALSE(layer->controller().showsBanner());
  EXPECT_FALSE(shown("remote-control-banner"));
  EXPECT_EQ(kinds(), (QStringList{"grantControl", "stopControl"}));
}

TEST_F(RemoteControlLayersTest, TheLabelIsTheNameElseTheIdElseSomeone) {
  RemoteControlOverlayController controller;
  std::optional<QString> name;
  RemoteControlOverlayController::Ports ports;
  // The resolver reads name through a reference at the time of the call, so assigning it later
  // changes the next answer without new ports.
  ports.resolveName = [&name](QString) -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(name); };
  // Drops the work it is handed, so no consent question is put on the screen and the test can look
  // at the labels alone.
  ports.afterFrame = [](std::function<void()>) {};
  controller.setPorts(ports);
  controller.bind(&service());
  EXPECT_EQ(controller.peerLabel(), "") << "nobody known";
  EXPECT_EQ(controller.bannerText(), "Someone is controlling your screen");
  receive("dana", RemoteControlKind::requestControl);
  settle();
  EXPECT_EQ(controller.peerLabel(), "dana") << "no name known";
  // Ends the pending request, so the next one from the same peer counts as new and its name is
  // resolved again.
  service().reset();
  name = "Dana Ray";
  controller.bind(&service());
  receive("dana", RemoteControlKind::requestControl);
  settle();
  EXPECT_EQ(controller.peerLabel(), "Dana Ray");
  // The controller counts the dialog as open from the request on, even though the afterFrame port
  // ran nothing.
  EXPECT_TRUE(controller.isDialogOpen());
}

// The sentences with and without a name, in the user's language.
TEST_F(RemoteControlLayersTest, TheDialogAndTheBannerSpeakTheUsersLanguage) {
  struct Case {
    const char* lang;
    QString named, unnamed, bodyStart;
  };
  const Case cases[] = {
      {"en", "Dana Ray is controlling your screen", "Someone is controlling your screen", "Someone wants to control"},
      {"de", "Dana Ray steuert deinen Bildschirm", "Jemand steuert deinen Bildschirm", "Jemand möchte dieses Gerät steuern"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    // The language is set before the controller and the panel are made, so both take their
    // sentences from it.
    runTask(LocaleController::instance().setLocale(AppLocale(c.lang)));
    RemoteControlOverlayController controller;
    RemoteControlOverlayController::Ports ports;
    ports.resolveName = [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("Dana Ray"); };
    ports.afterFrame = [](std::function<void()>) {};
    controller.setPorts(ports);
    controller.bind(&service());
    EXPECT_EQ(controller.bannerText(), c.unnamed);
    receive("dana", RemoteControlKind::requestControl);
    settle();
    EXPECT_EQ(controller.bannerText(), c.named);
    service().reset();
    // An empty name selects the sentence with "Someone" or "Jemand"; the row compares just its
    // beginning.
    std::unique_ptr<QWidget> panel(RemoteControlOverlay::buildConsentPanel(QString(), [](bool) {}));
    auto* body = panel->findChild<QLabel*>("remote-control-consent-body");
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->text().startsWith(c.bodyStart)) << body->text().toStdString();
  }
  // The controller is shared by the process, so the chosen language is given up again for the
  // tests that follow.
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

// Where nothing may inject input (a Wayland session), Allow tells the peer
// no and tells the user why.
TEST_F(RemoteControlLayersTest, AnAllowThatCannotStartSaysWhy) {
  // The channel handler holds this same backend, so the service finds injection unavailable when
  // the user allows control.
  injected->available = false;
  // Environment variables belong to the whole process, so both values are kept here and put back
  // at the end.
  const QByteArray session = qgetenv("XDG_SESSION_TYPE");
  const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
  struct Case {
    const char* sessionType;
    tx::Key<> sentence;
  };
  const Case cases[] = {{"wayland", tx::remoteControlUnavailableWayland}, {"x11", tx::remoteControlUnavailableHere}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sessionType);
    qputenv("XDG_SESSION_TYPE", c.sessionType);
    // With this variable gone, the session type alone decides which sentence is shown, even when
    // the tests run inside a Wayland session.
    qunsetenv("WAYLAND_DISPLAY");
    sent.clear();
    QStringList told;
    RemoteControlOverlayController controller;
    RemoteControlOverlayController::Ports ports;
    ports.resolveName = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    // Runs the work at once, and askConsent agrees at once, so the request goes straight to the
    // failing start without any widget.
    ports.afterFrame = [](std::function<void()> run) { run(); };
    ports.askConsent = [](QString) -> QCoro::Task<std::optional<bool>> { co_return true; };
    ports.tell = [&told](QString text) { told.append(text); };
    controller.setPorts(ports);
    controller.bind(&service());
    receive("dana", RemoteControlKind::requestControl);
    ASSERT_TRUE(driveUntil(clock, [&] { return !told.isEmpty(); }));
    EXPECT_EQ(told, QStringList{AppLocalizationScope::instance().current(nullptr).text(c.sentence)});
    // The user said yes, but the peer gets denyControl and no grantControl, so it does not begin
    // sending input.
    EXPECT_EQ(kinds(), QStringList{"denyControl"});
    EXPECT_EQ(service().state(), RemoteControlState::idle);
  }
  // An empty value stands for a variable that was not set, so it is removed and not set to an
  // empty string.
  if (session.isEmpty()) qunsetenv("XDG_SESSION_TYPE"); else qputenv("XDG_SESSION_TYPE", session);
  // The loop has already removed this one, so there is something to do just when it had a value.
  if (!wayland.isEmpty()) qputenv("WAYLAND_DISPLAY", wayland);
}

// Turns the roles round: here this user controls dana's computer, so sent holds the pointer, wheel
// and key events that the capture layer produced.
class CaptureTest : public RemoteControlLayersTest {
protected:
  // The size of 400 by 300 makes the expected fractions easy to work out: the point (100, 240)
  // becomes 0.25 and 0.8.
  RemoteControlCapture* capture() {
    window = std::make_unique<QWidget>();
    window->resize(400, 300);
    auto* layer = new RemoteControlCapture(new QWidget, window.get());
    layer->setGeometry(0, 0, 400, 300);
    window->show();
    settle();
    return layer;
  }
  // The grant counts because a request went out first. Both lists are emptied afterwards, so that
  // request does not appear among the captured events.
  void control() {
    (void)runTask(service().requestControl("dana"));
    receive("dana", RemoteControlKind::grantControl);
    ASSERT_EQ(service().state(), RemoteControlState::controlling);
    sent.clear();
    peers.clear();
  }
  // What the peer's computer does with what was sent.
  InjectedInputs typed() const {
    // A fresh backend, apart from injected, records the replay of sent and nothing else.
    RecordingInputBackend backend;
    for (const QJsonObject& e : sent) InjectRemoteEvent(backend, e.toVariantMap());
    return backend.sent;
  }
  // Builds the event by hand so that the held buttons are stated and the point may lie outside the
  // widget, as in a drag that leaves it.
  void move(QWidget* w, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  }
};

// Without a grant the layer neither sends nor takes the focus, so clicks and keys over the video
// stay on this side.
TEST_F(CaptureTest, NothingLeavesUnlessControlling) {
  RemoteControlCapture* layer = capture();
  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(200, 150));
  QTest::keyClick(layer, Qt::Key_A);
  settle();
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_FALSE(layer->hasFocus());
  EXPECT_FALSE(layer->isCapturing());
}

TEST_F(CaptureTest, PointerWheelAndKeysBecomeEventsInOrder) {
  RemoteControlCapture* layer = capture();
  control();
  settle();
  EXPECT_TRUE(layer->hasFocus()) << "controlling takes the keys";
  EXPECT_EQ(layer->cursor().shape(), Qt::CrossCursor);

  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(200, 150));
  // A drag out of the layer: 380 of 400 gives 0.95 and 30 of 300 gives 0.1. The move to x = 520
  // would be 1.3 and is held at 1.0, for the release as well.
  QTest::mousePress(layer, Qt::LeftButton, {}, QPoint(380, 30));
  move(layer, QPoint(520, 30), Qt::LeftButton);
  QTest::mouseRelease(layer, Qt::LeftButton, {}, QPoint(520, 30));
  // (QTest reads a null point as the widget's centre.)
  QTest::mouseClick(layer, Qt::RightButton, {}, QPoint(100, 240));
  // The event carries both kinds of delta. The expected scroll of (-3, 50) is the pixel delta with
  // both signs turned; the angle delta of -120 does not enter into it.
  QWheelEvent wheel(QPointF(10, 10), layer->mapToGlobal(QPointF(10, 10)), QPoint(3, -50), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(layer, &wheel);
  // A letter gives three events, with its text between key down and key up, and its code is that
  // of the lower-case letter. Return yields no text, so it gives two.
  QTest::keyClick(layer, Qt::Key_A, Qt::NoModifier);
  QTest::keyClick(layer, Qt::Key_Return);
  settle();

  QStringList events;
  // Compared as strings, so a mismatch prints readable events and the whole order is checked at
  // once.
  for (const QJsonObject& e : sent) events.append(RemoteControlEvent::fromJson(e)->toString());
  const QList<RemoteControlEvent> expected{
      RemoteControlEvent::pointerDown(PointerButton::left, 0.5, 0.5),
      RemoteControlEvent::pointerUp(PointerButton::left, 0.5, 0.5),
      RemoteControlEvent::pointerDown(PointerButton::left, 0.95, 0.1),
      RemoteControlEvent::pointerMove(1.0, 0.1),
      RemoteControlEvent::pointerUp(PointerButton::left, 1.0, 0.1),
      RemoteControlEvent::pointerDown(PointerButton::right, 0.25, 0.8),
      RemoteControlEvent::pointerUp(PointerButton::right, 0.25, 0.8),
      RemoteControlEvent::pointerScroll(-3, 50),
      RemoteControlEvent::keyDown('a'),
      RemoteControlEvent::textInput("a"),
      RemoteControlEvent::keyUp('a'),
      RemoteControlEvent::keyDown(Qt::Key_Return),
      RemoteControlEvent::keyUp(Qt::Key_Return),
  };
  QStringList wanted;
  for (const RemoteControlEvent& e : expected) wanted.append(e.toString());
  EXPECT_EQ(events, wanted);
  EXPECT_EQ(peers, QStringList(expected.size(), "dana"));

  // The injector types them in that order: the click, the drag to the
  // right edge, the right click, the wheel, the letter (Enter's code is
  // none the peer's keyboard has).
  const InjectedInputs inputs = typed();
  ASSERT_GE(inputs.size(), 12);
  // Fractions are scaled to 0..65535 and rounded: 0.5 gives 32767.5, so 32768. The indexes count
  // an absolute move before each press and each release: the click takes 0 to 3, the drag 4 to 8
  // with its own move at 6, and the right click 9 to 12.
  EXPECT_EQ(inputs[0], InjectedInput::mouse(kMouseMove | kMouseAbsolute, 32768, 32768));
  EXPECT_EQ(inputs[1], InjectedInput::mouse(kMouseLeftDown));
  EXPECT_EQ(inputs[3], InjectedInput::mouse(kMouseLeftUp));
  EXPECT_EQ(inputs[6], InjectedInput::mouse(kMouseMove | kMouseAbsolute, 65535, 6554)) << "x stops at the edge";
  EXPECT_EQ(inputs[10], InjectedInput::mouse(kMouseRightDown));
  EXPECT_EQ(inputs[12], InjectedInput::mouse(kMouseRightUp));
}

TEST(RemoteControlCaptureMath, NormalisingAndButtons) {
  EXPECT_EQ(RemoteControlCapture::normalise({200, 150}, {400, 300}), QPointF(0.5, 0.5));
  // Each axis is clamped by itself: -10 of 400 becomes 0, and 400 of 300 becomes 1.
  EXPECT_EQ(RemoteControlCapture::normalise({-10, 400}, {400, 300}), QPointF(0, 1));
  // A layer without width gives the origin for both axes, so nothing is divided by zero before the
  // first layout.
  EXPECT_EQ(RemoteControlCapture::normalise({5, 5}, {0, 300}), QPointF(0, 0));
  // With several buttons held one has to win: right and middle both go before left, and no button
  // at all counts as left.
  EXPECT_EQ(RemoteControlCapture::buttonOf(Qt::RightButton | Qt::LeftButton), PointerButton::right);
  EXPECT_EQ(RemoteControlCapture::buttonOf(Qt::MiddleButton | Qt::LeftButton), PointerButton::middle);
  EXPECT_EQ(RemoteControlCapture::buttonOf(Qt::NoButton), PointerButton::left);
}

}  // namespace
