#include "features/ai_host/host_job_progress.h"

#include "core/runtime/clock.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

HostJobProgress HostJobProgress::fromRelay(const QString& backend, const QString& stage, const QString& detail) {
  HostJobProgress out;
  out.backend = backend;
  out.stage = stage;
  out.detail = detail;
  out.updatedAt = Clock::instance().nowUtc().toLocalTime();
  const QString trimmed = detail.trimmed();
  if (!trimmed.startsWith(u'{')) return out;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return out;
  const QJsonObject pull = doc.object();
  const QJsonValue completed = pull.value(u"completed");
  const QJsonValue total = pull.value(u"total");
  if (completed.isDouble()) out.doneBytes = static_cast<qint64>(completed.toDouble());
  if (total.isDouble()) out.totalBytes = static_cast<qint64>(total.toDouble());
  if (out.doneBytes && out.totalBytes && *out.totalBytes > 0)
    out.percent = static_cast<int>(std::clamp<qint64>(*out.doneBytes * 100 / *out.totalBytes, 0, 100));
  const QString status = pull.value(u"status").toString();
  if (pull.value(u"error").isString() && !pull.value(u"error").toString().isEmpty()) {
    out.stage = QStringLiteral("error");
    out.detail = pull.value(u"error").toString();
  } else if (status == u"success") {
    out.stage = QStringLiteral("done");
    out.percent = 100;
  }
  return out;
}
