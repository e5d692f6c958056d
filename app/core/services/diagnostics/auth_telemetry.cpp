#include "core/services/diagnostics/auth_telemetry.h"

#include "core/observability/crash_reporter.h"
#include "core/observability/redact_sensitive.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/diagnostics/diagnostic_log_service.h"
#include "core/services/services_process_state.h"
#include "platform/platform_name.h"

#include <QRandomGenerator>

struct AuthTelemetryState {
  QString runId;
  std::optional<QString> cycleId;
};

namespace {

AuthTelemetryState& telemetryState() { return ServicesProcessState::instance().authTelemetry.get(); }

QString telemetryId(const QString& prefix) {
  QString hex;
  for (int i = 0; i < 5; ++i) hex += QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(256), 2, 16, QLatin1Char('0'));
  return prefix + QLatin1Char('-') + QString::number(Clock::instance().nowMsSinceEpoch()) + QLatin1Char('-') + hex;
}

QString telemetryBreadcrumbLevel(const QString& level) {
  const QString l = level.toLower();
  if (l == u"fatal") return QStringLiteral("fatal");
  if (l == u"error") return QStringLiteral("error");
  if (l == u"warn" || l == u"warning") return QStringLiteral("warning");
  return QStringLiteral("info");
}

QVariant telemetryOptionalText(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }
QVariant telemetryOptionalInt(std::optional<int> v) { return v ? QVariant(*v) : QVariant(); }
}  // namespace

QString AuthTelemetry::runId() {
  auto& s = telemetryState();
  if (s.runId.isEmpty()) s.runId = telemetryId(QStringLiteral("run"));
  return s.runId;
}

QString AuthTelemetry::beginRefreshCycle() {
  const QString id = telemetryId(QStringLiteral("rf"));
  telemetryState().cycleId = id;
  return id;
}

void AuthTelemetry::endRefreshCycle() { telemetryState().cycleId.reset(); }

std::optional<QString> AuthTelemetry::refreshCycleId() { return telemetryState().cycleId; }

QVariantMap AuthTelemetry::sanitize(const QVariantMap& data) {
  QVariantMap out;
  for (auto it = data.begin(); it != data.end(); ++it) {
    const QVariant& v = it.value();
    if (!v.isValid() || v.isNull()) continue;
    if (isSensitiveKey(it.key())) {
      out.insert(it.key(), QString::fromUtf8(kRedacted));
      continue;
    }
    const int id = v.metaType().id();
    if (id == QMetaType::Bool || id == QMetaType::Int || id == QMetaType::UInt || id == QMetaType::LongLong ||
        id == QMetaType::ULongLong || id == QMetaType::Double) {
      out.insert(it.key(), v);
    } else {
      out.insert(it.key(), redactSensitive(v));
    }
  }
  return out;
}

void AuthTelemetry::emitEvent(const QString& event, const QVariantMap& data, const QString& level, bool anomaly) {
  try {
    QVariantMap record = sanitize(data);
    record.insert("event", event);
    record.insert("correlationId", runId());
    if (const auto cycle = refreshCycleId()) record.insert("refreshCycleId", *cycle);
    record.insert("platform", QString::fromLatin1(PlatformName::word));
    const QDateTime now = Clock::instance().nowUtc();
    record.insert("timestamp", now.toString(Qt::ISODateWithMs));
    try {
      CrashBreadcrumb crumb;
      crumb.message = event;
      crumb.category = QStringLiteral("auth");
      crumb.type = QStringLiteral("auth");
      crumb.data = record;
      crumb.level = telemetryBreadcrumbLevel(level);
      crumb.timestamp = now;
      CrashReporter::instance().addBreadcrumb(std::move(crumb));
    } catch (...) {
      // The breadcrumb is optional; the record still goes to the log below.
    }
    if (anomaly) {
      QVariantMap texts;
      for (auto it = record.begin(); it != record.end(); ++it) {
        texts.insert(it.key(), it.value().isNull() ? QStringLiteral("null") : variantText(it.value()));
      }
      fireAndForget(DiagnosticLogService::instance().logAnomaly(level, QStringLiteral("auth:") + event,
                                                                QStringLiteral("auth.") + event, texts),
                    QStringLiteral("auth_telemetry"));
    }
  } catch (...) {
    // Telemetry never fails its caller, and reporting from here would loop back into it.
  }
}

void AuthTelemetry::loginSuccess(const QString& method, const QString& userId, const QString& deviceId) {
  emitEvent("login.success", {{"userId", userId}, {"deviceId", deviceId}, {"method", method}});
}

void AuthTelemetry::loginFailure(const QString& reason, const QString& method, std::optional<int> status) {
  const bool expected = status && (*status == 400 || *status == 401 || *status == 403 || *status == 404);
  emitEvent("login.failure", {{"reason", reason}, {"method", method}, {"status", telemetryOptionalInt(status)}}, "warn",
            !expected);
}

void AuthTelemetry::sessionCreated(const QString& deviceId, const std::optional<QString>& userId) {
  emitEvent("session.created", {{"userId", telemetryOptionalText(userId)}, {"deviceId", deviceId}});
}

void AuthTelemetry::sessionRevoked(const QString& reason, const std::optional<QString>& userId,
                                   const std::optional<QString>& sessionId) {
  emitEvent("session.revoked", {{"userId", telemetryOptionalText(userId)}, {"sessionId", telemetryOptionalText(sessionId)}, {"reason", reason}});
}

void AuthTelemetry::accountAdded(const QString& userId) { emitEvent("account.added", {{"userId", userId}}); }

void AuthTelemetry::accountRemoved(const QString& userId, bool wasActive) {
  emitEvent("account.removed", {{"userId", userId}, {"wasActive", wasActive}});
}

void AuthTelemetry::accountSwitched(const QString& fromUserId, const QString& toUserId) {
  emitEvent("account.switched", {{"fromUserId", fromUserId}, {"toUserId", toUserId}});
}

void AuthTelemetry::refreshStarted() { emitEvent("refresh.started"); }

void AuthTelemetry::refreshSucceeded(bool rotated, const std::optional<QString>& userId) {
  emitEvent("refresh.succeeded", {{"userId", telemetryOptionalText(userId)}, {"rotated", rotated}});
}

void AuthTelemetry::refreshRotation(int newTokenLength, const std::optional<QString>& userId) {
  emitEvent("refresh.rotation", {{"userId", telemetryOptionalText(userId)}, {"newTokenLength", newTokenLength}});
}

void AuthTelemetry::refreshFailed(bool definitive, const QString& reason, std::optional<int> status) {
  emitEvent("refresh.failed", {{"reason", reason}, {"status", telemetryOptionalInt(status)}, {"definitive", definitive}},
            definitive ? "error" : "warn", true);
}

void AuthTelemetry::refreshTokenExpired(const std::optional<QString>& userId) {
  emitEvent("refresh-token.expired", {{"userId", telemetryOptionalText(userId)}}, "warn", true);
}

void AuthTelemetry::accessTokenExpired(const QString& trigger) {
  emitEvent("access-token.expired", {{"trigger", trigger}});
}

void AuthTelemetry::logout(const QString& userId) {
  emitEvent("logout", {{"userId", userId}, {"reason", "user_initiated"}});
}

void AuthTelemetry::logoutAll(const QString& userId, int sessionCount) {
  emitEvent("logout.all", {{"userId", userId}, {"sessionCount", sessionCount}});
}

void AuthTelemetry::signalrConnected() { emitEvent("signalr.connected", {{"hub", "device"}}); }

void AuthTelemetry::signalrDisconnected(const QString& reason) {
  emitEvent("signalr.disconnected", {{"hub", "device"}, {"reason", reason}}, "warn");
}

void AuthTelemetry::mqttConnected() { emitEvent("mqtt.connected"); }

void AuthTelemetry::mqttDisconnected() {
  emitEvent("mqtt.disconnected", {{"reason", "broker_disconnect"}}, "warn");
}
