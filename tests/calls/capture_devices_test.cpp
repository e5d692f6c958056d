// The system's microphones and cameras as calls find and open them, on a
// machine that may have neither, and the setting that puts the test sources
// in their place.

#include "calls_fixture.h"

#include "platform/gstreamer_init.h"
#include "platform/webrtc/audio_output_mixer.h"
#include "platform/webrtc/capture_device_provider.h"

#include <gtest/gtest.h>

#include <gst/gst.h>

#include <QElapsedTimer>
#include <QSize>

#include <memory>

namespace {

class CaptureDevicesTest : public CallsFixture {};

class TestCaptureSettingTest : public CallsFixture {
protected:
  QJsonObject extraSettings() const override { return {{"callCapture", "test"}}; }
};

// The first element made by `factory` inside `bin` (a new reference).
GstElement* madeBy(GstElement* bin, const char* factory) {
  // The search goes into nested bins too. Any iterator result other than GST_ITERATOR_OK ends it,
  // and the caller then gets null, which the tests assert against.
  GstIterator* it = gst_bin_iterate_recurse(GST_BIN(bin));
  GValue item = G_VALUE_INIT;
  GstElement* found = nullptr;
  while (!found && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    auto* element = GST_ELEMENT(g_value_get_object(&item));
    GstElementFactory* made = gst_element_get_factory(element);
    // The value gives up its hold on the element when it is reset, so a match needs a reference of
    // its own. The caller has to unref it.
    if (made && g_strcmp0(GST_OBJECT_NAME(made), factory) == 0) found = GST_ELEMENT(gst_object_ref(element));
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  return found;
}

// For string properties alone: g_object_get hands out a newly allocated copy, which is freed once
// converted. A property that is null comes back as an empty string.
QString stringProperty(GstElement* element, const char* name) {
  gchar* value = nullptr;
  g_object_get(element, name, &value, nullptr);
  const QString out = QString::fromUtf8(value);
  g_free(value);
  return out;
}

TEST_F(TestCaptureSettingTest, TheSettingPutsTheTestSourcesInTheDevicesPlace) {
  const auto provider = CaptureDeviceProviders::create();
  ASSERT_TRUE(dynamic_cast<TestCaptureProvider*>(provider.get()));
}

TEST_F(CaptureDevicesTest, WithoutTheSettingTheDevicesAreListedAndADeviceThatIsNotThereOpensNothing) {
  const auto provider = CaptureDeviceProviders::create();
  ASSERT_TRUE(dynamic_cast<DeviceCaptureProvider*>(provider.get()));
  QElapsedTimer listing;
  listing.start();
  const auto microphones = provider->microphones();
  // Listing has to return promptly even where no sound server runs, since a call would otherwise
  // hang while it looks for devices.
  const auto cameras = provider->cameras();
  // No sound server or camera answers at once; nothing waits for one.
  EXPECT_LT(listing.elapsed(), 5000);
  // Whatever this machine has opens as a track of its kind (here, usually nothing).
  for (const auto& device : microphones) {
    EXPECT_FALSE(device.label.isEmpty());
    const auto track = provider->openMicrophone(device.id);
    ASSERT_TRUE(track) << device.id.toStdString();
    EXPECT_EQ(track->kind(), QStringLiteral("audio"));
    // The track must come from the system's sound server and not from a generated test source.
    EXPECT_TRUE(track->sourceDescription().startsWith(QLatin1String("pulsesrc ")));
  }
  for (const auto& device : cameras) {
    const auto track = provider->openCamera(device.id, QSize(320, 240), 15);
    ASSERT_TRUE(track) << device.id.toStdString();
    EXPECT_EQ(track->kind(), QStringLiteral("video"));
  }
  struct Absent {
    bool camera;
    QString id;
  };
  // An empty id is among them: it opens nothing, rather than falling back to some default device.
  // The rest are ids that do not name a device of their kind.
  for (const Absent& c : {Absent{false, QStringLiteral("tone-440")}, Absent{false, QString()},
                          Absent{false, QStringLiteral("alsa_input.none")}, Absent{true, QStringLiteral("red")},
                          Absent{true, QStringLiteral("/dev/video-none")}}) {
    EXPECT_EQ(c.camera ? provider->openCamera(c.id, QSize(320, 240), 15) : provider->openMicrophone(c.id), nullptr)
        << c.id.toStdString();
  }
}

TEST_F(CaptureDevicesTest, TheSourcesBuildInGstreamerWithTheDeviceNameAsItIsAndTheCameraAtTheAskedSize) {
  ASSERT_TRUE(GstreamerInit::ready());
  // Without these plugins a description cannot be built whatever its text, so the test skips. The
  // lookup returns a reference that has to be given back.
  for (const char* factory : {"pulsesrc", "webrtcdsp", "v4l2src", "decodebin"}) {
    GstElementFactory* found = gst_element_factory_find(factory);
    if (!found) GTEST_SKIP() << factory << " is not installed";
    gst_object_unref(found);
  }
  // Building a description opens no device.
  const auto build = [](const QString& description) {
    GError* error = nullptr;
    // TRUE exposes the unlinked pads on the bin itself, which is what lets the camera's src pad be
    // fetched below. The parser can return a bin and still report an error, so the message is
    // checked apart from the pointer.
    GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    const QString message = error ? QString::fromUtf8(error->message) : QString();
    if (error) g_error_free(error);
    EXPECT_TRUE(message.isEmpty()) << message.toStdString() << " in " << description.toStdString();
    return bin;
  };
  // Spaces, quotes and backslashes have a meaning in a pipeline description. A name put in
  // unescaped would break the parse or reach the element changed, so it is read back and compared
  // whole.
  for (const QString& name : {QStringLiteral("alsa_input.pci-0000_00_1f.3.analog-stereo"),
                              QStringLiteral("USB \"Evolve\" headset"), QStringLiteral("back\\slash and space")}) {
    for (const bool echoCancel : {true, false}) {
      GstElement* bin = build(DeviceCaptureProvider::microphoneSource(name, echoCancel));
      ASSERT_TRUE(bin);
      GstElement* pulse = madeBy(bin, "pulsesrc");
      GstElement* dsp = madeBy(bin, "webrtcdsp");
      ASSERT_TRUE(pulse && dsp);
      EXPECT_EQ(stringProperty(pulse, "device"), name);
      // The canceller finds the sound being played through the probe of this name, so it must
      // match the mixer's or there would be no echo reference to subtract.
      EXPECT_EQ(stringProperty(dsp, "probe"), AudioOutputMixer::echoProbeName());
      // Starts as the opposite of what is expected, so that a read which writes nothing fails the
      // check.
      gboolean cancels = !echoCancel;
      g_object_get(dsp, "echo-cancel", &cancels, nullptr);
      EXPECT_EQ(bool(cancels), echoCancel);
      // These are the references taken by madeBy, separate from the bin's own.
      gst_object_unref(pulse);
      gst_object_unref(dsp);
      gst_object_unref(bin);
    }
  }

  GstElement* camera = build(DeviceCaptureProvider::cameraSource(QStringLiteral("/dev/video0"), QSize(320, 240), 15));
  ASSERT_TRUE(camera);
  GstElement* v4l2 = madeBy(camera, "v4l2src");
  ASSERT_TRUE(v4l2);
  EXPECT_EQ(stringProperty(v4l2, "device"), QStringLiteral("/dev/video0"));
  gst_object_unref(v4l2);
  GstPad* out = gst_element_get_static_pad(camera, "src");
  ASSERT_TRUE(out);
  GstCaps* caps = gst_pad_query_caps(out, nullptr);
  GstCaps* asked = gst_caps_from_string("video/x-raw,width=320,height=240,framerate=15/1");
  // The subset test asks that whatever the bin can put out has the asked size and rate. Looser
  // caps, such as any width, would fail even though they include 320 by 240.
  EXPECT_TRUE(gst_caps_is_subset(caps, asked)) << gst_caps_to_string(caps);
  gst_caps_unref(asked);
  gst_caps_unref(caps);
  gst_object_unref(out);
  gst_object_unref(camera);
}

}  // namespace
