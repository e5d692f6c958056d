// Clip players on GStreamer: the WAV bytes go in through appsrc, wavparse
// reads them, volume sets the level, and the sound joins the process's one
// audio output mixer (a fakesink with the setting "callCapture" = "test",
// otherwise the system's audio output). Each play is a branch of its own
// that starts at the mixer's present moment; stop takes it out, and so does
// the clip's end, so a clip heard out does not keep the output open. A loop
// is decoded once into the mixer's own format, with its cadence's silences,
// and that one buffer is handed to the mixer again and again: between plays
// nothing is parsed, converted or built.

#include "platform/audio_clip_player.h"

#include "platform/webrtc/audio_output_mixer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#if defined(HALVIX_HAVE_GSTREAMER) && defined(HALVIX_HAVE_GSTREAMER_APP)
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstring>

namespace {

class GstreamerClipPlayer final : public AudioClipPlayer {
public:
  GstreamerClipPlayer(QString id, std::shared_ptr<AudioOutputMixer> mixer)
      : m_id(std::move(id)), m_mixer(std::move(mixer)) {}
  ~GstreamerClipPlayer() override { release(); }

  QString id() const override { return m_id; }

  void setVolume(double volume) override {
    m_volume = volume < 0 ? 0 : (volume > 1 ? 1 : volume);
    if (GstElement* v = element("level")) {
      g_object_set(v, "volume", m_volume, nullptr);
      gst_object_unref(v);
    }
  }

  void play(const QByteArray& wav) override {
    if (!m_mixer) throw std::runtime_error("audio player released");
    stop();
    GError* error = nullptr;
    GstElement* branch = gst_parse_bin_from_description(
        "appsrc name=clip format=bytes is-live=false ! wavparse ! audioconvert ! audioresample ! volume name=level",
        TRUE, &error);
    if (error) g_error_free(error);
    if (!branch) throw std::runtime_error("audio player has no source");
    GstPad* out = gst_element_get_static_pad(branch, "src");
    if (out) {
      // The clip's end reaching the mixer: it has been heard.
      gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onEvent, new Play{this, m_plays},
                        [](gpointer data) { delete static_cast<Play*>(data); });
      gst_object_unref(out);
    }
    if (!m_mixer->addInput(branch)) throw std::runtime_error("audio output could not start");
    m_branch = branch;
    setVolume(m_volume);
    GstElement* src = element("clip");
    GstBuffer* buffer = gst_buffer_new_memdup(wav.constData(), static_cast<gsize>(wav.size()));
    gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    gst_object_unref(src);
  }

  void loop(const QByteArray& wav, const std::vector<std::chrono::milliseconds>& gaps) override {
    if (!m_mixer) throw std::runtime_error("audio player released");
    if (gaps.empty()) {
      play(wav);
      return;
    }
    stop();
    if (!m_pattern || wav != m_patternClip || gaps != m_patternGaps) {
      GstBuffer* pattern = loopPattern(decodeForMix(wav), gaps);
      if (m_pattern) gst_buffer_unref(m_pattern);
      m_pattern = pattern;
      m_patternClip = wav;
      m_patternGaps = gaps;
    }
    GError* error = nullptr;
    const QByteArray description = QByteArray("appsrc name=clip format=time is-live=false caps=") +
                                   AudioOutputMixer::mixFormat() + " ! volume name=level";
    GstElement* branch = gst_parse_bin_from_description(description.constData(), TRUE, &error);
    if (error) g_error_free(error);
    if (!branch) throw std::runtime_error("audio player has no source");
    GstElement* src = gst_bin_get_by_name(GST_BIN(branch), "clip");
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = LoopFeed::needData;
    gst_app_src_set_callbacks(GST_APP_SRC(src), &callbacks, new LoopFeed{gst_buffer_ref(m_pattern)}, LoopFeed::free);
    gst_object_unref(src);
    if (!m_mixer->addInput(branch)) throw std::runtime_error("audio output could not start");
    m_branch = branch;
    setVolume(m_volume);
  }

  void stop() override {
    ++m_plays;
    if (m_branch && m_mixer) m_mixer->removeInput(std::exchange(m_branch, nullptr));
    m_finished = false;
  }

  bool hasFinished() override { return m_finished; }

  void release() override {
    stop();
    m_mixer.reset();
    if (m_pattern) gst_buffer_unref(std::exchange(m_pattern, nullptr));
  }

private:
  // A loop's source: the one pattern again at each request, each time
  // stamped one pattern later. Owned by the source, fed on its thread.
  struct LoopFeed {
    GstBuffer* pattern;
    quint64 next = 0;

    static void needData(GstAppSrc* src, guint, gpointer data) {
      auto* feed = static_cast<LoopFeed*>(data);
      GstBuffer* buffer = gst_buffer_copy(feed->pattern);  // the samples are shared, not copied
      const GstClockTime length = GST_BUFFER_DURATION(feed->pattern);
      GST_BUFFER_PTS(buffer) = feed->next * length;
      GST_BUFFER_DURATION(buffer) = length;
      ++feed->next;
      gst_app_src_push_buffer(src, buffer);
    }
    static void free(gpointer data) {
      auto* feed = static_cast<LoopFeed*>(data);
      gst_buffer_unref(feed->pattern);
      delete feed;
    }
  };

  // `wav` in the mixer's format, converted once, as fast as it goes.
  static QByteArray decodeForMix(const QByteArray& wav) {
    GError* error = nullptr;
    const QByteArray description =
        QByteArray("appsrc name=in format=bytes ! wavparse ! audioconvert ! audioresample ! ") +
        AudioOutputMixer::mixFormat() + " ! appsink name=out sync=false";
    GstElement* pipeline = gst_parse_launch(description.constData(), &error);
    if (error) {
      g_error_free(error);
      if (pipeline) gst_object_unref(pipeline);
      throw std::runtime_error("audio player cannot decode");
    }
    GstElement* in = gst_bin_get_by_name(GST_BIN(pipeline), "in");
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    QByteArray pcm;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
      gst_app_src_push_buffer(GST_APP_SRC(in), gst_buffer_new_memdup(wav.constData(), static_cast<gsize>(wav.size())));
      gst_app_src_end_of_stream(GST_APP_SRC(in));
      while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(out), 2 * GST_SECOND)) {
        GstMapInfo map;
        if (GstBuffer* buffer = gst_sample_get_buffer(sample); buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
          pcm.append(reinterpret_cast<const char*>(map.data), static_cast<qsizetype>(map.size));
          gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
      }
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(in);
    gst_object_unref(out);
    gst_object_unref(pipeline);
    if (pcm.isEmpty()) throw std::runtime_error("audio player cannot decode");
    return pcm;
  }

  // One turn of the cadence: the clip at each play's start (cut where the
  // next play starts), silence between, as long as the gaps together.
  static GstBuffer* loopPattern(const QByteArray& pcm, const std::vector<std::chrono::milliseconds>& gaps) {
    constexpr qsizetype frameBytes = 2 * AudioOutputMixer::mixChannels;
    const auto framesOf = [](std::chrono::milliseconds ms) {
      return qsizetype(ms.count()) * AudioOutputMixer::mixRate / 1000;
    };
    qsizetype frames = 0;
    for (const auto gap : gaps) frames += framesOf(gap);
    if (frames <= 0) throw std::runtime_error("audio loop without length");
    GstBuffer* pattern = gst_buffer_new_allocate(nullptr, gsize(frames * frameBytes), nullptr);
    GstMapInfo map;
    gst_buffer_map(pattern, &map, GST_MAP_WRITE);
    std::memset(map.data, 0, map.size);
    qsizetype at = 0;
    for (const auto gap : gaps) {
      const qsizetype room = std::min(framesOf(gap), frames - at) * frameBytes;
      std::memcpy(map.data + at * frameBytes, pcm.constData(), size_t(std::min(room, pcm.size())));
      at += framesOf(gap);
    }
    gst_buffer_unmap(pattern, &map);
    GST_BUFFER_DURATION(pattern) = gst_util_uint64_scale_int(guint64(frames), GST_SECOND, AudioOutputMixer::mixRate);
    return pattern;
  }

  // Which play a branch belongs to, for its end.
  struct Play {
    GstreamerClipPlayer* player;
    quint64 number;
  };

  // On the branch's streaming thread. Its end leaves the mixer on the UI
  // thread, once the mixer has mixed what it still holds of it, unless a
  // play or a stop came in between.
  static GstPadProbeReturn onEvent(GstPad*, GstPadProbeInfo* info, gpointer data) {
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_EOS) return GST_PAD_PROBE_OK;
    const Play play = *static_cast<Play*>(data);
    QMetaObject::invokeMethod(
        &play.player->m_context, [play] { play.player->leaveOnceHeard(play.number); }, Qt::QueuedConnection);
    return GST_PAD_PROBE_OK;
  }

  // The mixer takes a clip in ahead of its time (by its latency and a
  // block or two): the branch stays until the mixer has reached its end,
  // and the clip counts as played from then on. An output that stalled
  // does not hold it longer than a moment.
  void leaveOnceHeard(quint64 play, int checks = 0) {
    if (m_plays != play || !m_branch || !m_mixer) return;
    if (m_mixer->drained(m_branch) || checks >= kHeardOutChecks) {
      m_mixer->removeInput(std::exchange(m_branch, nullptr));
      m_finished.store(true);
      return;
    }
    QTimer::singleShot(kHeardOutCheckMs, &m_context, [this, play, checks] { leaveOnceHeard(play, checks + 1); });
  }

  GstElement* element(const char* name) const {
    return m_branch ? gst_bin_get_by_name(GST_BIN(m_branch), name) : nullptr;
  }

  // How often a clip that has ended looks whether the mixer has heard it out.
  static constexpr int kHeardOutCheckMs = 40;
  static constexpr int kHeardOutChecks = 50;

  QObject m_context;  // the UI thread's, for what the streaming thread hands over
  QString m_id;
  std::shared_ptr<AudioOutputMixer> m_mixer;
  GstElement* m_branch = nullptr;  // the mixer's while it is an input
  GstBuffer* m_pattern = nullptr;  // the last loop, ready for the next
  QByteArray m_patternClip;
  std::vector<std::chrono::milliseconds> m_patternGaps;
  quint64 m_plays = 0;             // one more at each stop (and so each play)
  double m_volume = 1.0;
  std::atomic<bool> m_finished{false};
};

}  // namespace

std::unique_ptr<AudioClipPlayer> createGstreamerClipPlayer(const QString& id) {
  std::shared_ptr<AudioOutputMixer> mixer = AudioOutputMixer::shared();
  if (!mixer) return nullptr;
  return std::make_unique<GstreamerClipPlayer>(id, std::move(mixer));
}

#else

std::unique_ptr<AudioClipPlayer> createGstreamerClipPlayer(const QString&) { return nullptr; }

#endif
