#pragma once

// A reply prepared for speaking: pieces of text, each with the silence
// before it and the prosody it is said with.

#include <QList>
#include <QString>

struct SpeechSegment {
  QString text;  // may be empty when the segment only carries a silence
  int pauseMs = 0;
  double rate = 1.0;    // 0.4 to 2.0
  double volume = 1.0;  // 0 to 1.5
  double pitch = 1.0;   // 0.5 to 2.0
  bool whisper = false;

  bool operator==(const SpeechSegment&) const = default;
  // Seg("text", pause:0 rate:1.0 vol:1.0 pitch:1.0 whisper:false), the text cut after 24 characters.
  QString toString() const;
};

class ProcessedSpeech {
public:
  ProcessedSpeech() = default;
  explicit ProcessedSpeech(QList<SpeechSegment> segments) : m_segments(std::move(segments)) {}

  static const ProcessedSpeech& empty();

  const QList<SpeechSegment>& segments() const { return m_segments; }
  // No segment pauses, changes rate, volume or pitch, or whispers.
  bool isPlain() const;
  // The segments as one text, the pauses rendered as punctuation.
  QString plainText() const;

private:
  QList<SpeechSegment> m_segments;
};

// Runs of two or more spaces or tabs as one space, trimmed.
QString collapseSpeechSpaces(const QString& text);
