/*
 * Splits text at bracketed event tags into text and event tokens, in their original order, and can
 * join the text tokens again to drop the tags.
 */
#include "core/voice_assist/tts/speech_events/speech_markup.h"

#include <QRegularExpression>

QString SpeechToken::toString() const {
  if (event) return QStringLiteral("Tok(") + SpeechEvents::token(*event) + u')';
  return QStringLiteral("Tok(%1 chars)").arg(text.size());
}

QList<SpeechToken> parseSpeechMarkup(const QString& text) {
  QList<SpeechToken> out;
  if (text.isEmpty()) return out;
  static const QRegularExpression tag(QStringLiteral("\\[([A-Za-z_]+)\\]"));
  qsizetype from = 0;
  auto matches = tag.globalMatch(text);
  while (matches.hasNext()) {
    const QRegularExpressionMatch m = matches.next();
    const auto event = SpeechEvents::byToken(m.captured(1).trimmed().toUpper());
    // `from` stays put, so an unknown tag goes out as part of the next text piece: "a [foo] b"
    // remains one token.
    if (!event) continue;
    // Adjacent tags leave no text between them, and no empty token is made.
    if (m.capturedStart() > from) out.append(SpeechToken{text.mid(from, m.capturedStart() - from), std::nullopt});
    out.append(SpeechToken{QString(), *event});
    from = m.capturedEnd();
  }
  if (from < text.size()) out.append(SpeechToken{text.mid(from), std::nullopt});
  return out;
}

QString stripSpeechMarkup(const QString& text) {
  if (text.isEmpty()) return text;
  QString out;
  for (const SpeechToken& token : parseSpeechMarkup(text)) {
    if (!token.isEvent()) out += token.text;
  }
  return out;
}
