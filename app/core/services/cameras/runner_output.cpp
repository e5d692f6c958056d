#include "core/services/cameras/runner_output.h"

#include "core/observability/redact_sensitive.h"

namespace {

bool isBlank(const QString& text) {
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
    if (!isBlank(line)) lines.append(std::move(line));
    from = at + 1;
  }
  if (from > 0) m_buffer.remove(0, from);
  return lines;
}

QString RunnerLineSplitter::takeRest() {
  QString rest = withoutCarriageReturn(m_buffer);
  m_buffer.clear();
  return isBlank(rest) ? QString() : rest;
}

QString maskRunnerLine(const QString& line, const QStringList& secrets) {
  QString masked = line;
  for (const QString& secret : secrets)
    if (!secret.isEmpty()) masked.replace(secret, QString::fromUtf8(kRedacted));
  return redactSensitive(masked);
}

QStringList RunnerLog::appended(QStringList lines, const QString& line) {
  lines.append(line);
  if (lines.size() > kMaxLines) lines.remove(0, lines.size() - kMaxLines);
  return lines;
}
