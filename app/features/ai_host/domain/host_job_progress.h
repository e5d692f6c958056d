#pragma once

// Jobs of an AI host: one record per job (keyed by the engine or tool it
// concerns), the latest step wins. The host makes them as it works; devices
// of the account rebuild them from the relayed step. Also the reading of
// Ollama's streamed pull output, one JSON line at a time.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

class AppLocalizations;

struct HostJobProgress {
  QString backend;
  QString stage;
  QString detail;
  std::optional<int> percent;
  std::optional<qint64> doneBytes;
  std::optional<qint64> totalBytes;
  QDateTime at;

  // A relayed step (job id, stage, detail): the detail is plain text, a
  // step object {"label", "pct", "done", "total"} or one Ollama pull line.
  static HostJobProgress fromRelay(const QString& backend, const QString& stage, const QString& detail);
  // The first argument of a relayed "HostJobProgress" event: an object, or
  // its JSON text, with "backend", "stage" and "detail" (or "Backend",
  // "Stage", "Detail"). None when it names no job.
  static std::optional<HostJobProgress> fromRelayEvent(const QJsonValue& first);

  bool isError() const { return stage == u"error"; }
  bool isRunning() const;
  bool isTerminal() const;
  bool isCancelled() const { return stage == u"cancelled"; }
  // percent / 100 within 0..1; none without a percentage.
  std::optional<double> fraction() const;
  // "12.3 MB of 45.6 MB"; empty unless both sizes are known and the total is above 0.
  QString bytesLabel() const;
  QString bytesLabelL10n(const AppLocalizations& t) const;

  bool operator==(const HostJobProgress&) const = default;
};

struct OllamaPullProgress {
  QString status;
  std::optional<qint64> completed;
  std::optional<qint64> total;
  std::optional<int> percent;
  bool isSuccess = false;
  bool isError = false;
  std::optional<QString> error;

  // None for an empty line, text that is not JSON or JSON that is no object.
  static std::optional<OllamaPullProgress> parseLine(const QByteArray& line);
  // None when "completed" or "total" is there and is not a number.
  static std::optional<OllamaPullProgress> fromMap(const QJsonObject& map);
  static QString humanizeStatus(const QString& status, const QString& model);
  QString stepLabel(const QString& model = {}) const;
  // A step as `humanizeStatus` and `stepLabel` word it, in the reader's
  // language; any other text (an engine's own error) as it came.
  static QString stepLabelL10n(const QString& step, const AppLocalizations& t);
};
