/*
 * Builds crash events, runs them through the noise filter and hands the rest to a transport. New
 * errors and messages go through capture, which stamps them and adds the scope tags and a copy of
 * the breadcrumbs; reports of an earlier run go through sendStored, which keeps their own time and
 * adds no breadcrumbs. Both need start to have run with an endpoint, while tags and breadcrumbs
 * may be added earlier. Redaction comes last, in toJson, so the filter sees the raw text.
 */
#include "core/observability/crash_reporter.h"

#include "core/observability/crash_report_filter.h"
#include "core/observability/crash_transport_http.h"
#include "core/observability/redact_sensitive.h"
#include "core/runtime/clock.h"
#include "core/runtime/service_owner.h"

#include <QJsonArray>
#include <QUuid>

namespace {
QString crashNewEventId() { return QUuid::createUuid().toString(QUuid::Id128); }

QJsonObject crashRedactedJsonMap(const QVariantMap& map) {
  return QJsonObject::fromVariantMap(redactSensitiveMap(map));
}
}  // namespace

// Empty optional parts are left out of the body, but tags and breadcrumbs appear even when empty.
QJsonObject CrashEvent::toJson() const {
  QJsonObject out{
      {"event_id", eventId},
      {"timestamp", timestamp.toString(Qt::ISODateWithMs)},
      {"level", level},
      {"platform", "native"},
  };
  if (!environment.isEmpty()) out.insert("environment", environment);
  if (!message.isEmpty()) out.insert("message", QJsonObject{{"formatted", redactSensitive(message)}});
  if (!exceptions.isEmpty()) {
    QJsonArray values;
    for (const auto& e : exceptions) {
      values.append(QJsonObject{{"type", e.type},
                                {"value", redactSensitive(e.value)},
                                {"mechanism", QJsonObject{{"type", e.mechanism}, {"handled", e.handled}}},
                                {"stacktrace", QJsonObject{{"raw", redactSensitive(e.stack)}}}});
    }
    out.insert("exception", QJsonObject{{"values", values}});
  }
  QJsonObject tagJson;
  for (auto it = tags.begin(); it != tags.end(); ++it) {
    // The tag's name is judged first: a bare value under the name token gives the text patterns
    // nothing to find, so it is replaced whole.
    tagJson.insert(it.key(), isSensitiveKey(it.key()) ? QString::fromUtf8(kRedacted) : redactSensitive(it.value()));
  }
  out.insert("tags", tagJson);
  if (!extra.isEmpty()) out.insert("extra", crashRedactedJsonMap(extra));
  if (!contexts.isEmpty()) out.insert("contexts", crashRedactedJsonMap(contexts));
  if (!fingerprint.isEmpty()) out.insert("fingerprint", QJsonArray::fromStringList(fingerprint));
  if (!requestUrl.isEmpty()) out.insert("request", QJsonObject{{"url", redactSensitive(requestUrl)}});
  QJsonArray crumbs;
  for (const auto& b : breadcrumbs) {
    QJsonObject data;
    for (auto it = b.data.begin(); it != b.data.end(); ++it) {
      const QVariant& v = it.value();
      const int id = v.metaType().id();
      // Booleans and numbers of these kinds keep their JSON type; the rest becomes text, so 42
      // stays 42 while a list of 1 and 2 is sent as the string [1, 2].
      if (id == QMetaType::Bool || id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::Double)
        data.insert(it.key(), QJsonValue::fromVariant(v));
      else
        data.insert(it.key(), redactSensitive(variantText(v)));
    }
    crumbs.append(QJsonObject{{"timestamp", b.timestamp.toString(Qt::ISODateWithMs)},
                              {"message", redactSensitive(b.message)},
                              {"category", b.category},
                              {"type", b.type},
                              {"level", b.level},
                              {"data", data}});
  }
  out.insert("breadcrumbs", QJsonObject{{"values", crumbs}});
  return out;
}

CrashReporter& CrashReporter::instance() { return AppRoot::current().get<CrashReporter>(); }

void CrashReporter::start(const CrashReportOptions& options, const std::function<void()>& appRunner) {
  m_options = options;
  // With a limit of -1 the trim loop below would call pop_front on an empty queue, which is
  // undefined. With a limit of 50 and 200 crumbs gathered before the start, the oldest 150 go.
  if (m_options.maxBreadcrumbs < 0) m_options.maxBreadcrumbs = 0;
  while (static_cast<int>(m_breadcrumbs.size()) > m_options.maxBreadcrumbs) m_breadcrumbs.pop_front();
  // A second start must not go on posting to the endpoint of the first.
  m_transport.reset();
  if (!m_options.endpoint.trimmed().isEmpty() && !m_customTransport) {
    auto http = std::make_shared<HttpCrashTransport>(m_options.endpoint);
    // A rejected endpoint leaves the pointer null, so isEnabled says no and capture returns
    // emptyEventId rather than an id for an event that send would drop.
    if (http->isUsable()) m_transport = std::move(http);
  }
  // Set before appRunner, so that errors captured while it runs can already be sent.
  m_started = true;
  if (appRunner) appRunner();
}

bool CrashReporter::isEnabled() const {
  return m_started && !m_options.endpoint.trimmed().isEmpty() && (m_customTransport || m_transport);
}

void CrashReporter::setTag(const QString& key, const QString& value) { m_scopeTags.insert(key, value); }

QString CrashReporter::captureException(const QString& error, const QString& stack, const QString& level,
                                        const QMap<QString, QString>& tags) {
  CrashScope scope;
  scope.level = level;
  scope.tags = tags;
  return captureException(error, stack, scope);
}

QString CrashReporter::captureException(const QString& error, const QString& stack, const CrashScope& scope) {
  CrashEvent event;
  event.thrownError = error;
  event.exceptions << CrashException{QStringLiteral("Error"), error, QStringLiteral("generic"), stack};
  return capture(std::move(event), scope);
}

QString CrashReporter::captureMessage(const QString& message, const QString& level,
                                      const QMap<QString, QString>& tags) {
  CrashScope scope;
  scope.level = level;
  scope.tags = tags;
  return captureMessage(message, scope);
}

QString CrashReporter::captureMessage(const QString& message, const CrashScope& scope) {
  CrashEvent event;
  event.message = message;
  return capture(std::move(event), scope);
}

QString CrashReporter::capture(CrashEvent event, const CrashScope& scope) {
  try {
    if (!isEnabled()) return QString::fromLatin1(emptyEventId);
    event.eventId = crashNewEventId();
    event.timestamp = Clock::instance().nowUtc();
    event.environment = m_options.environment;
    // An empty level keeps the event's default, "error".
    if (!scope.level.isEmpty()) event.level = scope.level;
    event.tags = m_scopeTags;
    for (auto it = scope.tags.begin(); it != scope.tags.end(); ++it) event.tags.insert(it.key(), it.value());
    event.extra = scope.extra;
    event.contexts = scope.contexts;
    event.fingerprint = scope.fingerprint;
    // Read after the merge, so a url tag from either source counts, and before the filter, which
    // gets the finished event.
    event.requestUrl = event.tags.value(QStringLiteral("url"));
    event.breadcrumbs = breadcrumbs();
    if (!crashEventFilter(event)) return QString::fromLatin1(emptyEventId);
    auto transport = m_customTransport ? m_customTransport : m_transport;
    transport->send(event);
    return event.eventId;
  } catch (...) {
    // The reporter never throws at its caller, nor reports itself: the event is dropped.
    return QString::fromLatin1(emptyEventId);
  }
}

void CrashReporter::sendStored(CrashEvent event, std::function<void()> delivered) {
  try {
    if (!isEnabled()) return;
    event.eventId = crashNewEventId();
    if (!event.timestamp.isValid()) event.timestamp = Clock::instance().nowUtc();
    event.environment = m_options.environment;
    QMap<QString, QString> tags = m_scopeTags;
    // The report's own tags win: the release that crashed must not be overwritten by a release tag
    // of this run.
    for (auto it = event.tags.begin(); it != event.tags.end(); ++it) tags.insert(it.key(), it.value());
    event.tags = tags;
    if (!crashEventFilter(event)) {
      // A filtered report counts as settled; without this call its file would stay and be offered
      // again at the next start. The disabled case above makes no such call, so there the file
      // waits.
      if (delivered) delivered();
      return;
    }
    auto transport = m_customTransport ? m_customTransport : m_transport;
    transport->deliver(event, std::move(delivered));
  } catch (...) {
    // As capture: never at the caller; the report waits for the next start.
  }
}

void CrashReporter::addBreadcrumb(const QString& message, const QString& category, const QVariantMap& data,
                                  const QString& level) {
  CrashBreadcrumb b;
  b.message = message;
  b.category = category;
  b.data = data;
  b.level = level;
  addBreadcrumb(std::move(b));
}

void CrashReporter::addBreadcrumb(CrashBreadcrumb breadcrumb) {
  if (!breadcrumb.timestamp.isValid()) breadcrumb.timestamp = Clock::instance().nowUtc();
  m_breadcrumbs.push_back(std::move(breadcrumb));
  // Until start has taken the caller's options the default limit of 200 holds, and the 201st crumb
  // pushes out the oldest. A limit of 0 removes the new crumb at once.
  const int limit = m_started ? m_options.maxBreadcrumbs : CrashReportOptions{}.maxBreadcrumbs;
  while (static_cast<int>(m_breadcrumbs.size()) > limit) m_breadcrumbs.pop_front();
}

QList<CrashBreadcrumb> CrashReporter::breadcrumbs() const { return {m_breadcrumbs.begin(), m_breadcrumbs.end()}; }

void CrashReporter::setTransport(std::shared_ptr<CrashTransport> transport) {
  m_customTransport = std::move(transport);
}
