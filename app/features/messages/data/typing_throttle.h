#pragma once

// When the composer tells the peer that the user is typing: at once on the
// first keystroke, again at most every 2 s while typing goes on, and
// "stopped" when the text is cleared or after 5 s without a keystroke.
// Times are arguments; nothing here reads a clock.

#include <QDateTime>

#include <chrono>
#include <optional>

class TypingThrottle {
public:
  static constexpr std::chrono::milliseconds resendInterval{2000};
  static constexpr std::chrono::milliseconds idleTimeout{5000};

  // true: send "typing"; false: send "stopped"; none: send nothing.
  using Signal = std::optional<bool>;

  Signal onTextChanged(bool hasText, const QDateTime& now);
  Signal onIdleTick(const QDateTime& now);
  // When the idle tick is due; none while not typing.
  std::optional<QDateTime> idleDeadline() const;
  Signal stop();

  bool isTyping() const { return m_typing; }

private:
  bool m_typing = false;
  std::optional<QDateTime> m_lastSentAt;
  std::optional<QDateTime> m_lastKeystrokeAt;
};
