// The voice picker over scripted voices: the chain shown for a language,
// choosing, reordering and resetting it, the voice lists and their counts,
// and the tests it plays.

#include "voice_settings_world.h"

#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_reorderable_list.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/services/tts_voice_standard.h"
#include "features/settings/presentation/voice/tts_voice_picker_screen.h"
#include "l10n/keys/settings.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantMap>

#include <algorithm>

namespace {

// The quality is "high" unless a test says otherwise, so a voice made without it can only be told
// apart by its name or locale.
QVariantMap pickerVoice(const char* name, const char* locale, const char* quality = "high") {
  return {{"name", name}, {"locale", locale}, {"quality", quality}};
}

QVariantList pickerVoices() {
  // Three natural voices and five robotic ones.
  return {pickerVoice("Anna", "de-DE"),          pickerVoice("Farid", "fa-IR"),
          pickerVoice("Jenny", "en-US"),         pickerVoice("espeak af", "af"),
          pickerVoice("espeak de", "de"),        pickerVoice("Compact fa", "fa-IR"),
          pickerVoice("Pico en", "en-US"),       pickerVoice("Ralf", "de-DE", "low")};
}

}  // namespace

class VoicePickerTest : public VoiceSettingsWorld {
protected:
  // Fill handle->voices and store.installed before calling this, as the page loads its voices
  // while it opens. A second call replaces the first page, so pointers into that one are no longer
  // valid.
  TtsVoicePickerScreen* open() {
    const auto voices = scriptedVoices(handle, store);
    auto* page = openPage<TtsVoicePickerScreen>([voices] { return new TtsVoicePickerScreen(voices); });
    if (!page || !drive([page] { return !page->loading(); })) return nullptr;
    settle();
    return page;
  }
  // The labels of one row are joined into one string, so each row gives exactly one entry and a
  // row without a name shows as an empty entry instead of shifting the rest.
  static QStringList chainNames(TtsVoicePickerScreen* page) {
    QStringList out;
    for (int i = 0; i < page->chainList()->count(); ++i)
      out << textsOf(page->chainList()->rowWidget(i), "tts-chain-name").join("");
    return out;
  }
  static QString storedChains() {
    return Preferences::instance().getString(VoiceTtsService::chainsPreference).value_or(QString());
  }
  // The rows that say, as a screen reader reads them, that their voice is robotic.
  static int roboticRows(TtsVoicePickerScreen* page) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The word comes from the page's own translations and is matched against whole parts of the
    // description, so a longer phrase that merely contains it does not count.
    const QString robotic = AppLocalizations::of(page).text(tx::settingsTtsRobotic);
    int rows = 0;
    for (QWidget* row : page->findChildren<QWidget*>(QRegularExpression("^tts-voice:")))
      rows += row->accessibleDescription().split(", ").contains(robotic);
    return rows;
  }
  // Relies on the header being named after its card with "-header" added. The settle() lets the
  // card's rows be made before a test looks for them.
  void openCard(TtsVoicePickerScreen* page, const QString& card) {
    click(find(page, card + "-header"));
    settle();
  }

  std::shared_ptr<HandleScript> handle = std::make_shared<HandleScript>();
  // The page reads this store, so it must be gone first: TearDown() resets the navigator before
  // the fixture's members are destroyed.
  FixedVoiceStore store;
};

TEST_F(VoicePickerTest, WithoutUsableChainsEveryLanguageHasTheSystemDefaultAlone) {
  // Nothing stored, then stored chains of shapes that are no chains.
  for (const char* stored : {"", "[1, 2]", R"({"fa": {"engine": "system"}, "en": [{"engine": "robot"}]})", "{not json"}) {
    if (*stored) {
      ASSERT_TRUE(Preferences::instance().setString(VoiceTtsService::chainsPreference, QString::fromUtf8(stored)));
    }
    // The Afrikaans voice is listed first on purpose for the language check below: a page that
    // simply took the first voice's language would open on "af".
    handle->voices = QVariantList{pickerVoice("espeak af", "af"), pickerVoice("Jenny", "en-US")};
    TtsVoicePickerScreen* page = open();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->language(), "en") << "the app's language, not the first of the list";
    // Both languages are checked because the third stored text breaks them differently: "fa" holds
    // an object where a list belongs, and "en" a list whose engine is not a known one.
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("fa")}) {
      page->setLanguage(language);
      settle();
      EXPECT_EQ(chainNames(page), QStringList{"System default voice"}) << stored << " " << language.toStdString();
      EXPECT_EQ(textsOf(page, "tts-chain-role"), QStringList{AppLocalizations::of(page).text(tx::settingsTtsChainPrimary, "System")});
      // The last remaining entry offers no remove button, so a chain cannot be emptied from the
      // page.
      EXPECT_EQ(count(page, "tts-chain-remove"), 0);
      EXPECT_FALSE(find(page, "tts-chain-reset"));
    }
  }
}

TEST_F(VoicePickerTest, ASystemVoiceChosenForPersianLeadsItsChainUntilReset) {
  handle->voices = pickerVoices();
  TtsVoicePickerScreen* page = open();
  ASSERT_TRUE(page);
  page->setLanguage("fa");
  openCard(page, "tts-system-card");
  click(find(page, "tts-voice:system:Farid"));
  settle();
  // The chosen voice goes in front of the existing chain instead of replacing it, so the system
  // default remains as the fallback.
  EXPECT_EQ(chainNames(page), (QStringList{"Farid", "System default voice"}));
  EXPECT_TRUE(find(page, "tts-chain-reset"));
  EXPECT_EQ(count(page, "tts-chain-remove"), 2);
  // The entry for the system default carries no voiceId or locale, only its engine. The comparison
  // is on the exact text, so the order of the keys counts too.
  EXPECT_EQ(storedChains(), R"({"fa":[{"engine":"system","voiceId":"Farid","locale":"fa-IR"},{"engine":"system"}]})");
  // Apart from the chain for Persian, the choice is also remembered on its own, which the end of
  // this test depends on.
  EXPECT_EQ(TtsVoiceStandard::getUserVoice(), (std::pair<QString, QString>{"Farid", "fa-IR"}));
  // Choosing a voice also speaks a sample, and that may start after the click has been handled, so
  // the test waits for it.
  ASSERT_TRUE(drive([this] { return !handle->spoken().isEmpty(); }));
  EXPECT_EQ(handle->spoken(), QStringList{"هالویکس"}) << "the empty test text speaks the product's name";

  // The fallback moved up, then the chain reset to the default one.
  emit page->chainList()->reorderRequested(1, 0);
  settle();
  EXPECT_EQ(chainNames(page), (QStringList{"System default voice", "Farid"}));
  click(find(page, "tts-chain-reset"));
  settle();
  EXPECT_FALSE(find(page, "tts-chain-reset"));
  // The reset removes the "fa" key altogether instead of storing the default chain under it.
  EXPECT_EQ(storedChains(), "{}");
  EXPECT_EQ(chainNames(page), (QStringList{"Farid", "System default voice"})) << "the remembered voice is in the default chain";
}

TEST_F(VoicePickerTest, ANeuralVoiceChosenOnceLeadsEveryLanguageWithoutItsOwnChain) {
  store.installed = {"sherpa-de-thorsten"};
  TtsVoicePickerScreen* page = open();
  ASSERT_TRUE(page);
  // The voice is chosen under German and looked for under English, so it can only get there
  // through the remembered neural voice and not through a chain stored for German.
  page->setLanguage("de");
  openCard(page, "tts-neural-card");
  click(find(page, "tts-voice:neural:sherpa-de-thorsten"));
  settle();
  EXPECT_EQ(TtsVoiceStandard::getNeuralVoice(), "sherpa-de-thorsten");
  page->setLanguage("en");
  settle();
  EXPECT_EQ(chainNames(page), (QStringList{"Thorsten (neural)", "System default voice"}));
  EXPECT_FALSE(find(page, "tts-chain-reset")) << "English still has no chain of its own";
}

TEST_F(VoicePickerTest, NaturalVoicesFirstAndTheRoboticOnesBehindTheSwitch) {
  handle->voices = pickerVoices();
  TtsVoicePickerScreen* page = open();
  ASSERT_TRUE(page);
  const AppLocalizations& t = AppLocalizations::of(page);
  // The subtitle is two texts run together, the count of natural voices and the count of the
  // others: 3 and 5 of the eight.
  EXPECT_EQ(textsOf(page, "tts-system-card-subtitle"),
            QStringList{t.text(tx::settingsTtsSystemNaturalCount, 3) + t.text(tx::settingsTtsSystemMoreCount, 5)});
  openCard(page, "tts-system-card");
  EXPECT_EQ(count(page, "tts-system-default"), 1);
  // The pattern needs the "tts-voice:system:" prefix, so the row for the system default, which has
  // a name of its own, is not among the three.
  EXPECT_EQ(page->findChildren<QWidget*>(QRegularExpression("^tts-voice:system:")).size(), 3);
  EXPECT_EQ(textsOf(page, "tts-robotic-count"), QStringList{t.text(tx::settingsTtsRoboticCount, 5)});
  auto* toggle = find<HalvixSwitch>(page, "tts-show-all-system");
  // Both pointers are kept to compare after the switch is turned: the same address shows that the
  // widget was kept and not made anew.
  QWidget* natural = find(page, "tts-voice:system:Anna");
  ASSERT_TRUE(toggle && natural);
  click(toggle);
  settle();
  // The three natural voices plus the five robotic ones.
  EXPECT_EQ(page->findChildren<QWidget*>(QRegularExpression("^tts-voice:system:")).size(), 8);
  EXPECT_EQ(roboticRows(page), 5);
  // The switch turns where it is: the card and its natural voices stay.
  EXPECT_EQ(find<HalvixSwitch>(page, "tts-show-all-system"), toggle);
  EXPECT_EQ(find(page, "tts-voice:system:Anna"), natural);
  EXPECT_TRUE(toggle->value());
  click(toggle);
  settle();
  EXPECT_FALSE(toggle->value());
  EXPECT_EQ(page->findChildren<QWidget*>(QRegularExpression("^tts-voice:system:")).size(), 3);
  EXPECT_EQ(roboticRows(page), 0);
}

TEST_F(VoicePickerTest, TestAllVoicesPlaysEachEngineOnceAPause) {
  TtsVoicePickerScreen* page = open();
  ASSERT_TRUE(page);
  // With no scripted voices and nothing installed there is nothing to play, so the button answers
  // with a snack bar.
  click(find(page, "tts-test-all"));
  settle();
  EXPECT_EQ(snacks.lastText(), AppLocalizations::of(page).text(tx::settingsTtsNoVoicesToTest));

  store.installed = {"sherpa-de-thorsten"};
  page = open();
  ASSERT_TRUE(page);
  // The spaces around the text are part of the test: what is spoken below has been trimmed.
  find<HalvixTextField>(page, "tts-test-text")->setText("  Guten Tag ");
  click(find(page, "tts-test-all"));
  settle();
  EXPECT_EQ(store.spoken, QStringList{"sherpa-de-thorsten: Guten Tag"});
  // The first test has already been spoken without moving the clock this far. The advance gives a
  // wrongly queued second one the time to start.
  clock.advance(Millis(2200));
  settle();
  EXPECT_EQ(store.spoken.size(), 1) << "one neural voice and no system voice: one test";
  EXPECT_TRUE(handle->spoken().isEmpty());
}

TEST_F(VoicePickerTest, ALongListOfRoboticVoicesIsMadeAsThePageScrolls) {
  QVariantList voices{pickerVoice("Anna", "de-DE")};
  // The number is padded to three digits, so 90 becomes "espeak 090", the name looked up below.
  // The temporary byte array lives until the end of the statement, by which time the voice holds
  // its own copy of the name.
  for (int i = 0; i < 100; ++i) voices.append(pickerVoice(QStringLiteral("espeak %1").arg(i, 3, 10, QChar('0')).toUtf8().constData(), "en-US"));
  handle->voices = voices;
  TtsVoicePickerScreen* page = open();
  ASSERT_TRUE(page);
  // The first flag is for the neural card and the second for the system card, so only the long
  // list is open.
  page->setVoiceCardsOpen(false, true);
  page->setShowAllSystemVoices(true);
  settle();
  const auto made = [page] { return page->findChildren<QWidget*>(QRegularExpression("^tts-voice:system:")); };
  const qsizetype first = made().size();
  // Anna alone would make one row, so more than one shows that some robotic rows were made at
  // once. All of them would be 101.
  EXPECT_GT(first, 1);
  EXPECT_LT(first, 101) << "the voices past the first screens are made as the page scrolls";
  auto* scroll = page->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  QScrollBar* bar = scroll->verticalScrollBar();
  int scrolledTo = 0;
  // New rows make the page longer, so the maximum is read again at every step. The limit of 20
  // steps ends the loop if the rows stop coming, and the assertion after it then fails.
  for (int step = 0; step < 20 && made().size() < 101; ++step) {
    scrolledTo = bar->maximum();
    bar->setValue(scrolledTo);
    settle();
  }
  ASSERT_EQ(made().size(), 101);
  // A voice chosen down the list draws the page again where it was.
  click(find(page, "tts-voice:system:espeak 090"));
  settle();
  EXPECT_EQ(made().size(), 101);
  // scrolledTo holds the last position set in the loop, so a redraw that jumped to the top or to
  // the chosen row would be caught.
  EXPECT_EQ(bar->value(), scrolledTo);
  // In the list's order on the page and for the keyboard: each play button
  // comes after the one above it in the Tab order.
  QList<QWidget*> plays;
  // Rows are looked up by name in the order of the list, as findChildren() would give them in the
  // order of the widget tree, which is not what is being tested.
  for (int i = 0; i < 100; ++i) {
    QWidget* row = find(page, QStringLiteral("tts-voice:system:espeak %1").arg(i, 3, 10, QChar('0')));
    ASSERT_TRUE(row) << i;
    plays.append(row->findChild<QWidget*>("tts-voice-play"));
    ASSERT_TRUE(plays.last()) << i;
  }
  for (int i = 1; i < plays.size(); ++i) {
    EXPECT_GT(plays[i]->mapTo(page, QPoint()).y(), plays[i - 1]->mapTo(page, QPoint()).y()) << i;
    // The focus chain holds every widget of the window, also those that Tab skips, so the walk
    // passes over them until it reaches the next real stop.
    QWidget* next = plays[i - 1]->nextInFocusChain();
    while (next && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    EXPECT_EQ(next, plays[i]) << i;
  }
}

TEST_F(VoicePickerTest, OpeningTheVoiceCardsMakesThemAloneAgainInTheirPlace) {
  handle->voices = pickerVoices();
  store.installed = {"sherpa-de-thorsten"};
  TtsVoicePickerScreen* page = open();
  ASSERT_TRUE(page);
  // The field sits in the card at the top of the page, so finding the same pointer later shows
  // that opening the cards below did not rebuild it.
  auto* field = find<HalvixTextField>(page, "tts-test-text");
  ASSERT_TRUE(field);
  openCard(page, "tts-neural-card");
  openCard(page, "tts-system-card");
  click(find(page, "tts-show-all-system"));
  settle();
  EXPECT_EQ(find<HalvixTextField>(page, "tts-test-text"), field) << "the cards above keep their widgets";
  ASSERT_EQ(page->findChildren<QWidget*>(QRegularExpression("^tts-voice:system:")).size(), 8);
  // On the page and for the keyboard, the parts come in this order.
  const QStringList parts{"tts-test-card", "tts-chain-card", "tts-download", "tts-speech-events", "tts-neural-card",
                          "tts-system-card", "tts-cloud-row"};
  QList<QWidget*> widgets;
  for (const QString& name : parts) {
    widgets << find(page, name);
    ASSERT_TRUE(widgets.last()) << name.toStdString();
    // Positions are mapped to the page because the parts may have different parents. The strict
    // comparison also fails when two parts start at the same height.
    if (widgets.size() > 1) {
      EXPECT_GT(widgets.last()->mapTo(page, QPoint()).y(), widgets[widgets.size() - 2]->mapTo(page, QPoint()).y())
          << name.toStdString();
    }
  }
  // Gives the index in parts of the card that is or holds the widget, or -1 for a widget outside
  // all of them, which the walk below leaves out.
  const auto partOf = [&](QWidget* w) -> qsizetype {
    for (qsizetype i = 0; i < widgets.size(); ++i)
      if (widgets[i] == w || widgets[i]->isAncestorOf(w)) return i;
    return -1;
  };
  QList<qsizetype> tabbed;
  // The chain is a ring, so the walk starts after the field and ends on coming back to it. A stop
  // above the field in the test card would be met last, as a 0 after higher numbers, and break the
  // order.
  for (QWidget* w = field->nextInFocusChain(); w && w != field; w = w->nextInFocusChain())
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(page) && w->isEnabled() && partOf(w) >= 0) tabbed << partOf(w);
  // An empty list counts as sorted, so this has to be checked as well: 4 and 5 are the neural and
  // the system card in parts.
  EXPECT_TRUE(tabbed.contains(4) && tabbed.contains(5)) << "both voice cards take the keyboard";
  // Several stops in one card give equal numbers, which still count as sorted. Only a step back to
  // an earlier card fails.
  EXPECT_TRUE(std::is_sorted(tabbed.begin(), tabbed.end())) << "Tab goes down the page";
}
