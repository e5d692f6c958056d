// The background effect: its state and text form, the controller's setters
// (silent when nothing changes), and the call manager keeping the effect
// with the camera and starting each call without one.

#include "call_screens_world.h"

#include <QSignalSpy>

namespace {

class BackgroundEffectsTest : public CallScreensWorld {
protected:
  // The tests set the effect on the same shared controller that the call manager resets, which is
  // why a change made by either side is visible to the other.
  static CallBackgroundController& effect() { return CallBackgroundController::instance(); }
};

TEST(CallBackgroundStateTest, BlurIsDrawnWithinThirtyAndOnlyWhileBlurring) {
  struct Row {
    CallBackgroundMode mode;
    double sigma;
    double drawn;
  };
  // The strength is held between 0 and 30: 40 becomes 30 and -3 becomes 0. In the other modes the
  // drawn value is 0 although the stored strength stays 20.
  const Row rows[] = {{CallBackgroundMode::blur, 40, 30}, {CallBackgroundMode::blur, 12, 12}, {CallBackgroundMode::blur, -3, 0},
                      {CallBackgroundMode::image, 20, 0}, {CallBackgroundMode::none, 20, 0}};
  for (const Row& row : rows) EXPECT_EQ((CallBackgroundState{row.mode, row.sigma, std::nullopt}).effectiveBlurSigma(), row.drawn);
  const CallBackgroundState image{CallBackgroundMode::image, 12, QStringLiteral("assets/call_backgrounds/beach.jpg")};
  // The text form shows the strength with a decimal even when it is whole, so 12 reads "12.0", and
  // writes a missing image as null.
  EXPECT_EQ(image.toString(),
            "CallBackgroundState(mode: CallBackgroundMode.image, blurSigma: 12.0, imageAsset: assets/call_backgrounds/beach.jpg)");
  EXPECT_EQ(CallBackgroundState{}.toString(), "CallBackgroundState(mode: CallBackgroundMode.none, blurSigma: 12.0, imageAsset: null)");
  EXPECT_EQ(image.copyWith(std::nullopt, 8.5).imageAsset, image.imageAsset) << "a missing argument keeps the value";
  // An empty argument means "keep", so dropping the image needs the separate last flag. That flag
  // wins even over an image passed in the same call.
  EXPECT_FALSE(image.copyWith(CallBackgroundMode::none, std::nullopt, QString("x"), true).imageAsset.has_value());
  EXPECT_EQ(image.copyWith(std::nullopt, 8.5).toString().contains("blurSigma: 8.5"), true);
}

TEST_F(BackgroundEffectsTest, TheSettersKeepTheStrengthForgetTheImageAndStaySilentOnEqualStates) {
  QSignalSpy changes(&effect().stateNotifier(), &ChangeNotifier::changed);
  EXPECT_EQ(effect().state(), CallBackgroundState{});
  effect().setNone();
  EXPECT_EQ(changes.count(), 0) << "an equal state notifies nobody";
  effect().setBlur();
  effect().setBlurSigma(20);
  effect().setBlurSigma(20);
  // Two notifications: one for switching to blur and one for the strength going from 12 to 20.
  // Setting 20 again adds none.
  EXPECT_EQ(changes.count(), 2);
  effect().setNone();
  effect().setBlur();
  EXPECT_EQ(effect().state().blurSigma, 20) << "blur comes back with its last strength";
  effect().setImage("assets/call_backgrounds/office.jpg");
  EXPECT_EQ(effect().state().blurSigma, 20);
  effect().setNone();
  EXPECT_FALSE(effect().state().imageAsset.has_value()) << "none forgets the image";
  EXPECT_EQ(CallBackgroundController::peerVisibilityCopy(),
            "On this device the effect is a preview on YOUR screen only — the other person still sees your real camera. "
            "True background blur on the outgoing video needs a WebRTC video-processor hook, which this platform "
            "(Windows / Linux) does not ship yet.");
}

TEST_F(BackgroundEffectsTest, TheCallKeepsTheEffectWithTheCameraAndStartsWithoutOne) {
  // Changes one field in a copy of the current media state and writes the copy back, so the other
  // fields survive. Settling lets the effect channel react before a test looks at it.
  const auto cameraOff = [this](bool off) {
    CallMediaState media = calls().media();
    media.localVideoOff = off;
    calls().setMediaState(media);
    settle();
  };
  // The effect is chosen before the call on purpose: without it, the check that a call starts with
  // none would pass trivially.
  effect().setBlur();
  calls().setCallState(CallPhase::calling, "dana", true);
  EXPECT_EQ(effect().state().mode, CallBackgroundMode::none) << "a call starts without an effect";
  // The phase alone does not start the listening; that waits for a camera stream.
  EXPECT_FALSE(calls().background().listening());
  videoCall(CallPhase::inCall);
  settle();
  EXPECT_TRUE(calls().background().listening()) << "a camera stream came in";
  EXPECT_EQ(CallEffectsChannel::instance().attachedTrack(), "cam-0");
  effect().setBlur();
  cameraOff(true);  // while blurring
  EXPECT_FALSE(CallEffectsChannel::instance().attachedTrack().has_value()) << "the channel lets the track go";
  EXPECT_EQ(effect().state().mode, CallBackgroundMode::blur) << "the choice itself stays";
  cameraOff(false);
  // The track is attached again without another setBlur, because the chosen mode was kept while
  // the camera was off.
  EXPECT_EQ(CallEffectsChannel::instance().attachedTrack(), "cam-0");
  // Ending the call undoes all three parts: the chosen mode, the listening and the attached track.
  // One left behind would carry over into the next call.
  calls().setCallState(CallPhase::idle, "");
  settle();
  EXPECT_EQ(effect().state().mode, CallBackgroundMode::none);
  EXPECT_FALSE(calls().background().listening());
  EXPECT_FALSE(CallEffectsChannel::instance().attachedTrack().has_value());
}

}  // namespace
