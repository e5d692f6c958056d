#pragma once

// What a runner prints, turned into log lines: pieces of output are cut into
// lines at each line feed (a carriage return before it goes with it), blank
// lines are dropped, and every line is masked before anyone sees it.

#include <QString>
#include <QStringList>

class RunnerLineSplitter {
public:
  // Adds a piece of output; gives the lines it completed that are not blank,
  // each as it came (its own spaces kept).
  QStringList feed(const QString& piece);
  // The unfinished last line, when it is not blank (empty otherwise); the
  // buffer is empty afterwards.
  QString takeRest();
  void clear() { m_buffer.clear(); }
  const QString& pending() const { return m_buffer; }

private:
  QString m_buffer;
};

// `line` with every given secret value written as "«redacted»", then with
// whatever else looks like a secret redacted the usual way.
QString maskRunnerLine(const QString& line, const QStringList& secrets);

// The log a runner's lines go to: oldest first, never more than `kMaxLines`.
struct RunnerLog {
  static constexpr int kMaxLines = 500;
  // A new list: `lines` with `line` appended and the oldest dropped past the cap.
  static QStringList appended(QStringList lines, const QString& line);
  // The same for several lines at once (what one piece of output completed).
  static QStringList appended(QStringList lines, const QStringList& more);
};
