/*
 * Turns a marked-up reply into segments with silences and prosody, in three passes. The tokens are
 * cut into sentences, then extra cues and pauses are added by chance while a budget lasts, and
 * finally the list is walked with text gathering in a buffer that is flushed as a segment at a
 * pause or a change of prosody. The draws of a run come from one seeded source, so adding,
 * dropping or moving a draw changes what a given seed yields. A disabled configuration skips the
 * passes and only removes the tags.
 */
#include "core/voice_assist/tts/speech_events/speech_event_processor.h"

#include "core/voice_assist/tts/speech_events/speech_event_lexicon.h"
#include "core/voice_assist/tts/speech_events/speech_markup.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <random>
#include <variant>

namespace {

using E = SpeechEvent;

// A sentence, or an event read from the markup.
using Unit = std::variant<QString, SpeechEvent>;
// A piece of text, or an event to realise.
using El = std::variant<QString, SpeechEvent>;

bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

int wordCount(const QString& text) {
  const QString trimmed = text.trimmed();
  // Splitting an empty string gives one empty part, which would count as a word.
  if (trimmed.isEmpty()) return 0;
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  return int(trimmed.split(spaces).size());
}

// Runs of text each ending with one of `marks` (the last run may end without one).
QStringList cutAfter(const QString& text, const QString& marks) {
  QStringList out;
  QString run;
  for (const QChar c : text) {
    run += c;
    // The mark stays with the run it ends and the space after it opens the next: "Yes, but" cut at
    // the comma gives "Yes," and " but". Joined again, the runs give the text unchanged.
    if (marks.contains(c)) {
      out.append(run);
      run.clear();
    }
  }
  if (!run.isEmpty()) out.append(run);
  return out;
}

// The manner of speaking in force from one point of the reply onwards. Cues multiply: faster twice
// gives a rate of 1.25 * 1.25 = 1.5625, and a fourth in a row would reach 2.44 and is held at 2.0.
struct Prosody {
  double rate = 1, volume = 1, pitch = 1;
  bool whisper = false;

  // Limits are applied after each cue, not at the end, so a rate held at 2.0 drops to 1.5 with the
  // next slower.
  static Prosody copy(double rate, double volume, double pitch, bool whisper) {
    return Prosody{std::clamp(rate, 0.4, 2.0), std::clamp(volume, 0.0, 1.5), std::clamp(pitch, 0.5, 2.0), whisper};
  }
  // Gives a new value and leaves this one alone. The other cues pass the whisper flag on, so once
  // set it lasts for the rest of the run.
  Prosody apply(SpeechEvent event) const {
    switch (event) {
      case E::emphasis: return copy(rate * 0.92, volume * 1.12, pitch * 1.04, whisper);
      case E::slower: return copy(rate * 0.75, volume, pitch, whisper);
      case E::faster: return copy(rate * 1.25, volume, pitch, whisper);
      case E::whisper: return copy(rate * 0.95, volume * 0.5, pitch, true);
      case E::soft: return copy(rate, volume * 0.7, pitch, whisper);
      case E::louder: return copy(rate, volume * 1.25, pitch, whisper);
      default: return *this;
    }
  }
};

// What automatic insertion has spent of one reply's allowance.
struct Budget {
  int events = 0;
  int fillers = 0;
  int hesitations = 0;
  int wordsSinceEvent = 1'048'576;  // lets the first insertion pass the gap test
  std::optional<SpeechEvent> lastEvent;

  // Pauses are recorded with countsToGap false: they use up the event allowance and become
  // lastEvent, but the word count runs on, so a pause does not hold back the next word cue.
  void record(SpeechEvent event, bool countsToGap = true) {
    ++events;
    if (event == E::filler) ++fillers;
    if (event == E::hesitation) ++hesitations;
    if (countsToGap) wordsSinceEvent = 0;
    lastEvent = event;
  }
  void addWords(const QString& text) { wordsSinceEvent += wordCount(text); }
};

// Serves one reply only: buffer, pending pause, prosody and last picks are not reset after a run.
// It keeps a reference to the configuration, which must outlive it.
class Run {
public:
  Run(const SpeechEventConfig& config, std::optional<QString> language, std::uint64_t seed)
      : m_config(config), m_language(std::move(language)), m_random(seed) {}

  ProcessedSpeech process(const QList<SpeechToken>& tokens) { return realize(autoInsert(toUnits(tokens))); }
  QList<El> plan(const QList<SpeechToken>& tokens) { return autoInsert(toUnits(tokens)); }

private:
  // The number drawn is below 1, so a chance of 0 cannot succeed. Each call uses up randomness,
  // whatever the result.
  bool draw(double chance) { return std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < chance; }
  // The second argument is the width of the range, not its upper end: between(300, 400) gives 300
  // to 700, both included.
  int between(int low, int spread) { return low + std::uniform_int_distribution<int>(0, spread)(m_random); }

  static QList<Unit> toUnits(const QList<SpeechToken>& tokens) {
    static const QString sentenceMarks = QStringLiteral(".!?\u2026\u3002\uFF01\uFF1F\u061F\n");
    QList<Unit> units;
    for (const SpeechToken& token : tokens) {
      if (token.event) {
        units.append(*token.event);
        continue;
      }
      for (const QString& sentence : cutAfter(token.text, sentenceMarks)) {
        // Blank runs, such as a space between two tags, would otherwise count as sentences and
        // attract cues.
        if (!isBlank(sentence)) units.append(sentence);
      }
    }
    return units;
  }

  // Cues go before a sentence and pauses after it. Events from the markup are passed on when
  // enabled and cost nothing of the budget.
  QList<El> autoInsert(const QList<Unit>& units) {
    QList<El> out;
    Budget budget;
    bool first = true;
    const int maxEvents = m_config.maxEventsPerUtterance();
    for (qsizetype i = 0; i < units.size(); ++i) {
      if (const auto* event = std::get_if<SpeechEvent>(&units[i])) {
        if (m_config.isEnabled(*event)) out.append(*event);
        continue;
      }
      // Nothing is added before the opening sentence. Markup ahead of it takes the `continue`
      // above and so leaves `first` true.
      if (!first && budget.events < maxEvents && budget.wordsSinceEvent >= m_config.minWordsBetweenEvents()) {
        // The order is a priority, as the first hit ends the loop. With chances of 0.2 for
        // hesitation and 0.1 for filler, a filler comes up in 0.8 * 0.1 = 0.08 of the cases.
        for (SpeechEvent candidate : {E::hesitation, E::filler, E::breathIn, E::backchannel}) {
          const double chance = m_config.effectiveProbability(candidate);
          if (chance <= 0) continue;
          // Without audible events realize makes no silence of a breath, yet adding one here would
          // still spend an event.
          if (SpeechEvents::category(candidate) == SpeechEventCategory::breath && !m_config.allowAudible()) continue;
          if (candidate == E::filler && budget.fillers >= m_config.maxFillersPerUtterance()) continue;
          if (candidate == E::hesitation && budget.hesitations >= m_config.maxHesitationsPerUtterance()) continue;
          // Keeps one cue from being added twice running. A pause added in between replaces
          // lastEvent and lifts the block.
          if (budget.lastEvent == candidate) continue;
          if (draw(chance)) {
            out.append(candidate);
            budget.record(candidate);
            break;
          }
        }
      }
      emitSentence(std::get<QString>(units[i]), out, budget);
      // No pause is added after the last unit. The medium pause gets its draw only when the long
      // one was not chosen.
      if (i + 1 < units.size() && budget.events < maxEvents) {
        const double longChance = m_config.effectiveProbability(E::pauseLong);
        const double mediumChance = m_config.effectiveProbability(E::pauseMedium);
        if (longChance > 0 && draw(longChance)) {
          out.append(E::pauseLong);
          budget.record(E::pauseLong, false);
        } else if (mediumChance > 0 && draw(mediumChance)) {
          out.append(E::pauseMedium);
          budget.record(E::pauseMedium, false);
        }
      }
      first = false;
    }
    return out;
  }

  void emitSentence(const QString& sentence, QList<El>& out, Budget& budget) {
    const double chance = m_config.effectiveProbability(E::pauseShort);
    // The sentence goes out whole and without a draw. Written this way round, the test also
    // catches a NaN chance.
    if (!(chance > 0)) {
      out.append(sentence);
      budget.addWords(sentence);
      return;
    }
    static const QString clauseMarks = QStringLiteral(",;:\u060C\u061B\uFF0C");
    const QStringList clauses = cutAfter(sentence, clauseMarks);
    for (qsizetype i = 0; i < clauses.size(); ++i) {
      out.append(clauses[i]);
      if (!isBlank(clauses[i])) budget.addWords(clauses[i]);
      // Short pauses wait for the word gap but do not restart it. The draw stands last so that it
      // is made only where a pause is allowed; the end of the sentence is left to autoInsert.
      if (i + 1 < clauses.size() && budget.events < m_config.maxEventsPerUtterance() &&
          budget.wordsSinceEvent >= m_config.minWordsBetweenEvents() && draw(chance)) {
        out.append(E::pauseShort);
        budget.record(E::pauseShort, false);
      }
    }
  }

  ProcessedSpeech realize(const QList<El>& elements) {
    for (const El& element : elements) {
      if (const auto* text = std::get_if<QString>(&element)) {
        m_buffer += *text;
        continue;
      }
      const SpeechEvent event = std::get<SpeechEvent>(element);
      if (!m_config.isEnabled(event)) continue;
      switch (SpeechEvents::category(event)) {
        case SpeechEventCategory::pause: pauseFor(pauseMs(event)); break;
        case SpeechEventCategory::breath:
          if (m_config.allowAudible()) pauseFor(breathMs(event));
          break;
        case SpeechEventCategory::prosody:
          // The text gathered so far belongs to the old prosody, so it must leave before the
          // change.
          flush();
          m_prosody = m_prosody.apply(event);
          break;
        case SpeechEventCategory::disfluency: disfluency(event); break;
      }
    }
    // Sends out the closing text, or a closing silence as a segment without text.
    flush();
    QList<SpeechSegment> kept;
    for (const SpeechSegment& s : m_segments) {
      if (!(isBlank(s.text) && s.pauseMs == 0)) kept.append(s);
    }
    return ProcessedSpeech(kept);
  }

  // Gives 100 to 300, 300 to 700 or 700 to 1500 ms. plainText picks its punctuation by the same
  // bounds, so 450 ms reads as an ellipsis.
  int pauseMs(SpeechEvent event) {
    switch (event) {
      case E::pauseShort: return between(100, 200);
      case E::pauseMedium: return between(300, 400);
      default: return between(700, 800);
    }
  }

  int breathMs(SpeechEvent event) {
    switch (event) {
      case E::sigh:
      case E::laugh: return between(300, 300);
      case E::chuckle: return between(150, 200);
      default: return between(200, 200);
    }
  }

  // The duration is drawn by the caller before the flush, so the silence
  // falls between the text before the event and the text after it.
  void pauseFor(int ms) {
    flush();
    // Has to follow the flush, which sets this to zero. With two pauses in a row, the flush sends
    // the first out as a segment without text, so neither silence is lost.
    m_pendingPause = ms;
  }

  void disfluency(SpeechEvent event) {
    if (event == E::repetition) {
      static const QRegularExpression spaces(QStringLiteral("\\s+"));
      static const QString trailing = QStringLiteral(".,;:!?\u2026\u060C\u061F");
      const QString trimmed = m_buffer.trimmed();
      // After a pause or prosody change the buffer is empty, so there is no word to repeat.
      if (trimmed.isEmpty()) return;
      QString word = trimmed.split(spaces).last();
      while (!word.isEmpty() && trailing.contains(word.back())) word.chop(1);
      if (!word.isEmpty()) writeWord(word);
      return;
    }
    // Hesitation borrows the filler list and shares its entry in m_lastPick, so a filler after a
    // hesitation avoids the same word as well.
    const SpeechEvent listOf = event == E::hesitation ? E::filler : event;
    const auto avoid = m_lastPick.find(listOf);
    const std::optional<QString> word = SpeechEventLexicon::pick(
        listOf, m_language, m_random, avoid == m_lastPick.end() ? std::nullopt : std::optional<QString>(avoid->second));
    if (word) {
      m_lastPick[listOf] = *word;
      writeWord(*word);
    }
    // The flush inside pauseFor sends the word out with the text before it, and the silence
    // follows. This happens even if the language has no words.
    if (event == E::hesitation) pauseFor(between(300, 400));
    if (event == E::backchannel || event == E::falseStart) pauseFor(between(100, 200));
  }

  // Sets the word off with spaces, but adds none at the start of an empty buffer or after a false
  // start such as "so— ".
  void writeWord(const QString& word) {
    if (!m_buffer.isEmpty() && !m_buffer.endsWith(u' ') && !m_buffer.endsWith(u'\n')) m_buffer += u' ';
    m_buffer += word;
    if (!word.endsWith(u' ')) m_buffer += u' ';
  }

  void flush() {
    // Without text or silence there is nothing to send, and stray spaces are dropped. A silence
    // alone still makes a segment.
    if (isBlank(m_buffer) && m_pendingPause == 0) {
      m_buffer.clear();
      return;
    }
    m_segments.append(SpeechSegment{m_buffer, m_pendingPause, m_prosody.rate, m_prosody.volume, m_prosody.pitch,
                                    m_prosody.whisper});
    m_buffer.clear();
    m_pendingPause = 0;
  }

  const SpeechEventConfig& m_config;
  const std::optional<QString> m_language;
  SpeechRandom m_random;
  QString m_buffer;
  // Silence in ms that the next segment will carry ahead of its text; 0 means none is waiting.
  int m_pendingPause = 0;
  Prosody m_prosody;
  std::map<SpeechEvent, QString> m_lastPick;
  QList<SpeechSegment> m_segments;
};

}  // namespace

ProcessedSpeech SpeechEventProcessor::process(const QString& text, const SpeechEventConfig& config,
                                              const std::optional<QString>& language, std::optional<std::uint64_t> seed) {
  if (isBlank(text)) return ProcessedSpeech::empty();
  const QList<SpeechToken> tokens = parseSpeechMarkup(text);
  // Tags are removed even when events are off, so they are not read aloud. A reply of tags alone
  // ends up empty.
  if (!config.enabled()) {
    QString joined;
    for (const SpeechToken& token : tokens) {
      if (!token.isEvent()) joined += token.text;
    }
    const QString spoken = collapseSpeechSpaces(joined);
    if (spoken.isEmpty()) return ProcessedSpeech::empty();
    return ProcessedSpeech({SpeechSegment{spoken}});
  }
  const std::uint64_t start = seed ? *seed : std::random_device{}();
  Run run(config, language, start);
  return run.process(tokens);
}

SpeechEventProcessor::Plan SpeechEventProcessor::plan(const QString& text, const SpeechEventConfig& config,
                                                      std::uint64_t seed) {
  // An empty plan can also mean that events are off, in which case process may still return text.
  if (isBlank(text) || !config.enabled()) return {};
  // Only realize looks at the language, so a plan does not depend on it.
  Run run(config, std::nullopt, seed);
  return run.plan(parseSpeechMarkup(text));
}

QString SpeechEventProcessor::enhanceToText(const QString& text, const SpeechEventConfig& config,
                                            const std::optional<QString>& language, std::optional<std::uint64_t> seed) {
  return process(text, config, language, seed).plainText();
}
