#pragma once

// Finds the wake word at the start of a transcript: the agent's name or the
// product's, after at most one greeting, and followed by nothing or by a
// command ("hey qov, turn on the lights"). Recognisers write the made-up
// names in several ways; each known written form counts as whole words.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct WakeWordMatch {
  QString phrase;  // the name that matched: "qov" or "halvix"
  double confidence = 0;
  bool strong = false;  // a greeting came before the name

  // "WakeWordMatch(qov, conf=0.92, strong=true)".
  QString toString() const;
};

class WakeWordMatcher {
public:
  static constexpr double kListenerThreshold = 0.6;

  explicit WakeWordMatcher(double threshold = kListenerThreshold);

  std::optional<WakeWordMatch> match(const QString& transcript) const;
  // Lower case; everything but a-z and 0-9 becomes a space; runs of spaces
  // become one; trimmed.
  static QString normalize(const QString& text);
  // The wake phrases a recogniser can spot inside any speech: the names
  // after the greeting ("hey qov", "hey halvix"); a name alone is too short
  // to spot without waking on other words.
  static QStringList spottedPhrases();

private:
  struct CoreSpec {
    QString phrase;
    QRegularExpression pattern;
    QString compact;
  };
  static std::vector<CoreSpec> buildCores();

  double m_threshold;
  std::vector<CoreSpec> m_cores;
};
