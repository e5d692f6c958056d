/*
 * Builds the conversational speech page from one config held in memory, and builds it anew when
 * that config, the test language or an open group changes. The constructor shows a spinner and
 * starts load(), which fetches the stored config and the computer's language and then draws the
 * real page. A control copies the current config with its own field changed and passes it to
 * update(), which keeps it, renders, and starts the save without waiting. Because each render
 * makes new widgets, the sample text, the test language and the open groups live in members. The
 * sample is spoken through a VoiceTtsService that the screen owns.
 */
#include "features/settings/presentation/voice/speech_events_settings_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_focus.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/message_format.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/voice_assist/tts/speech_events/speech_event_lexicon.h"
#include "core/voice_assist/tts/speech_events/speech_event_settings.h"
#include "core/voice_assist/tts/speech_events/tts_language.h"
#include "features/settings/presentation/voice/voice_page.h"
#include "features/settings/presentation/widgets/use_ai_parts.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/settings.h"
#include "l10n/keys/voice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Ties a category to the key that ends its group's object name, such as
// "speech-events-group:pauses". Titles are left out because they are translated text, picked in
// eventsCard() at render time.
struct EventGroupLook {
  SpeechEventCategory category;
  const char* key;
};

// The order here is the order on the page. The index of an entry doubles as its id in
// m_openGroups, so ids 0 to 3 are taken.
constexpr EventGroupLook kEventGroups[] = {{SpeechEventCategory::pause, "pauses"},
                                           {SpeechEventCategory::disfluency, "disfluency"},
                                           {SpeechEventCategory::breath, "breath"},
                                           {SpeechEventCategory::prosody, "prosody"}};
// Id of the limits card in m_openGroups, the first one after the four event groups. A fifth entry
// in kEventGroups would also get id 4, and the two would then open and close together unless this
// number moves up.
constexpr int kLimitsGroup = 4;

// Rounds instead of cutting off, because 0.29 * 100.0 comes out just under 29 in a double and a
// plain cast would show 28.
int speechPercent(double intensity) { return int(std::lround(intensity * 100.0)); }

}  // namespace

// The column has to exist before render(), and render() runs before load() so that the spinner is
// up first. QCoro tasks start at once, so load() runs up to its first suspension inside this
// constructor.
SpeechEventsSettingsScreen::SpeechEventsSettingsScreen(VoiceTtsService::EngineFactory engines,
                                                       std::function<QString()> platformLanguage, QWidget* parent)
    : QWidget(parent),
      m_service(std::make_unique<VoiceTtsService>(std::move(engines))),
      m_platformLanguage(std::move(platformLanguage)) {
  // Calling an empty std::function throws, so the fallback is put in place here and load() can
  // call it without a check.
  if (!m_platformLanguage) m_platformLanguage = [] { return VoiceTtsService::_platformLanguageTag(); };
  setObjectName(QStringLiteral("speech-events-screen"));
  m_column = voice_page::build(this, AppLocalizations::of(this).text(tx::settingsSpeechEventsTitle)).column;
  render();
  fireAndForget(load(), QStringLiteral("speech_events.load"));
}

SpeechEventsSettingsScreen::~SpeechEventsSettingsScreen() = default;

QCoro::Task<> SpeechEventsSettingsScreen::load() {
  // The screen can be closed while the settings are being read. The coroutine outlives it, and the
  // QPointer then turns null, so it has to be tested after the await and before any member is
  // used.
  const QPointer<SpeechEventsSettingsScreen> self(this);
  const SpeechEventConfig config = co_await SpeechEventSettings::load();
  if (!self) co_return;
  const QString code = foldTtsLanguage(m_platformLanguage());
  m_config = config;
  // When folding the computer's tag gives nothing, the test language starts as English, so the
  // test row has a current language from the first real render.
  m_testLanguage = code.isEmpty() ? QStringLiteral("en") : code;
  // Cleared before render(), which would otherwise draw the spinner again.
  m_loading = false;
  render();
}

// The test language is added even when it has no word list, so the picker can show it as the
// current one. With word lists for de and en, a test language of sv gives de, en, sv, while a test
// language of en gives de, en because the duplicate is dropped. Sorting is by code, not by the
// name shown.
QStringList SpeechEventsSettingsScreen::languages() const {
  QStringList out = SpeechEventLexicon::supportedLanguages();
  if (!m_testLanguage.isEmpty()) out << m_testLanguage;
  out.removeAll(QString());
  out.removeDuplicates();
  std::sort(out.begin(), out.end());
  return out;
}

// Text that is empty or all spaces gives way to the default sample in the app's language. The
// trimming is done on a copy, so m_sample keeps what was typed and the field can be refilled with
// it unchanged.
QString SpeechEventsSettingsScreen::sampleText() const {
  const QString text = m_sample.trimmed();
  return text.isEmpty() ? AppLocalizations::of(this).text(tx::voiceSpeechEventsDefaultSample) : text;
}

// Takes a complete config, not a difference. Callers start from m_config as it is at that moment
// and change their own field; a config built from an older copy would undo whatever changed in
// between.
void SpeechEventsSettingsScreen::update(const SpeechEventConfig& config) {
  m_config = config;
  render();
  fireAndForget(SpeechEventSettings::save(config), QStringLiteral("speech_events.save"));
}

// The change carries the whole set of enabled events, so the current set is copied, edited and put
// back. Inserting an event that is present, or erasing one that is absent, leaves the set as it
// was, but the page is still rendered and saved.
void SpeechEventsSettingsScreen::toggleEvent(SpeechEvent event, bool on) {
  std::set<SpeechEvent> events = m_config.enabledEvents();
  if (on)
    events.insert(event);
  else
    events.erase(event);
  SpeechEventConfig::Changes changes;
  changes.enabledEvents = events;
  update(m_config.copyWith(changes));
}

// The test language is not part of the config, so nothing is saved. The render is needed because
// the test row shows the language and the disfluency group's subtitle depends on it.
void SpeechEventsSettingsScreen::setTestLanguage(const QString& language) {
  m_testLanguage = language;
  render();
}

QCoro::Task<bool> SpeechEventsSettingsScreen::test() {
  const QPointer<SpeechEventsSettingsScreen> self(this);
  // Waits for an earlier sample to stop before the next one starts. Gives false when the screen
  // went away in the meantime; otherwise the answer is the one speakFor() gives.
  co_await m_service->stop();
  if (!self) co_return false;
  // Read after the stop, so an edit or a language picked during that wait still counts. Both
  // values are locals of the coroutine and stay alive for as long as speakFor() is awaited here.
  const QString text = sampleText();
  const std::optional<QString> language = m_testLanguage;
  co_return co_await m_service->speakFor(text, language);
}

// The switch has no default, which lets a compiler with switch warnings on point out a new event
// that has no label.
QString SpeechEventsSettingsScreen::eventLabel(SpeechEvent event) const {
  const AppLocalizations& t = AppLocalizations::of(this);
  switch (event) {
    case SpeechEvent::pauseShort: return t.text(tx::settingsSpeechEventPauseShort);
    case SpeechEvent::pauseMedium: return t.text(tx::settingsSpeechEventPauseMedium);
    case SpeechEvent::pauseLong: return t.text(tx::settingsSpeechEventPauseLong);
    case SpeechEvent::filler: return t.text(tx::settingsSpeechEventFiller);
    case SpeechEvent::hesitation: return t.text(tx::settingsSpeechEventHesitation);
    case SpeechEvent::breathIn: return t.text(tx::settingsSpeechEventBreathIn);
    case SpeechEvent::breathOut: return t.text(tx::settingsSpeechEventBreathOut);
    case SpeechEvent::sigh: return t.text(tx::settingsSpeechEventSigh);
    case SpeechEvent::laugh: return t.text(tx::settingsSpeechEventLaugh);
    case SpeechEvent::chuckle: return t.text(tx::settingsSpeechEventChuckle);
    case SpeechEvent::backchannel: return t.text(tx::settingsSpeechEventBackchannel);
    case SpeechEvent::falseStart: return t.text(tx::settingsSpeechEventFalseStart);
    case SpeechEvent::selfRepair: return t.text(tx::settingsSpeechEventSelfRepair);
    case SpeechEvent::repetition: return t.text(tx::settingsSpeechEventRepetition);
    case SpeechEvent::emphasis: return t.text(tx::settingsSpeechEventEmphasis);
    case SpeechEvent::slower: return t.text(tx::settingsSpeechEventSlower);
    case SpeechEvent::faster: return t.text(tx::settingsSpeechEventFaster);
    case SpeechEvent::whisper: return t.text(tx::settingsSpeechEventWhisper);
    case SpeechEvent::soft: return t.text(tx::settingsSpeechEventSofter);
    case SpeechEvent::louder: return t.text(tx::settingsSpeechEventLouder);
  }
  // Reached for a value outside the listed events; the row and its accessible name would then be
  // empty.
  return {};
}

// Gives the line under the style dropdown. It is worked out at render time, so it follows the
// dropdown because a new style goes through update().
QString SpeechEventsSettingsScreen::styleBlurb(SpeechStyle style) const {
  const AppLocalizations& t = AppLocalizations::of(this);
  switch (style) {
    case SpeechStyle::professional: return t.text(tx::settingsSpeechStyleProfessional);
    case SpeechStyle::casual: return t.text(tx::settingsSpeechStyleCasual);
    case SpeechStyle::storyteller: return t.text(tx::settingsSpeechStyleStoryteller);
    case SpeechStyle::assistant: return t.text(tx::settingsSpeechStyleAssistant);
    case SpeechStyle::presenter: return t.text(tx::settingsSpeechStylePresenter);
    case SpeechStyle::neutral: return t.text(tx::settingsSpeechStyleNeutral);
  }
  return {};
}

void SpeechEventsSettingsScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // A change made anew the whole page: the keys come back to the control
  // that made it (a slider moved step by step from the keyboard).
  const HalvixFocusKeeper keep(this);
  // The caption is among the widgets about to be cleared. Dropping the pointer first keeps
  // showAmount() from writing to an old label, and it stays null when speech events are off, since
  // styleCard() is not built then.
  m_amountCaption = nullptr;
  voice_page::clear(m_column);
  // Until load() is done, m_config holds a default config. Showing the controls this early would
  // let a tap save those defaults over the stored settings.
  if (m_loading) {
    voice_page::showSpinner(m_column, QStringLiteral("speech-events-loading"));
    return;
  }
  m_column->addWidget(voice_page::card(voice_page::label(t.text(tx::settingsSpeechEventsIntro), 13, 400, c.text,
                                                         QStringLiteral("speech-events-intro-text")),
                                       QStringLiteral("speech-events-intro")));
  auto* master = new QWidget;
  auto* ml = new QHBoxLayout(master);
  ml->setContentsMargins(0, 0, 0, 0);
  auto* mt = new QVBoxLayout;
  mt->addWidget(use_ai_parts::text(t.text(tx::settingsVoiceNaturalSpeech), 14, 600, c.text));
  mt->addWidget(voice_page::label(m_config.enabled() ? t.text(tx::settingsSpeechEventsMasterOn) : t.text(tx::settingsSpeechEventsMasterOff),
                                  12, 400, c.textMuted, QStringLiteral("speech-events-master-subtitle")));
  ml->addLayout(mt, 1);
  const QPointer<SpeechEventsSettingsScreen> self(this);
  // Here and in the other callbacks the config is read when the control is used, through the
  // guarded pointer, and not captured when the widget is built.
  auto* masterSwitch = new HalvixSwitch(m_config.enabled(), [self](bool on) {
    if (!self) return;
    SpeechEventConfig::Changes changes;
    changes.enabled = on;
    self->update(self->m_config.copyWith(changes));
  });
  masterSwitch->setObjectName(QStringLiteral("speech-events-master"));
  masterSwitch->setAccessibleName(t.text(tx::settingsVoiceNaturalSpeech));
  ml->addWidget(masterSwitch);
  m_column->addWidget(voice_page::card(master, QStringLiteral("speech-events-master-card")));
  // With the feature off, the four cards that tune it are not built. The test card below stays, so
  // a sample can be spoken in either state.
  if (m_config.enabled()) {
    m_column->addWidget(styleCard());
    m_column->addWidget(eventsCard());
    m_column->addWidget(limitsCard());
    m_column->addWidget(audibleCard());
  }
  m_column->addWidget(testCard());
  // Takes up the spare height, so the few cards left when the feature is off stay together at the
  // top.
  m_column->addStretch(1);
}

// Changes the one label in place while the slider moves. A full render here would replace the
// slider in the middle of the drag.
void SpeechEventsSettingsScreen::showAmount(int percent) {
  if (m_amountCaption) m_amountCaption->setText(AppLocalizations::of(this).text(tx::settingsSpeechEventsAmount, percent));
}

QWidget* SpeechEventsSettingsScreen::styleCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  col->addWidget(use_ai_parts::text(t.text(tx::settingsSpeechEventsSpeakingStyle), 12, 700, c.textMuted));
  QStringList labels;
  // A style that is not in the list leaves the first entry selected. The labels keep the order of
  // SpeechStyles::all(), because the callback turns the chosen index back into a style through
  // that same list.
  int selected = 0;
  for (int i = 0; i < int(SpeechStyles::all().size()); ++i) {
    labels << SpeechStyles::label(SpeechStyles::all()[i]);
    if (SpeechStyles::all()[i] == m_config.style()) selected = i;
  }
  const QPointer<SpeechEventsSettingsScreen> self(this);
  auto* styles = new HalvixDropdown(labels, selected, [self](int i) {
    if (!self || i < 0 || i >= int(SpeechStyles::all().size())) return;
    SpeechEventConfig::Changes changes;
    changes.style = SpeechStyles::all()[i];
    self->update(self->m_config.copyWith(changes));
  });
  styles->setObjectName(QStringLiteral("speech-events-style"));
  col->addWidget(styles);
  col->addWidget(voice_page::label(styleBlurb(m_config.style()), 12, 400, c.textMuted,
                                   QStringLiteral("speech-events-style-blurb")));
  m_amountCaption = use_ai_parts::text(t.text(tx::settingsSpeechEventsAmount, speechPercent(m_config.intensity())), 12, 700,
                                       c.textMuted, QStringLiteral("speech-events-amount"));
  col->addWidget(m_amountCaption);
  // Ten steps: the slider runs over 0..10 and shows each step at once; the
  // amount is stored when the drag ends.
  auto* slider = new HalvixSlider(std::round(m_config.intensity() * 10.0), 10, [self](qreal v) {
    // Preview during the drag: step 7 shows 70 in the caption, and m_config is untouched.
    if (self) self->showAmount(int(std::lround(v)) * 10);
  });
  slider->setOnChangeEnd([self](qreal v) {
    if (!self) return;
    SpeechEventConfig::Changes changes;
    // The divisor is 10.0 because whole-number division would turn each step below 10 into 0. Step
    // 7 is stored as 0.7 and read back as step 7. A stored 0.34 puts the slider on step 3 while
    // the caption says 34, until the slider is moved.
    changes.intensity = std::lround(v) / 10.0;
    self->update(self->m_config.copyWith(changes));
  });
  slider->setObjectName(QStringLiteral("speech-events-amount-slider"));
  slider->setKeySteps(1, 2);
  slider->setAccessibleName(t.text(tx::settingsSpeechEventsAmountSlider));
  // Same step-times-ten as the caption, so step 7 reads as 70 percent and not as 7.
  slider->setValueText([this](qreal v) { return AppLocalizations::of(this).text(tx::a11yPercent, qint64(std::lround(v) * 10)); });
  col->addWidget(slider);
  col->addWidget(voice_page::label(t.text(tx::settingsSpeechEventsAmountHelp), 12, 400, c.textMuted,
                                   QStringLiteral("speech-events-amount-help")));
  return voice_page::card(inner, QStringLiteral("speech-events-style-card"));
}

QWidget* SpeechEventsSettingsScreen::eventsCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  col->addWidget(use_ai_parts::text(t.text(tx::settingsSpeechEventsEvents), 12, 700, c.textMuted));
  const QPointer<SpeechEventsSettingsScreen> self(this);
  for (int g = 0; g < int(std::size(kEventGroups)); ++g) {
    const EventGroupLook group = kEventGroups[g];
    QString title;
    QString subtitle;
    switch (group.category) {
      case SpeechEventCategory::pause:
        title = t.text(tx::settingsSpeechEventsPauses);
        subtitle = t.text(tx::settingsSpeechEventsPausesBlurb);
        break;
      case SpeechEventCategory::disfluency:
        title = t.text(tx::settingsSpeechEventsDisfluency);
        // This subtitle follows the test language: when it has no word list, the text names its
        // code instead of giving the usual blurb.
        subtitle = SpeechEventLexicon::hasLanguage(m_testLanguage)
                       ? t.text(tx::settingsSpeechEventsDisfluencyBlurb)
                       : t.text(tx::settingsSpeechEventsDisfluencyNoLexicon, m_testLanguage);
        break;
      case SpeechEventCategory::breath:
        title = t.text(tx::settingsSpeechEventsBreathLaugh);
        subtitle = t.text(tx::settingsSpeechEventsBreathLaughBlurb);
        break;
      case SpeechEventCategory::prosody:
        title = t.text(tx::settingsSpeechEventsProsody);
        subtitle = t.text(tx::settingsSpeechEventsProsodyBlurb);
        break;
    }
    // The rows are passed as a function, which takes its group by value because the loop's own
    // copy ends with each pass. The open state goes in from m_openGroups and comes back through
    // the last callback under the same index.
    col->addWidget(voice_page::collapsible(
        title, subtitle,
        [this, group] {
          const HalvixColors cc = hv(this);
          const QPointer<SpeechEventsSettingsScreen> me(this);
          auto* body = new QWidget;
          auto* bl = new QVBoxLayout(body);
          bl->setContentsMargins(0, 0, 0, 0);
          // Goes through the full list and keeps this group's events, so rows follow the order of
          // SpeechEvents::all(). An event whose category is missing from kEventGroups gets no
          // switch.
          for (SpeechEvent event : SpeechEvents::all()) {
            if (SpeechEvents::category(event) != group.category) continue;
            auto* row = new QWidget;
            auto* rl = new QHBoxLayout(row);
            rl->setContentsMargins(0, 2, 0, 2);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(0);
            texts->addWidget(use_ai_parts::text(eventLabel(event), 13, 500, cc.text));
            texts->addWidget(use_ai_parts::text(u'[' + SpeechEvents::token(event) + u']', 11, 400, cc.textMuted));
            rl->addLayout(texts, 1);
            auto* toggle = new HalvixSwitch(m_config.enabledEvents().count(event) > 0, [me, event](bool on) {
              if (me) me->toggleEvent(event, on);
            });
            // Named by the token and not by the label, which changes with the app's language.
            toggle->setObjectName(QStringLiteral("speech-event:") + SpeechEvents::token(event));
            toggle->setAccessibleName(eventLabel(event));
            rl->addWidget(toggle);
            bl->addWidget(row);
          }
          return body;
        },
        QStringLiteral("speech-events-group:") + QString::fromLatin1(group.key), m_openGroups.count(g) > 0,
        [self, g](bool open) {
          // The group's state is noted before the render, which passes it back in. Without the
          // note, each open group would close at the next change anywhere on the page.
          if (!self) return;
          if (open)
            self->m_openGroups.insert(g);
          else
            self->m_openGroups.erase(g);
          self->render();
        }));
  }
  return voice_page::card(inner, QStringLiteral("speech-events-events-card"));
}

// The buttons work from the value at build time, so a row showing 5 asks for 4 or 6. That holds
// because onChanged leads to update(), whose render builds a new row around the new value. The
// range is kept by switching off a button at its end, not by clamping: a stored 25 with a maximum
// of 20 leaves minus on and plus off, so it can be stepped back down.
QWidget* SpeechEventsSettingsScreen::stepper(const QString& label, int value, int min, int max, const QString& name,
                                             std::function<void(int)> onChanged) {
  const HalvixColors c = hv(this);
  auto* row = new QWidget;
  row->setObjectName(name);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 2, 0, 2);
  line->addWidget(use_ai_parts::text(label, 13, 500, c.text), 1);
  auto* minus = new HalvixButton(QStringLiteral("−"), [onChanged, value] { onChanged(value - 1); },
                                 HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  minus->setObjectName(name + QStringLiteral("-minus"));
  minus->setEnabled(value > min);
  line->addWidget(minus);
  // Formatted for the app's locale, so the digits match the rest of the page.
  const QString shown = MessageFormat::formatInteger(AppLocalizations::of(this).localeName(), value);
  line->addWidget(use_ai_parts::text(shown, 13, 700, c.text, name + QStringLiteral("-value")));
  auto* plus = new HalvixButton(QStringLiteral("+"), [onChanged, value] { onChanged(value + 1); },
                                HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  plus->setObjectName(name + QStringLiteral("-plus"));
  plus->setEnabled(value < max);
  line->addWidget(plus);
  return row;
}

QWidget* SpeechEventsSettingsScreen::limitsCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const QPointer<SpeechEventsSettingsScreen> self(this);
  // Makes the handler for one limit from a pointer to its field in Changes, so the four steppers
  // share the same code and differ in the field they name.
  const auto change = [self](auto field) {
    return [self, field](int v) {
      if (!self) return;
      SpeechEventConfig::Changes changes;
      changes.*field = v;
      self->update(self->m_config.copyWith(changes));
    };
  };
  return voice_page::collapsible(
      t.text(tx::settingsSpeechEventsLimits), t.text(tx::settingsSpeechEventsLimitsBlurb),
      [this, change] {
        // Looked up again instead of capturing the outer reference, since this function may be
        // called after limitsCard() has returned.
        const AppLocalizations& tt = AppLocalizations::of(this);
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        // The total of cues and the words between them start at 1, while fillers and hesitations
        // start at 0 and can be ruled out altogether.
        col->addWidget(stepper(tt.text(tx::settingsSpeechEventsMaxCues), m_config.maxEventsPerUtterance(), 1, 20,
                               QStringLiteral("speech-events-max-cues"),
                               change(&SpeechEventConfig::Changes::maxEventsPerUtterance)));
        col->addWidget(stepper(tt.text(tx::settingsSpeechEventsMaxFillers), m_config.maxFillersPerUtterance(), 0, 6,
                               QStringLiteral("speech-events-max-fillers"),
                               change(&SpeechEventConfig::Changes::maxFillersPerUtterance)));
        col->addWidget(stepper(tt.text(tx::settingsSpeechEventsMaxHesitations), m_config.maxHesitationsPerUtterance(), 0, 6,
                               QStringLiteral("speech-events-max-hesitations"),
                               change(&SpeechEventConfig::Changes::maxHesitationsPerUtterance)));
        col->addWidget(stepper(tt.text(tx::settingsSpeechEventsMinWords), m_config.minWordsBetweenEvents(), 1, 20,
                               QStringLiteral("speech-events-min-words"),
                               change(&SpeechEventConfig::Changes::minWordsBetweenEvents)));
        return body;
      },
      QStringLiteral("speech-events-limits"), m_openGroups.count(kLimitsGroup) > 0, [self](bool open) {
        // Same bookkeeping as the event groups, under the id that follows theirs.
        if (!self) return;
        if (open)
          self->m_openGroups.insert(kLimitsGroup);
        else
          self->m_openGroups.erase(kLimitsGroup);
        self->render();
      });
}

// This switch sets a field of its own, apart from the set of enabled events, so it does not go
// through toggleEvent().
QWidget* SpeechEventsSettingsScreen::audibleCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* inner = new QWidget;
  auto* line = new QHBoxLayout(inner);
  line->setContentsMargins(0, 0, 0, 0);
  auto* texts = new QVBoxLayout;
  texts->addWidget(use_ai_parts::text(t.text(tx::settingsSpeechEventsAllowAudible), 14, 600, c.text));
  texts->addWidget(voice_page::label(t.text(tx::settingsSpeechEventsAllowAudibleBlurb), 12, 400, c.textMuted));
  line->addLayout(texts, 1);
  const QPointer<SpeechEventsSettingsScreen> self(this);
  auto* toggle = new HalvixSwitch(m_config.allowAudible(), [self](bool on) {
    if (!self) return;
    SpeechEventConfig::Changes changes;
    changes.allowAudible = on;
    self->update(self->m_config.copyWith(changes));
  });
  toggle->setObjectName(QStringLiteral("speech-events-audible"));
  toggle->setAccessibleName(t.text(tx::settingsSpeechEventsAllowAudible));
  line->addWidget(toggle);
  return voice_page::card(inner, QStringLiteral("speech-events-audible-card"));
}

QWidget* SpeechEventsSettingsScreen::testCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  col->addWidget(use_ai_parts::text(t.text(tx::settingsVoiceTestHeader), 12, 700, c.textMuted));
  HalvixTextFieldOptions options;
  options.label = t.text(tx::settingsSpeechEventsSampleLabel);
  options.hint = t.text(tx::settingsSpeechEventsSampleHint);
  options.maxLines = 4;
  auto* field = new HalvixTextField(options);
  field->setObjectName(QStringLiteral("speech-events-sample"));
  // Each render makes a new field, so the text is put back as it was typed. The change callback is
  // attached afterwards, so this refill is not taken for typing.
  field->setText(m_sample);
  const QPointer<SpeechEventsSettingsScreen> self(this);
  field->setOnChanged([self](const QString& text) {
    // Kept without a render, which would replace the field at each keystroke. sampleText() reads
    // it when a test runs.
    if (self) self->m_sample = text;
  });
  col->addWidget(field);
  voice_page::TestRow row;
  // languages() includes the test language once it is set, so the current code can be found among
  // the codes offered.
  row.codes = languages();
  row.current = m_testLanguage;
  row.pick = [self](const QString& code) { self->setTestLanguage(code); };
  row.test = [self] { return self->test(); };
  row.languageName = QStringLiteral("speech-events-language");
  row.testName = QStringLiteral("speech-events-test");
  row.task = QStringLiteral("speech_events.test");
  QHBoxLayout* line = voice_page::testRow(this, std::move(row));
  col->addLayout(line);
  col->addWidget(voice_page::label(t.text(tx::settingsSpeechEventsTestHelp), 12, 400, c.textMuted,
                                   QStringLiteral("speech-events-test-help")));
  return voice_page::card(inner, QStringLiteral("speech-events-test-card"));
}
