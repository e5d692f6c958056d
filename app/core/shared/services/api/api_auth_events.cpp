/*
 * Builds auth breadcrumbs that share a set of correlation fields and hands them to AppErrors. The
 * event functions give emitAuthEvent a name, a level and their own data, and it adds the run id,
 * the platform and the time. Both ids sit in one process-wide state: beginRefreshCycle must come
 * before the events of a refresh and endRefreshCycle after them, or they go out without the cycle
 * id that ties them together.
 */
#include "core/shared/services/api/api_auth_events.h"

#include "core/observability/app_errors.h"
#include "core/runtime/clock.h"
#include "platform/platform_name.h"

#include <QRandomGenerator>
#include <QVariantMap>

namespace {

struct AuthEventState {
  QString runId;
  QString refreshCycleId;
};

AuthEventState& authEvents() {
  static AuthEventState state;
  return state;
}

QString authEventId(const QString& prefix) {
  // The loop fills all five bytes, so they need no initial value; bounded(256) gives 0 to 255, and
  // bytes 0, 10, 255, 1, 16 end the id as "000aff0110".
  QByteArray bytes(5, Qt::Uninitialized);
  for (auto& b : bytes) b = static_cast<char>(QRandomGenerator::global()->bounded(256));
  return QStringLiteral("%1-%2-%3").arg(prefix).arg(Clock::instance().nowMsSinceEpoch()).arg(QString::fromLatin1(bytes.toHex()));
}

void emitAuthEvent(const QString& event, const QString& level, QVariantMap data) {
  // insert replaces an entry of the same name, so the shared fields win over those in the caller's
  // data.
  data.insert(QStringLiteral("event"), event);
  data.insert(QStringLiteral("correlationId"), ApiAuthEvents::runId());
  if (!authEvents().refreshCycleId.isEmpty()) data.insert(QStringLiteral("refreshCycleId"), authEvents().refreshCycleId);
  data.insert(QStringLiteral("platform"), QString::fromLatin1(PlatformName::word));
  data.insert(QStringLiteral("ts"), Clock::instance().nowUtc().toString(Qt::ISODateWithMs));
  AppErrors::breadcrumb(event, QStringLiteral("auth"), data, level);
}

// An absent status becomes an invalid QVariant, so the "status" key stays in the event and differs
// from a real 0.
QVariant authStatusValue(std::optional<int> status) { return status ? QVariant(*status) : QVariant(); }

}  // namespace

namespace ApiAuthEvents {

QString runId() {
  auto& s = authEvents();
  // Made at first use, so the time inside it is that of the first call, not of the process start.
  if (s.runId.isEmpty()) s.runId = authEventId(QStringLiteral("run"));
  return s.runId;
}

void accessTokenExpired(const QString& trigger) {
  emitAuthEvent(QStringLiteral("access-token.expired"), QStringLiteral("info"), {{"trigger", trigger}});
}

// A second begin without an end replaces the id, and later events carry the new one.
void beginRefreshCycle() { authEvents().refreshCycleId = authEventId(QStringLiteral("rf")); }
void endRefreshCycle() { authEvents().refreshCycleId.clear(); }

void refreshStarted() {
  emitAuthEvent(QStringLiteral("refresh.started"), QStringLiteral("info"), {{"userId", QString()}, {"trigger", QString()}});
}

void refreshSucceeded(bool rotated, const QString& userId) {
  emitAuthEvent(QStringLiteral("refresh.succeeded"), QStringLiteral("info"), {{"rotated", rotated}, {"userId", userId}});
}

void refreshRotation(int newTokenLength, const QString& userId) {
  emitAuthEvent(QStringLiteral("refresh.rotation"), QStringLiteral("info"),
            {{"newTokenLength", newTokenLength}, {"userId", userId}});
}

void refreshFailed(bool definitive, const QString& reason, std::optional<int> status) {
  emitAuthEvent(QStringLiteral("refresh.failed"), definitive ? QStringLiteral("error") : QStringLiteral("warning"),
            {{"reason", reason}, {"status", authStatusValue(status)}, {"definitive", definitive}});
}

void refreshTokenExpired(const QString& userId) {
  emitAuthEvent(QStringLiteral("refresh-token.expired"), QStringLiteral("warning"), {{"userId", userId}});
}

// Leaves runId alone, so the run keeps its id across resets.
void resetForTests() { authEvents().refreshCycleId.clear(); }

}  // namespace ApiAuthEvents
