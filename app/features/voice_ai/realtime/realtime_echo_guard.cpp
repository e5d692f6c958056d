/*
 * Compares a user transcript with the assistant's last words, both normalized the same way, and
 * only while the assistant speaks or shortly after. The calls about the assistant store the text
 * and timing that the check reads; the check itself changes nothing.
 */
#include "features/voice_ai/realtime/realtime_echo_guard.h"

#include <QChar>
#include <QSet>
#include <QStringList>

void RealtimeEchoGuard::assistantSaid(const QString& text) {
  if (!text.trimmed().isEmpty()) m_lastAssistant = text;
}

void RealtimeEchoGuard::assistantStartedSpeaking() { m_speaking = true; }

void RealtimeEchoGuard::assistantStoppedSpeaking(qint64 atMs, const std::optional<QString>& text) {
  m_speaking = false;
  m_stoppedAtMs = atMs;
  if (text && !text->trimmed().isEmpty()) m_lastAssistant = *text;
}

QString RealtimeEchoGuard::normalize(const QString& text) {
  // Code points, not UTF-16 units: a letter outside the basic plane is one
  // letter, and an emoji's two halves are one symbol.
  QString out;
  out.reserve(text.size());
  bool blank = true;  // drops leading blanks and folds runs
  for (const char32_t c : text.toLower().toUcs4()) {
    if (QChar::isLetterOrNumber(c)) {
      out.append(QString::fromUcs4(&c, 1));
      blank = false;
    } else if (!blank) {
      out.append(QLatin1Char(' '));
      blank = true;
    }
  }
  if (out.endsWith(QLatin1Char(' '))) out.chop(1);
  return out;
}

bool RealtimeEchoGuard::isEcho(const QString& userText, qint64 nowMs) const {
  const QString user = normalize(userText);
  if (user.isEmpty()) return false;
  const QString assistant = normalize(m_lastAssistant);
  if (assistant.isEmpty()) return false;
  // With the default window of 1200 ms, a stop at 5000 still counts at 6200 and no longer at 6201.
  if (!m_speaking && (!m_stoppedAtMs || nowMs - *m_stoppedAtMs > m_window.count())) return false;
  const QStringList words = user.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // One or two words, such as "yes please", are too little to tell an echo from a real answer.
  if (words.size() < 3) return false;
  if (assistant.contains(user) || user.contains(assistant)) return true;
  const QStringList said = assistant.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QSet<QString> known(said.begin(), said.end());
  qsizetype shared = 0;
  for (const QString& word : words) shared += known.contains(word) ? 1 : 0;
  // Of five words four must be known; of four, three give 0.75 and are not enough.
  return double(shared) >= 0.8 * double(words.size());
}
