#include "features/ai_host/domain/host_job_progress.h"

#include "l10n/app_localizations.h"
#include "l10n/keys/ai.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr double jobBytesPerMb = 1048576.0;

// A JSON value as text: strings as they are, whole numbers without a point.
QString jobValueText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) {
    const double d = v.toDouble();
    if (d == std::trunc(d) && std::abs(d) < 9.0e15) return QString::number(static_cast<qint64>(d));
    return QString::number(d);
  }
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

// "completed" or "total": absent and null are none; a number is truncated;
// anything else spoils the line.
bool jobReadBytes(const QJsonObject& map, QLatin1String key, std::optional<qint64>& out) {
  const QJsonValue v = map.value(key);
  if (v.isUndefined() || v.isNull()) return true;
  if (!v.isDouble()) return false;
  out = static_cast<qint64>(std::trunc(v.toDouble()));
  return true;
}

std::optional<QJsonObject> jobDecodeObject(const QString& text) {
  const QString trimmed = text.trimmed();
  if (!trimmed.startsWith(u'{') || !trimmed.endsWith(u'}')) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

}  // namespace

HostJobProgress HostJobProgress::fromRelay(const QString& backend, const QString& stage, const QString& detail) {
  HostJobProgress out;
  out.backend = backend;
  out.stage = stage;
  out.detail = detail;
  out.at = QDateTime::currentDateTime();
  const std::optional<QJsonObject> map = jobDecodeObject(detail);
  if (!map) return out;
  const bool pullLine = map->contains(u"completed") || map->contains(u"error") ||
                        (map->contains(u"status") && !map->contains(u"label") && !map->contains(u"pct"));
  if (pullLine) {
    const std::optional<OllamaPullProgress> line = OllamaPullProgress::fromMap(*map);
    if (!line) return out;
    out.detail = line->stepLabel();
    out.percent = line->percent;
    out.doneBytes = line->completed;
    out.totalBytes = line->total;
    if (stage.isEmpty() || stage == u"pulling") {
      if (line->isError)
        out.stage = QStringLiteral("error");
      else if (line->isSuccess)
        out.stage = QStringLiteral("done");
    }
    return out;
  }
  out.detail = jobValueText(map->value(u"label"));
  const QJsonValue pct = map->value(u"pct");
  if (pct.isDouble()) out.percent = static_cast<int>(std::lround(pct.toDouble()));
  const QJsonValue done = map->value(u"done");
  if (done.isDouble()) out.doneBytes = static_cast<qint64>(std::trunc(done.toDouble()));
  const QJsonValue total = map->value(u"total");
  if (total.isDouble()) out.totalBytes = static_cast<qint64>(std::trunc(total.toDouble()));
  return out;
}

std::optional<HostJobProgress> HostJobProgress::fromRelayEvent(const QJsonValue& first) {
  QJsonObject event;
  if (first.isObject()) {
    event = first.toObject();
  } else if (first.isString()) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(first.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    event = doc.object();
  } else {
    return std::nullopt;
  }
  const auto read = [&event](const char* camel, const char* pascal) {
    const QJsonValue v = event.contains(QLatin1String(camel)) ? event.value(QLatin1String(camel)) : event.value(QLatin1String(pascal));
    return jobValueText(v);
  };
  const QString backend = read("backend", "Backend");
  if (backend.isEmpty()) return std::nullopt;
  return fromRelay(backend, read("stage", "Stage"), read("detail", "Detail"));
}

bool HostJobProgress::isRunning() const { return stage == u"installing" || stage == u"pulling" || stage == u"login"; }

bool HostJobProgress::isTerminal() const {
  return stage == u"done" || stage == u"ready" || stage == u"error" || stage == u"declined" || stage == u"manual" ||
         stage == u"cancelled";
}

std::optional<double> HostJobProgress::fraction() const {
  if (!percent) return std::nullopt;
  return std::clamp(*percent / 100.0, 0.0, 1.0);
}

QString HostJobProgress::bytesLabel() const {
  if (!doneBytes || !totalBytes || *totalBytes <= 0) return {};
  return QString::number(*doneBytes / jobBytesPerMb, 'f', 1) + QStringLiteral(" MB of ") +
         QString::number(*totalBytes / jobBytesPerMb, 'f', 1) + QStringLiteral(" MB");
}

QString HostJobProgress::bytesLabelL10n(const AppLocalizations& t) const {
  if (!doneBytes || !totalBytes || *totalBytes <= 0) return {};
  return t.text(tx::aiHostBytesProgress, *doneBytes / jobBytesPerMb, *totalBytes / jobBytesPerMb);
}

std::optional<OllamaPullProgress> OllamaPullProgress::parseLine(const QByteArray& line) {
  const QByteArray trimmed = line.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return fromMap(doc.object());
}

std::optional<OllamaPullProgress> OllamaPullProgress::fromMap(const QJsonObject& map) {
  OllamaPullProgress out;
  const QJsonValue error = map.value(u"error");
  if (!error.isUndefined() && !error.isNull()) {
    out.isError = true;
    out.error = jobValueText(error);
    return out;
  }
  out.status = jobValueText(map.value(u"status"));
  if (!jobReadBytes(map, QLatin1String("completed"), out.completed)) return std::nullopt;
  if (!jobReadBytes(map, QLatin1String("total"), out.total)) return std::nullopt;
  if (out.completed && out.total && *out.total >= 1) {
    const double share = std::floor(static_cast<double>(*out.completed) * 100.0 / static_cast<double>(*out.total));
    out.percent = static_cast<int>(std::clamp(share, 0.0, 100.0));
  }
  out.isSuccess = out.status.compare(u"success", Qt::CaseInsensitive) == 0;
  return out;
}

QString OllamaPullProgress::humanizeStatus(const QString& status, const QString& model) {
  const QString s = status.trimmed().toLower();
  const QString downloading =
      QStringLiteral("Downloading") + (model.isEmpty() ? QString() : u' ' + model) + QStringLiteral("…");
  if (s.isEmpty()) return downloading;
  if (s == u"success") return QStringLiteral("Done");
  if (s == u"pulling manifest") return QStringLiteral("Preparing…");
  if (s.startsWith(u"verifying")) return QStringLiteral("Verifying…");
  if (s == u"writing manifest") return QStringLiteral("Finishing up…");
  if (s.startsWith(u"removing")) return QStringLiteral("Cleaning up…");
  if (s.startsWith(u"pulling") || s.startsWith(u"downloading")) return downloading;
  return status.trimmed();
}

QString OllamaPullProgress::stepLabelL10n(const QString& step, const AppLocalizations& t) {
  if (step == u"Downloading…") return t.text(tx::aiHostPullDownloading);
  if (step == u"Done") return t.text(tx::aiHostRemoteStageDone);
  if (step == u"Preparing…") return t.text(tx::aiHostPullPreparing);
  if (step == u"Verifying…") return t.text(tx::aiHostPullVerifying);
  if (step == u"Finishing up…") return t.text(tx::aiHostPullFinishing);
  if (step == u"Cleaning up…") return t.text(tx::aiHostPullCleaning);
  if (step == u"Download failed") return t.text(tx::aiHostPullFailed);
  static const QRegularExpression named(QStringLiteral("^Downloading (.+)…$"));
  if (const QRegularExpressionMatch m = named.match(step); m.hasMatch())
    return t.text(tx::aiHostPullDownloadingModel, m.captured(1));
  return step;
}

QString OllamaPullProgress::stepLabel(const QString& model) const {
  if (isError) {
    const QString text = error.value_or(QString());
    return text.isEmpty() ? QStringLiteral("Download failed") : text;
  }
  return humanizeStatus(status, model);
}
