#include "platform/gstreamer_init.h"
#include "platform/qt_multimedia_module.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include <gst/gst.h>

namespace {

struct Installed {
  QSet<QString> plugins;
  QSet<QString> features;
};

// What GStreamer finds on this machine with every plugin read, as a program
// the app starts sees it: gst-inspect in the app's environment, into a
// registry of its own.
std::optional<Installed> installedOnTheMachine(const QString& registry) {
  const QString inspect = QStandardPaths::findExecutable(QStringLiteral("gst-inspect-1.0"));
  if (inspect.isEmpty()) return std::nullopt;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("GST_REGISTRY_1_0"), registry);
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(inspect, {});
  if (!process.waitForFinished(120000) || process.exitCode() != 0) return std::nullopt;
  Installed out;
  // "coreelements:  capsfilter: CapsFilter", "coretracers:  leaks (GstTracerFactory)"
  for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
    const QStringList parts = line.split(QStringLiteral(": "));
    if (parts.size() < 2) continue;
    out.plugins.insert(parts[0].trimmed());
    out.features.insert(parts[1].section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty));
  }
  return out;
}

// What the pipelines make by name, what decodebin, the automatic sources and
// sinks and the device lists pick for the streams a camera or a call brings
// (whichever of them a machine has), and the tracers the leak checks name.
const char* const kUsed[] = {
    "appsrc", "appsink", "fakesink", "filesink", "filesrc", "tee", "queue", "valve", "identity", "capsfilter",
    "decodebin", "decodebin3", "videoconvert", "videoscale", "videorate", "videobalance", "videotestsrc",
    "audioconvert", "audioresample", "audiomixer", "audiotestsrc", "volume", "level", "spectrum", "wavparse",
    "wavenc", "intervideosrc", "intervideosink", "multipartdemux", "jpegdec", "pngdec", "imagefreeze", "mp4mux",
    "ximagesrc", "espeak",
    "pocketsphinx", "webrtcbin", "nicesrc", "dtlsdec", "srtpdec", "sctpdec", "rtpbin", "rtpopuspay",
    "rtpopusdepay", "rtpvp8pay", "rtpvp8depay", "rtpdtmfsrc", "rtpdtmfmux", "webrtcechoprobe", "vp8enc", "vp8dec",
    "opusenc", "opusdec", "rtspsrc", "udpsrc", "souphttpsrc", "hlsdemux", "hlsdemux2", "dashdemux", "tsdemux",
    "qtdemux", "matroskademux", "flvdemux", "id3demux", "h264parse", "h265parse", "aacparse", "rtph264depay",
    "rtph265depay", "rtpjpegdepay", "rtpmp4gdepay", "openh264dec", "openh264enc", "x264enc", "avdec_h264",
    "avdec_h265", "avdec_aac", "avenc_aac", "voaacenc", "faad", "vah264dec", "nvh264dec", "v4l2slh264dec",
    "autoaudiosink", "autoaudiosrc", "autovideosrc", "pulsesrc", "pulsesink", "alsasink", "pipewiresrc",
    "v4l2src", "libcamerasrc", "leaks", "latency",
};

TEST(GstreamerPlugins, TheAppFindsWhatItUsesAsTheMachineHasItAndReadsNoOtherPlugin) {
  if (qEnvironmentVariableIsSet("GST_PLUGIN_SYSTEM_PATH_1_0") || qEnvironmentVariableIsSet("GST_PLUGIN_SYSTEM_PATH"))
    GTEST_SKIP() << "the plugin folders are chosen outside";
  const QString registryBefore = qEnvironmentVariable("GST_REGISTRY_1_0");
  if (!GstreamerInit::ready()) GTEST_SKIP() << "GStreamer does not start here";
  // The programs the app starts read every plugin, as they would elsewhere.
  EXPECT_FALSE(qEnvironmentVariableIsSet("GST_PLUGIN_SYSTEM_PATH_1_0"));
  EXPECT_EQ(qEnvironmentVariable("GST_REGISTRY_1_0"), registryBefore);
  // The test runner's shared registry is the machine's whole set.
  QTemporaryDir temporary;
  const QString shared = qEnvironmentVariable("GST_REGISTRY");
  const QString registry =
      shared.isEmpty() ? QDir(temporary.path()).filePath(QStringLiteral("everything.bin")) : shared;
  const std::optional<Installed> machine = installedOnTheMachine(registry);
  if (!machine) GTEST_SKIP() << "no gst-inspect-1.0 here";
  ASSERT_TRUE(machine->features.contains(QStringLiteral("fakesink")));

  for (const char* name : kUsed) {
    GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), name);
    EXPECT_EQ(feature != nullptr, machine->features.contains(QString::fromLatin1(name))) << name;
    if (feature) gst_object_unref(feature);
  }

  GList* plugins = gst_registry_get_plugin_list(gst_registry_get());
  QStringList read;
  for (GList* l = plugins; l; l = l->next) read << QString::fromUtf8(gst_plugin_get_name(GST_PLUGIN(l->data)));
  gst_plugin_list_free(plugins);
  // A desktop has a few hundred; the app reads what it can use of them.
  if (machine->plugins.size() > 120) {
    EXPECT_LT(read.size(), machine->plugins.size() / 2) << read.join(u' ').toStdString();
  }
}


// Every event a player tells, ignored.
class IgnoredPlayerEvents final : public QtMultimediaModule::PlayerEvents {
public:
  void onStateChanged() override {}
  void onPositionChanged() override {}
  void onDurationChanged() override {}
  void onLoaded() override {}
  void onVideoFrame(const QImage&) override {}
  void onFinished() override {}
  void onFailed(const QString&) override {}
};

// The first player of a run (a voice message's, say) starts Qt Multimedia,
// which starts GStreamer unless the app has: GStreamer must then hold the
// app's plugins only, read through the app's folder of links, so that Qt's
// device lists start no provider of a plugin the app does not use. The
// entry test_calls/first_player runs it in a process of its own.
TEST(GstreamerPlugins, TheFirstPlayerFindsTheAppsPluginsOnly) {
  if (qEnvironmentVariableIsSet("GST_PLUGIN_SYSTEM_PATH_1_0") || qEnvironmentVariableIsSet("GST_PLUGIN_SYSTEM_PATH"))
    GTEST_SKIP() << "the plugin folders are chosen outside";
  if (gst_is_initialized()) {
    ASSERT_FALSE(qEnvironmentVariableIsSet("HALVIX_TEST_FRESH_PROCESS")) << "GStreamer started before the first player";
    GTEST_SKIP() << "an earlier test of this process started GStreamer";
  }
  QtMultimediaModule::Module* module = QtMultimediaModule::instance();
  if (!module) GTEST_SKIP() << "no Qt Multimedia here";
  IgnoredPlayerEvents events;
  const std::unique_ptr<QtMultimediaModule::Player> player = module->createPlayer(events);
  ASSERT_TRUE(gst_is_initialized()) << "Qt Multimedia plays through GStreamer";

  QStringList outside;
  GList* plugins = gst_registry_get_plugin_list(gst_registry_get());
  for (GList* l = plugins; l; l = l->next) {
    const gchar* file = gst_plugin_get_filename(GST_PLUGIN(l->data));
    if (!file) continue;  // built into GStreamer
    if (!QFileInfo(QString::fromUtf8(file)).dir().dirName().startsWith(QStringLiteral("plugins-")))
      outside << QString::fromUtf8(file);
  }
  gst_plugin_list_free(plugins);
  EXPECT_TRUE(outside.isEmpty()) << outside.join(u' ').toStdString();
}

}  // namespace
