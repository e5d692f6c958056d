/*
 * Posts each event as one JSON request and learns the outcome in the finished handler. The
 * constructor splits the endpoint into a bare URL and a key; a rejected endpoint leaves the URL
 * empty, so isUsable is false and deliver returns at once. send is deliver without a callback, so
 * both share the in-flight limit.
 */
#include "core/observability/crash_transport_http.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
bool crashIsLoopbackHost(const QString& host) {
  return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}
}  // namespace

HttpCrashTransport::HttpCrashTransport(const QString& endpoint) {
  QUrl url(endpoint.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // Plain http only to this machine; everything else must be https.
  const bool schemeOk = scheme == QLatin1String("https") || (scheme == QLatin1String("http") && crashIsLoopbackHost(url.host()));
  if (!url.isValid() || !schemeOk || url.host().isEmpty()) return;
  // The key must be read before the next line wipes the user info from the URL.
  m_key = url.userName();
  url.setUserInfo(QString());
  m_url = url;
}

// The context goes first with its connections, then the network manager and
// its replies with it.
HttpCrashTransport::~HttpCrashTransport() = default;

void HttpCrashTransport::send(const CrashEvent& event) { deliver(event, {}); }

void HttpCrashTransport::deliver(const CrashEvent& event, std::function<void()> delivered) {
  // With 16 requests in flight the event is dropped and delivered is not called, so a stored
  // report keeps its file.
  if (!isUsable() || m_inFlight >= maxInFlight) return;
  if (!m_network) m_network = new QNetworkAccessManager(&m_context);
  QNetworkRequest request(m_url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(requestTimeoutMs);
  if (!m_key.isEmpty()) request.setRawHeader("X-Crash-Report-Key", m_key.toUtf8());
  const QByteArray body = QJsonDocument(event.toJson()).toJson(QJsonDocument::Compact);
  QNetworkReply* reply = m_network->post(request, body);
  ++m_inFlight;
  QObject::connect(reply, &QNetworkReply::finished, &m_context, [this, reply, delivered = std::move(delivered)] {
    --m_inFlight;
    // Without an HTTP response this is 0, and an unfollowed 302 is out of range too: neither
    // counts as delivered.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    if (delivered && reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299) delivered();
  });
}
