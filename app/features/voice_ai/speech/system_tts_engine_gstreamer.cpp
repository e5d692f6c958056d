// The system voice: GStreamer's espeak source speaks the text into the
// output. The pipeline runs on a worker thread until its end of stream or a
// stop; level readings reach the UI thread through queued calls.

#include "features/voice_ai/speech/speech_language.h"
#include "features/voice_ai/speech/tts_engine.h"

#include <QCoreApplication>
#include <QFuture>
#include <QHash>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <cmath>
#include <memory>

#ifdef HALVIX_HAVE_GSTREAMER
#include "platform/gst_run.h"
#endif

// Speaks text on a worker thread and reports whether anything was heard. speak() takes the voice
// from this table unless one was set, builds a launch line and hands it to runSpeech with a stop
// flag that both sides share. stop() only raises that flag, and the worker's loop sees it on its
// next turn. Built without GStreamer, a second class of the same name answers false to every
// speak(). A language the table lacks gives an empty voice name, which leaves the element's own
// voice in place.
QString systemVoiceFor(const QString& language) {
  static const QHash<QString, QString> voices = {
      {"en", "en"}, {"fa", "fa"}, {"ar", "ar"}, {"de", "de"}, {"fr", "fr"},
      {"it", "it"}, {"es", "es"}, {"zh", "cmn"}, {"cmn", "cmn"},
  };
  return voices.value(foldTtsLanguage(language));
}

namespace {

#ifdef HALVIX_HAVE_GSTREAMER

// One per speak() call, owned jointly by the engine and the worker, so the flag outlives whichever
// lets go first. It only goes from false to true.
struct SpeechRun {
  std::atomic<bool> stopped{false};
};

// The loudest channel's RMS of a "level" message and its stream time.
bool readLevel(GstMessage* message, double* dbfs, GstClockTime* at) {
  if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ELEMENT) return false;
  const GstStructure* s = gst_message_get_structure(message);
  if (!s || !gst_structure_has_name(s, "level")) return false;
  const GValue* rms = gst_structure_get_value(s, "rms");
  if (!rms) return false;
  // Stays at minus infinity when the message lists no channel; readings of -20 and -14 dB give
  // -14.
  double loudest = -INFINITY;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (G_VALUE_TYPE(rms) == g_value_array_get_type()) {
    const GValueArray* array = static_cast<const GValueArray*>(g_value_get_boxed(rms));
    for (guint i = 0; array && i < array->n_values; ++i) {
      const GValue* v = g_value_array_get_nth(const_cast<GValueArray*>(array), i);
      if (G_VALUE_HOLDS_DOUBLE(v)) loudest = std::max(loudest, g_value_get_double(v));
    }
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!gst_structure_get_clock_time(s, "stream-time", at)) *at = 0;
  *dbfs = loudest;
  return true;
}

// Blocks until the speech ended, failed or was stopped. True when the voice
// played (to its end, or until it was cut off).
bool runSpeech(QByteArray line, QByteArray text, QByteArray voice, std::shared_ptr<SpeechRun> run,
               std::shared_ptr<TtsLevelListener> levels) {
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(line.constData(), &error);
  if (error) {
    g_error_free(error);
    if (pipeline) gst_object_unref(pipeline);
    return false;
  }
  GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "voice");
  if (source) {
    // Text and voice are properties, never part of the launch line.
    g_object_set(source, "text", text.constData(), nullptr);
    if (!voice.isEmpty()) g_object_set(source, "voice", voice.constData(), nullptr);
    gst_object_unref(source);
  }
  // The reference from gst_bin_get_by_name was given back above; the pipeline still holds the
  // element, and here only null matters.
  if (!source || gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    GstRun::finish(pipeline, 0);
    return false;
  }
  bool played = false;
  GstBus* bus = gst_element_get_bus(pipeline);
  const auto wanted = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_ELEMENT);
  while (!run->stopped.load()) {
    // Waking every 50 ms lets the loop look at the flag even while the bus is silent.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 50 * GST_MSECOND, wanted);
    if (!message) continue;
    // Read before the unref below, which may free the message.
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    double dbfs = 0;
    GstClockTime at = 0;
    if (readLevel(message, &dbfs, &at)) {
      // One reading is enough to count as played: a stop or an error after it still returns true,
      // one before it returns false.
      played = true;
      if (levels && *levels) {
        // Stream time is in nanoseconds, so 1,250,000,000 becomes 1250 ms.
        const Millis when{qint64(at / GST_MSECOND)};
        // The lambda shares ownership of the listener, so a reading still queued when the engine
        // goes away has a live listener to call.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [levels, dbfs, when] { (*levels)(dbfs, when); },
                                  Qt::QueuedConnection);
      }
    }
    gst_message_unref(message);
    if (type == GST_MESSAGE_EOS) {
      played = true;
      break;
    }
    if (type == GST_MESSAGE_ERROR) break;
  }
  gst_object_unref(bus);
  GstRun::finish(pipeline, 0);
  return played;
}

class SystemTtsEngine final : public TtsEngine {
public:
  SystemTtsEngine(QString sink, TtsLevelListener levels)
      : m_sink(std::move(sink)), m_levels(std::make_shared<TtsLevelListener>(std::move(levels))) {}
  ~SystemTtsEngine() override { stop(); }

  QCoro::Task<bool> speak(QString text, QString language) override {
    if (!GstRun::ready() || !GstRun::hasElement("espeak")) co_return false;
    const QString lang = language.isEmpty() ? m_defaultLanguage : language;
    QString voice = m_voice.isEmpty() ? systemVoiceFor(lang) : m_voice;
    const QString sink = m_sink.isEmpty() ? QStringLiteral("autoaudiosink") : m_sink;
    // The level meter is always there, so a stop can tell whether anything played.
    const QByteArray line =
        QStringLiteral("espeak name=voice ! audioconvert ! audioresample ! level interval=%1 post-messages=true ! %2")
            .arg(quint64(50) * GST_MSECOND)
            .arg(sink)
            .toUtf8();
    // Must come before m_run is replaced, or the previous speech's flag could no longer be
    // reached. The old worker is not waited for, so its pipeline may still be closing as the new
    // one starts.
    stop();
    auto run = std::make_shared<SpeechRun>();
    m_run = run;
    QFuture<bool> future = QtConcurrent::run(runSpeech, line, text.toUtf8(), voice.toUtf8(), run, m_levels);
    // Only locals are used after the wait, so the engine may be destroyed meanwhile; its
    // destructor raises the flag and the worker finishes with its own shares.
    const bool played = co_await future;
    co_return played;
  }

  void stop() override {
    // Emptying m_run makes a second stop do nothing.
    if (auto run = std::exchange(m_run, {})) run->stopped.store(true);
  }
  void setDefaultLanguage(QString language) override { m_defaultLanguage = std::move(language); }
  void setVoice(QString voice) override { m_voice = std::move(voice); }

private:
  QString m_sink;
  std::shared_ptr<TtsLevelListener> m_levels;
  QString m_defaultLanguage;
  QString m_voice;
  std::shared_ptr<SpeechRun> m_run;
};

#else

class SystemTtsEngine final : public TtsEngine {
public:
  SystemTtsEngine(QString, TtsLevelListener) {}
  QCoro::Task<bool> speak(QString, QString) override { co_return false; }
  void stop() override {}
  void setDefaultLanguage(QString) override {}
  void setVoice(QString) override {}
};

#endif

}  // namespace

std::unique_ptr<TtsEngine> createSystemTtsEngine(QString sinkDescription, TtsLevelListener levels) {
  return std::make_unique<SystemTtsEngine>(std::move(sinkDescription), std::move(levels));
}
