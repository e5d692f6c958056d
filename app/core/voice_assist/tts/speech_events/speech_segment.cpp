/*
 * Renders prepared segments as text, either for display with their values or as one plain string
 * in which silences become punctuation. Segments are only read here; the plain string is built
 * from left to right, since the mark for a pause depends on the text before it.
 */
#include "core/voice_assist/tts/speech_events/speech_segment.h"

#include <QRegularExpression>

#include <charconv>

namespace {

// Shortest round-trip form, with ".0" on whole numbers.
QString numberText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  QString text = QString::fromLatin1(buffer, result.ptr - buffer);
  // Turns 1 into "1.0" and leaves 0.75 alone. The letters catch exponents, "nan" and "inf", which
  // must not get a ".0".
  if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i')) text += ".0";
  return text;
}

bool endsWithSentenceOrClauseMark(const QString& text) {
  static const QString marks = QStringLiteral(".,;:!?\u2026\u3002\uFF01\uFF1F\u060C\u061F");
  return !text.isEmpty() && marks.contains(text.back());
}

}  // namespace

QString SpeechSegment::toString() const {
  const QString shown = text.size() > 24 ? text.left(24) + QStringLiteral("\u2026") : text;
  return QStringLiteral("Seg(\"") + shown + QStringLiteral("\", pause:") + QString::number(pauseMs) +
         QStringLiteral(" rate:") + numberText(rate) + QStringLiteral(" vol:") + numberText(volume) +
         QStringLiteral(" pitch:") + numberText(pitch) + QStringLiteral(" whisper:") +
         (whisper ? QStringLiteral("true") : QStringLiteral("false")) + u')';
}

const ProcessedSpeech& ProcessedSpeech::empty() {
  static const ProcessedSpeech none;
  return none;
}

// Compares exactly, so a rate of 0.99 already counts as a change.
bool ProcessedSpeech::isPlain() const {
  for (const SpeechSegment& s : m_segments) {
    if (s.pauseMs != 0 || s.rate != 1.0 || s.volume != 1.0 || s.pitch != 1.0 || s.whisper) return false;
  }
  return true;
}

QString ProcessedSpeech::plainText() const {
  QString out;
  for (const SpeechSegment& s : m_segments) {
    if (s.pauseMs > 0) {
      // Trailing spaces come off so that the mark sits against the word: "so " before a 500 ms
      // pause becomes "so… ". Text that already ends in a mark keeps it, and a pause before any
      // text adds nothing.
      QString kept = out;
      while (!kept.isEmpty() && kept.back().isSpace()) kept.chop(1);
      if (!kept.isEmpty() && !endsWithSentenceOrClauseMark(kept)) {
        const QString mark = s.pauseMs > 700   ? QStringLiteral(".")
                             : s.pauseMs > 300 ? QStringLiteral("\u2026")
                                               : QStringLiteral(",");
        out = kept + mark + u' ';
      } else if (!out.isEmpty() && !out.endsWith(u' ')) {
        out += u' ';
      }
    }
    out += s.text;
  }
  return collapseSpeechSpaces(out);
}

QString collapseSpeechSpaces(const QString& text) {
  static const QRegularExpression runs(QStringLiteral("[ \\t]{2,}"));
  QString out = text;
  out.replace(runs, QStringLiteral(" "));
  return out.trimmed();
}
