// The conversational speech page: what it shows on first open, how each
// control changes and stores the one configuration, and the sample spoken
// with it through the scripted system voice.

#include "voice_settings_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/shared/services/storage/preferences.h"
#include "core/voice_assist/tts/speech_events/speech_event_settings.h"
#include "features/settings/presentation/voice/speech_events_settings_screen.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/settings.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>

// Opens the speech page with a scripted voice and a chosen platform language, and reads back the
// stored configuration. The controls are used through their object names, as a user would reach
// them.
class SpeechEventsPageTest : public VoiceSettingsWorld {
protected:
  // The tag stands in for the language the platform reports. It is handed over as a function that
  // returns its own copy, so the page can ask for it after this call has ended. Null means that
  // the page did not open or load.
  SpeechEventsSettingsScreen* open(QString platformTag = QStringLiteral("en-US")) {
    const auto voices = scriptedVoices(handle, store);
    auto* page = openPage<SpeechEventsSettingsScreen>([voices, platformTag] {
      return new SpeechEventsSettingsScreen(voices, [platformTag] { return platformTag; });
    });
    if (!page || !drive([page] { return !page->loading(); })) return nullptr;
    settle();
    return page;
  }
  // Missing or unreadable text gives an empty object and no failure, so isEmpty() can serve as the
  // check that nothing was stored.
  static QJsonObject storedConfig() {
    const QString text = Preferences::instance().getString(SpeechEventSettings::preferenceKey).value_or(QString());
    return QJsonDocument::fromJson(text.toUtf8()).object();
  }
  // Picks an item as the user does.
  static void choose(QWidget* page, const QString& dropdown, const QString& item) {
    QComboBox* combo = find<HalvixDropdown>(page, dropdown)->combo();
    const int index = combo->findText(item);
    // In a helper, ASSERT leaves the helper and not the test that called it. It still guards the
    // lines below against an index of -1.
    ASSERT_GE(index, 0) << item.toStdString();
    // Changing the index from code does not emit activated, which Qt keeps for a choice made by
    // the user. It is therefore emitted by hand, after the index has changed.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }
  void openGroup(QWidget* page, const QString& group) {
    click(find(page, group + "-header"));
    settle();
  }

  // Shared with the scripted voice; its log is how a test learns what was spoken.
  std::shared_ptr<HandleScript> handle = std::make_shared<HandleScript>();
  FixedVoiceStore store;
};

TEST_F(SpeechEventsPageTest, FirstOpenShowsTheDefaults) {
  SpeechEventsSettingsScreen* page = open();
  ASSERT_TRUE(page);
  const AppLocalizations& t = AppLocalizations::of(page);
  EXPECT_TRUE(find<HalvixSwitch>(page, "speech-events-master")->value());
  EXPECT_EQ(find<HalvixDropdown>(page, "speech-events-style")->combo()->currentText(), "Assistant");
  // The page shows the amount as a percentage while the configuration stores a share from 0 to 1,
  // so 50 here corresponds to 0.5.
  EXPECT_EQ(textsOf(page, "speech-events-amount"), QStringList{t.text(tx::settingsSpeechEventsAmount, 50)});
  // The platform's en-US is reduced to its language, en; the dropdown shows the same code in
  // capitals.
  EXPECT_EQ(page->testLanguage(), "en");
  EXPECT_EQ(find<HalvixDropdown>(page, "speech-events-language")->combo()->currentText(), "EN");
  // The four groups are opened before the switches are looked up, since the loop below expects a
  // switch for each event.
  for (const char* group : {"pauses", "disfluency", "breath", "prosody"})
    openGroup(page, "speech-events-group:" + QString::fromLatin1(group));
  int on = 0;
  for (SpeechEvent event : SpeechEvents::all()) {
    auto* toggle = find<HalvixSwitch>(page, "speech-event:" + SpeechEvents::token(event));
    ASSERT_TRUE(toggle) << SpeechEvents::token(event).toStdString();
    on += toggle->value() ? 1 : 0;
  }
  // Counts the events that are on by default without naming them. Adding an event that starts
  // switched on, or changing a default, changes this number.
  EXPECT_EQ(on, 11);
  openGroup(page, "speech-events-limits");
  EXPECT_EQ(textsOf(page, "speech-events-max-cues-value"), QStringList{"6"});
  EXPECT_EQ(textsOf(page, "speech-events-max-fillers-value"), QStringList{"2"});
  EXPECT_EQ(textsOf(page, "speech-events-max-hesitations-value"), QStringList{"1"});
  EXPECT_EQ(textsOf(page, "speech-events-min-words-value"), QStringList{"4"});
  EXPECT_FALSE(find<HalvixSwitch>(page, "speech-events-audible")->value());
  EXPECT_TRUE(storedConfig().isEmpty()) << "opening stores nothing";
}

TEST_F(SpeechEventsPageTest, TheTestLanguageAndTheDisfluencySubtitle) {
  // The lexicon flag tells whether the page has disfluency words for the language, and so which of
  // the two subtitles is expected.
  struct Case {
    QString platform;
    QString language;
    bool lexicon;
  };
  const Case cases[] = {{"", "en", true}, {"nl-NL", "nl", false}, {"fa-IR", "fa", true}};
  for (const Case& c : cases) {
    SpeechEventsSettingsScreen* page = open(c.platform);
    ASSERT_TRUE(page);
    const AppLocalizations& t = AppLocalizations::of(page);
    EXPECT_EQ(page->testLanguage(), c.language) << c.platform.toStdString();
    // A language without a lexicon, such as nl, is still offered in the list; only the subtitle
    // tells the user what is missing.
    EXPECT_TRUE(page->languages().contains(c.language));
    EXPECT_EQ(textsOf(page, "speech-events-group:disfluency-subtitle"),
              QStringList{c.lexicon ? t.text(tx::settingsSpeechEventsDisfluencyBlurb)
                                    : t.text(tx::settingsSpeechEventsDisfluencyNoLexicon, c.language)});
  }
  // Choosing English brings the usual subtitle back.
  SpeechEventsSettingsScreen* page = open("nl-NL");
  choose(page, "speech-events-language", "EN");
  settle();
  EXPECT_EQ(textsOf(page, "speech-events-group:disfluency-subtitle"),
            QStringList{AppLocalizations::of(page).text(tx::settingsSpeechEventsDisfluencyBlurb)});
}

TEST_F(SpeechEventsPageTest, SteppersStopAtTheirBoundsAndStoreEachPress) {
  SpeechEventsSettingsScreen* page = open();
  ASSERT_TRUE(page);
  openGroup(page, "speech-events-limits");
  // Fillers start at 2 and stop at 6, so four presses reach the bound and the other four rounds
  // find the button disabled.
  for (int i = 0; i < 8; ++i) {
    // The button is looked up in each round because a stored change makes the page's controls
    // anew, and an older pointer could be stale.
    auto* plus = find<HalvixButton>(page, "speech-events-max-fillers-plus");
    if (plus->isEnabled()) click(plus);
    settle();
  }
  EXPECT_EQ(page->config().maxFillersPerUtterance(), 6);
  EXPECT_FALSE(find<HalvixButton>(page, "speech-events-max-fillers-plus")->isEnabled());
  EXPECT_EQ(storedConfig().value("maxFillers").toInt(), 6);
  for (int i = 0; i < 8; ++i) {
    auto* minus = find<HalvixButton>(page, "speech-events-max-fillers-minus");
    if (minus->isEnabled()) click(minus);
    settle();
  }
  // Fillers may go down to zero, unlike the cues below, which stop at one.
  EXPECT_EQ(page->config().maxFillersPerUtterance(), 0);
  EXPECT_FALSE(find<HalvixButton>(page, "speech-events-max-fillers-minus")->isEnabled());
  // From the default of 6, five presses reach 1; the two further rounds show that the value stays
  // there.
  for (int i = 0; i < 7; ++i) {
    auto* minus = find<HalvixButton>(page, "speech-events-max-cues-minus");
    if (minus->isEnabled()) click(minus);
    settle();
  }
  EXPECT_EQ(page->config().maxEventsPerUtterance(), 1) << "at least one cue";
}

TEST_F(SpeechEventsPageTest, StyleAndAmountAreStoredAsJsonTheAmountOncePerDrag) {
  SpeechEventsSettingsScreen* page = open();
  ASSERT_TRUE(page);
  choose(page, "speech-events-style", "Storyteller");
  settle();
  EXPECT_EQ(textsOf(page, "speech-events-style-blurb"),
            QStringList{AppLocalizations::of(page).text(tx::settingsSpeechStyleStoryteller)});
  // The stored text before the drag. It is compared again while the mouse button is down, to show
  // that the drag has written nothing yet.
  const QString afterStyle = Preferences::instance().getString(SpeechEventSettings::preferenceKey).value_or("");

  auto* slider = find<HalvixSlider>(page, "speech-events-amount-slider");
  ASSERT_TRUE(slider);
  // Turns a share of the slider's width into a point at half its height; a share of 0.8 on a
  // slider 300 wide gives x = 240.
  const auto at = [slider](double share) { return QPoint(int(slider->width() * share), slider->height() / 2); };
  QTest::mousePress(slider, Qt::LeftButton, {}, at(0.5));
  QTest::mouseMove(slider, at(0.65));
  QTest::mouseMove(slider, at(0.8));
  // Runs only the events already queued, with the mouse button still held down, so the checks that
  // follow see the middle of a drag.
  QCoreApplication::processEvents();
  EXPECT_EQ(textsOf(page, "speech-events-amount"), QStringList{AppLocalizations::of(page).text(tx::settingsSpeechEventsAmount, 80)})
      << "each step shows at once";
  // A reader hears the slider by its name, at the value it was dragged to.
  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(slider);
  EXPECT_EQ(reader->text(QAccessible::Name), AppLocalizations::of(page).text(tx::settingsSpeechEventsAmountSlider));
  EXPECT_EQ(reader->text(QAccessible::Value), AppLocalizations::of(page).text(tx::a11yPercent, 80));
  // The slider counts in tenths: 8 here is shown as 80 percent and stored as 0.8. The tolerance
  // allows for the position being rounded to whole pixels.
  EXPECT_NEAR(slider->shownValue(), 8, 0.2) << "the knob follows the drag";
  EXPECT_EQ(Preferences::instance().getString(SpeechEventSettings::preferenceKey).value_or(""), afterStyle)
      << "nothing is stored while dragging";
  QTest::mouseRelease(slider, Qt::LeftButton, {}, at(0.8));
  settle();
  const QJsonObject stored = storedConfig();
  EXPECT_EQ(stored.value("style").toString(), "storyteller");
  EXPECT_DOUBLE_EQ(stored.value("intensity").toDouble(), 0.8);
  EXPECT_EQ(runTask(SpeechEventSettings::load())->style(), SpeechStyle::storyteller) << "the app's copy changed too";

  // From the keyboard, step after step: each step is stored and the page
  // made anew, and the keys stay on the slider.
  QApplication::setActiveWindow(page->window());
  // Qt reports a focus widget only while one of the application's windows is active, so the
  // keyboard part can't start before this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(page->window()));
  find<HalvixSlider>(page, "speech-events-amount-slider")->setFocus(Qt::TabFocusReason);
  for (int step = 0; step < 2; ++step) {
    // The focused slider is fetched again in each round. The second round therefore passes only if
    // the focus moved on to the slider made after the first step.
    auto* focused = qobject_cast<HalvixSlider*>(QApplication::focusWidget());
    ASSERT_TRUE(focused && focused->objectName() == "speech-events-amount-slider") << "step " << step;
    QTest::keyClick(focused, Qt::Key_Left);
    settle();
  }
  // Two steps to the left of one tenth each: 0.8, then 0.7, then 0.6.
  EXPECT_DOUBLE_EQ(storedConfig().value("intensity").toDouble(), 0.6);
  EXPECT_EQ(QApplication::focusWidget(), find<HalvixSlider>(page, "speech-events-amount-slider"));
}

TEST_F(SpeechEventsPageTest, WithEveryPauseOffAWrittenPauseIsNotRealised) {
  const QString sample = QStringLiteral("The door is locked. [PAUSE_MEDIUM] The lights are off.");
  // Speaks the sample on a new page and returns the spoken segments with the time that passed on
  // the world's clock. An empty list means that the page did not open, the sample did not end or
  // it reported failure, and the size checks below catch that.
  const auto spokenWith = [this, &sample](bool pausesOn) -> std::pair<QStringList, qint64> {
    SpeechEventsSettingsScreen* page = open();
    if (!page) return {};
    // Nothing is added at random: only what is written is realised.
    SpeechEventConfig::Changes quiet;
    quiet.intensity = 0.0;
    page->update(page->config().copyWith(quiet));
    // All three lengths are switched together, so a written medium pause can't be replaced by a
    // short or long one.
    for (SpeechEvent pause : {SpeechEvent::pauseShort, SpeechEvent::pauseMedium, SpeechEvent::pauseLong})
      page->toggleEvent(pause, pausesOn);
    find<HalvixTextField>(page, "speech-events-sample")->setText(sample);
    // Both runs share this log, so it is emptied to keep the first run's words out of the second.
    handle->log.clear();
    const qint64 before = clock.monotonicMs();
    // The outer optional stays empty until the sample has ended, and the inner value is its
    // result. The coroutine holds its own share, so it can still write there after this function
    // has given up waiting.
    auto spoken = std::make_shared<std::optional<bool>>();
    // The page and the result are passed as parameters, which are copied into the coroutine's
    // frame. Captures would live in the temporary lambda, which is gone once the coroutine first
    // suspends.
    fireAndForget([](SpeechEventsSettingsScreen* p, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
      *out = co_await p->test();
    }(page, spoken), "test.sample");
    if (!drive([spoken] { return spoken->has_value(); })) return {};
    QStringList said;
    for (const QString& segment : handle->spoken()) said << segment.trimmed();
    return {spoken->value_or(false) ? said : QStringList{}, clock.monotonicMs() - before};
  };
  const auto [withPauses, withPausesMs] = spokenWith(true);
  // The written pause splits the sample into two segments, and its markup appears in neither.
  EXPECT_EQ(withPauses, (QStringList{"The door is locked.", "The lights are off."}));
  EXPECT_GE(withPausesMs, 200) << "the written pause waits";
  const auto [withoutPauses, withoutPausesMs] = spokenWith(false);
  // Without pauses the two sentences are spoken in one piece. This is an ASSERT because the lines
  // below read the first element.
  ASSERT_EQ(withoutPauses.size(), 1) << "one plain run: " << withoutPauses.join('|').toStdString();
  // Only the beginning and the end are checked, so the spacing left where the markup stood is not
  // fixed by this test.
  EXPECT_TRUE(withoutPauses[0].startsWith("The door is locked.") && withoutPauses[0].endsWith("The lights are off."));
  EXPECT_FALSE(withoutPauses[0].contains("PAUSE")) << "the markup is never spoken";
  EXPECT_LT(withoutPausesMs, withPausesMs);
}

TEST_F(SpeechEventsPageTest, TheMasterSwitchHidesTheCardsButKeepsTheirValues) {
  // The text holds a maxEvents beyond the stepper's upper bound and a string under events. The
  // page must still load and keep the rest of the values.
  ASSERT_TRUE(Preferences::instance().setString(SpeechEventSettings::preferenceKey,
                                                R"({"enabled": true, "style": "casual", "maxEvents": 40, "events": "x"})"));
  SpeechEventsSettingsScreen* page = open();
  ASSERT_TRUE(page);
  openGroup(page, "speech-events-limits");
  EXPECT_EQ(textsOf(page, "speech-events-max-cues-value"), QStringList{"40"}) << "stored out of range, shown as stored";
  // A value already above the bound can't be raised further, though the page does not pull it back
  // by itself.
  EXPECT_FALSE(find<HalvixButton>(page, "speech-events-max-cues-plus")->isEnabled());
  click(find(page, "speech-events-master"));
  settle();
  // The card is absent from the page while the switch is off, so its value has to survive in the
  // configuration and not in the widget.
  EXPECT_FALSE(find(page, "speech-events-style-card"));
  // The fallback is true, so a missing key fails the check: the switch must really have stored
  // false.
  EXPECT_EQ(storedConfig().value("enabled").toBool(true), false);
  click(find(page, "speech-events-master"));
  settle();
  // Casual comes from the stored text and is not the default style, so seeing it again proves that
  // switching off and on did not reset the configuration.
  EXPECT_EQ(find<HalvixDropdown>(page, "speech-events-style")->combo()->currentText(), "Casual");
}
