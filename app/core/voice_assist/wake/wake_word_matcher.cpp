/*
 * Scores how surely a transcript opens with one of the wake names. The constructor reduces the
 * wake phrases to cores, each a name with a regular expression for its spellings. match()
 * normalises the transcript, looks for each core, and rates the hit by the words before and after
 * it. The word lists are compared with normalised text, so their entries must be lower-case ASCII.
 */
#include "core/voice_assist/wake/wake_word_matcher.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 7> kGreetings{"hey", "hi", "hello", "ok", "okay", "yo", "hay"};

// First words that make a name without a greeting count as an address. "What's" is normalised to
// "what s" and matches by "what"; "whats" covers the spelling without an apostrophe. The array
// size must equal the number of words: a larger one would leave empty entries at the end.
constexpr std::array<std::string_view, 67> kCommandStarters{
    "turn",   "switch",   "set",    "play",     "pause",    "stop",     "start",  "open",     "close",    "dim",
    "lock",   "unlock",   "activate", "deactivate", "run",  "show",     "tell",   "give",     "make",     "put",
    "send",   "read",     "add",    "remove",   "list",     "check",    "enable", "disable",  "increase", "decrease",
    "raise",  "lower",    "mute",   "unmute",   "resume",   "continue", "remind", "schedule", "create",   "call",
    "find",   "search",   "go",     "let",      "change",   "what",     "whats",  "when",     "where",    "who",
    "why",    "how",      "which",  "is",       "are",      "can",      "could",  "would",    "will",     "do",
    "does",   "did",      "should", "please",   "help",     "hey",      "listen"};

constexpr std::array<std::string_view, 4> kWakePhrases{"hey qov", "hey halvix", "qov", "halvix"};

// How recognisers write the two names, in the order they are tried.
constexpr std::array<std::string_view, 10> kQovForms{"qov",   "q ov",   "qe ov",  "qee ov", "qea ov",
                                                     "qi ov", "qiov",   "qeeov",  "qeov",   "qy ov"};
// Forms that differ from the name only by spaces, such as "hal vix", score in full; "hel vix"
// loses some confidence in match().
constexpr std::array<std::string_view, 9> kHalvixForms{"halvix",   "ha lvix", "hal vix", "hal v ix", "ha lv ix",
                                                       "halv ix", "hel vix", "hel v ix", "halvi ix"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, const QString& word) {
  // Named so that the view below points into bytes that live until the search ends.
  const QByteArray latin = word.toLatin1();
  const std::string_view w(latin.constData(), static_cast<std::size_t>(latin.size()));
  return std::find(list.begin(), list.end(), w) != list.end();
}

// Joins the forms unescaped, so they may hold only letters, digits and spaces. The word boundaries
// keep "qov" from matching inside a longer word.
template <std::size_t N>
QString alternation(const std::array<std::string_view, N>& forms) {
  QStringList parts;
  for (std::string_view f : forms) parts << QString::fromLatin1(f.data(), static_cast<qsizetype>(f.size()));
  return QStringLiteral("\\b(") + parts.join(u'|') + QStringLiteral(")\\b");
}

QString escapeWord(const QString& word) {
  static const QString special = QStringLiteral(".*+?^${}()|[]\\");
  QString out;
  for (QChar c : word) {
    if (special.contains(c)) out += u'\\';
    out += c;
  }
  return out;
}

QString stripGreeting(const QString& phrase) {
  QStringList words = phrase.split(u' ', Qt::SkipEmptyParts);
  // A phrase that is only a greeting keeps it, so the result is empty only for empty input.
  if (words.size() > 1 && contains(kGreetings, words.first())) words.removeFirst();
  return words.join(u' ');
}

}  // namespace

QString WakeWordMatch::toString() const {
  return QStringLiteral("WakeWordMatch(%1, conf=%2, strong=%3)")
      .arg(phrase, QString::number(confidence, 'f', 2), strong ? QStringLiteral("true") : QStringLiteral("false"));
}

WakeWordMatcher::WakeWordMatcher(double threshold) : m_threshold(threshold), m_cores(buildCores()) {}

QStringList WakeWordMatcher::spottedPhrases() {
  QStringList phrases;
  for (std::string_view phrase : kWakePhrases)
    if (phrase.find(' ') != std::string_view::npos)
      phrases << QString::fromLatin1(phrase.data(), static_cast<qsizetype>(phrase.size()));
  return phrases;
}

QString WakeWordMatcher::normalize(const QString& text) {
  const QString lower = text.toLower();
  QString out;
  out.reserve(lower.size());
  for (QChar c : lower) {
    // Anything outside ASCII becomes a space too, so an accented letter splits its word; "Hey,
    // Qov!" becomes "hey qov".
    const char16_t u = c.unicode();
    const bool keep = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
    out += keep ? c : QChar(u' ');
  }
  return out.simplified();
}

std::vector<WakeWordMatcher::CoreSpec> WakeWordMatcher::buildCores() {
  std::vector<CoreSpec> cores;
  QSet<QString> seen;
  for (std::string_view raw : kWakePhrases) {
    const QString phrase = stripGreeting(normalize(QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()))));
    // "hey qov" and "qov" both reduce to "qov", so the four phrases give two cores.
    if (phrase.isEmpty() || seen.contains(phrase)) continue;
    seen.insert(phrase);
    QString compact = phrase;
    compact.remove(u' ');
    QString pattern;
    if (compact == QLatin1String("qov")) {
      pattern = alternation(kQovForms);
    } else if (compact == QLatin1String("halvix")) {
      pattern = alternation(kHalvixForms);
    } else {
      // A name without a table of spellings matches only its own words, with any whitespace
      // between them.
      QStringList words;
      for (const QString& w : phrase.split(u' ', Qt::SkipEmptyParts)) words << escapeWord(w);
      pattern = QStringLiteral("\\b(") + words.join(QStringLiteral("\\s+")) + QStringLiteral(")\\b");
    }
    cores.push_back(CoreSpec{phrase, QRegularExpression(pattern), compact});
  }
  return cores;
}

std::optional<WakeWordMatch> WakeWordMatcher::match(const QString& transcript) const {
  const QString text = normalize(transcript);
  if (text.isEmpty()) return std::nullopt;
  std::optional<WakeWordMatch> best;
  for (const CoreSpec& core : m_cores) {
    // Only the leftmost hit of each core is examined; a later mention in the same transcript is
    // not tried.
    const QRegularExpressionMatch found = core.pattern.match(text);
    if (!found.hasMatch()) continue;
    const QString before = text.left(found.capturedStart()).trimmed();
    const QString after = text.mid(found.capturedEnd()).trimmed();
    const QStringList beforeWords = before.split(u' ', Qt::SkipEmptyParts);
    // Exactly one word may come before the name: "hey qov" passes, "oh hey qov" does not.
    const bool greeted = beforeWords.size() == 1 && contains(kGreetings, beforeWords.first());
    if (!before.isEmpty() && !greeted) continue;
    double confidence = 0;
    bool strong = false;
    if (greeted) {
      // With a greeting, the words after the name are not checked.
      confidence = 0.92;
      strong = true;
    } else if (after.isEmpty()) {
      confidence = 0.75;
    } else if (contains(kCommandStarters, after.section(u' ', 0, 0))) {
      confidence = 0.85;
    } else {
      // Talk about the name is no address: "qov music" has neither a greeting nor a command word.
      continue;
    }
    QString matched = found.captured(0);
    matched.remove(u' ');
    // A variant spelling costs 15 percent: "hey qi ov" gives "qiov", so 0.92 becomes 0.782. A bare
    // variant falls from 0.75 to 0.6375, still above the default threshold of 0.6.
    if (matched != core.compact) confidence *= 0.85;
    confidence = std::clamp(confidence, 0.0, 1.0);
    // The comparison is strict, so on equal confidence the earlier core stays.
    if (confidence >= m_threshold && (!best || confidence > best->confidence))
      best = WakeWordMatch{core.phrase, confidence, strong};
  }
  return best;
}
