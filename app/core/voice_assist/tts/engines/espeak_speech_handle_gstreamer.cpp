// The platform's voice on Linux: GStreamer's espeak source speaks each text
// through a volume stage into the output. The pipeline runs on a worker
// thread until its end of stream or a stop; level readings reach the UI
// thread through queued calls. The voice list is espeak-ng's own, kept for the
// process and read again behind each ask.

#include "core/runtime/async.h"
#include "core/runtime/child_process.h"
#include "core/voice_assist/tts/engines/system_speech_port.h"
#include "core/voice_assist/tts/speech_events/tts_language.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFuture>
#include <QHash>
#include <QMetaObject>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

#ifdef HALVIX_HAVE_GSTREAMER
#include "platform/gst_run.h"
#include "core/runtime/background_pool.h"
#endif

QString systemVoiceFor(const QString& language) {
  static const QHash<QString, QString> voices = {
      {"en", "en"}, {"fa", "fa"}, {"ar", "ar"}, {"de", "de"}, {"fr", "fr"},
      {"it", "it"}, {"es", "es"}, {"zh", "cmn"}, {"cmn", "cmn"},
  };
  return voices.value(foldTtsLanguage(language));
}

QVariantList parseEspeakVoiceList(const QByteArray& listing) {
  QVariantList voices;
  const QList<QByteArray> lines = listing.split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    // Pty, Language, Age/Gender, VoiceName, File, other languages.
    const QStringList fields = QString::fromUtf8(lines[i]).simplified().split(u' ', Qt::SkipEmptyParts);
    if (fields.size() < 5) continue;
    QVariantMap voice;
    voice.insert(QStringLiteral("name"), fields[3]);
    voice.insert(QStringLiteral("locale"), fields[1]);
    const QString gender = fields[2].section(u'/', 1, 1).toUpper();
    if (gender == "M") voice.insert(QStringLiteral("gender"), QStringLiteral("male"));
    if (gender == "F") voice.insert(QStringLiteral("gender"), QStringLiteral("female"));
    // espeak-ng's voices are formant voices: robotic next to recorded or neural ones.
    voice.insert(QStringLiteral("quality"), QStringLiteral("low"));
    voices.append(voice);
  }
  return voices;
}

namespace {

#ifdef HALVIX_HAVE_GSTREAMER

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

struct Utterance {
  QByteArray line;
  QByteArray text;
  QByteArray voice;
  int pitch = 0;  // espeak's -100 to 100, 0 normal
  int rate = 0;   // the same scale for the speed
};

void tellSpeech(const std::shared_ptr<SystemSpeechListener>& listener, SystemSpeechEvent event, QString message = {}) {
  if (!listener) return;
  // Read on the UI thread only, where the handle empties it when it goes.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [listener, event, message] {
        if (*listener) (*listener)(event, message);
      },
      Qt::QueuedConnection);
}

// Blocks until the speech ended, failed or was stopped. True when the voice
// played (to its end, or until it was cut off).
bool runSpeech(Utterance u, std::shared_ptr<SpeechRun> run, std::shared_ptr<TtsLevelListener> levels,
               std::shared_ptr<SystemSpeechListener> events) {
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(u.line.constData(), &error);
  if (error) {
    tellSpeech(events, SystemSpeechEvent::error, QString::fromUtf8(error->message));
    g_error_free(error);
    if (pipeline) gst_object_unref(pipeline);
    return false;
  }
  GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "voice");
  if (source) {
    // Text and voice are properties, never part of the launch line.
    g_object_set(source, "text", u.text.constData(), "pitch", u.pitch, "rate", u.rate, nullptr);
    if (!u.voice.isEmpty()) g_object_set(source, "voice", u.voice.constData(), nullptr);
    gst_object_unref(source);
  }
  if (!source || gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    GstRun::finish(pipeline, 0);
    tellSpeech(events, SystemSpeechEvent::error, QStringLiteral("The voice output did not start"));
    return false;
  }
  bool played = false;
  bool ended = false;
  GstBus* bus = gst_element_get_bus(pipeline);
  const auto wanted = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_ELEMENT);
  while (!run->stopped.load()) {
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 10 * GST_MSECOND, wanted);
    if (!message) continue;
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    double dbfs = 0;
    GstClockTime at = 0;
    if (readLevel(message, &dbfs, &at)) {
      if (!played) tellSpeech(events, SystemSpeechEvent::started);
      played = true;
      if (levels && *levels) {
        const Millis when{qint64(at / GST_MSECOND)};
        QMetaObject::invokeMethod(QCoreApplication::instance(), [levels, dbfs, when] { (*levels)(dbfs, when); },
                                  Qt::QueuedConnection);
      }
    }
    if (type == GST_MESSAGE_ERROR) {
      GError* failure = nullptr;
      gst_message_parse_error(message, &failure, nullptr);
      tellSpeech(events, SystemSpeechEvent::error, failure ? QString::fromUtf8(failure->message) : QString());
      if (failure) g_error_free(failure);
      ended = true;
    }
    gst_message_unref(message);
    if (type == GST_MESSAGE_EOS) {
      // The sink has rendered the last sample.
      if (!played) tellSpeech(events, SystemSpeechEvent::started);
      played = true;
      ended = true;
      tellSpeech(events, SystemSpeechEvent::completed);
      break;
    }
    if (type == GST_MESSAGE_ERROR) break;
  }
  if (!ended) tellSpeech(events, SystemSpeechEvent::cancelled);
  gst_object_unref(bus);
  GstRun::finish(pipeline, 0);
  return played;
}

// espeak-ng's voice list, kept for the process. Asked again, a handle hands
// out the kept list at once (a page of the computer's voices shows them in
// its first picture) and espeak-ng lists them again a moment later, behind
// the page: a voice installed meanwhile is there from the next ask on.
struct EspeakListing {
  std::optional<QVariantList> voices;
  bool rereading = false;
};

EspeakListing& espeakListing() {
  static EspeakListing kept;
  return kept;
}

constexpr std::chrono::milliseconds kEspeakRereadAfter{1000};

QCoro::Task<QVariantList> readEspeakListing() {
  ChildProcess program;
  const QStringList argv = {QStringLiteral("espeak-ng"), QStringLiteral("--voices")};
  const bool started = co_await program.startAsync(argv);
  if (!started) throw SystemSpeechError(std::string("espeak-ng did not start: ") + program.errorString().toStdString());
  const Millis limit(10000);
  const bool finished = co_await program.waitForFinishedAsync(limit);
  if (!finished) throw SystemSpeechError(std::string("espeak-ng did not list its voices"));
  const QVariantList voices = parseEspeakVoiceList(program.readAllStandardOutput());
  espeakListing().voices = voices;
  co_return voices;
}

QCoro::Task<> rereadEspeakListing() {
  try {
    (void)co_await readEspeakListing();
  } catch (const std::exception& e) {
    // The list kept stays until a listing succeeds.
    qDebug().noquote() << "[EspeakSpeechHandle] voices not listed again:" << e.what();
  }
  espeakListing().rereading = false;
}

class EspeakSpeechHandle final : public SystemSpeechHandle {
public:
  EspeakSpeechHandle(QString sink, TtsLevelListener levels)
      : m_sink(std::move(sink)), m_levels(std::make_shared<TtsLevelListener>(std::move(levels))) {}
  ~EspeakSpeechHandle() override {
    // Nothing is told once the handle is gone.
    if (m_events) *m_events = {};
    cut();
  }

  QCoro::Task<> setLanguage(QString languageTag) override {
    m_language = languageTag;
    co_return;
  }
  QCoro::Task<> setVoice(QVariantMap voice) override {
    m_voice = voice.value(QStringLiteral("name")).toString();
    co_return;
  }
  // 1 is the voice's own loudness; the volume stage scales it.
  QCoro::Task<> setVolume(double volume) override {
    m_volume = std::clamp(volume, 0.0, 1.5);
    co_return;
  }
  // 1 is espeak's normal pitch (0 on its -100 to 100 scale); 0.5 is -50, 2 is +100.
  QCoro::Task<> setPitch(double pitch) override {
    m_pitch = int(std::lround(std::clamp((pitch - 1.0) * 100.0, -100.0, 100.0)));
    co_return;
  }
  // 0.5 is espeak's normal speed (0 on its -100 to 100 scale); 0.1 is -80, 1 is +100.
  QCoro::Task<> setSpeechRate(double rate) override {
    m_rate = int(std::lround(std::clamp((rate - 0.5) * 200.0, -100.0, 100.0)));
    co_return;
  }
  void setListener(SystemSpeechListener listener) override {
    if (m_events) *m_events = {};
    m_events = std::make_shared<SystemSpeechListener>(std::move(listener));
  }
  QCoro::Task<std::optional<int>> speak(QString text) override {
    if (!GstRun::ready() || !GstRun::hasElement("espeak")) {
      throw SystemSpeechError(std::string("GStreamer's espeak element is missing"));
    }
    const QString sink = m_sink.isEmpty() ? QStringLiteral("autoaudiosink") : m_sink;
    // The level meter is always there, so a stop can tell whether anything played.
    Utterance u;
    u.line = QStringLiteral(
                 "espeak name=voice ! audioconvert ! volume volume=%1 ! audioconvert ! audioresample ! "
                 "level interval=%2 post-messages=true ! %3")
                 .arg(m_volume, 0, 'f', 4)
                 .arg(quint64(20) * GST_MSECOND)
                 .arg(sink)
                 .toUtf8();
    u.text = text.toUtf8();
    u.voice = (m_voice.isEmpty() ? systemVoiceFor(m_language) : m_voice).toUtf8();
    u.pitch = m_pitch;
    u.rate = m_rate;
    cut();
    auto run = std::make_shared<SpeechRun>();
    m_run = run;
    QFuture<bool> future = QtConcurrent::run(&backgroundPool(), runSpeech, u, run, m_levels, m_events);
    if (!m_waits) co_return 1;
    const bool played = co_await future;
    co_return played ? 1 : 0;
  }
  QCoro::Task<> stop() override {
    cut();
    co_return;
  }
  QCoro::Task<QVariant> getVoices() override {
    EspeakListing& kept = espeakListing();
    if (kept.voices) {
      if (!kept.rereading) {
        kept.rereading = true;
        QTimer::singleShot(kEspeakRereadAfter, QCoreApplication::instance(),
                           [] { fireAndForget(rereadEspeakListing(), QStringLiteral("espeak.voices")); });
      }
      co_return QVariant(*kept.voices);
    }
    const QVariantList voices = co_await readEspeakListing();
    co_return QVariant(voices);
  }
  QCoro::Task<> awaitSpeakCompletion(bool wait) override {
    m_waits = wait;
    co_return;
  }

private:
  void cut() {
    if (auto run = std::exchange(m_run, {})) run->stopped.store(true);
  }

  QString m_sink;
  std::shared_ptr<TtsLevelListener> m_levels;
  QString m_language;
  QString m_voice;
  double m_volume = 1.0;
  int m_pitch = 0;
  int m_rate = 0;
  std::shared_ptr<SystemSpeechListener> m_events;
  bool m_waits = false;
  std::shared_ptr<SpeechRun> m_run;
};

#else

class EspeakSpeechHandle final : public SystemSpeechHandle {
public:
  EspeakSpeechHandle(QString, TtsLevelListener) {}
  QCoro::Task<> setLanguage(QString) override { co_return; }
  QCoro::Task<> setVoice(QVariantMap) override { co_return; }
  QCoro::Task<> setVolume(double) override { co_return; }
  QCoro::Task<> setPitch(double) override { co_return; }
  QCoro::Task<std::optional<int>> speak(QString) override {
    throw SystemSpeechError(std::string("no system voice in this build"));
    co_return std::nullopt;
  }
  QCoro::Task<> stop() override { co_return; }
  QCoro::Task<QVariant> getVoices() override { co_return QVariant(QVariantList()); }
  QCoro::Task<> awaitSpeakCompletion(bool) override { co_return; }
};

#endif

}  // namespace

std::unique_ptr<SystemSpeechHandle> createSystemSpeechHandle(QString sink, TtsLevelListener levels) {
  return std::make_unique<EspeakSpeechHandle>(std::move(sink), std::move(levels));
}
