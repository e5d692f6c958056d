#include "core/services/cameras/runner_output.h"

#include "core/observability/redact_sensitive.h"

namespace {

bool lineIsBlank(const QString& text) {
  for (const QChar c : text)
    if (!c.isSpace()) return false;
  return true;
}

QString withoutCarriageReturn(QString line) {
  if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  return line;
}

}  // namespace

QStringList RunnerLineSplitter::feed(const QString& piece) {
  QStringList lines;
  if (piece.isEmpty()) return lines;
  m_buffer += piece;
  qsizetype from = 0;
  for (qsizetype at = m_buffer.indexOf(QLatin1Char('\n')); at >= 0; at = m_buffer.indexOf(QLatin1Char('\n'), from)) {
    QString line = withoutCarriageReturn(m_buffer.mid(from, at - from));
    if (!lineIsBlank(line)) lines.append(std::move(line));
    from = at + 1;
  }
  if (from > 0) m_buffer.remove(0, from);
  return lines;
}

QString RunnerLineSplitter::takeRest() {
  QString rest = withoutCarriageReturn(m_buffer);
  m_buffer.clear();
  return lineIsBlank(rest) ? QString() : rest;
}

QString maskRunnerLine(const QString& line, const QStringList& secrets) {
  QString masked = line;
  for (const QString& secret : secrets)
    if (!secret.isEmpty()) masked.replace(secret, QString::fromUtf8(kRedacted));
  // redactSensitive only ever acts on a name followed by ":", "=" or their
  // percent forms, and on a bearer token: a line with none of these is as
  // it would leave it.
  const bool mayHoldSecret = masked.contains(QLatin1Char(':')) || masked.contains(QLatin1Char('=')) ||
                             masked.contains(QLatin1Char('%')) ||
                             masked.contains(QLatin1String("bearer"), Qt::CaseInsensitive);
  return mayHoldSecret ? redactSensitive(masked) : masked;
}

QStringList RunnerLog::appended(QStringList lines, const QStringList& more) {
  if (more.size() >= kMaxLines) return more.mid(more.size() - kMaxLines);
  const qsizetype drop = lines.size() + more.size() - kMaxLines;
  if (drop > 0) lines.remove(0, drop);
  lines.append(more);
  return lines;
}

QStringList RunnerLog::appended(QStringList lines, const QString& line) {
  lines.append(line);
  if (lines.size() > kMaxLines) lines.remove(0, lines.size() - kMaxLines);
  return lines;
}
