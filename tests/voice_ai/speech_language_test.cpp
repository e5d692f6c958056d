// Language codes and names as the recogniser and the voices read them.

#include "features/voice_ai/speech/speech_language.h"
#include "core/shared/services/tts_voice_standard.h"
#include "core/voice_assist/tts/engines/system_speech_port.h"

#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace {

// Feeds language tags in different spellings to the functions that fold, normalise, name and find
// a system voice for them, and compares each result with one expected string. The table drives the
// same raw input through five functions, so a change to one that breaks its agreement with the
// others shows up in a single row. The plain tests after it cover what a row cannot hold: a
// missing language, the size of the name table, the backchannel word lists and the spelling of the
// product name. They share no state and can run in any order.
struct LocaleCase {
  QString input;
  QString folded;
  QString normalised;
  QString code;
  QString displayName;
  QString systemVoice;
};

class SpeechLocaleTable : public ::testing::TestWithParam<LocaleCase> {};

// Each function gets the untouched input, so each has to deal with spaces, case and underscores
// itself: " en_US " gives "en" from the fold but "en-us" from the normaliser.
TEST_P(SpeechLocaleTable, FoldsNormalisesAndNamesTheLanguage) {
  const LocaleCase& c = GetParam();
  EXPECT_EQ(foldTtsLanguage(c.input), c.folded);
  EXPECT_EQ(normalizeSttLocaleId(c.input), c.normalised);
  EXPECT_EQ(sttLanguageCodeOf(c.input), c.code);
  EXPECT_EQ(sttLanguageDisplayName(c.input), c.displayName);
  EXPECT_EQ(systemVoiceFor(c.input), c.systemVoice);
}

// The system voice does not always equal the code: "zh_CN" folds to "zh" while its voice is "cmn".
INSTANTIATE_TEST_SUITE_P(
    Locales, SpeechLocaleTable,
    ::testing::Values(LocaleCase{"fa-IR", "fa", "fa-ir", "fa", "فارسی", "fa"},
                      LocaleCase{" en_US ", "en", "en-us", "en", "English", "en"},
                      LocaleCase{"zh_CN", "zh", "zh-cn", "zh", "中文", "cmn"},
                      LocaleCase{"AR", "ar", "ar", "ar", "العربية", "ar"},
                      // Known to the recogniser, without a system voice; every
                      // language by its own name.
                      LocaleCase{"sv-SE", "sv", "sv-se", "sv", "Svenska", ""},
                      LocaleCase{"uk", "uk", "uk", "uk", "Українська", ""},
                      // Outside the table: the code itself, in capitals.
                      LocaleCase{"xx-YY", "xx", "xx-yy", "xx", "XX", ""},
                      LocaleCase{"", "", "", "", "", ""}));

TEST(SpeechLanguage, NoLanguageFoldsToEmptyAndTheNameTableHoldsEighteenLanguages) {
  EXPECT_EQ(foldTtsLanguage(std::nullopt), QString());
  // Adding or removing a known language means changing this number too.
  EXPECT_EQ(sttKnownLanguageCodes().size(), 18);
  EXPECT_EQ(sttKnownLanguageCodes().front(), "en");
}

TEST(SpeechLanguage, BackchannelWordsComeByTheFoldedLanguage) {
  const QStringList english = {"mm-hmm", "uh-huh", "right", "I see"};
  EXPECT_EQ(SpeechEventLexicon::realizations(SpeechEvent::backchannel, "en-GB"), english);
  EXPECT_EQ(SpeechEventLexicon::realizations(SpeechEvent::backchannel, "EN"), english);
  EXPECT_FALSE(SpeechEventLexicon::realizations(SpeechEvent::backchannel, "fa_IR").isEmpty());
  // A language without a word list yields an empty list and does not borrow the English words.
  EXPECT_TRUE(SpeechEventLexicon::realizations(SpeechEvent::backchannel, "ko-KR").isEmpty());
}

TEST(SpeechLanguage, TheProductNameIsSpokenInTheVoicesScript) {
  // Only the name changes; the leading, doubled and trailing spaces stay as they were.
  EXPECT_EQ(TtsVoiceStandard::normalizeBrand("  Ask   HALVIX now ", "en-US"), "  Ask   Halvix now ");
  EXPECT_EQ(TtsVoiceStandard::normalizeBrand("به halvix بگو", "fa-IR"), QString::fromUtf8("به هالویکس بگو"));
  // Every occurrence, also inside a longer word; a tag written in capitals is not Persian.
  EXPECT_EQ(TtsVoiceStandard::normalizeBrand("Halvixes", "fa"), QString::fromUtf8("هالویکسes"));
  EXPECT_EQ(TtsVoiceStandard::normalizeBrand("hAlViX", "FA-IR"), "Halvix");
  EXPECT_EQ(TtsVoiceStandard::normalizeBrand("no name here", ""), "no name here");
}

}  // namespace
