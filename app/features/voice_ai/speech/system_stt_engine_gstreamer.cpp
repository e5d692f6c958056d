// The system recogniser: pocketsphinx inside a GStreamer pipeline from the
// input to a fake sink. The pipeline runs on a worker thread; hypotheses
// reach the UI thread through queued calls. Only the US English model is
// packaged for this recogniser, so every other language is refused.

#include "features/voice_ai/speech/speech_language.h"
#include "features/voice_ai/speech/stt_engine.h"
#include "features/voice_ai/speech/windows_speech_channel.h"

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
#include <cstdint>
#include <memory>
#include <stdexcept>

#include <dlfcn.h>

#ifdef HALVIX_HAVE_GSTREAMER
#include "l10n/keys/stt.h"
#include "platform/gst_run.h"
#include "core/runtime/background_pool.h"
#endif

// The parent folder: the acoustic model is its "en-us" subfolder, and the dictionary file lies
// next to that.
QString systemSttModelFolder() { return QStringLiteral("/usr/share/pocketsphinx/model/en-us"); }

namespace {

// Stands in for a kind that cannot run, so callers need no null check: prepare() answers with the
// same reason that listen() throws.
class UnavailableSttEngine final : public SttEngine {
public:
  explicit UnavailableSttEngine(SttEngineKind kind) : m_kind(kind) {}
  SttEngineKind kind() const override { return m_kind; }
  QCoro::Task<SttReadiness> prepare(QString) override { co_return SttReadiness{false, reason()}; }
  QCoro::Task<> listen(QString, QStringList, SttResultListener) override {
    throw std::runtime_error(reason().toStdString());
    // Never reached, but it makes this function a coroutine, so the error arrives when the task is
    // awaited and not at the call.
    co_return;
  }
  void stop() override {}

private:
  QString reason() const {
    return m_kind == SttEngineKind::whisper ? HalvixTexts::current().text(tx::sttWhisperRemoved)
                                            : HalvixTexts::current().text(tx::sttEngineUnavailable);
  }
  SttEngineKind m_kind;
};

// The words the model's dictionary knows ("word" and "word(2)" lines).
QSet<QString> dictionaryWords(const QString& path) {
  QSet<QString> words;
  QFile file(path);
  // An empty set is the answer to an unreadable dictionary. No phrase is usable then, and
  // listening goes on without a grammar.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return words;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    qsizetype end = line.indexOf(u' ');
    // Skips lines without a space and lines that start with one, as neither has a word in front of
    // its phones.
    if (end <= 0) continue;
    QString word = line.left(end);
    // "read(2)" marks a second pronunciation; cut to "read", it falls together with the first in
    // the set.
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
    // One unknown word drops the whole phrase, since the decoder has no pronunciation for it.
    if (std::all_of(words.begin(), words.end(), [&](const QString& w) { return known.contains(w); }))
      usable << words;
  }
  if (usable.isEmpty()) return {};
  QStringList transitions;
  // Each word is one transition, and each word but a phrase's last opens a new state. "play music"
  // and "stop" give "0 2 0.5 play", "2 1 1 music" and "0 1 0.5 stop", with three states in all.
  int states = 2;  // 0 starts, 1 ends
  // The phrases share the probability of leaving the start state equally; later words have just
  // one way on and get 1.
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

// The two wake names in the model's phone set, as they are said.
struct WakeWordSound {
  const char* word;
  const char* phones;
};
constexpr WakeWordSound kWakeWordSounds[] = {{"qov", "K OW V"}, {"halvix", "HH AE L V IH K S"}};

// How sure the spotter must be of a phrase (pocketsphinx's keyphrase
// threshold): low, as two short words score low, yet high enough that
// sentences without the name do not wake it.
constexpr const char* kKeyphraseThreshold = "1e-60";

// The few calls of libpocketsphinx (the library of the packaged GStreamer
// element, which ships no headers here) that the recogniser makes itself:
// the wake names join the decoder's dictionary and language model, and a
// decoder of its own spots keyphrases.
struct SphinxCalls {
  using CmdLnInit = void* (*)(void*, const void*, int, ...);
  void* (*psArgs)() = nullptr;
  CmdLnInit cmdLnInit = nullptr;
  int (*cmdLnFree)(void*) = nullptr;
  void* (*psInit)(void*) = nullptr;
  int (*psFree)(void*) = nullptr;
  int (*addWord)(void*, const char*, const char*, int) = nullptr;
  int (*setKws)(void*, const char*, const char*) = nullptr;
  int (*setSearch)(void*, const char*) = nullptr;
  int (*startUtt)(void*) = nullptr;
  int (*endUtt)(void*) = nullptr;
  int (*processRaw)(void*, const std::int16_t*, std::size_t, int, int) = nullptr;
  const char* (*getHyp)(void*, std::int32_t*) = nullptr;
  // True only when both libraries and all twelve functions were found. The binding stops at the
  // first one missing, so no pointer may be called before this is checked.
  bool loaded = false;
};

template <typename F>
bool bindSphinxCall(void* library, const char* name, F& slot) {
  // dlsym gives an untyped address and nothing checks the signature, so the slot's type must match
  // the library's function.
  slot = reinterpret_cast<F>(dlsym(library, name));
  return slot != nullptr;
}

const SphinxCalls& sphinxCalls() {
  // Loaded once per process, with the language guarding the first call against other threads. A
  // failed load is kept too and not tried again. The libraries stay open because the pointers are
  // used until the process ends.
  static const SphinxCalls calls = [] {
    SphinxCalls c;
    void* base = dlopen("libsphinxbase.so.3", RTLD_NOW | RTLD_GLOBAL);
    void* ps = dlopen("libpocketsphinx.so.3", RTLD_NOW | RTLD_GLOBAL);
    if (!base || !ps) return c;
    c.loaded = bindSphinxCall(ps, "ps_args", c.psArgs) && bindSphinxCall(base, "cmd_ln_init", c.cmdLnInit) &&
               bindSphinxCall(base, "cmd_ln_free_r", c.cmdLnFree) && bindSphinxCall(ps, "ps_init", c.psInit) &&
               bindSphinxCall(ps, "ps_free", c.psFree) && bindSphinxCall(ps, "ps_add_word", c.addWord) &&
               bindSphinxCall(ps, "ps_set_kws", c.setKws) && bindSphinxCall(ps, "ps_set_search", c.setSearch) &&
               bindSphinxCall(ps, "ps_start_utt", c.startUtt) && bindSphinxCall(ps, "ps_end_utt", c.endUtt) &&
               bindSphinxCall(ps, "ps_process_raw", c.processRaw) && bindSphinxCall(ps, "ps_get_hyp", c.getHyp);
    return c;
  }();
  return calls;
}

void addWakeWords(void* decoder) {
  const SphinxCalls& calls = sphinxCalls();
  // Without the library's functions the names are left out, and recognition goes on with the
  // model's own words.
  if (!decoder || !calls.loaded) return;
  // The last argument asks the decoder to bring its active search up to date with the new word.
  for (const WakeWordSound& sound : kWakeWordSounds) calls.addWord(decoder, sound.word, sound.phones, 1);
}

// The keyphrase list: one phrase a line with its threshold.
QString keyphraseList(const QStringList& phrases) {
  QStringList lines;
  for (const QString& phrase : phrases) {
    // "Hey  Halvix" becomes the line "hey halvix /1e-60/": lower case like the added words, with
    // single spaces. Blank phrases are skipped.
    const QString words = phrase.toLower().simplified();
    if (!words.isEmpty()) lines << QStringLiteral("%1 /%2/").arg(words, QLatin1String(kKeyphraseThreshold));
  }
  return lines.join(u'\n') + u'\n';
}

#ifdef HALVIX_HAVE_GSTREAMER

// Links the engine on the UI thread with the worker that runs the pipeline, hence the atomics.
// Both hold it by shared pointer, so a run can end after its engine is gone.
struct ListenRun {
  std::atomic<bool> stopped{false};
  // The input is closed; the recogniser gives its last result and ends.
  std::atomic<bool> draining{false};
};

// How long a closed input may take to give its last result.
constexpr GstClockTime drainLimit = 3 * GST_SECOND;

// Queued even when called on the UI thread, so the call never runs inside the caller, and calls
// from one worker keep their order.
void toUi(std::function<void()> call) { QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection); }

// Blocks until the input ends, fails or the run is stopped. `started` is
// told once, on the UI thread, whether the pipeline plays.
void runRecogniser(QByteArray line, QByteArray grammarPath, std::shared_ptr<ListenRun> run,
                   std::shared_ptr<SttResultListener> listener, std::function<void(bool)> started) {
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(line.constData(), &error);
  // The parser may report an error and still return a partly built pipeline, so both have to be
  // released.
  if (error) {
    g_error_free(error);
    if (pipeline) gst_object_unref(pipeline);
    toUi([started] { started(false); });
    return;
  }
  // "asr" is the name given in listen()'s launch line. The lookup returns a reference of its own,
  // released below.
  if (GstElement* asr = gst_bin_get_by_name(GST_BIN(pipeline), "asr")) {
    // The grammar must be set before the element goes to ready, because the decoder is made on
    // that step.
    if (!grammarPath.isEmpty()) g_object_set(asr, "fsg", grammarPath.constData(), nullptr);
    // The element makes its decoder on the way to ready.
    if (gst_element_set_state(pipeline, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
      // An element without this property, or with one that is not boxed, cannot be read into a
      // pointer. The wake names are then left out and the run continues.
      GParamSpec* decoderProperty = g_object_class_find_property(G_OBJECT_GET_CLASS(asr), "decoder");
      gpointer decoder = nullptr;
      if (decoderProperty && G_IS_PARAM_SPEC_BOXED(decoderProperty)) g_object_get(asr, "decoder", &decoder, nullptr);
      if (decoder) {
        // A copy of the boxed decoder is a reference to the element's own.
        if (grammarPath.isEmpty()) addWakeWords(decoder);
        g_boxed_free(G_PARAM_SPEC_VALUE_TYPE(decoderProperty), decoder);
      }
    }
    gst_object_unref(asr);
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
  // The 50 ms limit on the wait below lets this loop notice stopped and draining even when the bus
  // stays silent.
  while (!run->stopped.load()) {
    if (run->draining.load() && !eosSent) {
      eosSent = true;
      // The end-of-stream event lets the recogniser work through what it has heard and post its
      // last result before the bus reports the end.
      gst_element_send_event(pipeline, gst_event_new_eos());
    }
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 50 * GST_MSECOND, wanted);
    if (eosSent) {
      // Counts passes of up to 50 ms each. On a silent bus the 61st pass brings 3050 ms, which is
      // over the 3000 ms limit, and ends the wait.
      drained += 50 * GST_MSECOND;
      if (drained > drainLimit) break;
    }
    if (!message) continue;
    // Copied out because the message is released before the type is tested at the end of the pass.
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    const GstStructure* s = gst_message_get_structure(message);
    if (type == GST_MESSAGE_ELEMENT && s && gst_structure_has_name(s, "pocketsphinx")) {
      const gchar* hypothesis = gst_structure_get_string(s, "hypothesis");
      gboolean final = FALSE;
      gst_structure_get_boolean(s, "final", &final);
      // The hypothesis belongs to the message, so its text is copied before the message is
      // released and the queued call runs.
      const QString text = QString::fromUtf8(hypothesis ? hypothesis : "");
      const bool isFinal = final;
      toUi([run, listener, text, isFinal] {
        // Tested again on the UI thread: a result that was already queued when stop() ran is
        // dropped here.
        if (!run->stopped.load() && *listener) (*listener)(text, isFinal);
      });
    }
    gst_message_unref(message);
    if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) break;
  }
  gst_object_unref(bus);
  GstRun::finish(pipeline, 0);
}

// One decoder spotting keyphrases in the audio that reaches the sink.
struct Spotter {
  void* config = nullptr;
  void* decoder = nullptr;
  std::shared_ptr<ListenRun> run;
  std::shared_ptr<SttResultListener> listener;

  // The early returns in runSpotter() also end here, with either pointer possibly still null. Both
  // are null if the library did not load, so no unbound function is called.
  ~Spotter() {
    const SphinxCalls& calls = sphinxCalls();
    if (decoder) {
      calls.endUtt(decoder);
      calls.psFree(decoder);
    }
    if (config) calls.cmdLnFree(config);
  }
};

// Called on the pipeline's streaming thread for every buffer that reaches the sink, so slow work
// here holds up the audio.
void spotterHears(GstElement*, GstBuffer* buffer, GstPad*, gpointer data) {
  auto* spotter = static_cast<Spotter*>(data);
  const SphinxCalls& calls = sphinxCalls();
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
  // The launch line fixes 16-bit mono at 16000 Hz, so two bytes make a sample: 3200 bytes are 1600
  // samples, or 0.1 s. The zeros ask for a search right away and say that the buffer is only part
  // of an utterance.
  calls.processRaw(spotter->decoder, reinterpret_cast<const std::int16_t*>(map.data), map.size / 2, 0, 0);
  gst_buffer_unmap(buffer, &map);
  const char* hypothesis = calls.getHyp(spotter->decoder, nullptr);
  if (!hypothesis || !*hypothesis) return;
  // Copied before the utterance ends, as the decoder owns the string and may replace it.
  const QString text = QString::fromUtf8(hypothesis).simplified();
  // Heard: a fresh utterance, so the same words are not reported again.
  calls.endUtt(spotter->decoder);
  calls.startUtt(spotter->decoder);
  // The queued call gets its own shared pointers because the Spotter may be destroyed before it
  // runs.
  const auto run = spotter->run;
  const auto listener = spotter->listener;
  toUi([run, listener, text] {
    if (!run->stopped.load() && *listener) (*listener)(text, true);
  });
}

// Like runRecogniser, but the sink hands the audio to a keyphrase decoder.
void runSpotter(QByteArray line, QByteArray keyphrasePath, std::shared_ptr<ListenRun> run,
                std::shared_ptr<SttResultListener> listener, std::function<void(bool)> started) {
  const SphinxCalls& calls = sphinxCalls();
  auto spotter = std::make_unique<Spotter>();
  spotter->run = run;
  spotter->listener = listener;
  const QByteArray hmm = QDir(systemSttModelFolder()).filePath(QStringLiteral("en-us")).toUtf8();
  const QByteArray dict = QDir(systemSttModelFolder()).filePath(QStringLiteral("cmudict-en-us.dict")).toUtf8();
  // The option list is variadic: names and values come in pairs, and a null of pointer type must
  // end it.
  if (calls.loaded)
    spotter->config = calls.cmdLnInit(nullptr, calls.psArgs(), 1, "-hmm", hmm.constData(), "-dict", dict.constData(),
                                      "-logfn", "/dev/null", static_cast<const char*>(nullptr));
  if (spotter->config) spotter->decoder = calls.psInit(spotter->config);
  if (!spotter->decoder) {
    toUi([started] { started(false); });
    return;
  }
  // The names must be in the dictionary before the keyphrase list is loaded, or phrases that
  // contain them have no pronunciation.
  addWakeWords(spotter->decoder);
  if (calls.setKws(spotter->decoder, "spot", keyphrasePath.constData()) < 0 ||
      calls.setSearch(spotter->decoder, "spot") < 0 || calls.startUtt(spotter->decoder) < 0) {
    toUi([started] { started(false); });
    return;
  }
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(line.constData(), &error);
  if (error) {
    g_error_free(error);
    if (pipeline) gst_object_unref(pipeline);
    toUi([started] { started(false); });
    return;
  }
  if (GstElement* ears = gst_bin_get_by_name(GST_BIN(pipeline), "ears")) {
    // Connected before the pipeline plays, so no buffer is missed. The raw pointer stays valid
    // because the pipeline is finished before spotter leaves scope.
    g_signal_connect(ears, "handoff", G_CALLBACK(spotterHears), spotter.get());
    gst_object_unref(ears);
  }
  if (!GstRun::play(pipeline)) {
    GstRun::finish(pipeline, 0);
    toUi([started] { started(false); });
    return;
  }
  toUi([started] { started(true); });
  GstBus* bus = gst_element_get_bus(pipeline);
  // Element messages are not asked for, since results come through the handoff. Whichever message
  // arrives therefore means the end of the input or an error.
  const auto wanted = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
  bool eosSent = false;
  while (!run->stopped.load()) {
    if (run->draining.load() && !eosSent) {
      eosSent = true;
      gst_element_send_event(pipeline, gst_event_new_eos());
    }
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 50 * GST_MSECOND, wanted);
    if (!message) continue;
    gst_message_unref(message);
    break;
  }
  gst_object_unref(bus);
  // No handoff follows once the pipeline is down; the decoder goes after it.
  GstRun::finish(pipeline, 0);
}

#endif

// Runs at most one current pipeline on a background thread and keeps its ListenRun in m_run.
// listen() picks one of three ways to hear: keyphrase spotting if phrases were set for it, a
// grammar if command phrases are given and usable, else free recognition. The worker never touches
// the engine itself, only the run, the shared listener and the start callback, so destroying the
// engine just has to set the stop flag.
class SystemSttEngine final : public SttEngine {
public:
  explicit SystemSttEngine(QString source) : m_source(std::move(source)) {}
  ~SystemSttEngine() override { stop(); }

  SttEngineKind kind() const override { return SttEngineKind::system; }

  QCoro::Task<SttReadiness> prepare(QString localeId) override {
    const QString code = sttLanguageCodeOf(localeId);
    // An empty locale is accepted, and so is every English variant: "en_GB" is normalised to
    // "en-gb" and cut to "en".
    if (!code.isEmpty() && code != QLatin1String("en"))
      co_return SttReadiness{false, HalvixTexts::current().text(tx::sttOnlyEnglish, sttLanguageDisplayName(localeId))};
#ifdef HALVIX_HAVE_GSTREAMER
    if (!GstRun::ready() || !GstRun::hasElement("pocketsphinx"))
      co_return SttReadiness{false, HalvixTexts::current().text(tx::sttRecogniserMissing)};
#else
    co_return SttReadiness{false, HalvixTexts::current().text(tx::sttNoRecogniser)};
#endif
    if (!QFileInfo(QDir(systemSttModelFolder()).filePath(QStringLiteral("en-us"))).isDir())
      co_return SttReadiness{false, HalvixTexts::current().text(tx::sttEnglishModelMissing)};
#ifdef Q_OS_WIN
    WindowsSpeechChannel::install();
#endif
    co_return SttReadiness{true, {}};
  }

  QCoro::Task<> listen(QString localeId, QStringList phrases, SttResultListener listener) override {
#ifdef HALVIX_HAVE_GSTREAMER
    const SttReadiness readiness = co_await prepare(localeId);
    if (!readiness.ready) throw std::runtime_error(readiness.error.toStdString());
    // Ends the run before, so that two pipelines do not deliver at once.
    stop();
    const QString source = m_source.isEmpty() ? QStringLiteral("autoaudiosrc") : m_source;
    // Keyphrases win over the phrases of this call, which are not used in that case.
    if (!m_keyphrases.isEmpty()) {
      co_await spot(source, std::move(listener));
      co_return;
    }
    QByteArray grammarPath;
    if (!phrases.isEmpty()) grammarPath = co_await writeGrammar(phrases);
    // Whatever the source delivers is converted to 16 kHz, 16-bit mono, the format the recogniser
    // works on. sync=false keeps the sink from holding buffers back to the clock.
    const QByteArray line = QStringLiteral("%1 ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=16000,"
                                           "channels=1 ! pocketsphinx name=asr ! fakesink sync=false")
                                .arg(source)
                                .toUtf8();
    auto run = std::make_shared<ListenRun>();
    m_run = run;
    Completer<bool> started;
#ifdef Q_OS_WIN
    // The Windows side reports to the engine that listens latest.
    m_claim = WindowsSpeechChannel::claim(listener);
#endif
    // The worker and the calls it queues share one listener, which lives until the last of them is
    // done.
    auto shared = std::make_shared<SttResultListener>(std::move(listener));
    auto onStarted = [started](bool ok) mutable { started.complete(ok); };
    (void)QtConcurrent::run(&backgroundPool(), runRecogniser, line, grammarPath, run, shared, onStarted);
    // The worker answers once the pipeline plays or has failed, not when listening ends. Only
    // locals are used after this wait.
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
    m_claim.reset();
    // Sets the flag without waiting for the worker, which leaves its loop at the next pass.
    // Calling it with no run does nothing.
    if (auto run = std::exchange(m_run, {})) run->stopped.store(true);
  }
  void finish() override {
#ifdef HALVIX_HAVE_GSTREAMER
    // The stopped flag stays false, so results that come in while the input drains still pass the
    // check in the queued calls.
    if (auto run = std::exchange(m_run, {})) run->draining.store(true);
#endif
  }

  void spotKeyphrases(QStringList phrases) override { m_keyphrases = std::move(phrases); }

private:
#ifdef HALVIX_HAVE_GSTREAMER
  QCoro::Task<> spot(QString source, SttResultListener listener) {
    // Spotting calls the library directly and cannot do without it, whereas the other two ways
    // need only the GStreamer element.
    if (!sphinxCalls().loaded) throw std::runtime_error(HalvixTexts::current().text(tx::sttRecogniserMissing).toStdString());
    if (!m_grammarDir) m_grammarDir = std::make_unique<QTemporaryDir>();
    const QString path = m_grammarDir->filePath(QStringLiteral("keyphrases.txt"));
    {
      // The inner block closes the file, so the whole list is on disk before the worker's decoder
      // reads it.
      QFile file(path);
      if (!m_grammarDir->isValid() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("the keyphrase list could not be written");
      file.write(keyphraseList(m_keyphrases).toUtf8());
    }
    const QByteArray line = QStringLiteral("%1 ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=16000,"
                                           "channels=1 ! fakesink name=ears signal-handoffs=true sync=false")
                                .arg(source)
                                .toUtf8();
    auto run = std::make_shared<ListenRun>();
    m_run = run;
    Completer<bool> started;
    auto shared = std::make_shared<SttResultListener>(std::move(listener));
    auto onStarted = [started](bool ok) mutable { started.complete(ok); };
    (void)QtConcurrent::run(&backgroundPool(), runSpotter, line, path.toUtf8(), run, shared, onStarted);
    const bool ok = co_await started.future();
    if (!ok) throw std::runtime_error("the microphone could not be opened");
  }
#endif

  // The grammar file lives in a private folder of the engine's own.
  QCoro::Task<QByteArray> writeGrammar(QStringList phrases) {
    if (!m_grammarDir) m_grammarDir = std::make_unique<QTemporaryDir>();
    const QString path = m_grammarDir->filePath(QStringLiteral("commands.fsg"));
    const QString dict = QDir(systemSttModelFolder()).filePath(QStringLiteral("cmudict-en-us.dict"));
    // Reading the dictionary and building the grammar happen on the pool so that the UI thread is
    // not held up; the lambda owns copies of its inputs.
    QFuture<QString> built = QtConcurrent::run(&backgroundPool(), [phrases, dict] { return grammarOf(phrases, dictionaryWords(dict)); });
    const QString grammar = co_await built;
    // An empty path is no error: listen() then starts without a grammar and hears freely.
    if (grammar.isEmpty() || !m_grammarDir->isValid()) co_return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) co_return QByteArray();
    file.write(grammar.toUtf8());
    file.close();
    co_return path.toUtf8();
  }

  QString m_source;
  QStringList m_keyphrases;
  std::unique_ptr<WindowsSpeechChannel::Claim> m_claim;
#ifdef HALVIX_HAVE_GSTREAMER
  std::shared_ptr<ListenRun> m_run;
#else
  std::shared_ptr<bool> m_run;
#endif
  // Created when a grammar or keyphrase list is first needed, then reused with the files
  // overwritten. The folder is deleted with the engine.
  std::unique_ptr<QTemporaryDir> m_grammarDir;
};

}  // namespace

std::unique_ptr<SttEngine> createSystemSttEngine(QString sourceDescription) {
  // Only stores the source. A missing recogniser or model shows in prepare(), and a source that
  // does not open shows in listen().
  return std::make_unique<SystemSttEngine>(std::move(sourceDescription));
}

std::unique_ptr<SttEngine> createUnavailableSttEngine(SttEngineKind kind) {
  return std::make_unique<UnavailableSttEngine>(kind);
}
