// Replies prepared for speaking: markup, the events the processor adds
// within a reply's budget, their realisation with seeded draws, the word
// lists and the stored settings.

#include "support/test_world.h"

#include "core/shared/services/storage/preferences.h"
#include "core/voice_assist/tts/speech_events/speech_event_lexicon.h"
#include "core/voice_assist/tts/speech_events/speech_event_processor.h"
#include "core/voice_assist/tts/speech_events/speech_event_settings.h"
#include "core/voice_assist/tts/speech_events/speech_markup.h"
#include "core/voice_assist/tts/speech_events/tts_language.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

#include "support/qt_printers.h"

namespace {

using E = SpeechEvent;

// No automatic events: only what the markup asks for.
SpeechEventConfig markupOnly(std::set<SpeechEvent> events = SpeechEventConfig::defaultEvents(), bool audible = false) {
  // Intensity 0 stops the drawn events but not the tags. A tag still has to be in the enabled set,
  // and an audible one such as the laugh also needs the audible switch; the laugh cases below try
  // each of the two by itself.
  return SpeechEventConfig().copyWith({.intensity = 0.0, .enabledEvents = events, .allowAudible = audible});
}

// For events that are off by default, such as the laugh, the false start and the repetition. The
// defaults stay on beside them.
std::set<SpeechEvent> withDefaults(std::initializer_list<SpeechEvent> more) {
  std::set<SpeechEvent> out = SpeechEventConfig::defaultEvents();
  out.insert(more);
  return out;
}

// One reply with a check that has to hold for 50 seeds. It therefore names ranges or sets of words
// where the processor draws, and exact values where it does not.
struct ProcessCase {
  const char* name;
  QString text;
  SpeechEventConfig config;
  std::optional<QString> language;
  // Checks the segments of every seed.
  std::function<void(const QList<SpeechSegment>&)> check;
};

// Spaces count in this comparison, so it also shows on which side of a tag a space stays.
void textsAre(const QList<SpeechSegment>& segments, const QStringList& texts) {
  QStringList got;
  for (const SpeechSegment& s : segments) got.append(s.text);
  EXPECT_EQ(got, texts);
}

// Both ends are allowed. A segment's pause comes before its text, so the silence made by a tag is
// found on the segment after the tag.
void pauseWithin(const SpeechSegment& s, int low, int high) {
  EXPECT_GE(s.pauseMs, low) << s.toString();
  EXPECT_LE(s.pauseMs, high) << s.toString();
}

}  // namespace

TEST(SpeechMarkupTest, TagsOfAnyCaseAreEventsAndEverythingElseStaysText) {
  struct Case {
    QString text;
    QStringList tokens;
    QString stripped;
  };
  // A text token shows its length, so the cases prove where the text is cut. An unknown tag stays
  // in the text around it: [note] hello is one token of 12 characters. A space inside the brackets
  // makes it no tag, and of doubled brackets the inner pair belongs to the tag while the outer
  // pair remains.
  for (const Case& c : {
           Case{"", {}, ""},
           Case{"Hi[PAUSE_SHORT]there", {"Tok(2 chars)", "Tok(PAUSE_SHORT)", "Tok(5 chars)"}, "Hithere"},
           Case{"[note] hello", {"Tok(12 chars)"}, "[note] hello"},
           Case{"a [whisper]b[Pause_Short]", {"Tok(2 chars)", "Tok(WHISPER)", "Tok(1 chars)", "Tok(PAUSE_SHORT)"}, "a b"},
           Case{"[PAUSE SHORT] x", {"Tok(15 chars)"}, "[PAUSE SHORT] x"},
           Case{"[[LOUDER]]", {"Tok(1 chars)", "Tok(LOUDER)", "Tok(1 chars)"}, "[]"},
       }) {
    QStringList got;
    for (const SpeechToken& t : parseSpeechMarkup(c.text)) got.append(t.toString());
    EXPECT_EQ(got, c.tokens) << c.text;
    EXPECT_EQ(stripSpeechMarkup(c.text), c.stripped) << c.text;
  }
}

TEST(SpeechEventProcessorTest, MarkupIsRealisedAsTheEdgeCasesSay) {
  const std::vector<ProcessCase> cases = {
      {"blank", "  \t ", SpeechEventConfig(), "en",
       [](const QList<SpeechSegment>& s) { EXPECT_TRUE(s.isEmpty()); }},
      {"switched off", "Hello [PAUSE_LONG]  world", SpeechEventConfig().copyWith({.enabled = false}), "en",
       [](const QList<SpeechSegment>& s) { EXPECT_EQ(s, (QList<SpeechSegment>{SpeechSegment{"Hello world"}})); }},
      {"long pause between sentences", "Hello. [PAUSE_LONG] World.", markupOnly(), "en",
       [](const QList<SpeechSegment>& s) {
         // The space after the tag stays with the second segment, and so does the pause: the first
         // has 0.
         textsAre(s, {"Hello.", " World."});
         EXPECT_EQ(s[0].pauseMs, 0);
         pauseWithin(s[1], 700, 1500);
       }},
      {"unknown tag and lower-case tag", "[note] hello [whisper]there", markupOnly(), "en",
       [](const QList<SpeechSegment>& s) {
         // An unknown tag is spoken as it stands, while a known one disappears and changes the
         // voice from there on. The whisper is a flag together with half the volume and a slightly
         // slower rate.
         textsAre(s, {"[note] hello ", "there"});
         EXPECT_FALSE(s[0].whisper);
         EXPECT_TRUE(s[1].whisper);
         EXPECT_DOUBLE_EQ(s[1].volume, 0.5);
         EXPECT_DOUBLE_EQ(s[1].rate, 0.95);
       }},
      {"laugh kept silent while audible events are off", "Ha [LAUGH] ok", markupOnly(withDefaults({E::laugh})), "en",
       [](const QList<SpeechSegment>& s) { textsAre(s, {"Ha  ok"}); }},
      {"laugh dropped when not enabled", "Ha [LAUGH] ok", markupOnly(SpeechEventConfig::defaultEvents(), true), "en",
       [](const QList<SpeechSegment>& s) { textsAre(s, {"Ha  ok"}); }},
      {"laugh heard", "Ha [LAUGH] ok", markupOnly(withDefaults({E::laugh}), true), "en",
       [](const QList<SpeechSegment>& s) {
         // In the segments a laugh is the 300 to 600 ms left before the text that follows; it adds
         // no words.
         textsAre(s, {"Ha ", " ok"});
         pauseWithin(s[1], 300, 600);
       }},
      {"filler in a language without words", "Well [FILLER] yes", markupOnly(), "ko",
       [](const QList<SpeechSegment>& s) { textsAre(s, {"Well  yes"}); }},
      {"hesitation there still pauses", "Well [HESITATION] yes", markupOnly(), "ko",
       [](const QList<SpeechSegment>& s) {
         // Korean has no word list, so the hesitation loses its filler but keeps its pause,
         // whereas a bare filler disappears altogether.
         textsAre(s, {"Well ", " yes"});
         pauseWithin(s[1], 300, 700);
       }},
      {"hesitation speaks a filler then pauses", "Well[HESITATION]yes", markupOnly(), "en-US",
       [](const QList<SpeechSegment>& s) {
         ASSERT_EQ(s.size(), 2);
         // The tag touches the words on both sides, so the processor has to put a space before the
         // filler and one after it. Which of the four words comes depends on the seed.
         EXPECT_TRUE(QStringList({"Well um ", "Well uh ", "Well erm ", "Well hmm "}).contains(s[0].text)) << s[0].text;
         pauseWithin(s[1], 300, 700);
         EXPECT_EQ(s[1].text, "yes");
       }},
      {"false start ends in its dash and one space", "x [FALSE_START]y", markupOnly(withDefaults({E::falseStart})), "en",
       [](const QList<SpeechSegment>& s) {
         ASSERT_EQ(s.size(), 2);
         // The words for a false start already end in a dash and a space, so the processor must
         // not add another space as it does for a filler.
         EXPECT_TRUE(s[0].text.endsWith(QStringLiteral("\u2014 "))) << s[0].text;
         EXPECT_FALSE(s[0].text.endsWith(QStringLiteral("  ")));
         pauseWithin(s[1], 100, 300);
       }},
      {"repetition", "I really [REPETITION] mean it", markupOnly(withDefaults({E::repetition})), "en",
       [](const QList<SpeechSegment>& s) {
         ASSERT_EQ(s.size(), 1);
         // Runs of spaces are collapsed before comparing, so this case is about the doubled word
         // and leaves the exact spacing open.
         EXPECT_EQ(collapseSpeechSpaces(s[0].text), "I really really mean it");
       }},
      {"repetition drops trailing marks", "Yes, really, [REPETITION]", markupOnly(withDefaults({E::repetition})), "en",
       [](const QList<SpeechSegment>& s) { textsAre(s, {"Yes, really, really "}); }},
      {"repetition after a pause repeats nothing", "Go [PAUSE_SHORT][REPETITION]now",
       markupOnly(withDefaults({E::repetition})), "en",
       [](const QList<SpeechSegment>& s) { textsAre(s, {"Go ", "now"}); }},
      {"slower twice", "a [SLOWER] b [SLOWER] c", markupOnly(), "en",
       [](const QList<SpeechSegment>& s) {
         ASSERT_EQ(s.size(), 3);
         // The factor applies to the rate already reached: 0.75 once, then 0.75 times 0.75, which
         // is 0.5625.
         EXPECT_DOUBLE_EQ(s[1].rate, 0.75);
         EXPECT_DOUBLE_EQ(s[2].rate, 0.5625);
       }},
      {"louder four times is held at 1.5", "a [LOUDER][LOUDER][LOUDER][LOUDER] b", markupOnly(), "en",
       [](const QList<SpeechSegment>& s) {
         // Tags with no text between them make no segments of their own; their effects add up on
         // the next text, here until the limit.
         ASSERT_EQ(s.size(), 2);
         EXPECT_DOUBLE_EQ(s[1].volume, 1.5);
       }},
      {"emphasis", "a [EMPHASIS]b", markupOnly(), "en",
       [](const QList<SpeechSegment>& s) {
         ASSERT_EQ(s.size(), 2);
         // Emphasis touches rate, volume and pitch at once, and toString shows the three together
         // with the pause and the whisper flag.
         EXPECT_EQ(s[1].toString(), "Seg(\"b\", pause:0 rate:0.92 vol:1.12 pitch:1.04 whisper:false)");
       }},
  };
  for (const ProcessCase& c : cases) {
    // Fillers and pause lengths are drawn, so one seed would prove little. The trace names the
    // case and the seed, which is enough to repeat a failure.
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
      SCOPED_TRACE(testing::Message() << c.name << " seed " << seed);
      c.check(SpeechEventProcessor::process(c.text, c.config, c.language, seed).segments());
    }
  }
}

TEST(SpeechEventProcessorTest, PlainTextMarksEachPauseByItsLength) {
  struct Case {
    int pause;
    const char* text;
  };
  // The cases sit on the edges of the three bands: up to 300 ms is a comma, 301 to 700 an
  // ellipsis, and from 701 a full stop. One millisecond is already enough for a comma.
  for (const Case& c : {Case{1, "Hi, there"}, Case{300, "Hi, there"}, Case{301, "Hi\u2026 there"},
                        Case{700, "Hi\u2026 there"}, Case{701, "Hi. there"}}) {
    const ProcessedSpeech speech({SpeechSegment{"Hi"}, SpeechSegment{"there", c.pause}});
    EXPECT_EQ(speech.plainText(), QString::fromUtf8(c.text)) << c.pause;
    EXPECT_FALSE(speech.isPlain());
  }
  // A text that already ends with a mark gets a space only; a pause before any text adds nothing.
  EXPECT_EQ(ProcessedSpeech({SpeechSegment{"Hello."}, SpeechSegment{" World.", 900}}).plainText(), "Hello. World.");
  // The 200 ms would be a comma after some text, but the segment before it is empty, so no mark is
  // written. Runs of spaces and tabs become one space and the end is trimmed.
  EXPECT_EQ(ProcessedSpeech({SpeechSegment{"", 500}, SpeechSegment{"Go  on\t\tnow ", 200}}).plainText(), "Go on now");
  EXPECT_TRUE(ProcessedSpeech::empty().isPlain());
  EXPECT_EQ(ProcessedSpeech::empty().plainText(), "");
  // The whole way from tag to mark in one call. With seed 7 the short pause stays within 300 ms,
  // hence the comma.
  EXPECT_EQ(SpeechEventProcessor::enhanceToText("Hi[PAUSE_SHORT]there", markupOnly(), "en", 7), "Hi, there");
  // toString shortens a long text with an ellipsis, so two segments that differ late in their text
  // can print alike.
  EXPECT_EQ(SpeechSegment{QString(30, u'a')}.toString(),
            QStringLiteral("Seg(\"aaaaaaaaaaaaaaaaaaaaaaaa\u2026\", pause:0 rate:1.0 vol:1.0 pitch:1.0 whisper:false)"));
}

TEST(SpeechEventProcessorTest, AddedEventsKeepToTheReplysBudget) {
  const QString reply = QStringLiteral(
      "Sure, I can help with that. First, open the settings page, then pick the voice you like. "
      "If you want, I can read it again, slowly; just ask. The second step is short: press save. "
      "After that, the assistant speaks with the new voice, everywhere in the app. "
      "You can switch back at any time, and nothing you saved is lost. Anything else? "
      "I am here, ready, whenever you need me. Have a nice day, and good luck with the rest.");
  struct Budgets {
    int events, fillers, hesitations, gap;
  };
  // The first row holds the default limits, the second is wider, and the third is so tight that no
  // hesitation is allowed and no gap is asked for.
  for (const Budgets& b : {Budgets{6, 2, 1, 4}, Budgets{12, 3, 2, 2}, Budgets{2, 1, 0, 0}}) {
    // Full intensity and a talkative style make the processor want more events than it may add, so
    // the limits are really reached.
    const SpeechEventConfig config = SpeechEventConfig().copyWith(
        {.style = SpeechStyle::casual, .intensity = 1.0,
         .enabledEvents = withDefaults({E::breathIn, E::backchannel}), .allowAudible = true,
         .maxEventsPerUtterance = b.events, .maxFillersPerUtterance = b.fillers,
         .maxHesitationsPerUtterance = b.hesitations, .minWordsBetweenEvents = b.gap});
    std::set<SpeechEvent> seen;
    for (std::uint64_t seed = 0; seed < 1000; ++seed) {
      SCOPED_TRACE(testing::Message() << "max " << b.events << " seed " << seed);
      // The plan still has events and text apart. Once it is realised a filler is a word among
      // others and could not be counted.
      const SpeechEventProcessor::Plan plan = SpeechEventProcessor::plan(reply, config, seed);
      int events = 0, fillers = 0, hesitations = 0;
      bool textYet = false;
      std::optional<SpeechEvent> last;
      // Starts far above any gap, so the first event is not held to a distance from an event that
      // does not exist.
      int wordsSinceGapEvent = 1 << 20;
      for (const auto& element : plan) {
        if (const auto* text = std::get_if<QString>(&element)) {
          textYet = textYet || !text->trimmed().isEmpty();
          // Once the white space is simplified, words are one more than spaces: "pick the voice"
          // has 2 spaces and 3 words. Text that is blank counts as none.
          wordsSinceGapEvent += int(text->simplified().isEmpty() ? 0 : text->simplified().count(u' ') + 1);
          continue;
        }
        const SpeechEvent event = std::get<SpeechEvent>(element);
        seen.insert(event);
        ++events;
        fillers += event == E::filler;
        hesitations += event == E::hesitation;
        // Everything but the three pauses puts something into the speech, so it has stricter
        // rules: not before the first text and not twice running.
        const bool wordOrBreath = event != E::pauseShort && event != E::pauseMedium && event != E::pauseLong;
        if (wordOrBreath) {
          EXPECT_TRUE(textYet) << "the first sentence gets no word or breath";
          // The first event is compared with an empty optional and passes. Pauses are remembered
          // too, so the rule concerns direct neighbours: two fillers with a pause between them
          // would pass this line.
          EXPECT_NE(last, event) << "an event never follows itself";
        }
        // Short pauses keep the distance as well. Medium and long pauses are free of it, since
        // they may be wanted at a sentence's end however close a filler is.
        if (wordOrBreath || event == E::pauseShort) {
          EXPECT_GE(wordsSinceGapEvent, b.gap);
        }
        // A pause does not start a new gap. With a gap of 4, a filler holds off a short pause for
        // 4 words, but after a short pause this test lets a filler come at once.
        if (wordOrBreath) wordsSinceGapEvent = 0;
        last = event;
      }
      EXPECT_LE(events, b.events);
      EXPECT_LE(fillers, b.fillers);
      EXPECT_LE(hesitations, b.hesitations);
      // The realised reply keeps every word of the text and never changes its prosody.
      const ProcessedSpeech speech = SpeechEventProcessor::process(reply, config, "en", seed);
      for (const SpeechSegment& s : speech.segments()) {
        EXPECT_EQ(s.rate, 1.0);
        EXPECT_EQ(s.volume, 1.0);
        EXPECT_FALSE(s.whisper);
      }
      EXPECT_TRUE(speech.plainText().endsWith("good luck with the rest."));
    }
    // The checks above would also pass for a processor that adds nothing. With room for at least 6
    // events, each of these five kinds has to occur in some of the 1000 seeds; a limit of 2 is too
    // tight to ask for that.
    if (b.events >= 6) {
      for (SpeechEvent event : {E::pauseShort, E::pauseMedium, E::pauseLong, E::filler, E::breathIn}) {
        EXPECT_TRUE(seen.count(event)) << SpeechEvents::toString(event).toStdString();
      }
    }
  }
}

TEST(SpeechEventProcessorTest, IntensityZeroAddsNothingAndTwoCallsWithoutASeedDiffer) {
  const QString reply = QStringLiteral("One, two, three. Four, five, six. Seven, eight, nine. Ten, eleven, twelve.");
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    // isPlain() also rules out pauses, so not even a silence may be added.
    EXPECT_TRUE(SpeechEventProcessor::process(reply, markupOnly(), "en", seed).isPlain());
  }
  const SpeechEventConfig lively = SpeechEventConfig().copyWith({.style = SpeechStyle::storyteller, .intensity = 1.0});
  std::set<QString> renderings;
  for (int i = 0; i < 20; ++i) {
    QString rendering;
    // No seed is given, so each call makes its own draws.
    const ProcessedSpeech speech = SpeechEventProcessor::process(reply, lively, "en");
    for (const SpeechSegment& s : speech.segments()) rendering += s.toString();
    renderings.insert(rendering);
  }
  // Two draws may agree by chance, so the test asks for at least two different results in 20 calls
  // and not for 20.
  EXPECT_GT(renderings.size(), 1u);
}

TEST(SpeechEventConfigTest, StoredSettingsAreReadLeniently) {
  struct Case {
    const char* json;
    std::function<void(const SpeechEventConfig&)> check;
  };
  const SpeechEventConfig defaults;
  // A field of the wrong type falls back to its default, while a number out of range is pulled
  // into it: intensity 3 becomes 1.0 but the text "0.2" gives 0.5. An empty event list is a choice
  // and stays empty; in a filled one, names are trimmed and matched in any case, and unknown names
  // and numbers are skipped. Style names have to match exactly, so Casual gives the default.
  for (const Case& c : std::initializer_list<Case>{
           {"[1,2]", [&](const SpeechEventConfig& got) { EXPECT_EQ(got, defaults); }},
           {"{\"events\": []}", [](const SpeechEventConfig& got) { EXPECT_TRUE(got.enabledEvents().empty()); }},
           {"{\"events\": \"PAUSE_SHORT\"}",
            [](const SpeechEventConfig& got) { EXPECT_EQ(got.enabledEvents(), SpeechEventConfig::defaultEvents()); }},
           {"{\"events\": [\" laugh \", \"nope\", 3, \"SIGH\"]}",
            [](const SpeechEventConfig& got) { EXPECT_EQ(got.enabledEvents(), (std::set<SpeechEvent>{E::sigh, E::laugh})); }},
           {"{\"intensity\": 3}", [](const SpeechEventConfig& got) { EXPECT_EQ(got.intensity(), 1.0); }},
           {"{\"intensity\": \"0.2\"}", [](const SpeechEventConfig& got) { EXPECT_EQ(got.intensity(), 0.5); }},
           {"{\"enabled\": \"false\"}", [](const SpeechEventConfig& got) { EXPECT_TRUE(got.enabled()); }},
           {"{\"enabled\": false, \"allowAudible\": 1}",
            [](const SpeechEventConfig& got) {
              EXPECT_FALSE(got.enabled());
              // The number 1 is not taken for true, so the default false remains.
              EXPECT_FALSE(got.allowAudible());
            }},
           {"{\"style\": \"Casual\"}", [](const SpeechEventConfig& got) { EXPECT_EQ(got.style(), SpeechStyle::assistant); }},
           {"{\"style\": \"presenter\"}", [](const SpeechEventConfig& got) { EXPECT_EQ(got.style(), SpeechStyle::presenter); }},
           {"{\"maxEvents\": 3.9, \"maxFillers\": \"5\", \"maxHesitations\": -2, \"minGapWords\": 1e30}",
            [](const SpeechEventConfig& got) {
              // Fractions are cut off, not rounded: 3.9 gives 3. A number written as text is
              // ignored, and a negative one is kept as it is.
              EXPECT_EQ(got.maxEventsPerUtterance(), 3);
              EXPECT_EQ(got.maxFillersPerUtterance(), 2);
              EXPECT_EQ(got.maxHesitationsPerUtterance(), -2);
              // 1e30 does not fit in an int, and converting it directly would be undefined
              // behaviour in C++, so it has to be held at the largest int.
              EXPECT_EQ(got.minWordsBetweenEvents(), std::numeric_limits<int>::max());
            }},
       }) {
    SCOPED_TRACE(c.json);
    // The parse result is used without a test, so each text in this table has to be valid JSON.
    // Damaged text is tried in the settings tests.
    c.check(SpeechEventConfig::fromJson(*OrderedJsonIo::parse(c.json)));
  }
  // Compared byte for byte, so the names and their order are part of the contract. A key that is
  // renamed is no longer found in settings already stored, and its field falls back to the
  // default.
  EXPECT_EQ(OrderedJsonIo::toBytes(defaults.toJson()),
            "{\"enabled\":true,\"style\":\"assistant\",\"intensity\":0.5,\"events\":[\"PAUSE_SHORT\",\"PAUSE_MEDIUM\","
            "\"PAUSE_LONG\",\"FILLER\",\"HESITATION\",\"EMPHASIS\",\"SLOWER\",\"FASTER\",\"WHISPER\",\"SOFT\",\"LOUDER\"],"
            "\"allowAudible\":false,\"maxEvents\":6,\"maxFillers\":2,\"maxHesitations\":1,\"minGapWords\":4}");
  // copyWith pulls the intensity of 7 down to 1.0 but keeps the -1. Reading the stored form back
  // has to give an equal configuration.
  const SpeechEventConfig changed = defaults.copyWith({.style = SpeechStyle::neutral, .intensity = 7.0, .maxEventsPerUtterance = -1});
  EXPECT_EQ(SpeechEventConfig::fromJson(changed.toJson()), changed);
  EXPECT_EQ(changed.intensity(), 1.0);
  EXPECT_EQ(changed.effectiveProbability(E::pauseShort), 0.15);
  // The filler is enabled and the intensity is full, so the 0 comes from the neutral style.
  EXPECT_EQ(changed.effectiveProbability(E::filler), 0.0);
  EXPECT_EQ(defaults.effectiveProbability(E::breathIn), 0.0) << "not in the default set";
  EXPECT_EQ(defaults.baseProbability(E::breathIn), 0.05);
  // Whisper is in the default set and yet has no chance of its own, so the set lets the markup ask
  // for it while a draw does not bring it.
  EXPECT_EQ(defaults.baseProbability(E::whisper), 0.0);
}

TEST(SpeechEventLexiconTest, WordListsAreTheLanguagesOwn) {
  // This list is exact and in alphabetical order, so adding a language means changing it here too.
  EXPECT_EQ(SpeechEventLexicon::supportedLanguages(),
            (QStringList{"ar", "de", "en", "es", "fa", "fr", "hi", "it", "ja", "pt", "ru", "tr", "zh"}));
  struct Case {
    SpeechEvent event;
    const char* language;
    const char* utf8;  // the list joined with "|"
  };
  // The tags come with a hyphen, an underscore or in capitals, and each has to find its language.
  // A hesitation has no words of its own, as it borrows a filler, and an unknown or empty language
  // gives an empty list. One French word is written as two literals because a hex escape would
  // otherwise swallow the letters after it that are also hex digits.
  for (const Case& c : {
           Case{E::falseStart, "en-US", "I\xe2\x80\x94 |so\xe2\x80\x94 |well\xe2\x80\x94 "},
           Case{E::filler, "fa_IR", "\xd8\xae\xd8\xa8|\xd8\xa7\xd9\x90|\xd8\xa7\xd9\x85|\xdb\x8c\xd8\xb9\xd9\x86\xdb\x8c"},
           Case{E::backchannel, "FR", "mm-hmm|d\xe2\x80\x99" "accord|oui|voil\xc3\xa0"},
           Case{E::selfRepair, "ar", "\xd9\x8a\xd8\xb9\xd9\x86\xd9\x8a|\xd8\xa3\xd9\x82\xd8\xb5\xd8\xaf|"
                                      "\xd8\xa8\xd8\xa7\xd9\x84\xd8\xa3\xd8\xad\xd8\xb1\xd9\x89|"
                                      "\xd8\xb9\xd9\x81\xd9\x88\xd8\xa7\xd9\x8b"},
           Case{E::selfRepair, "de", "also|ich meine|beziehungsweise|entschuldigung"},
           Case{E::falseStart, "ja", "\xe7\xa7\x81\xe2\x80\x94 |\xe3\x81\x88\xe3\x81\xa3\xe3\x81\xa8\xe2\x80\x94 |"
                                     "\xe3\x81\x82\xe3\x81\xae\xe2\x80\x94 "},
           Case{E::hesitation, "en", ""},
           Case{E::filler, "ko", ""},
           Case{E::filler, "", ""},
       }) {
    EXPECT_EQ(SpeechEventLexicon::realizations(c.event, QString::fromLatin1(c.language)).join(u'|'),
              QString::fromUtf8(c.utf8))
        << c.language;
  }
  for (const QString& language : SpeechEventLexicon::supportedLanguages()) {
    const QStringList starts = SpeechEventLexicon::realizations(E::falseStart, language);
    ASSERT_EQ(starts.size(), 3) << language;
    for (const QString& word : starts) {
      // The processor relies on this ending: it appends these words without adding a space.
      EXPECT_TRUE(word.endsWith(QStringLiteral("\u2014 ")) && !word.endsWith(QStringLiteral("  "))) << language;
    }
    // At least two words are needed for a pick that avoids the one before it.
    EXPECT_EQ(SpeechEventLexicon::realizations(E::filler, language).size(), 4);
  }
  EXPECT_TRUE(SpeechEventLexicon::hasLanguage(QStringLiteral("fa-IR")));
  EXPECT_TRUE(SpeechEventLexicon::hasLanguage(QStringLiteral("zh_Hans")));
  EXPECT_FALSE(SpeechEventLexicon::hasLanguage(QStringLiteral("ko")));
  EXPECT_FALSE(SpeechEventLexicon::hasLanguage(std::nullopt));
}

TEST(SpeechEventLexiconTest, APickAvoidsTheWordBeforeIt) {
  // The fixed seed draws the same 200 words on each run.
  SpeechRandom random(11);
  std::optional<QString> previous;
  for (int i = 0; i < 200; ++i) {
    // The word before is handed in by the caller, so the lexicon does not have to remember
    // anything between picks. With four fillers, a pick that ignored it would repeat itself about
    // once in four, far too often to get through 200 rounds.
    const auto word = SpeechEventLexicon::pick(E::filler, QStringLiteral("en"), random, previous);
    ASSERT_TRUE(word);
    EXPECT_NE(word, previous);
    previous = word;
  }
  EXPECT_EQ(SpeechEventLexicon::pick(E::filler, QStringLiteral("ko"), random), std::nullopt);
}

TEST(TtsLanguageTest, TagsFoldToTheirLanguage) {
  struct Case {
    std::optional<QString> tag;
    QString key;
  };
  // The part before the first hyphen or underscore is kept, trimmed and in lower case. -x has
  // nothing before its hyphen and folds to the same empty key as a blank tag or none.
  for (const Case& c : {Case{"fa-IR", "fa"}, Case{"en_US", "en"}, Case{"  DE  ", "de"}, Case{"zh-Hans-CN", "zh"},
                        Case{" ", ""}, Case{std::nullopt, ""}, Case{"-x", ""}}) {
    EXPECT_EQ(foldTtsLanguage(c.tag), c.key) << c.tag.value_or("none");
  }
}

class SpeechEventSettingsTest : public TestWorld {};

TEST_F(SpeechEventSettingsTest, TheFirstLoadReadsThePreferenceAndTheProcessKeepsIt) {
  const QString key = QString::fromLatin1(SpeechEventSettings::preferenceKey);
  // Stored before the first load, because that is the one load in this process that reads the
  // preference.
  ASSERT_TRUE(Preferences::instance().setString(key, "{\"style\":\"casual\",\"intensity\":0.25}"));
  const auto first = runTask(SpeechEventSettings::load());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->style(), SpeechStyle::casual);
  EXPECT_EQ(first->intensity(), 0.25);
  // A change behind the settings' back is not seen; a save is, and is stored.
  ASSERT_TRUE(Preferences::instance().setString(key, "{\"style\":\"neutral\"}"));
  EXPECT_EQ(runTask(SpeechEventSettings::load())->style(), SpeechStyle::casual);
  const SpeechEventConfig saved = first->copyWith({.allowAudible = true});
  // A save has to reach both places: the next load gives the new settings, and the preference
  // holds exactly the bytes of their JSON.
  ASSERT_TRUE(runTask(SpeechEventSettings::save(saved)));
  EXPECT_EQ(runTask(SpeechEventSettings::load()), saved);
  EXPECT_EQ(Preferences::instance().getString(key), QString::fromUtf8(OrderedJsonIo::toBytes(saved.toJson())));
  // The next start reads what was saved.
  ASSERT_TRUE(Preferences::instance().setString(key, "{\"style\":\"neutral\"}"));
  // Drops what the process has kept, so the load after it goes back to the preference.
  restartApp();
  EXPECT_EQ(runTask(SpeechEventSettings::load())->style(), SpeechStyle::neutral);
}

TEST_F(SpeechEventSettingsTest, ABlankOrDamagedPreferenceGivesTheDefaults) {
  const QString key = QString::fromLatin1(SpeechEventSettings::preferenceKey);
  // Nothing, white space, text that is not JSON, and valid JSON that is not an object.
  for (const char* stored : {"", "   ", "{not json", "\"text\""}) {
    ASSERT_TRUE(Preferences::instance().setString(key, QString::fromLatin1(stored)));
    // Needed in each round: the settings are kept after the first load, so without a restart the
    // later texts would not be read and the test would pass on the first one alone.
    restartApp();
    EXPECT_EQ(runTask(SpeechEventSettings::load()), SpeechEventConfig()) << stored;
  }
}
