#include "core/shared/services/signalr/camera_hub_events.h"

#include "core/config/app_env.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/signalr/api_hub_options.h"
#include "core/shared/utils/json_read.h"

#include <QJsonDocument>
#include <QUrl>

#include <array>

namespace CameraHub {

namespace {

QString idAt(const QJsonArray& arguments, qsizetype i) {
  return i < arguments.size() ? JsonRead::optString(arguments.at(i)).value_or(QString()) : QString();
}

bool is(const QString& name, const char* event) { return name.compare(QLatin1String(event), Qt::CaseInsensitive) == 0; }

}  // namespace

QJsonObject toPayload(const QJsonValue& value) {
  if (value.isObject()) return value.toObject();
  if (value.isString()) {
    const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8());
    if (doc.isObject()) return doc.object();
  }
  return {};
}

std::optional<Event> readEvent(Side side, const QString& name, const QJsonArray& args) {
  const qsizetype n = args.size();
  const QString sender = idAt(args, 0);
  if (side == Side::host) {
    const bool request = is(name, "ReceiveCameraStreamRequest");
    const bool peer = is(name, "ReceiveCameraOffer") || is(name, "ReceiveCameraAnswer") ||
                      is(name, "ReceiveCameraIceCandidate") || is(name, "ReceiveCameraStreamEnd");
    if (!request && !peer) return std::nullopt;
    const QString cameraId = idAt(args, 1);
    if (n < 3 || sender.isEmpty() || cameraId.isEmpty()) return std::nullopt;
    return Event{sender, cameraId, false, toPayload(args.at(2))};
  }
  if (is(name, "ReceiveCameraStreamResponse")) {
    if (n < 3 || sender.isEmpty()) return std::nullopt;
    return Event{sender, {}, args.at(1).toBool(false), toPayload(args.at(2))};
  }
  if (is(name, "ReceiveCameraAnswer")) {
    if (n < 2 || sender.isEmpty()) return std::nullopt;
    if (n == 2) return Event{sender, {}, false, toPayload(args.at(1))};
    QJsonObject payload = toPayload(args.at(2));
    const QString cameraId = idAt(args, 1);
    if (!cameraId.isEmpty() && !payload.contains(u"cameraId")) payload.insert(QStringLiteral("cameraId"), cameraId);
    return Event{sender, {}, false, payload};
  }
  if (is(name, "ReceiveCameraIceCandidate") || is(name, "ReceiveCameraStreamEnd")) {
    const QString cameraId = idAt(args, 1);
    if (n < 3 || sender.isEmpty() || cameraId.isEmpty()) return std::nullopt;
    QJsonObject payload = toPayload(args.at(2));
    payload.insert(QStringLiteral("cameraId"), cameraId);
    return Event{sender, {}, false, payload};
  }
  return std::nullopt;
}

QStringList eventsOf(Side side) {
  if (side == Side::host)
    return {QStringLiteral("ReceiveCameraStreamRequest"), QStringLiteral("ReceiveCameraOffer"),
            QStringLiteral("ReceiveCameraAnswer"), QStringLiteral("ReceiveCameraIceCandidate"),
            QStringLiteral("ReceiveCameraStreamEnd")};
  return {QStringLiteral("ReceiveCameraStreamResponse"), QStringLiteral("ReceiveCameraAnswer"),
          QStringLiteral("ReceiveCameraIceCandidate"), QStringLiteral("ReceiveCameraStreamEnd")};
}

QUrl hubUrl(const QString& deviceId) {
  QString base;
  try {
    base = secureHubBaseUrl();
  } catch (const InsecureHubUrlError&) {
    throw CameraHubError(QStringLiteral("Insecure SignalR URL: ") + AppEnv::apiBaseUrl() +
                         QStringLiteral(". HTTPS is required for camera streaming."));
  }
  QUrl url(base);
  url.setPath(url.path() + QLatin1String(hubPath));
  if (!deviceId.isEmpty())
    url.setQuery(QStringLiteral("deviceId=") + QString::fromLatin1(QUrl::toPercentEncoding(deviceId)), QUrl::StrictMode);
  return url;
}

std::optional<Millis> reconnectDelay(int previousAttempts) {
  static constexpr std::array<int, 4> delays = {0, 2000, 10000, 30000};
  if (previousAttempts < 0 || previousAttempts >= static_cast<int>(delays.size())) return std::nullopt;
  return Millis(delays[static_cast<size_t>(previousAttempts)]);
}

HubConnectionOptions hubOptions(const QUrl& url) {
  HubConnectionOptions options;
  options.url = url;
  options.accessTokenProvider = []() -> QCoro::Task<QString> {
    const QString token = co_await ApiClient::freshAccessToken();
    co_return token;
  };
  options.reconnectDelay = &reconnectDelay;
  return options;
}

std::optional<QString> nullArgumentError(const QString& method, const QJsonArray& arguments) {
  for (const QJsonValue& v : arguments)
    if (v.isNull() || v.isUndefined()) return QStringLiteral("Null argument not supported for ") + method;
  return std::nullopt;
}

QString errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const CameraHubError& e) {
    return e.message();
  } catch (const HubException& e) {
    return e.text();
  } catch (const ApiException& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

}  // namespace CameraHub
