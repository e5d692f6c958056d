// The system recogniser: pocketsphinx inside a GStreamer pipeline from the
// input to a fake sink. The pipeline runs on a worker thread; hypotheses
// reach the UI thread through queued calls. Only the US English model is
// packaged for this recogniser, so every other language is refused.

#include "features/voice_ai/speech/speech_language.h"
#include "features/voice_ai/speech/stt_engine.h"

#include "core/design_system/halvix_texts.h"
#include "core/runtime/async.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QMetaObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#ifdef HALVIX_HAVE_GSTREAMER
#include "platform/gst_run.h"
#endif

QString systemSttModelFolder() { return QStringLiteral("/usr/share/pocketsphinx/model/en-us"); }

namespace {

class UnavailableSttEngine final : public SttEngine {
public:
  explicit UnavailableSttEngine(SttEngineKind kind) : m_kind(kind) {}
  SttEngineKind kind() const override { return m_kind; }
  QCoro::Task<SttReadiness> prepare(QString) override {
    co_return SttReadiness{false, HalvixTexts::current().sttEngineUnavailable()};
  }
  QCoro::Task<> listen(QString, QStringList, SttResultListener) override {
    throw std::runtime_error(HalvixTexts::current().sttEngineUnavailable().toStdString());
    co_return;
  }
  void stop() override {}

private:
  SttEngineKind m_kind;
};

// The words the model's dictionary knows ("word" and "word(2)" lines).
QSet<QString> dictionaryWords(const QString& path) {
  QSet<QString> words;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return words;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    qsizetype end = line.indexOf(u' ');
    if (end <= 0) continue;
    QString word = line.left(end);
    if (const qsizetype paren = word.indexOf(u'('); paren > 0) word.truncate(paren);
    words.insert(word);
  }
  return words;
}

// A finite-state grammar that accepts exactly the phrases whose words are
// all in the dictionary; empty when none is.
QString grammarOf(const QStringList& phrases, const QSet<QString>& known) {
  QList<QStringList> usable;
  for (const QString& phrase : phrases) {
    const QStringList words = phrase.toLower().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) continue;
    if (std::all_of(words.begin(), words.end(), [&](const QString& w) { return known.contains(w); }))
      usable << words;
  }
  if (usable.isEmpty()) return {};
  QStringList transitions;
  int states = 2;  // 0 starts, 1 ends
  const double share = 1.0 / double(usable.size());
  for (const QStringList& words : usable) {
    int from = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
      const bool last = i + 1 == words.size();
      const int to = last ? 1 : states++;
      transitions << QStringLiteral("TRANSITION %1 %2 %3 %4").arg(from).arg(to).arg(i == 0 ? share : 1.0).arg(words[i]);
      from = to;
    }
  }
  return QStringLiteral("FSG_BEGIN commands\nNUM_STATES %1\nSTART_STATE 0\nFINAL_STATE 1\n%2\nFSG_END\n")
      .arg(states)
      .arg(transitions.join(u'\n'));
}

#ifdef HALVIX_HAVE_GSTREAMER

struct ListenRun {
  std::atomic<bool> stopped{false};
  // The input is closed; the recogniser gives its last result and ends.
  std::atomic<bool> draining{false};
};

// How long a closed input may take to give its last result.
constexpr GstClockTime drainLimit = 3 * GST_SECOND;

void toUi(std::function<void()> call) { QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection); }

// Blocks until the input ends, fails or the run is stopped. `started` is
// told once, on the UI thread, whether the pipeline plays.
void runRecogniser(QByteArray line, QByteArray grammarPath, std::shared_ptr<ListenRun> run,
                   std::shared_ptr<SttResultListener> listener, std::function<void(bool)> started) {
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(line.constData(), &error);
  if (error) {
    g_error_free(error);
    if (pipeline) gst_object_unref(pipeline);
    toUi([started] { started(false); });
    return;
  }
  if (!grammarPath.isEmpty()) {
    GstElement* asr = gst_bin_get_by_name(GST_BIN(pipeline), "asr");
    if (asr) {
      g_object_set(asr, "fsg", grammarPath.constData(), nullptr);
      gst_object_unref(asr);
    }
  }
  if (!GstRun::play(pipeline)) {
    GstRun::finish(pipeline, 0);
    toUi([started] { started(false); });
    return;
  }
  toUi([started] { started(true); });
  GstBus* bus = gst_element_get_bus(pipeline);
  const auto wanted = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_ELEMENT);
  bool eosSent = false;
  GstClockTime drained = 0;
  while (!run->stopped.load()) {
    if (run->draining.load() && !eosSent) {
      eosSent = true;
      gst_element_send_event(pipeline, gst_event_new_eos());
    }
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 50 * GST_MSECOND, wanted);
    if (eosSent) {
      drained += 50 * GST_MSECOND;
      if (drained > drainLimit) break;
    }
    if (!message) continue;
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    const GstStructure* s = gst_message_get_structure(message);
    if (type == GST_MESSAGE_ELEMENT && s && gst_structure_has_name(s, "pocketsphinx")) {
      const gchar* hypothesis = gst_structure_get_string(s, "hypothesis");
      gboolean final = FALSE;
      gst_structure_get_boolean(s, "final", &final);
      const QString text = QString::fromUtf8(hypothesis ? hypothesis : "");
      const bool isFinal = final;
      toUi([run, listener, text, isFinal] {
        if (!run->stopped.load() && *listener) (*listener)(text, isFinal);
      });
    }
    gst_message_unref(message);
    if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) break;
  }
  gst_object_unref(bus);
  GstRun::finish(pipeline, 0);
}

#endif

class SystemSttEngine final : public SttEngine {
public:
  explicit SystemSttEngine(QString source) : m_source(std::move(source)) {}
  ~SystemSttEngine() override { stop(); }

  SttEngineKind kind() const override { return SttEngineKind::system; }

  QCoro::Task<SttReadiness> prepare(QString localeId) override {
    const QString code = sttLanguageCodeOf(localeId);
    if (!code.isEmpty() && code != QLatin1String("en"))
      co_return SttReadiness{false, HalvixTexts::current().sttOnlyEnglish(sttLanguageDisplayName(localeId))};
#ifdef HALVIX_HAVE_GSTREAMER
    if (!GstRun::ready() || !GstRun::hasElement("pocketsphinx"))
      co_return SttReadiness{false, HalvixTexts::current().sttRecogniserMissing()};
#else
    co_return SttReadiness{false, HalvixTexts::current().sttNoRecogniser()};
#endif
    if (!QFileInfo(QDir(systemSttModelFolder()).filePath(QStringLiteral("en-us"))).isDir())
      co_return SttReadiness{false, HalvixTexts::current().sttEnglishModelMissing()};
    co_return SttReadiness{true, {}};
  }

  QCoro::Task<> listen(QString localeId, QStringList phrases, SttResultListener listener) override {
#ifdef HALVIX_HAVE_GSTREAMER
    const SttReadiness readiness = co_await prepare(localeId);
    if (!readiness.ready) throw std::runtime_error(readiness.error.toStdString());
    stop();
    QByteArray grammarPath;
    if (!phrases.isEmpty()) grammarPath = co_await writeGrammar(phrases);
    const QString source = m_source.isEmpty() ? QStringLiteral("autoaudiosrc") : m_source;
    const QByteArray line = QStringLiteral("%1 ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=16000,"
                                           "channels=1 ! pocketsphinx name=asr ! fakesink sync=false")
                                .arg(source)
                                .toUtf8();
    auto run = std::make_shared<ListenRun>();
    m_run = run;
    Completer<bool> started;
    auto shared = std::make_shared<SttResultListener>(std::move(listener));
    auto onStarted = [started](bool ok) mutable { started.complete(ok); };
    (void)QtConcurrent::run(runRecogniser, line, grammarPath, run, shared, onStarted);
    const bool ok = co_await started.future();
    if (!ok) throw std::runtime_error("the microphone could not be opened");
#else
    (void)localeId;
    (void)phrases;
    (void)listener;
    throw std::runtime_error("This build has no speech recogniser.");
    co_return;
#endif
  }

  void stop() override {
    if (auto run = std::exchange(m_run, {})) run->stopped.store(true);
  }
  void finish() override {
#ifdef HALVIX_HAVE_GSTREAMER
    if (auto run = std::exchange(m_run, {})) run->draining.store(true);
#endif
  }

private:
  // The grammar file lives in a private folder of the engine's own.
  QCoro::Task<QByteArray> writeGrammar(QStringList phrases) {
    if (!m_grammarDir) m_grammarDir = std::make_unique<QTemporaryDir>();
    const QString path = m_grammarDir->filePath(QStringLiteral("commands.fsg"));
    const QString dict = QDir(systemSttModelFolder()).filePath(QStringLiteral("cmudict-en-us.dict"));
    QFuture<QString> built = QtConcurrent::run([phrases, dict] { return grammarOf(phrases, dictionaryWords(dict)); });
    const QString grammar = co_await built;
    if (grammar.isEmpty() || !m_grammarDir->isValid()) co_return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) co_return QByteArray();
    file.write(grammar.toUtf8());
    file.close();
    co_return path.toUtf8();
  }

  QString m_source;
#ifdef HALVIX_HAVE_GSTREAMER
  std::shared_ptr<ListenRun> m_run;
#else
  std::shared_ptr<bool> m_run;
#endif
  std::unique_ptr<QTemporaryDir> m_grammarDir;
};

}  // namespace

std::unique_ptr<SttEngine> createSystemSttEngine(QString sourceDescription) {
  return std::make_unique<SystemSttEngine>(std::move(sourceDescription));
}

std::unique_ptr<SttEngine> createUnavailableSttEngine(SttEngineKind kind) {
  return std::make_unique<UnavailableSttEngine>(kind);
}
