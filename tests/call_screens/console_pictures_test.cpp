// Pictures of the call screens as a user sees them, in the light, dark and
// Arabic looks: the console in each state of a call, every sheet, both
// pickers, the multi-camera viewer, and the remote-control consent and
// banner.

#include "call_screens_world.h"

#include "remote_input/remote_input_injector.h"
#include "../remote_control/recording_input_backend.h"

#include "features/calls/services/sticker_usage_store.h"
#include "core/i18n/app_localization_scope.h"
#include "l10n/keys/call.h"
#include "core/services/remote_control/remote_control_service.h"
#include "features/calls/presentation/widgets/call_console_sheets.h"
#include "features/calls/presentation/widgets/call_reaction_overlay.h"
#include "features/calls/presentation/widgets/multi_camera_picker.h"
#include "features/calls/presentation/widgets/remote_control_overlay.h"
#include "features/calls/presentation/widgets/screen_source_picker.h"
#include "platform/method_channel.h"

#include <QBuffer>
#include <QSet>
#include <QVBoxLayout>

namespace {

// Shows a frame made from its stream's first track id: each camera its own colour.
class PatternRenderer final : public PlainCallVideoRenderer {
public:
  void setSource(std::optional<CallMediaStream> stream) override {
    PlainCallVideoRenderer::setSource(stream);
    if (!stream || stream->videoTracks.isEmpty()) return;
    const uint hue = qHash(stream->videoTracks.first().id) % 360;
    presentFrame(portrait(QColor::fromHsv(int(hue), 150, 170)));
  }
  static QImage portrait(QColor c) {
    QImage image(640, 360, QImage::Format_RGB32);
    image.fill(c);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(c.darker(150));
    p.drawEllipse(QPoint(320, 150), 70, 70);
    p.drawRoundedRect(QRect(200, 230, 240, 160), 60, 60);
    return image;
  }
};

class ConsolePicturesTest : public CallScreensWorld {
protected:
  void SetUp() override {
    CallScreensWorld::SetUp();
    CallVideoRenderers::setFactory([] { return std::make_unique<PatternRenderer>(); });
    remote.presentFrame(personFrame(QColor(0x3B, 0x82, 0xF6)));
    local.presentFrame(personFrame(QColor(0xE0, 0x8E, 0x45)));
    screen.presentFrame(desktopFrame());
  }
  void TearDown() override {
    CallVideoRenderers::setFactory({});
    CallScreensWorld::TearDown();
  }
  static QImage personFrame(QColor backdrop) { return PatternRenderer::portrait(backdrop).scaled(1280, 720); }
  static QImage desktopFrame() {
    QImage image(1280, 800, QImage::Format_RGB32);
    image.fill(QColor(0x2D, 0x33, 0x3B));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 1280, 36), QColor(0x1E, 0x22, 0x27));
    p.fillRect(QRect(120, 110, 700, 520), QColor(0xF5, 0xF5, 0xF0));
    p.fillRect(QRect(120, 110, 700, 40), QColor(0x4A, 0x90, 0xD9));
    for (int i = 0; i < 9; ++i) p.fillRect(QRect(160, 180 + i * 44, 420 + (i % 3) * 70, 14), QColor(0xB8, 0xBE, 0xC6));
    p.fillRect(QRect(880, 200, 300, 380), QColor(0x39, 0x40, 0x49));
    return image;
  }
  // A console of the call as scripted now.
  HalvixCallConsole* make(QString name = "Dana Ray") {
    auto* c = new HalvixCallConsole(&local, &remote, &screen, std::move(name), std::nullopt, {}, nullptr);
    c->resize(480, 800);
    return c;
  }
  // The console with `panel` as a sheet over it.
  QWidget* withSheet(std::function<QWidget*(HalvixCallConsoleController*)> panel) {
    auto* page = new QWidget;
    page->resize(480, 800);
    auto* c = new HalvixCallConsole(&local, &remote, &screen, "Dana Ray", std::nullopt, {}, page);
    c->setGeometry(0, 0, 480, 800);
    auto* veil = new QWidget(page);
    veil->setAttribute(Qt::WA_StyledBackground);
    veil->setStyleSheet("background: rgba(0,0,0,110);");
    veil->setGeometry(0, 0, 480, 800);
    QWidget* sheet = panel(&c->controller());
    sheet->setParent(page);
    const int h = std::min(760, sheet->hasHeightForWidth() ? sheet->heightForWidth(480) : sheet->sizeHint().height());
    sheet->setGeometry(0, 800 - h, 480, h);
    return page;
  }
  // The console's own parts, with those the picture is there to show.
  static Shows console(const QStringList& more, const QSet<QString>& ownTexts = {}) {
    return {.parts = QStringList{"call-console-name", "call-console-status", "call-console-controls", "call-console-end"} + more,
            .ownTexts = ownTexts};
  }
  // The peer names its cameras.
  const QSet<QString> cameraLabels{"Camera 1", "Front", "Garden"};
  const Shows effects{.parts = {"call-effects-close", "call-effects-preview", "call-effects-none", "call-effects-photo",
                                "call-effects-note"}};

  static QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.scaled(320, 180).save(&buffer, "PNG");
    return bytes;
  }
};

TEST_F(ConsolePicturesTest, TheConsoleThroughACall) {
  videoCall(CallPhase::calling);
  calls().setCallState(CallPhase::calling, "dana", true, QStringLiteral("Ringing\u2026"));
  shots("calling", [&] { return make(); },
        QSize(480, 800), console({"call-console-minimize", "call-console-add-people"}));

  videoCall();
  clock.advance(Millis(83000));
  calls().setQualityStats(CallQualityStats{CallQuality::good});
  shots("video_in_call", [&] { return make(); },
        QSize(480, 800), console({"call-console-quality", "call-console-add-people"}));
  shots("video_in_call_narrow", [&] { return make(); },
        QSize(360, 800), console({"call-console-quality", "call-console-add-people"}));

  voiceCall();
  clock.advance(Millis(7000));
  shots("voice_monogram", [&] { return make(); },
        QSize(480, 800), console({"call-console-avatar", "call-console-backdrop-name"}));

  videoCall();
  calls().setCallState(CallPhase::inCall, "dana", true, QStringLiteral("Reconnecting\u2026"));
  shots("reconnecting", [&] { return make(); }, QSize(480, 800), console({"call-console-banner"}));

  videoCall();
  calls().setCallState(CallPhase::inCall, "dana", true, QStringLiteral("Connected"));
  calls().setQualityStats(CallQualityStats{CallQuality::poor});
  shots("poor_connection", [&] { return make(); },
        QSize(480, 800), console({"call-console-banner", "call-console-quality"}));
}

TEST_F(ConsolePicturesTest, SharesAndCameras) {
  videoCall();
  CallMediaState media = calls().media();
  media.isScreenSharing = true;
  media.screenShareStream = stream("screen", {{"scr-0", true}}, false);
  calls().setMediaState(media);
  shots("own_share", [&] { return make(); },
        QSize(480, 800), console({"call-console-sharing-text", "call-console-sharing-change", "call-console-sharing-stop"}));

  videoCall();
  media = calls().media();
  media.remoteScreenSharing = true;
  media.remoteScreenStream = stream("peer-screen", {{"pscr-0", true}}, false);
  calls().setMediaState(media);
  shots("peer_share", [&] { return make(); }, QSize(480, 800), console({"call-console-peer-sharing-banner"}));

  videoCall();
  media = calls().media();
  media.remoteStream = stream("remote", {{"far-0", true}, {"far-1", true}, {"far-2", true}});
  calls().setMediaState(media);
  calls().setRemoteMultiCamState("dana", MultiCamState{3, {{0, "Camera 1", {}}, {1, "Front", "user"}, {2, "Garden", {}}}});
  shots("multi_camera", [&] { return make(); }, QSize(480, 800), console({"call-console-add-people"}, cameraLabels));

  MultiCamCalls cams;
  cams.tracksOf = [](const QString&) { return QList<CallMediaTrack>{{"far-0", true}, {"far-1", true}, {"far-2", true}}; };
  cams.labelsOf = [](const QString&) { return QStringList{"Camera 1", "Front", "Garden"}; };
  cams.callLive = [] { return true; };
  shots("viewer_grid", [&] {
    return new MultiCamViewerScreen(new MultiCamViewerController(cams, "dana", std::nullopt), "Dana Ray", false);
  }, QSize(480, 800),
        {.parts = {"multicam-viewer-back", "multicam-viewer-title", "multicam-viewer-grid"}, .ownTexts = cameraLabels});
  shots("viewer_focus", [&] {
    return new MultiCamViewerScreen(new MultiCamViewerController(cams, "dana", 2), "Dana Ray", false);
  }, QSize(480, 800),
        {.parts = {"multicam-viewer-back", "multicam-viewer-title", "multicam-viewer-focus", "multicam-viewer-strip"}, .ownTexts = cameraLabels});
}

TEST_F(ConsolePicturesTest, EverySheet) {
  videoCall();
  CurrentCall::setLocalMultiCamLabels(&calls(), {{0, "Camera 1", {}}, {1, "Front", "user"}});
  shots("sheet_more", [&] { return withSheet([](auto* c) { return CallConsoleSheets::more(c, {}); }); },
        QSize(480, 800), {.parts = {"call-more-encrypted", "call-more-close", "call-more-share", "call-more-cameras", "call-more-mic-mode"}});
  shots("sheet_reactions", [&] { return withSheet([](auto* c) { return CallConsoleSheets::reactions(c, {}); }); },
        QSize(480, 800), {.parts = {"call-reaction-0", "call-reaction-4", "call-reaction-more"}});
  shots("sheet_audio", [&] {
    return withSheet([](HalvixCallConsoleController* c) {
      (void)runTask(c->openAudioRouteSheet());
      return CallConsoleSheets::audioRoute(c, {});
    });
  }, QSize(480, 800),
        {.parts = {"call-audio-title", "call-audio-route-0", "call-audio-route-1", "call-audio-mute-output"}});
  CallBackgroundController::instance().setBlur();
  shots("sheet_effects", [&] { return withSheet([this](auto* c) { return CallConsoleSheets::effects(c, &local, {}); }); },
        QSize(480, 800), effects);
  CallBackgroundController::instance().setImage("assets/call_backgrounds/aurora.jpg");
  shots("sheet_effects_preset", [&] { return withSheet([this](auto* c) { return CallConsoleSheets::effects(c, &local, {}); }); },
        QSize(480, 800), effects);
  shots("sticker_picker", [&] {
    return withSheet([](auto*) {
      return CallStickerPicker::buildPanel({"\U0001F525", "\U0001F44D", "\U0001F602"}, [](const QString&) {});
    });
  }, QSize(480, 800), {.parts = {"call-sticker-title", "call-sticker-recent", "call-sticker-grid"}});
}

TEST_F(ConsolePicturesTest, BothPickers) {
  videoCall();
  QList<CameraOption> cameras{{"v0", "Integrated Camera", "user"}, {"v1", "", "environment"}, {"v2", "USB Camera", {}}};
  MultiCamCalls cams;
  cams.listCameras = [cameras]() -> QCoro::Task<QList<CameraOption>> { co_return QList<CameraOption>(cameras); };
  cams.sentLabels = [] { return QStringList{"Camera 1", "USB Camera"}; };
  shots("multicam_picker", [&] {
    return withSheet([cams](auto*) { return new MultiCameraPickerSheet(new MultiCameraPickerController(cams)); });
  }, QSize(480, 800),
        {.parts = {"multicam-picker-title", "multicam-picker-subtitle", "multicam-camera-0", "multicam-stop", "multicam-send"}});
  const QList<ScreenCaptureSource> sources{
      {"s1", "Built-in display", png(desktopFrame()), ScreenSourceKind::screen},
      {"s2", "", {}, ScreenSourceKind::screen},
      {"w1", "Notes — weekly plan", png(personFrame(QColor(0xF4, 0xD3, 0x5E))), ScreenSourceKind::window},
      {"w2", "Terminal", png(personFrame(QColor(0x22, 0x22, 0x22))), ScreenSourceKind::window},
      {"w3", "", {}, ScreenSourceKind::window}};
  shots("screen_picker", [&] {
    return withSheet([sources](auto*) {
      auto* controller = new ScreenSourcePickerController(
          [sources]() -> QCoro::Task<QList<ScreenCaptureSource>> { co_return QList<ScreenCaptureSource>(sources); }, nullptr, QStringLiteral("w1"));
      return new ScreenSourcePicker(controller, AppLocalizationScope::instance().current(nullptr).text(tx::callUiChooseShare), {});
    });
  }, QSize(480, 800),
        {.parts = {"screen-source-title", "screen-source-refresh", "screen-source-close", "screen-source-s1", "screen-source-w1"}});
}

TEST_F(ConsolePicturesTest, RemoteControlConsentAndBanner) {
  auto injected = std::make_shared<RecordingInputBackend>();
  MethodChannelRegistry::instance().setHandler(RemoteInputInjector::channelName,
                                               remote_input_injector::RemoteControlHandler(injected));
  calls().setCallState(CallPhase::inCall, "dana", true);
  shots("consent_dialog", [] {
    auto* page = new QWidget;
    auto* veil = new QWidget(page);
    veil->setAttribute(Qt::WA_StyledBackground);
    veil->setStyleSheet("background: rgba(0,0,0,110);");
    veil->setGeometry(0, 0, 480, 800);
    QWidget* panel = RemoteControlOverlay::buildConsentPanel("Dana Ray", [](bool) {});
    panel->setParent(page);
    panel->setFixedWidth(400);
    panel->setGeometry(40, 260, 400, panel->heightForWidth(400) > 0 ? panel->heightForWidth(400) : panel->sizeHint().height());
    return page;
  }, QSize(480, 800),
        {.parts = {"remote-control-consent-title", "remote-control-consent-body", "remote-control-deny", "remote-control-allow"}});
  RemoteControlService& service = RemoteControlService::instance();
  service.setSender([](QString, QJsonObject) { return sentNow(); });
  service.handleInbound("dana", RemoteControlEvent::control(RemoteControlKind::requestControl).toJson(), "dana");
  (void)runTask(service.acceptIncoming());
  ASSERT_EQ(service.state(), RemoteControlState::beingControlled);
  shots("control_banner", [] {
    auto* page = new QWidget;
    page->resize(480, 800);
    new RemoteControlOverlay(page);
    return page;
  }, QSize(480, 800), {.parts = {"remote-control-banner-text", "remote-control-banner-stop"}, .ownTexts = {"dana"}});
  MethodChannelRegistry::instance().setHandler(RemoteInputInjector::channelName, {});
}

}  // namespace
