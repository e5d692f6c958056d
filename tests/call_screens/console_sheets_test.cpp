// The console's sheets as the user meets them: the rows of the more sheet
// by the state of the call, the audio route sheet and its mute tile, the
// reactions and the sticker picker, screen sharing and its failures, the
// microphone mode, and the background effects with their presets and photo.

#include "call_screens_world.h"

#include "features/calls/services/sticker_usage_store.h"
#include "core/services/remote_control/remote_control_service.h"
#include "features/calls/presentation/widgets/call_console_parts.h"
#include "core/i18n/app_localization_scope.h"
#include "core/i18n/locale_controller.h"
#include "l10n/keys/call.h"
#include "platform/gallery_picker.h"
#include "platform/method_channel.h"

#include <QImageReader>

namespace {

// Runs the call console over a scripted call and checks its sheets from the user's side and the
// call's side at once. A case puts the call into a state, opens the console, presses controls by
// name, and then compares the widgets, the messages and the requests the fake port logged. The
// call has to be set up before the console opens; later changes go through the same call object
// and the open console is expected to follow. Time is simulated, so waits go through the clock
// helpers. The locale, the gallery picker and the remote control service are shared by the
// process, so a case that changes one restores it or resets it first.
class ConsoleSheetsTest : public CallScreensWorld {
protected:
  // Reads the titles from the controller's row list, not from the sheet's widgets, so a case can
  // check them without opening the sheet.
  QStringList rowTitles() const {
    QStringList out;
    for (const CallConsoleMoreRow& r : console->controller().more().rows()) out.append(r.title);
    return out;
  }
  // Clicks the control and advances the clock until the sheet is visible. It returns void because
  // the ASSERT macros need that; a failure ends this helper alone, and the calling case runs on.
  void openSheet(const QString& control, const QString& sheet) {
    click(find(control));
    ASSERT_TRUE(driveUntil(clock, [&] { return shown(sheet); })) << sheet.toStdString();
  }
};

// Each row starts from a fresh video call and an open console, then its script changes the call.
// The titles must therefore follow the state as it is now, not as it was when the console was
// made.
TEST_F(ConsoleSheetsTest, TheMoreSheetOffersWhatTheCallAllows) {
  using Labels = QList<MultiCamLabel>;
  // One state of the call: the script brings it about and titles lists the rows in their order.
  // The scripts capture nothing, so they reach the call through calls() without the fixture; the
  // one that takes the parameter does not use it.
  struct Row {
    const char* name;
    std::function<void(ConsoleSheetsTest&)> script;
    QStringList titles;
  };
  const QString share = "Share screen", isolation = "Mic Mode";
  const Row rows[] = {
      {"a video call", [](ConsoleSheetsTest&) {}, {share, "Send multiple cameras", isolation}},
      {"sharing my screen",
       [](ConsoleSheetsTest&) {
         // The state is set as a whole, so it is copied, one flag is changed and the copy is set
         // back. Building a new state here would lose what videoCall had put in.
         CallMediaState m = calls().media();
         m.isScreenSharing = true;
         calls().setMediaState(m);
       },
       {"Stop sharing screen", "Change screen", isolation}},
      {"camera off",
       [](ConsoleSheetsTest&) {
         // With the local camera off there is no row for extra cameras, which leaves two of the
         // usual three.
         CallMediaState m = calls().media();
         m.localVideoOff = true;
         calls().setMediaState(m);
       },
       {share, isolation}},
      {"one camera sent", [](ConsoleSheetsTest&) { CurrentCall::setLocalMultiCamLabels(&calls(), Labels{{0, "Camera 1", {}}}); },
       {share, "Send multiple cameras", isolation}},
      {"three cameras sent",
       [](ConsoleSheetsTest&) {
         // The title counts the labels: these three give "sending 3", while the single label in
         // the row above keeps the plain "Send multiple cameras".
         CurrentCall::setLocalMultiCamLabels(&calls(), Labels{{0, "Camera 1", {}}, {1, "Front", "user"}, {2, "Back", "environment"}});
       },
       {share, "Cameras · sending 3", isolation}},
      {"the peer shares",
       [](ConsoleSheetsTest&) {
         CallMediaState m = calls().media();
         m.remoteScreenSharing = true;
         calls().setMediaState(m);
       },
       {share, "Request remote control", "Send multiple cameras", isolation}},
      {"the peer shares, their id unknown",
       [](ConsoleSheetsTest&) {
         // An empty peer id takes the remote control row away again although the peer is sharing,
         // because a request needs someone to go to.
         calls().setCallState(CallPhase::inCall, "", true);
         CallMediaState m = calls().media();
         m.remoteScreenSharing = true;
         calls().setMediaState(m);
       },
       {share, "Send multiple cameras", isolation}},
      {"controlling their screen",
       [](ConsoleSheetsTest& test) {
         CallMediaState m = calls().media();
         m.remoteScreenSharing = true;
         calls().setMediaState(m);
         RemoteControlService& rc = RemoteControlService::instance();
         // The stub sender answers in place of the network, so the request below can run to its
         // end inside the test.
         rc.setSender([](QString, QJsonObject) { return sentNow(); });
         (void)runTask(rc.requestControl("dana"));
         // The grant comes in as an event from the same peer the request went to. Asking first and
         // being granted second is what brings the service to controlling, which is checked before
         // the titles are.
         rc.handleInbound("dana", RemoteControlEvent::control(RemoteControlKind::grantControl).toJson(), "dana");
         ASSERT_EQ(rc.state(), RemoteControlState::controlling);
         (void)test;
       },
       {share, "Stop remote control", "Send multiple cameras", isolation}},
  };
  for (const Row& row : rows) {
    // The service is shared by all rows and a script can leave it controlling; without the reset
    // that row's "Stop remote control" could show up in the next. The camera labels are cleared
    // for the same reason.
    RemoteControlService::instance().reset();
    CurrentCall::setLocalMultiCamLabels(&calls(), {});
    videoCall();
    openConsole();
    row.script(*this);
    // The lists are compared whole, so a missing title, an extra one or a different order fails
    // the row.
    EXPECT_EQ(rowTitles(), row.titles) << row.name;
  }
  // The sheet shows those rows, subtitles and all.
  CurrentCall::setLocalMultiCamLabels(&calls(), Labels{{0, "Camera 1", {}}, {1, "Front", "user"}, {2, "Back", "environment"}});
  videoCall();
  openConsole();
  openSheet("call-console-more", "call-more-sheet");
  auto* cameras = find<CallSheetRow>("call-more-cameras");
  ASSERT_TRUE(cameras);
  EXPECT_EQ(cameras->subtitle(), "Tap to add, remove, or stop extra cameras");
  EXPECT_EQ(labelText("call-more-encrypted"), "Encrypted");
  // No step here touched the microphone mode, so this is the state a call starts with.
  EXPECT_EQ(find<CallSheetRow>("call-more-mic-mode")->subtitle(), "Voice Isolation · on");
}

// Muting the output is a switch the user may want to flip back, so its tile leaves the sheet open;
// choosing a route is a decision and closes it. Each press has to reach the port either way.
TEST_F(ConsoleSheetsTest, TheMuteTileKeepsTheSheetOpenAndTheChosenRouteClosesIt) {
  voiceCall();
  openConsole();
  openSheet("call-console-audio", "call-audio-sheet");
  const AppLocalizations& t = AppLocalizationScope::instance().current(nullptr);
  click(find("call-audio-mute-output"));
  settle();
  ASSERT_TRUE(shown("call-audio-sheet"));
  EXPECT_TRUE(calls().devices().outputMuted());
  EXPECT_EQ(find<OutputMuteTile>("call-audio-mute-output")->title(), t.text(tx::callSoundMuted));
  // The console's own audio button follows the mute as well, not just the tile inside the sheet.
  EXPECT_EQ(find<CallRoundControl>("call-console-audio")->iconName(), "speaker-off");
  click(find("call-audio-mute-output"));
  settle();
  EXPECT_TRUE(shown("call-audio-sheet"));
  EXPECT_FALSE(calls().devices().outputMuted());
  EXPECT_EQ(find<OutputMuteTile>("call-audio-mute-output")->title(), t.text(tx::callMuteSound));
  // The current route again: the sheet closes and the route is set anyway.
  click(find(QStringLiteral("call-audio-route-%1").arg(int(AudioRoute::earpiece))));
  // Closing takes simulated time, so the clock is driven until the sheet is gone instead of
  // checking right after the click.
  ASSERT_TRUE(driveUntil(clock, [&] { return !shown("call-audio-sheet"); }));
  settle();
  // The log keeps the order of the presses: muted, unmuted, then the route. The last entry ends in
  // 0 because that is the number of AudioRoute::earpiece, the same number that names its tile.
  EXPECT_EQ(port->asked, (QStringList{"toggleOutputMute", "toggleOutputMute", "setAudioRoute:0"}));
}

// Three ways into the same sending path: a cancelled picker, an empty sticker and a chosen one.
// The log must stay empty through the first two, so the single entry at the end belongs to the
// third.
TEST_F(ConsoleSheetsTest, StickersAreSentOnlyWhenChosen) {
  voiceCall();
  openConsole();
  std::optional<QString> answer;
  // The stub holds answer by reference. While it is empty the picker counts as cancelled;
  // assigning a sticker later changes the result without installing the stub again.
  console->controller().ports().pickSticker = [&answer]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(answer); };
  openSheet("call-console-reactions", "call-reactions-sheet");
  click(find("call-reaction-more"));
  settle(60);
  EXPECT_TRUE(port->asked.isEmpty()) << "a cancelled picker sends nothing";
  console->controller().sendReaction(QString());
  EXPECT_TRUE(port->asked.isEmpty()) << "nor does an empty sticker";
  answer = QStringLiteral("\U0001F525");
  (void)runTask(console->controller().openStickerPicker());
  settle();
  EXPECT_EQ(port->asked, QStringList{"sendReaction:\U0001F525"});
  // A count of exactly one shows that the cancelled and the empty attempt left no trace in the
  // usage store either.
  const auto counts = runTask(StickerUsageStore::instance().counts()).value_or(StickerUsageStore::Counts());
  EXPECT_EQ(counts, (StickerUsageStore::Counts{{"\U0001F525", 1}}));
  EXPECT_EQ(console->reactionOverlay()->live().size(), 1u) << "and it flies here at once";
}

TEST_F(ConsoleSheetsTest, QuickReactionsAreDrawnInColour) {
  // A plain font that has these faces draws them as outlines in the pen's
  // colour: on the dark sheet they were near invisible.
  voiceCall();
  openConsole();
  openSheet("call-console-reactions", "call-reactions-sheet");
  // The buttons are named by their place in this list, so index i leads to both the widget and the
  // reaction printed on failure.
  const QStringList& reactions = HalvixCallConsoleController::quickReactions();
  for (int i = 0; i < reactions.size(); ++i) {
    QWidget* button = find(QStringLiteral("call-reaction-%1").arg(i));
    ASSERT_NE(button, nullptr);
    // Grabbing renders the button into an image, which makes the check about the pixels a user
    // sees and not about which font was asked for.
    const QImage drawn = button->grab().toImage();
    int coloured = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) {
        const QColor c = drawn.pixelColor(x, y);
        // Both values run from 0 to 255. White, grey and black have a saturation of 0 and are left
        // out, and very dark colours fail the second test, so an outline in a plain pen adds
        // nothing.
        if (c.hsvSaturation() > 120 && c.value() > 120) ++coloured;
      }
    // More than a twentieth of the button must be coloured. For a 48 by 48 image that is 2304
    // pixels, so at least 116 have to count.
    EXPECT_GT(coloured, drawn.width() * drawn.height() / 20) << reactions[i].toStdString();
  }
}

// Goes through the failures first, then the wait while reconnecting, then a share already running,
// where the same picker switches the source instead of starting a new share.
TEST_F(ConsoleSheetsTest, ScreenSharingSaysWhyItCouldNotStart) {
  struct Row {
    const char* name;
    // Three answers, not two: no value means there is no video sender, false that the call is
    // getting its media back, as used further down, and true that sharing can start.
    std::optional<bool> shareable;
    // What the port throws when the share is started. It stays empty in the row that fails before
    // any share.
    std::function<void()> fail;
    QString told;
  };
  const Row rows[] = {
      {"no video sender", std::nullopt, {}, "Screen sharing is not available on this device"},
      {"the platform's own words", true, [] { throw PlatformException("denied", "Display capture was denied"); },
       "Display capture was denied"},
      {"the platform without words", true, [] { throw PlatformException("denied", ""); }, "Could not start screen sharing"},
      {"anything else", true, [] { throw std::runtime_error("No screen video track was selected"); },
       "Could not start screen sharing"},
  };
  videoCall();
  for (const Row& row : rows) {
    openConsole();
    // The port is set up after the console is opened, and each row expects just its own request in
    // the log, so nothing may carry over from the row before.
    port->shareable = row.shareable;
    port->failShare = row.fail;
    QString title;
    // The stub notes the heading it was given and always picks a source, so the failure in each
    // row comes from the port and never from a cancelled picker.
    console->controller().ports().pickScreenSource = [&title](std::optional<QString>, QString t) -> QCoro::Task<std::optional<QString>> {
      title = t;
      co_return QStringLiteral("screen-1");
    };
    presenter.shown.clear();
    (void)runTask(console->controller().more().run(CallConsoleMoreRow::Action::shareScreen));
    // Exactly one message per failure. Words from the platform are shown as they are; an empty
    // message or any other exception falls back to the general sentence, so the text of the
    // runtime_error never reaches the user.
    EXPECT_EQ(snacks(), QStringList{row.told}) << row.name;
    if (row.shareable) {
      EXPECT_EQ(title, "Choose what to share") << row.name;
      EXPECT_EQ(port->asked, QStringList{"startScreenShare:screen-1"}) << row.name;
    }
  }
  // While the call gets its media back, sharing waits for it and says so.
  calls().setCallState(CallPhase::inCall, calls().peerUserId(), true, QStringLiteral("Reconnecting…"));
  openConsole();
  port->shareable = false;
  presenter.shown.clear();
  (void)runTask(console->controller().more().run(CallConsoleMoreRow::Action::shareScreen));
  EXPECT_EQ(snacks(), QStringList{"The call is reconnecting — share your screen once it is back"});
  // The status has to leave "Reconnecting…" again, or the steps below would still run on a call
  // that is waiting for its media.
  calls().setCallState(CallPhase::inCall, calls().peerUserId(), true, QStringLiteral("Connected"));
  // While sharing, the pick switches the source.
  CallMediaState m = calls().media();
  m.isScreenSharing = true;
  calls().setMediaState(m);
  openConsole();
  port->shareable = true;
  QString title;
  console->controller().ports().pickScreenSource = [&title](std::optional<QString>, QString t) -> QCoro::Task<std::optional<QString>> {
    title = t;
    co_return QStringLiteral("window-7");
  };
  click(find("call-console-sharing-change"));
  // The click starts a task that first asks the picker, so the request arrives some time later and
  // has to be waited for.
  ASSERT_TRUE(driveUntil(clock, [&] { return !port->asked.isEmpty(); }));
  EXPECT_EQ(title, "Switch screen");
  EXPECT_EQ(port->asked, QStringList{"switchScreenSource:window-7"});
  click(find("call-console-sharing-stop"));
  // The log is not cleared between the two buttons, so the stop shows up as its second entry.
  ASSERT_TRUE(driveUntil(clock, [&] { return port->asked.size() == 2; }));
  EXPECT_EQ(port->asked.last(), "toggleScreenShare");
}

// On a German page the share banner's words and the effects sheet's
// choices are German, not the English ones they were written as.
TEST_F(ConsoleSheetsTest, TheShareBannerAndTheEffectsSpeakTheReadersLanguage) {
  // The language is set before the console is built, so its texts are made in German from the
  // start.
  runTask(LocaleController::instance().setLocale(AppLocale(QStringLiteral("de"))));
  videoCall();
  CallMediaState m = calls().media();
  m.isScreenSharing = true;
  calls().setMediaState(m);
  openConsole();
  struct Case {
    const char* key;
    QString shown;
  };
  for (const Case& c : {Case{"call-console-sharing-change", "Ändern"}, Case{"call-console-sharing-stop", "Beenden"}})
    EXPECT_EQ(find<QAbstractButton>(c.key)->text(), c.shown) << c.key;
  EXPECT_EQ(find("call-console-minimize")->accessibleName(), "Minimieren");
  openSheet("call-console-effects", "call-effects");
  for (const Case& c : {Case{"call-effects-none", "Keiner"}, Case{"call-effects-blur", "Unscharf"},
                        Case{"call-effects-preset-aurora", "Polarlicht"}, Case{"call-effects-preset-office", "Büro"},
                        Case{"call-effects-photo", "Foto"}})
    EXPECT_EQ(find(c.key)->accessibleName(), c.shown) << c.key;
  // No value takes the explicit choice away again; the controller is shared, so German would
  // otherwise stay for the cases after this one.
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

// Isolation is on at the start, so the first run turns it off and sends 0 and the second turns it
// on and sends 1. The message names the new state, not the one that was left.
TEST_F(ConsoleSheetsTest, TheMicModeToggleSaysWhatIsInForce) {
  voiceCall();
  openConsole();
  (void)runTask(console->controller().more().run(CallConsoleMoreRow::Action::micMode));
  (void)runTask(console->controller().more().run(CallConsoleMoreRow::Action::micMode));
  EXPECT_EQ(snacks(), (QStringList{"Mic Mode: noise suppression off", "Mic Mode: noise suppression on"}));
  EXPECT_EQ(port->asked, (QStringList{"setVoiceIsolation:0", "setVoiceIsolation:1"}));
}

// Picks what it is told, or fails.
class FakeGalleryPicker final : public GalleryPicker {
public:
  // No value stands for a user who closed the picker without choosing.
  std::optional<QString> answer;
  bool fail = false;
  int asks = 0;
  int width = 0, quality = 0;
  // This is a coroutine, so the exception is kept in the task and reaches whoever awaits it, not
  // the plain call.
  QCoro::Task<std::optional<QString>> pickImage(int maxWidth, int q) override {
    ++asks;
    width = maxWidth;
    quality = q;
    if (fail) throw std::runtime_error("no access to the pictures");
    co_return std::optional<QString>(answer);
  }
};

// Blur, a preset and an own photo exclude one another, so each step checks that the choice before
// it has been let go. A cancelled and a failing picker then have to leave the last photo in force.
TEST_F(ConsoleSheetsTest, TheEffectsSheetShowsTheSliderOnlyForBlurAndOnePresetAtATime) {
  videoCall();
  auto picker = std::make_unique<FakeGalleryPicker>();
  // Ownership moves to GalleryPicker on the next line. This plain pointer is how the test goes on
  // scripting the picker, and it must not be used after the instance is replaced at the end.
  FakeGalleryPicker* gallery = picker.get();
  GalleryPicker::setInstance(std::move(picker));
  openConsole();
  openSheet("call-console-effects", "call-effects");
  EXPECT_TRUE(shown("call-effects-preview-video"));
  EXPECT_FALSE(shown("call-effects-strength"));
  click(find("call-effects-blur"));
  settle();
  ASSERT_TRUE(shown("call-effects-strength"));
  EXPECT_TRUE(find<CallChip>("call-effects-blur")->isSelected());
  find<CallSlider>("call-effects-strength")->slideTo(20);
  settle();
  EXPECT_EQ(CallBackgroundController::instance().state().blurSigma, 20);
  click(find("call-effects-preset-studio"));
  settle();
  EXPECT_FALSE(shown("call-effects-strength"));
  // All four presets are asked, so a second one still marked as selected would show up in the
  // list.
  QStringList selected;
  for (const char* name : {"aurora", "studio", "office", "beach"})
    if (find<CallBackgroundThumb>(QStringLiteral("call-effects-preset-") + name)->isSelected()) selected.append(name);
  EXPECT_EQ(selected, QStringList{"studio"});
  EXPECT_EQ(labelText("call-effects-note-text"), CallBackgroundController::peerVisibilityCopy());

  gallery->answer = dir.filePath("picked.jpg");
  click(find("call-effects-photo"));
  settle();
  EXPECT_EQ(gallery->width, 1280);
  EXPECT_EQ(gallery->quality, 85);
  EXPECT_EQ(CallBackgroundController::instance().state().imageAsset, dir.filePath("picked.jpg"));
  for (const char* name : {"aurora", "studio", "office", "beach"})
    EXPECT_FALSE(find<CallBackgroundThumb>(QStringLiteral("call-effects-preset-") + name)->isSelected()) << name;
  gallery->answer.reset();
  click(find("call-effects-photo"));
  settle();
  EXPECT_EQ(CallBackgroundController::instance().state().imageAsset, dir.filePath("picked.jpg")) << "a cancel changes nothing";
  gallery->fail = true;
  click(find("call-effects-photo"));
  settle();
  // One message in all: the cancel before it must have been silent, and only the failure is told.
  EXPECT_EQ(snacks(), QStringList{"Could not pick a photo"});
  EXPECT_TRUE(shown("call-effects")) << "the sheet stays";
  click(find("call-effects-close"));
  ASSERT_TRUE(driveUntil(clock, [&] { return !shown("call-effects"); }));
  // The photo is still in force after the sheet is closed, and the filled icon says so on the
  // console itself.
  EXPECT_EQ(find<CallRoundControl>("call-console-effects")->iconName(), "sparkle-filled");
  GalleryPicker::setInstance(nullptr);
}

// A window too short for the whole effects sheet: the sheet stays inside
// it and scrolls; its parts never lie over one another.
TEST_F(ConsoleSheetsTest, TheEffectsSheetScrollsInAShortWindowAndItsPartsStayApart) {
  videoCall();
  // Two low windows, a wide one and a tall narrow one. Height is what the sheet may run out of, so
  // it labels the trace.
  for (const QSize size : {QSize(700, 440), QSize(700, 520), QSize(1280, 720), QSize(480, 800)}) {
    SCOPED_TRACE(size.height());
    openConsole("Dana Ray", size);
    openSheet("call-console-effects", "call-effects");
    settle();
    QWidget* sheet = find("call-effects");
    const QRect placed(sheet->mapTo(window.get(), QPoint()), sheet->size());
    EXPECT_GE(placed.top(), 0);
    // QRect::bottom is the last row inside, not the one after it: a window 440 high ends at 439.
    // Both sides count the same way, so a sheet that ends on the window's last row passes.
    EXPECT_LE(placed.bottom(), window->rect().bottom());
    QList<std::pair<QString, QRect>> parts;
    for (const char* key : {"call-effects-close", "call-effects-preview", "call-effects-none", "call-effects-blur",
                            "call-effects-preset-aurora", "call-effects-photo", "call-effects-note"}) {
      QWidget* part = find(key);
      ASSERT_TRUE(part) << key;
      // All parts are mapped into the sheet, since boxes with different parents cannot be compared
      // in their own coordinates.
      parts.append({key, QRect(part->mapTo(sheet, QPoint()), part->size())});
    }
    // Each pair is compared once; seven parts make 21 pairs. Boxes that merely touch do not
    // intersect and are allowed.
    for (qsizetype i = 0; i < parts.size(); ++i)
      for (qsizetype j = i + 1; j < parts.size(); ++j)
        EXPECT_FALSE(parts[i].second.intersects(parts[j].second))
            << parts[i].first.toStdString() << " over " << parts[j].first.toStdString();
    click(find("call-effects-close"));
    ASSERT_TRUE(driveUntil(clock, [&] { return !shown("call-effects"); }));
  }
}

TEST(GalleryPickerPrepare, ScalesDownToTheWidthAndWritesAJpeg) {
  QTemporaryDir folder;
  QImage wide(2000, 1000, QImage::Format_RGB32);
  wide.fill(Qt::darkCyan);
  ASSERT_TRUE(wide.save(folder.filePath("wide.png")));
  const QString out = GalleryPicker::prepare(folder.filePath("wide.png"), 1280, 85, folder.filePath("picked"));
  QImageReader reader(out);
  EXPECT_EQ(reader.format(), "jpeg");
  // The width sets the scale and the shape is kept: 1280 / 2000 is 0.64, and 1000 rows times 0.64
  // are 640.
  EXPECT_EQ(reader.size(), QSize(1280, 640));
  QImage narrow(300, 200, QImage::Format_RGB32);
  narrow.fill(Qt::red);
  ASSERT_TRUE(narrow.save(folder.filePath("narrow.png")));
  // A picture already narrower than the limit keeps its size; it is never scaled up to 1280.
  EXPECT_EQ(QImageReader(GalleryPicker::prepare(folder.filePath("narrow.png"), 1280, 85, folder.filePath("picked"))).size(),
            QSize(300, 200));
  // A file that cannot be read throws instead of returning an empty path, so the caller cannot
  // take the failure for a picture.
  EXPECT_THROW(GalleryPicker::prepare(folder.filePath("missing.png"), 1280, 85, folder.filePath("picked")), std::runtime_error);
}

}  // namespace
