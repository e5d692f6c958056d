/*
 * Listens on a hub connection for job progress and sign-in addresses that hosts send, and
 * publishes them as two observable values. `start` builds the connection and hands it to `m_hub`
 * once it is up; each message then updates a value, whose change tells the page. `dispose` or the
 * destructor stops the connection. Because `start` waits several times, it checks after its waits
 * whether the object still exists and whether it was disposed of meanwhile.
 */
#include "features/ai_host/services/ai_host_progress_service.h"

#include "core/config/app_env.h"
#include "core/runtime/async.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/signalr/api_hub_options.h"
#include "core/shared/services/signalr/dms_signalr_service.h"
#include "core/shared/services/signalr/hub_connection.h"
#include "core/shared/utils/json_number.h"

#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include <utility>

namespace {

// Null, arrays, objects and missing fields give an empty text, which the message handlers treat as
// absent.
QString progressText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return JsonNumber::text(v);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

// camelCase first, then PascalCase.
QString progressField(const QJsonObject& o, const char* camel) {
  const QString key = QString::fromLatin1(camel);
  if (o.contains(key)) return progressText(o.value(key));
  QString pascal = key;
  pascal[0] = pascal[0].toUpper();
  return progressText(o.value(pascal));
}

}  // namespace

AiHostProgressService::AiHostProgressService(QObject* parent) : QObject(parent) {}

AiHostProgressService::~AiHostProgressService() {
  if (m_hub) {
    m_hub->disconnect(this);
    // A destructor cannot wait, so the stopping coroutine takes over the hub and finishes alone.
    fireAndForget(stopHubQuietly(std::move(m_hub)), QStringLiteral("ai_host.progress.stop"));
  }
}

// Accepts an absolute https address with a host and returns it in encoded form; "http" and other
// schemes give none.
std::optional<QString> AiHostProgressService::safeLoginUrl(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().toLower() != u"https" || url.host().isEmpty()) return std::nullopt;
  return url.toString(QUrl::FullyEncoded);
}

QCoro::Task<> AiHostProgressService::start() {
  if (m_hub || m_starting || m_disposed) co_return;
  const QPointer<AiHostProgressService> self(this);
  // Set before the first wait, so a second call during start-up returns at the guard above and
  // does not open another connection.
  m_starting = true;
  std::unique_ptr<HubConnection> hub;
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!self) co_return;
    const QString userId = session.userId.value_or(QString());
    const QString base = AppEnv::apiBaseUrl();
    if (userId.isEmpty() || !base.toLower().startsWith(u"https://")) {
      m_starting = false;
      co_return;
    }
    HubConnectionOptions options = apiHubOptions(base, QStringLiteral("/ChatHub"), session);
    options.reconnectDelay = &DMSSignalRService::defaultRetryDelay;
    hub = std::make_unique<HubConnection>(options);
    hub->onArguments(QStringLiteral("HostJobProgress"), this, [this](const QJsonArray& a) { onJobProgress(a); });
    hub->onArguments(QStringLiteral("HostLoginUrl"), this, [this](const QJsonArray& a) { onLoginUrl(a); });
  } catch (...) {
    // Without this reset, one failed preparation would block every later start.
    if (self) m_starting = false;
    throw;
  }
  bool up = false;
  try {
    co_await hub->start();
    up = true;
  } catch (...) {
    // One token refresh, then one more try.
  }
  if (!self) co_return;
  if (!up && !m_disposed) {
    try {
      co_await ApiClient::refreshToken();
      if (!self) co_return;
      co_await hub->start();
      up = true;
    } catch (...) {
      // Given up without a word; a later start may try again.
    }
    if (!self) co_return;
  }
  // A `dispose` during the waits found `m_hub` still empty and could not stop this connection, so
  // it is stopped here instead of being kept.
  if (up && !m_disposed) {
    m_hub = std::move(hub);
  } else {
    hub->disconnect(this);
    co_await stopHubQuietly(std::move(hub));
    if (!self) co_return;
  }
  m_starting = false;
}

void AiHostProgressService::onJobProgress(const QJsonArray& arguments) {
  if (m_disposed) return;
  const std::optional<QJsonObject> payload = hubPayloadObject(arguments);
  if (!payload) return;
  const QString backend = progressField(*payload, "backend");
  if (backend.isEmpty()) return;
  const HostJobProgress record =
      HostJobProgress::fromRelay(backend, progressField(*payload, "stage"), progressField(*payload, "detail"));
  HostJobs next = m_jobs.value();
  bool replaced = false;
  // A known backend's record is replaced in place, so its card keeps its position; a new backend
  // goes to the end.
  for (HostJobProgress& job : next)
    if (job.backend == backend) {
      job = record;
      replaced = true;
    }
  if (!replaced) next.append(record);
  m_jobs.setValue(std::move(next));
}

void AiHostProgressService::onLoginUrl(const QJsonArray& arguments) {
  if (m_disposed) return;
  const std::optional<QJsonObject> payload = hubPayloadObject(arguments);
  if (!payload) return;
  const QString text = progressField(*payload, "url");
  if (text.isEmpty()) return;
  const std::optional<QString> url = safeLoginUrl(text);
  // A refused address leaves the previous one in place.
  if (!url) return;
  m_loginUrl.setValue(url);
}

void AiHostProgressService::clear(const QString& backend) {
  HostJobs next = m_jobs.value();
  const qsizetype removed = next.removeIf([&](const HostJobProgress& job) { return job.backend == backend; });
  // Listeners are told only if something was removed.
  if (removed > 0) m_jobs.setValue(std::move(next));
}

QCoro::Task<> AiHostProgressService::dispose() {
  // Set before any wait, so a `start` still under way sees it and later messages are ignored.
  m_disposed = true;
  // Moving the hub out first leaves nothing for a second call or the destructor to stop again.
  std::unique_ptr<HubConnection> hub = std::move(m_hub);
  if (hub) {
    hub->disconnect(this);
    co_await stopHubQuietly(std::move(hub));
  }
}
