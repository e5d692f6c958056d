// Clip players on GStreamer: the WAV bytes go in through appsrc, wavparse
// reads them, volume sets the level, and the sound joins the process's one
// audio output mixer (a fakesink with the setting "callCapture" = "test",
// otherwise the system's audio output). Each play is a branch of its own
// that starts at the mixer's present moment; stop takes it out, and so does
// the clip's end, so a clip heard out does not keep the output open.

#include "platform/audio_clip_player.h"

#include "platform/webrtc/audio_output_mixer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <utility>

#if defined(HALVIX_HAVE_GSTREAMER) && defined(HALVIX_HAVE_GSTREAMER_APP)
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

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

  void stop() override {
    ++m_plays;
    if (m_branch && m_mixer) m_mixer->removeInput(std::exchange(m_branch, nullptr));
    m_finished = false;
  }

  bool hasFinished() override { return m_finished; }

  void release() override {
    stop();
    m_mixer.reset();
  }

private:
  // Which play a branch belongs to, for its end.
  struct Play {
    GstreamerClipPlayer* player;
    quint64 number;
  };

  // On the branch's streaming thread. Its end leaves the mixer on the UI
  // thread, once what the mixer still holds of it has been mixed, unless a
  // play or a stop came in between.
  static GstPadProbeReturn onEvent(GstPad*, GstPadProbeInfo* info, gpointer data) {
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_EOS) return GST_PAD_PROBE_OK;
    const Play play = *static_cast<Play*>(data);
    play.player->m_finished.store(true);
    QMetaObject::invokeMethod(
        &play.player->m_context,
        [play] {
          QTimer::singleShot(kHeardOutMs, &play.player->m_context, [play] {
            GstreamerClipPlayer* self = play.player;
            if (self->m_plays != play.number || !self->m_branch || !self->m_mixer) return;
            self->m_mixer->removeInput(std::exchange(self->m_branch, nullptr));
          });
        },
        Qt::QueuedConnection);
    return GST_PAD_PROBE_OK;
  }

  GstElement* element(const char* name) const {
    return m_branch ? gst_bin_get_by_name(GST_BIN(m_branch), name) : nullptr;
  }

  // How long after its end a clip's branch stays: the mixer's latency and
  // a buffer or two.
  static constexpr int kHeardOutMs = 200;

  QObject m_context;  // the UI thread's, for what the streaming thread hands over
  QString m_id;
  std::shared_ptr<AudioOutputMixer> m_mixer;
  GstElement* m_branch = nullptr;  // the mixer's while it is an input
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
