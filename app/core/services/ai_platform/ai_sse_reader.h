#pragma once

// Reads a streamed AI reply as it arrives: bytes in any pieces become lines
// (a character or a line break split between pieces is fine) and each data
// line becomes a piece of text or the turn's result. The reply ends at
// "[DONE]" or at its result; nothing after that is read. A line longer than
// `maxLineBytes` fails the reply: nothing of it is kept.

#include "core/services/ai_platform/ai_platform_models.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class AiSseReader {
public:
  static constexpr qsizetype maxLineBytes = 1024 * 1024;
  static QString lineTooLongText();

  struct Step {
    QList<AiPlatformStreamChunk> chunks;
    bool ended = false;  // "[DONE]" or a result came: stop reading
    std::optional<QString> error;  // the body is not UTF-8, or a line is too long
  };

  // The chunks that the complete lines of `bytes` give.
  Step feed(QByteArrayView bytes);
  // The body is over: its last line, if it had no line break, counts too.
  Step finish();
  bool hasEnded() const { return m_ended; }

  // The reply text an event object carries, or none.
  static std::optional<QString> deltaFromMap(const QJsonObject& event);
  // A whole answer that is not an event stream: the result it holds, or none.
  static std::optional<AiPlatformChatResult> resultFromBody(const QString& body);

private:
  void takeLine(QByteArrayView line, Step& step);
  void takeBytes(QByteArrayView text, Step& step);
  // False, with the reply failed, when a line of `size` bytes is too long.
  bool lineFits(qsizetype size, Step& step);

  QByteArray m_carry;  // the start of a UTF-8 sequence that the next piece ends
  QByteArray m_line;  // the start of a line that the next piece goes on with
  bool m_afterCr = false;
  bool m_ended = false;
  bool m_failed = false;
};
