/*
 * Shows one speech-to-text engine: whether it can run, its language, its model, a live test, and
 * whether it is the default. load() gathers the engine's descriptor, the preferred locale and the
 * priority order into members, and render() rebuilds the page from them. The whisper-cli engine
 * also needs a program on the computer, so its state is read on loading and again after a program
 * is picked. A test runs as a coroutine over an engine that the screen owns. Its listeners can
 * fire after that test or the screen has ended, so they check a QPointer and a generation number
 * before they touch the page.
 */
#include "features/settings/presentation/voice/stt_engine_detail_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/voice_assist/stt/whisper_cli_setup.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/settings/presentation/voice/voice_page.h"
#include "features/settings/presentation/widgets/on_device_models_status.h"
#include "features/settings/presentation/widgets/use_ai_parts.h"
#include "features/voice_ai/speech/speech_language.h"
#include "l10n/keys/settings.h"
#include "l10n/keys/whisper.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace {

// One region for each language, so a match by language code has a single answer: a preferred pt-PT
// ends on pt-BR when both give the code pt. With two regions of one language, the order of this
// list would decide. It is also the order in the dropdown.
const char* const kSttBuiltInLocales[] = {"en-US", "fa-IR", "es-ES", "fr-FR", "de-DE", "it-IT",
                                          "pt-BR", "nl-NL", "ru-RU", "zh-CN", "ja-JP", "ko-KR",
                                          "ar-SA", "tr-TR", "hi-IN", "pl-PL", "uk-UA", "sv-SE"};

// One chooser for the whole process, created empty on first use. It is returned by reference so
// that setProgramChooser() can replace it.
SttEngineDetailScreen::ProgramChooser& programChooser() {
  static SttEngineDetailScreen::ProgramChooser chooser;
  return chooser;
}

// The dialog blocks in its own event loop until it is closed, so nothing is awaited here; the
// coroutine form is there to fit ProgramChooser. Cancelling gives an empty path, which becomes no
// value.
QCoro::Task<std::optional<QString>> askForProgram(QWidget* parent) {
  const QString path = QFileDialog::getOpenFileName(parent, AppLocalizations::of(parent).text(tx::settingsWhisperChooseProgram),
                                                    QStringLiteral("/usr/local/bin"));
  if (path.isEmpty()) co_return std::nullopt;
  co_return path;
}

// The name serves twice: "stt-detail-model-card" for the card and "stt-detail-model-card-title"
// for its heading. The layout makes the body a child of the card, so the caller no longer has to
// delete it.
QWidget* sttSection(const QString& title, QWidget* body, const QString& name) {
  const HalvixColors c = hv(body);
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  col->addWidget(use_ai_parts::text(title, 13, 700, c.textMuted, name + QStringLiteral("-title")));
  col->addWidget(body);
  return voice_page::card(inner, name);
}

}  // namespace

SttEngineDetailScreen::SttEngineDetailScreen(SttEngineKind kind, EngineBuilder buildTestEngine, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_build(std::move(buildTestEngine)) {
  setObjectName(QStringLiteral("stt-engine-detail-screen"));
  // Without a builder from the caller, tests run on the engine that buildEngine() makes for this
  // kind.
  if (!m_build) m_build = [](SttEngineKind k) { return buildEngine(k); };
  // Decides which help text stands above the language dropdown. The dropdown itself is offered
  // either way.
  m_autoDetect = kind == SttEngineKind::whisper || kind == SttEngineKind::whisperCli || kind == SttEngineKind::backendCloud;
  // The descriptor is not known yet, so the page opens with the fallback title, and load() sets
  // the real one.
  m_column = voice_page::build(this, title()).column;
  render();
  fireAndForget(load(), QStringLiteral("stt_engine_detail.load"));
}

// Runs while the members still exist. QPointers to the screen are not null yet at this point, so
// it is the cleared listener and the raised generation that keep a late callback off the page.
SttEngineDetailScreen::~SttEngineDetailScreen() { disposeTestEngine(); }

QString SttEngineDetailScreen::title() const {
  return m_descriptor ? m_descriptor->title : AppLocalizations::of(this).text(tx::settingsSttSpeechEngineFallbackTitle);
}

// Builds the dropdown's list, and puts the preferred locale in front when neither its id nor its
// language is there. With fr-FR in the list, fr-CA adds nothing because the language is covered,
// while da-DK becomes the first entry. An empty or absent locale leaves the built-in list as it
// is.
QList<SttLanguageOption> SttEngineDetailScreen::languageOptions(const std::optional<QString>& effective) {
  QList<SttLanguageOption> out;
  for (const char* id : kSttBuiltInLocales) {
    const QString localeId = QString::fromLatin1(id);
    out.append({localeId, sttLanguageDisplayName(localeId)});
  }
  if (effective && !effective->isEmpty()) {
    const QString code = sttLanguageCodeOf(*effective);
    const bool known = std::any_of(out.begin(), out.end(), [&](const SttLanguageOption& o) {
      return o.id == *effective || sttLanguageCodeOf(o.id) == code;
    });
    if (!known) out.prepend({*effective, sttLanguageDisplayName(*effective)});
  }
  return out;
}

// Two passes, so an exact id further down wins over an earlier entry that shares just the
// language. The result is the option's own id, not the one asked for: en-GB gives en-US, which
// languageBlock() can then find by comparing ids. Without a match there is no value.
std::optional<QString> SttEngineDetailScreen::matchOption(const std::optional<QString>& localeId,
                                                          const QList<SttLanguageOption>& options) {
  if (!localeId) return std::nullopt;
  for (const SttLanguageOption& o : options)
    if (o.id == *localeId) return o.id;
  const QString code = sttLanguageCodeOf(*localeId);
  for (const SttLanguageOption& o : options)
    if (sttLanguageCodeOf(o.id) == code) return o.id;
  return std::nullopt;
}

// Applies to each screen of this kind in the process. Setting an empty chooser brings the file
// dialog back.
void SttEngineDetailScreen::setProgramChooser(ProgramChooser chooser) { programChooser() = std::move(chooser); }

// For most kinds an available descriptor is enough. whisper-cli also needs a program, a model, and
// a program that still passes its check, all three taken from readWhisperStatus().
bool SttEngineDetailScreen::ready() const {
  if (!m_descriptor || !m_descriptor->available) return false;
  if (m_kind != SttEngineKind::whisperCli) return true;
  return m_whisperProgram && m_whisperModel && !m_whisperProgramChanged;
}

// Fills the three whisper members together after the await and does not render; the callers do
// that once their own state is set.
QCoro::Task<> SttEngineDetailScreen::readWhisperStatus() {
  const QPointer<SttEngineDetailScreen> self(this);
  const WhisperCliStatus status = co_await WhisperCliSetup::readStatus();
  if (!self) co_return;
  m_whisperProgram = status.binaryPath;
  m_whisperModel = status.modelPath;
  // The check needs a path, so it is skipped when there is none, and the program then counts as
  // missing and not as changed.
  m_whisperProgramChanged = status.binaryPath && !WhisperCliSetup::programStillVerified(*status.binaryPath);
}

QCoro::Task<> SttEngineDetailScreen::chooseProgram() {
  if (m_choosingProgram) co_return;
  const QPointer<SttEngineDetailScreen> self(this);
  // A copy, so the chooser stays alive through the await even if setProgramChooser() replaces the
  // shared one meanwhile.
  const ProgramChooser chooser = programChooser() ? programChooser() : ProgramChooser(askForProgram);
  const std::optional<QString> path = co_await chooser(this);
  if (!self || !path) co_return;
  // Set after a path has come back, so cancelling leaves the page as it was, with an earlier error
  // still showing.
  m_choosingProgram = true;
  m_programError.reset();
  render();
  const bool kept = co_await WhisperCliSetup::chooseLocalProgram(*path);
  if (!self) co_return;
  if (!kept) m_programError = AppLocalizations::of(this).text(tx::settingsWhisperProgramRefused, *path);
  // Read again whether or not the program was accepted, because the page shows the program the
  // setup reports and not the path just picked.
  co_await readWhisperStatus();
  if (!self) co_return;
  m_choosingProgram = false;
  render();
}

QCoro::Task<> SttEngineDetailScreen::load() {
  const QPointer<SttEngineDetailScreen> self(this);
  const std::vector<SttEngineKind> order = co_await m_service.priority();
  if (!self) co_return;
  // Read before m_loading is cleared, or the first real render would report a missing program that
  // is in fact set.
  if (m_kind == SttEngineKind::whisperCli) {
    co_await readWhisperStatus();
    if (!self) co_return;
  }
  // If no engine of this kind is described, this stays empty and render() keeps to the spinner.
  std::optional<SttEngineDescriptor> descriptor;
  for (const SttEngineDescriptor& d : describeAllEngines())
    if (d.kind == m_kind) descriptor = d;
  const QString effective = m_service.effectiveLocaleId();
  // An empty locale means none is preferred. Turned into no value here, it never reaches the
  // matching as a language of its own.
  const std::optional<QString> localeId = effective.isEmpty() ? std::nullopt : std::optional<QString>(effective);
  m_descriptor = descriptor;
  m_options = languageOptions(localeId);
  // Needs the finished list, since the selected id has to be one of its entries.
  m_selectedLocale = matchOption(localeId, m_options);
  // The first engine in the priority order counts as the default. An empty order gives no default,
  // so the page offers to make this engine the default if it is available.
  m_defaultKind = order.empty() ? std::nullopt : std::optional<SttEngineKind>(order.front());
  m_loading = false;
  if (auto* frame = findChild<DashboardScaffold*>()) frame->setTitle(title());
  render();
}

// A test under way keeps the locale it was started with; the new choice counts from the next
// startTest().
void SttEngineDetailScreen::pickLocale(const QString& localeId) {
  m_selectedLocale = localeId;
  m_service.setPreferredLocale(localeId);
  render();
}

void SttEngineDetailScreen::makeDefault() {
  m_service.setEngineKind(m_kind);
  // Set here instead of reading the priority order again, so the star changes in the render that
  // follows.
  m_defaultKind = m_kind;
  render();
  const QString engine = m_descriptor ? m_descriptor->title : sttEngineKindName(m_kind);
  HalvixSnackbar::show(this, AppLocalizations::of(this).text(tx::settingsSttDefaultEngineSet, engine), HalvixTone::success);
}

QCoro::Task<> SttEngineDetailScreen::startTest() {
  // Held from here until prepare() has answered or something throws, so a second press does not
  // start another engine in between.
  if (m_starting) co_return;
  const QPointer<SttEngineDetailScreen> self(this);
  m_starting = true;
  m_testError.reset();
  m_transcript.clear();
  render();
  try {
    disposeTestEngine();
    // Gives this test a number of its own. If the last test was 4 and its engine is still there,
    // disposing of it makes 5 and this line makes 6, so listeners that hold 4 no longer match.
    const quint64 generation = ++m_testGeneration;
    m_testEngine = m_build(m_kind);
    SttEngine* engine = m_testEngine.get();
    // The engine keeps this listener: a message it has after it became
    // ready ends the test with that message.
    auto lastError = std::make_shared<QString>();
    // The message sits behind a shared pointer because the listener can outlive this coroutine.
    // While the engine is starting, a message is noted and nothing more, as the answer from
    // prepare() decides what to show.
    engine->setErrorListener([self, generation, lastError](const QString& message) {
      *lastError = message;
      if (!self || self->m_testGeneration != generation || self->m_starting) return;
      self->m_listening = false;
      self->m_testError = message;
      self->render();
    });
    // Without a selected locale the engine gets an empty one.
    const QString locale = m_selectedLocale.value_or(QString());
    const SttReadiness readiness = co_await engine->prepare(locale);
    // The plain engine pointer is good as long as the screen exists and the generation is
    // unchanged, so both are checked before it is used again.
    if (!self || self->m_testGeneration != generation) co_return;
    if (!readiness.ready) {
      // The most telling text wins: the reason prepare() gives, then the last message the listener
      // noted, then a general one.
      const QString message = !readiness.error.isEmpty() ? readiness.error
                              : !lastError->isEmpty()    ? *lastError
                                                         : AppLocalizations::of(this).text(tx::settingsSttEngineCouldNotStart);
      m_starting = false;
      m_testError = message;
      render();
      co_return;
    }
    // Cleared before listening begins, since the error listener ignores messages while it is set.
    // The render swaps the Test button for Stop before the wait on listen().
    m_starting = false;
    m_listening = true;
    render();
    const QStringList noPhrases;
    // Each result replaces the transcript, so partial text gives way to the next one. The final
    // result ends the listening state, which brings the Test button back and leaves the words on
    // the page.
    const SttResultListener onResult = [self, generation](const QString& text, bool final) {
      if (!self || self->m_testGeneration != generation) return;
      self->m_transcript = text;
      if (final) self->m_listening = false;
      self->render();
    };
    co_await engine->listen(locale, noPhrases, onResult);
  } catch (const std::exception& e) {
    if (!self) co_return;
    AppErrors::reportCaught(QStringLiteral("stt_engine_detail.test"));
    // The throw may come from building, preparing or listening, so both flags are reset whichever
    // of them was set.
    m_starting = false;
    m_listening = false;
    m_testError = AppLocalizations::of(this).text(tx::settingsSttTestFailed, QString::fromUtf8(e.what()));
    render();
  }
}

// Unlike disposeTestEngine(), this keeps the generation and the listeners, so a last result still
// passes the check in startTest().
void SttEngineDetailScreen::stopTest() {
  m_listening = false;
  render();
  // The engine stays: what it heard still arrives as its final result.
  if (m_testEngine) m_testEngine->finish();
}

void SttEngineDetailScreen::disposeTestEngine() {
  // Taken out of the member first, so a callback during the teardown finds no engine there. The
  // generation goes up and the listener is removed before stop(), so a result that stop() brings
  // out is dropped. The engine is destroyed when this function ends.
  std::unique_ptr<SttEngine> engine = std::move(m_testEngine);
  if (!engine) return;
  ++m_testGeneration;
  engine->setErrorListener({});
  engine->stop();
}

void SttEngineDetailScreen::render() {
  voice_page::clear(m_column);
  // The blocks below use m_descriptor without a check of their own, and this return is what allows
  // it.
  if (m_loading || !m_descriptor) {
    voice_page::showSpinner(m_column, QStringLiteral("stt-detail-loading"));
    return;
  }
  m_column->addWidget(statusBlock());
  m_column->addWidget(languageBlock());
  if (m_kind == SttEngineKind::whisperCli) m_column->addWidget(programBlock());
  m_column->addWidget(modelBlock());
  m_column->addWidget(testBlock());
  m_column->addWidget(defaultBlock());
  m_column->addStretch(1);
}

QWidget* SttEngineDetailScreen::statusBlock() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* line = new QHBoxLayout;
  const bool isReady = ready();
  const QColor colour = isReady ? c.success : c.alert;
  line->addWidget(use_ai_parts::icon(isReady ? QStringLiteral("check_circle") : QStringLiteral("info"), 20, colour),
                  0, Qt::AlignTop);
  // The engine's own reason is preferred over the general text. For whisper-cli a changed program
  // is tested first: its path is still set, so it would otherwise be reported as a missing model.
  QString status = isReady ? t.text(tx::settingsSttReadyOnDevice)
                           : m_descriptor->unavailableReason.value_or(t.text(tx::settingsSttNotAvailableOnDevice));
  // What whisper-cli still lacks, in the order the page sets it up.
  if (!isReady && m_descriptor->available && m_kind == SttEngineKind::whisperCli)
    status = m_whisperProgramChanged ? t.text(tx::whisperCliProgramChanged)
             : !m_whisperProgram     ? t.text(tx::settingsWhisperNeedsProgram)
                                     : t.text(tx::settingsWhisperNeedsModel);
  line->addWidget(voice_page::label(status, 13.5, 600, colour, QStringLiteral("stt-detail-status")), 1);
  col->addLayout(line);
  col->addWidget(voice_page::label(m_descriptor->description, 12.5, 400, c.textMuted,
                                   QStringLiteral("stt-detail-description")));
  return voice_page::card(inner, QStringLiteral("stt-detail-status-card"));
}

QWidget* SttEngineDetailScreen::languageBlock() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  col->addWidget(voice_page::label(m_autoDetect ? t.text(tx::settingsSttAutoDetectHelp) : t.text(tx::settingsSttListensHelp), 12.5, 400,
                                   c.textMuted, QStringLiteral("stt-detail-language-help")));
  QStringList names;
  // Stays without a value when no option matches, so the dropdown opens with nothing chosen.
  std::optional<int> selected;
  for (int i = 0; i < m_options.size(); ++i) {
    names << m_options[i].name;
    if (m_selectedLocale && m_options[i].id == *m_selectedLocale) selected = i;
  }
  const QPointer<SttEngineDetailScreen> self(this);
  // The callback keeps its own copy, so an index means the entry that was shown even if m_options
  // has been replaced since.
  const QList<SttLanguageOption> options = m_options;
  auto* dropdown = new HalvixDropdown(names, selected, [self, options](int index) {
    if (self && index >= 0 && index < options.size()) self->pickLocale(options[index].id);
  }, t.text(tx::settingsLanguage));
  dropdown->setObjectName(QStringLiteral("stt-detail-language"));
  col->addWidget(dropdown);
  return sttSection(t.text(tx::settingsSttRecognitionLanguage), body, QStringLiteral("stt-detail-language-card"));
}

QWidget* SttEngineDetailScreen::modelBlock() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // The dash stays for a kind with no model text of its own, which is windowsUwp here; its note
  // stays empty and is left out below.
  QString label = QStringLiteral("—");
  QString note;
  switch (m_kind) {
    case SttEngineKind::whisper:
    case SttEngineKind::whisperCli:
      label = t.text(tx::settingsSttWhisperModelLabel);
      note = t.text(tx::settingsSttWhisperModelNote);
      break;
    case SttEngineKind::system:
      label = t.text(tx::settingsSttDeviceRecognizerLabel);
      note = t.text(tx::settingsSttDeviceRecognizerNote);
      break;
    case SttEngineKind::backendCloud:
      label = t.text(tx::settingsSttCloudLabel);
      note = t.text(tx::settingsSttCloudNote);
      break;
    case SttEngineKind::windowsUwp:
      break;
  }
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* line = new QHBoxLayout;
  line->addWidget(use_ai_parts::icon(QStringLiteral("memory"), 20, c.primary), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->addWidget(voice_page::label(label, 13.5, 600, c.text, QStringLiteral("stt-detail-model")));
  if (!note.isEmpty())
    texts->addWidget(voice_page::label(note, 12, 400, c.textMuted, QStringLiteral("stt-detail-model-note")));
  line->addLayout(texts, 1);
  col->addLayout(line);
  const QPointer<SttEngineDetailScreen> self(this);
  auto* download = new HalvixButton(t.text(tx::settingsVoiceDownloadSpeechModels), [self] {
    if (!self) return;
    const QString slot = QStringLiteral("stt");
    const QList<ModelTask> extra;
    const OnDeviceModelPicker picker;
    fireAndForget(openOnDeviceModels(self, ModelTask::stt, slot, extra, picker), QStringLiteral("stt_engine_detail.download"));
  }, HalvixButtonVariant::secondary);
  download->setObjectName(QStringLiteral("stt-detail-download"));
  download->setIcon(use_ai_parts::buttonIcon(QStringLiteral("download"), 16, c.text));
  col->addWidget(download, 0, Qt::AlignLeft);
  return sttSection(t.text(tx::settingsSttModel), body, QStringLiteral("stt-detail-model-card"));
}

QWidget* SttEngineDetailScreen::programBlock() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* line = new QHBoxLayout;
  line->addWidget(use_ai_parts::icon(QStringLiteral("computer"), 20, c.primary), 0, Qt::AlignTop);
  // Without a program, the same label says so in the muted colour.
  QLabel* path = voice_page::label(m_whisperProgram.value_or(t.text(tx::settingsWhisperNoProgram)), 13, 600,
                                   m_whisperProgram ? c.text : c.textMuted, QStringLiteral("stt-detail-program-path"));
  // Lets the user mark and copy the path.
  path->setTextInteractionFlags(Qt::TextSelectableByMouse);
  line->addWidget(path, 1);
  col->addLayout(line);
  col->addWidget(voice_page::label(t.text(tx::settingsWhisperProgramHelp), 12, 400, c.textMuted,
                                   QStringLiteral("stt-detail-program-help")));
  // The error stays through later renders until another path is picked in chooseProgram().
  if (m_programError)
    col->addWidget(voice_page::label(*m_programError, 12.5, 500, c.alert, QStringLiteral("stt-detail-program-error")));
  const QPointer<SttEngineDetailScreen> self(this);
  auto* choose = new HalvixButton(t.text(tx::settingsWhisperChooseProgram), [self] {
    if (self) fireAndForget(self->chooseProgram(), QStringLiteral("stt_engine_detail.choose_program"));
  }, HalvixButtonVariant::secondary);
  choose->setObjectName(QStringLiteral("stt-detail-choose-program"));
  choose->setIcon(use_ai_parts::buttonIcon(QStringLiteral("search"), 16, c.text));
  // The button is new at each render, so its busy look is taken from the member.
  choose->setLoading(m_choosingProgram);
  col->addWidget(choose, 0, Qt::AlignLeft);
  return sttSection(t.text(tx::settingsWhisperProgram), body, QStringLiteral("stt-detail-program-card"));
}

QWidget* SttEngineDetailScreen::testBlock() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  col->addWidget(voice_page::label(m_listening ? t.text(tx::settingsSttListeningNow) : t.text(tx::settingsSttTestHelp), 12.5, 400,
                                   c.textMuted, QStringLiteral("stt-detail-test-help")));
  // Stays on the page after the test ends, until the next startTest() clears it.
  if (!m_transcript.isEmpty()) {
    QLabel* words = voice_page::label(QStringLiteral("“") + m_transcript + QStringLiteral("”"), 16, 600, c.text,
                                      QStringLiteral("stt-detail-transcript"));
    // The words read in their own direction, whatever the page's is.
    words->setLayoutDirection(m_transcript.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    // Leading follows the direction set just above, so Persian or Arabic words start at the right
    // even on a left-to-right page.
    words->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    col->addWidget(use_ai_parts::tinted(words, c.border, 0.0, 1.0, QStringLiteral("stt-detail-transcript-box")));
  }
  if (m_testError)
    col->addWidget(voice_page::label(*m_testError, 12.5, 500, c.alert, QStringLiteral("stt-detail-test-error")));
  const QPointer<SttEngineDetailScreen> self(this);
  HalvixButton* button = nullptr;
  // One button at a time: Stop while listening, otherwise Test, which also shows the starting
  // state.
  if (m_listening) {
    button = new HalvixButton(t.text(tx::settingsSttStop), [self] {
      if (self) self->stopTest();
    });
    button->setObjectName(QStringLiteral("stt-detail-stop"));
    button->setIcon(use_ai_parts::buttonIcon(QStringLiteral("stop"), 16, c.onPrimary));
  } else {
    button = new HalvixButton(m_starting ? t.text(tx::settingsSttStarting) : t.text(tx::settingsVoiceTest), [self] {
      if (self) fireAndForget(self->startTest(), QStringLiteral("stt_engine_detail.start_test"));
    });
    button->setObjectName(QStringLiteral("stt-detail-test"));
    button->setIcon(use_ai_parts::buttonIcon(QStringLiteral("mic"), 16, c.onPrimary));
    button->setLoading(m_starting);
    // Looks at the availability and not at ready(), so whisper-cli without a program can be
    // pressed too. If prepare() then answers that it is not ready, the message appears above the
    // button.
    button->setEnabled(m_descriptor->available && !m_starting);
  }
  col->addWidget(button, 0, Qt::AlignLeft);
  return sttSection(t.text(tx::settingsVoiceTest), body, QStringLiteral("stt-detail-test-card"));
}

QWidget* SttEngineDetailScreen::defaultBlock() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // An optional without a value differs from any kind, so with no default known this engine is not
  // marked as the default.
  const bool isDefault = m_defaultKind == m_kind;
  auto* body = new QWidget;
  auto* line = new QHBoxLayout(body);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  line->addWidget(use_ai_parts::icon(isDefault ? QStringLiteral("star") : QStringLiteral("star_outlined"), 22,
                                     isDefault ? c.accent : c.textMuted),
                  0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->addWidget(voice_page::label(isDefault ? t.text(tx::settingsSttIsDefaultEngine) : t.text(tx::settingsSttUseAsDefaultEngine), 13.5,
                                     600, c.text, QStringLiteral("stt-detail-default-title")));
  texts->addWidget(voice_page::label(
      isDefault ? t.text(tx::settingsSttDefaultSubtitleIsDefault) : t.text(tx::settingsSttDefaultSubtitleMakeDefault), 12, 400,
      c.textMuted, QStringLiteral("stt-detail-default-subtitle")));
  line->addLayout(texts, 1);
  // Left out when the engine is the default already or cannot run on this device.
  if (!isDefault && m_descriptor->available) {
    const QPointer<SttEngineDetailScreen> self(this);
    auto* set = new HalvixButton(t.text(tx::settingsSttSetDefault), [self] {
      if (self) self->makeDefault();
    }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
    set->setObjectName(QStringLiteral("stt-detail-set-default"));
    line->addWidget(set);
  }
  return sttSection(t.text(tx::settingsSttDefaultEngineSection), body, QStringLiteral("stt-detail-default-card"));
}
