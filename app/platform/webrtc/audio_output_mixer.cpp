#include "platform/webrtc/audio_output_mixer.h"

#include "core/config/build_settings.h"
#include "core/runtime/service_owner.h"
#include "platform/gstreamer_init.h"

#include <gst/base/gstaggregator.h>
#include <gst/gst.h>

#include <QByteArray>
#include <QDebug>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <utility>

namespace {

constexpr const char* kProbeName = "halvix-echo-probe";
// How far behind the present an input may start and still be heard whole.
constexpr GstClockTime kMixerLatency = 60 * GST_MSECOND;
// The blocks the output mixes in. A call's far side comes in packets of
// 20 ms and is mixed a packet at a time, heard within a block of its
// arrival; tones and clips alone start a little later and wake the output
// less often still.
constexpr std::chrono::milliseconds kLiveBlock{20};
constexpr std::chrono::milliseconds kClipBlock{50};
// How long the output stays open once its last input left: the end of a
// sound still in the mixer and the device's buffer is heard, and a tone
// that repeats does not reopen the device for every ring.
constexpr int kIdleCloseMs = 1500;

// The mixer's place in the AppRoot: inputs share it beyond.
struct AudioOutputMixerPort {
  std::shared_ptr<AudioOutputMixer> mixer;
  bool failed = false;
};

constexpr const char* kLevelName = "halvix-output-level";

// The test sink's meter, read on its streaming thread.
void noteLevel(GstMessage* message, std::atomic<double>* level) {
  const GstStructure* s = gst_message_get_structure(message);
  if (!level || !s || !gst_structure_has_name(s, "level")) return;
  if (g_strcmp0(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)), kLevelName) != 0) return;
  const GValue* rms = gst_structure_get_value(s, "rms");
  double loudest = -200;
  // The level element still hands a GValueArray, one value per channel.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (rms && G_VALUE_HOLDS_BOXED(rms)) {
    auto* values = static_cast<GValueArray*>(g_value_get_boxed(rms));
    for (guint i = 0; values && i < values->n_values; ++i)
      loudest = std::max(loudest, g_value_get_double(g_value_array_get_nth(values, i)));
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  level->store(loudest);
}

GstBusSyncReply dropMessage(GstBus*, GstMessage* message, gpointer data) {
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) noteLevel(message, static_cast<std::atomic<double>*>(data));
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    qWarning().noquote() << "audio output:" << GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) << "says"
                         << (error ? error->message : "unknown");
    if (error) g_error_free(error);
  }
  gst_message_unref(message);
  return GST_BUS_DROP;
}

GstPadProbeReturn dropData(GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; }

}  // namespace

struct AudioOutputMixer::Native {
  GstElement* pipeline = nullptr;
  GstElement* mixer = nullptr;
  QHash<GstElement*, GstPad*> inputs;  // branch → its mixer pad
  QSet<GstElement*> live;              // the inputs that stamp their own time
  std::atomic<double> outputLevelDb{-200};
  QTimer idleClose;

  bool start() {
    idleClose.stop();
    GstState state = GST_STATE_NULL;
    gst_element_get_state(pipeline, &state, nullptr, 0);
    if (state == GST_STATE_PLAYING) return true;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return false;
    // Playing, with the clock and base time of this run: an input shifted
    // to the present before that would be placed by the last run's time.
    return gst_element_get_state(pipeline, nullptr, nullptr, 2 * GST_SECOND) != GST_STATE_CHANGE_FAILURE;
  }
  // Mixes in blocks of `block` from the next one on; what the output
  // holds is measured again, so the live inputs' deadline follows.
  void setBlock(std::chrono::milliseconds block) {
    const guint64 duration = guint64(block.count()) * GST_MSECOND;
    guint64 now = 0;
    g_object_get(mixer, "output-buffer-duration", &now, nullptr);
    if (now == duration) return;
    g_object_set(mixer, "output-buffer-duration", duration, nullptr);
    GstState state = GST_STATE_NULL;
    gst_element_get_state(pipeline, &state, nullptr, 0);
    if (state == GST_STATE_PLAYING) gst_bin_recalculate_latency(GST_BIN(pipeline));
  }
  void closeIfIdle() {
    if (!inputs.isEmpty()) return;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    outputLevelDb.store(-200);
  }
};

AudioOutputMixer::~AudioOutputMixer() {
  if (!m_native || !m_native->pipeline) return;
  gst_element_set_state(m_native->pipeline, GST_STATE_NULL);
  for (GstPad* pad : std::as_const(m_native->inputs)) gst_object_unref(pad);
  GstBus* bus = gst_element_get_bus(m_native->pipeline);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  gst_object_unref(m_native->mixer);
  gst_object_unref(m_native->pipeline);
}

QString AudioOutputMixer::echoProbeName() { return QString::fromLatin1(kProbeName); }

const char* AudioOutputMixer::mixFormat() { return "audio/x-raw,format=S16LE,rate=48000,channels=2,layout=interleaved"; }

std::shared_ptr<AudioOutputMixer> AudioOutputMixer::shared() {
  auto& port = AppRoot::current().get<AudioOutputMixerPort>();
  if (port.mixer || port.failed) return port.mixer;
  port.failed = true;
  if (!GstreamerInit::ready()) return nullptr;
  const bool test = BuildSettings::instance().string(QStringLiteral("callCapture")) == QLatin1String("test");
  // The probe takes 48 kHz 16-bit; the output converts back to what the
  // device wants. The mixer keeps time on the clock by itself (live with no
  // input at all, a block of silence when it times out): no silent source
  // and no thread of one to wake it for every block.
  const QByteArray description =
      QByteArray("audiomixer name=mix force-live=true ! ") + mixFormat() + " ! webrtcechoprobe name=" +
      kProbeName + " ! audioconvert ! audioresample ! " +
      (test ? QByteArray("level name=") + kLevelName + " interval=50000000 post-messages=true ! fakesink sync=true"
            : QByteArray("autoaudiosink"));
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.constData(), &error);
  if (error) {
    qWarning().noquote() << "audio output:" << error->message;
    g_error_free(error);
    if (pipeline) gst_object_unref(pipeline);
    return nullptr;
  }
  if (!pipeline) return nullptr;
  std::shared_ptr<AudioOutputMixer> mixer(new AudioOutputMixer);
  mixer->m_native = std::make_unique<Native>();
  mixer->m_native->pipeline = pipeline;
  mixer->m_native->mixer = gst_bin_get_by_name(GST_BIN(pipeline), "mix");
  g_object_set(mixer->m_native->mixer, "latency", guint64(kMixerLatency), nullptr);
  mixer->m_native->setBlock(kClipBlock);
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_bus_set_sync_handler(bus, dropMessage, &mixer->m_native->outputLevelDb, nullptr);
  gst_object_unref(bus);
  // The device opens once: one that cannot is known now, and the first
  // input finds the output running.
  if (!mixer->m_native->start()) return nullptr;
  Native* native = mixer->m_native.get();
  native->idleClose.setSingleShot(true);
  native->idleClose.setInterval(kIdleCloseMs);
  QObject::connect(&native->idleClose, &QTimer::timeout, [native] { native->closeIfIdle(); });
  native->idleClose.start();
  port.mixer = mixer;
  port.failed = false;
  return mixer;
}

bool AudioOutputMixer::addInput(GstElement* branch, bool shift) {
  GstElement* pipeline = m_native->pipeline;
  if (!m_native->start()) {
    qWarning().noquote() << "audio output: the output does not start again";
    gst_object_ref_sink(branch);
    gst_object_unref(branch);
    return false;
  }
  // A live input's time is the mixer's: the output turns to short blocks
  // before it joins, so its first samples are not late.
  if (!shift) m_native->setBlock(kLiveBlock);
  gst_bin_add(GST_BIN(pipeline), branch);
  GstPad* out = gst_element_get_static_pad(branch, "src");
  GstPad* in = gst_element_request_pad_simple(m_native->mixer, "sink_%u");
  // The branch's own time starts at 0: it is shifted to the mixer's present.
  GstClock* clock = gst_element_get_clock(pipeline);
  if (shift && out && clock) {
    const GstClockTime now = gst_clock_get_time(clock) - gst_element_get_base_time(pipeline);
    gst_pad_set_offset(out, gint64(now));
  }
  if (clock) gst_object_unref(clock);
  const bool linked = out && in && gst_pad_link(out, in) == GST_PAD_LINK_OK;
  if (out) gst_object_unref(out);
  if (!linked) {
    if (in) {
      gst_element_release_request_pad(m_native->mixer, in);
      gst_object_unref(in);
    }
    gst_bin_remove(GST_BIN(pipeline), branch);
    if (!shift && m_native->live.isEmpty()) m_native->setBlock(kClipBlock);
    return false;
  }
  m_native->inputs.insert(branch, in);
  if (!shift) m_native->live.insert(branch);
  gst_element_sync_state_with_parent(branch);
  return true;
}

void AudioOutputMixer::removeInput(GstElement* branch) {
  GstPad* in = m_native->inputs.take(branch);
  if (!in) return;
  // What the branch still pushes is dropped (an unlinked pad would be an
  // error of its stream); the released pad turns flushing, which wakes a
  // push that waits in the mixer; then the branch can stop.
  if (GstPad* out = gst_element_get_static_pad(branch, "src")) {
    gst_pad_add_probe(out, GstPadProbeType(GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM), dropData, nullptr, nullptr);
    gst_object_unref(out);
  }
  gst_element_release_request_pad(m_native->mixer, in);
  gst_object_unref(in);
  gst_element_set_locked_state(branch, TRUE);
  gst_element_set_state(branch, GST_STATE_NULL);
  gst_bin_remove(GST_BIN(m_native->pipeline), branch);
  if (m_native->live.remove(branch) && m_native->live.isEmpty()) m_native->setBlock(kClipBlock);
  if (m_native->inputs.isEmpty()) m_native->idleClose.start();
}

int AudioOutputMixer::inputs() const { return int(m_native->inputs.size()); }

bool AudioOutputMixer::drained(GstElement* branch) const {
  GstPad* in = m_native->inputs.value(branch);
  return !in || gst_aggregator_pad_is_eos(GST_AGGREGATOR_PAD(in));
}

std::chrono::milliseconds AudioOutputMixer::block() const {
  guint64 duration = 0;
  g_object_get(m_native->mixer, "output-buffer-duration", &duration, nullptr);
  return std::chrono::milliseconds(duration / GST_MSECOND);
}

bool AudioOutputMixer::running() const {
  GstState state = GST_STATE_NULL;
  gst_element_get_state(m_native->pipeline, &state, nullptr, 0);
  return state != GST_STATE_NULL;
}

double AudioOutputMixer::outputLevelDb() const { return m_native->outputLevelDb.load(); }
