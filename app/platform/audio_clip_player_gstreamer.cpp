// Clip players on GStreamer: the WAV bytes go in through appsrc, wavparse
// reads them, volume sets the level. With the setting "callCapture" = "test"
// the sound ends in a fakesink (no sound server needed), otherwise in the
// system's audio output.

#include "platform/audio_clip_player.h"

#include "core/config/build_settings.h"
#include "platform/gstreamer_init.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

#if defined(HALVIX_HAVE_GSTREAMER) && defined(HALVIX_HAVE_GSTREAMER_APP)
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

namespace {

class GstreamerClipPlayer final : public AudioClipPlayer {
public:
  GstreamerClipPlayer(QString id, GstElement* pipeline) : m_id(std::move(id)), m_pipeline(pipeline) {}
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
    if (!m_pipeline) throw std::runtime_error("audio player released");
    stop();
    GstElement* src = element("clip");
    if (!src) throw std::runtime_error("audio player has no source");
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      gst_object_unref(src);
      throw std::runtime_error("audio output could not start");
    }
    GstBuffer* buffer = gst_buffer_new_memdup(wav.constData(), static_cast<gsize>(wav.size()));
    gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    gst_object_unref(src);
  }

  void stop() override {
    m_finished = false;
    if (m_pipeline) gst_element_set_state(m_pipeline, GST_STATE_NULL);
  }

  bool hasFinished() override {
    if (m_finished || !m_pipeline) return m_finished;
    GstBus* bus = gst_element_get_bus(m_pipeline);
    while (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_EOS)) {
      m_finished = true;
      gst_message_unref(message);
    }
    gst_object_unref(bus);
    return m_finished;
  }

  void release() override {
    if (!m_pipeline) return;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
  }

private:
  GstElement* element(const char* name) const {
    return m_pipeline ? gst_bin_get_by_name(GST_BIN(m_pipeline), name) : nullptr;
  }

  QString m_id;
  GstElement* m_pipeline;
  double m_volume = 1.0;
  bool m_finished = false;
};

}  // namespace

std::unique_ptr<AudioClipPlayer> createGstreamerClipPlayer(const QString& id) {
  if (!GstreamerInit::ready()) return nullptr;
  const bool test = BuildSettings::instance().string(QStringLiteral("callCapture")) == QLatin1String("test");
  const QByteArray description =
      QByteArray("appsrc name=clip format=bytes is-live=false ! wavparse ! audioconvert ! audioresample ! "
                 "volume name=level ! ") +
      (test ? "fakesink name=out sync=true" : "autoaudiosink name=out");
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.constData(), &error);
  if (error) {
    g_error_free(error);
    if (pipeline) gst_object_unref(pipeline);
    return nullptr;
  }
  if (!pipeline) return nullptr;
  return std::make_unique<GstreamerClipPlayer>(id, pipeline);
}

#else

std::unique_ptr<AudioClipPlayer> createGstreamerClipPlayer(const QString&) { return nullptr; }

#endif
