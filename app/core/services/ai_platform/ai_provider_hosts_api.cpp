// The host, engine, voice and token operations of AiProviderApi.

#include "core/app_root/account_session.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/ai_platform/ai_host_cache.h"
#include "core/services/ai_platform/ai_json_read.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/services/ai_platform/ai_secret_request.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_id_segment.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonValue>

#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace {

const QString kHostsSite = QStringLiteral("AiProviderApi.hosts");
// Keeps an unreachable server from being asked in a tight loop.
constexpr Millis kHostsRetryPause{1000};

// idSegment() refuses an id that cannot be one path segment by throwing. Callers build the path
// before they send, so such an id causes no request.
QString hostPath(const QString& hostId, const char* tail) {
  return QStringLiteral("/AiProvider/hosts/") + ApiPath::idSegment(hostId) + QLatin1String(tail);
}

ApiRequestOptions hostOptions(const char* method, std::optional<ApiBody> body = std::nullopt) {
  ApiRequestOptions options;
  options.method = QString::fromLatin1(method);
  options.body = std::move(body);
  return options;
}

QJsonObject hostData(const ApiResponse& response) { return response.data.value_or(QJsonObject()); }

// A relayed job: the host's path is built before anything is sent.
QCoro::Task<bool> hostJob(QString path, OrderedJson body) {
  // Success is the absence of an exception; the answer's content is not read.
  co_await ApiClient::request(path, hostOptions("POST", ApiBody(body)));
  co_return true;
}

// Writes both fields even when they are empty, unlike installAndRun(), which leaves out an empty
// model.
OrderedJson engineBody(const QString& backend, const QString& model) {
  OrderedJson body = OrderedJson::object();
  body["backend"] = OrderedJsonIo::fromQString(backend);
  body["model"] = OrderedJsonIo::fromQString(model);
  return body;
}

// The two keys are taken by value because the views made from them after the wait need strings
// that live in this coroutine.
QCoro::Task<QStringList> hostQuery(QString path, ApiQuery query, QString key, QString otherKey) {
  ApiRequestOptions options;
  options.query = std::move(query);
  const ApiResponse response = co_await ApiClient::request(path, std::move(options));
  const QJsonObject data = hostData(response);
  co_return AiHostRead::textList(data, {QStringView(key), QStringView(otherKey)});
}

// Here the host id is a query value and does not pass through idSegment(), so an empty one is
// refused here, with an exception that has no status.
ApiQuery hostQueryOf(const QString& hostId) {
  if (hostId.isEmpty()) throw ApiException(std::nullopt, QStringLiteral("Not a usable id"));
  return ApiQuery{{QStringLiteral("host"), hostId}};
}

// Held through a shared pointer by hosts() and by its attempts, so that it stays alive for
// whichever of them ends last.
struct HostsOutcome {
  // Unset means no attempt was answered; an empty list is an answer like any other.
  std::optional<QList<AiHost>> hosts;
  std::optional<int> status;
  QString code;
  // Set when the overall limit passed: no further attempt starts.
  bool expired = false;
};

// Attempts until one is answered: an attempt that got no answer (in its own
// budget) is followed by another a second later while the overall limit
// allows.
QCoro::Task<> fetchHosts(std::shared_ptr<HostsOutcome> out) {
  // Checked before each attempt, because hosts() may set the flag while this coroutine is
  // suspended in the request or in the pause.
  while (!out->expired) {
    try {
      // The account's own cache answers a failure, not the client's offline copy.
      ApiRequestOptions options;
      // Single attempts stay unreported, since hosts() reports the final outcome once.
      options.reportFailures = false;
      options.cacheOffline = false;
      const ApiResponse response = co_await ApiClient::request(QStringLiteral("/AiProvider/hosts"), std::move(options));
      const QJsonObject data = hostData(response);
      QJsonValue list = data.value(QLatin1String("value"));
      // Any "value" that is not an array gives way to "items". If that is no array either, the
      // outcome is an empty list that still counts as answered.
      if (!list.isArray()) list = data.value(QLatin1String("items"));
      QList<AiHost> hosts;
      for (const QJsonValue& v : list.toArray())
        if (v.isObject()) hosts.append(AiHost::fromJson(v.toObject()));
      out->hosts = std::move(hosts);
      co_return;
    } catch (const ApiException& e) {
      out->status = e.status().value_or(0);
      out->code = e.code().value_or(QString());
      // Compares the optional itself, so only an explicit status 0 is tried again. A missing
      // status differs from 0 and ends the loop, although it is recorded as 0; a 403 or a 500 ends
      // it as well.
      if (e.status() != 0) co_return;
    } catch (const std::exception&) {
      out->status = 0;
      co_return;
    }
    // Stands after the handlers because C++ does not allow co_await inside a catch block.
    co_await Clock::instance().sleep(kHostsRetryPause);
  }
}

}  // namespace

// Runs the attempts under one overall limit. A listing that arrives in time replaces the account's
// cached hosts; after a failure or a timeout the cache answers as it stands.
QCoro::Task<QList<AiHost>> AiProviderApi::hosts() {
  // Taken before the first wait, so that the check after it can tell whether the session that
  // asked is still the current one.
  const SessionGuard session;
  auto out = std::make_shared<HostsOutcome>();
  std::vector<QCoro::Task<>> attempt;
  attempt.push_back(fetchHosts(out));
  const bool inTime = co_await waitAllWithin(std::move(attempt), hostsLimit);
  // After a timeout this stops an attempt loop that is still alive at its next check; after an
  // answer it changes nothing.
  out->expired = true;
  // The session changed during the wait: the result must not enter the cache of the account that
  // is current now, so the answer is empty and nothing is reported.
  if (!session) co_return QList<AiHost>();
  AiHostCache& cache = AiHostCache::instance();
  if (inTime && out->hosts) {
    cache.replace(*out->hosts);
    co_return cache.hosts();
  }
  // On a timeout the report shows status 0 and no code, whatever an earlier attempt recorded, and
  // the text names the limit instead: 20000 ms reads as "20 s".
  const int status = inTime ? out->status.value_or(0) : 0;
  const QString why = inTime ? QStringLiteral("AI hosts not listed (status %1)").arg(status)
                             : QStringLiteral("AI hosts not listed in %1 s").arg(hostsLimit.count() / 1000);
  AppErrors::report(why, kHostsSite, AppErrorReport{.extra = {{"status", status}, {"code", inTime ? out->code : QString()}}});
  co_return cache.hosts();
}

QCoro::Task<bool> AiProviderApi::installBackend(QString hostId, QString backend) {
  OrderedJson body = OrderedJson::object();
  body["backend"] = OrderedJsonIo::fromQString(backend);
  co_return co_await hostJob(hostPath(hostId, "/install"), std::move(body));
}

QCoro::Task<bool> AiProviderApi::loginBackend(QString hostId) {
  OrderedJson body = OrderedJson::object();
  body["backend"] = "claude-cli";
  co_return co_await hostJob(hostPath(hostId, "/login/start"), std::move(body));
}

QCoro::Task<bool> AiProviderApi::installAndRun(QString hostId, QString backend, QString model) {
  OrderedJson body = OrderedJson::object();
  body["backend"] = OrderedJsonIo::fromQString(backend);
  // An empty model is left out instead of sent as an empty string.
  if (!model.isEmpty()) body["model"] = OrderedJsonIo::fromQString(model);
  co_return co_await hostJob(hostPath(hostId, "/install-and-run"), std::move(body));
}

QCoro::Task<bool> AiProviderApi::pullModel(QString hostId, QString backend, QString model) {
  co_return co_await hostJob(hostPath(hostId, "/models/pull"), engineBody(backend, model));
}

QCoro::Task<bool> AiProviderApi::deleteModel(QString hostId, QString backend, QString model) {
  co_return co_await hostJob(hostPath(hostId, "/models/delete"), engineBody(backend, model));
}

QCoro::Task<bool> AiProviderApi::keepLoaded(QString hostId, QString backend, QString model, bool enabled) {
  OrderedJson body = engineBody(backend, model);
  body["enabled"] = enabled;
  co_return co_await hostJob(hostPath(hostId, "/keep-loaded"), std::move(body));
}

QCoro::Task<bool> AiProviderApi::installSttLanguage(QString hostId, QString language) {
  OrderedJson body = OrderedJson::object();
  // This job names its host in the body, not in the path as the jobs built with hostPath() do.
  body["host"] = OrderedJsonIo::fromQString(hostId);
  body["language"] = OrderedJsonIo::fromQString(language);
  co_return co_await hostJob(QStringLiteral("/AiProvider/sttLanguage/install"), std::move(body));
}

QCoro::Task<QStringList> AiProviderApi::sttLanguages(QString hostId) {
  // Built first, so that an empty id throws before a request is made; the caller sees the
  // exception when it awaits the task.
  ApiQuery query = hostQueryOf(hostId);
  co_return co_await hostQuery(QStringLiteral("/AiProvider/sttLanguages"), std::move(query),
                               QStringLiteral("languages"), QStringLiteral("Languages"));
}

QCoro::Task<QStringList> AiProviderApi::voices(QString hostId) {
  ApiQuery query = hostQueryOf(hostId);
  // Narrows the list to the voices of one fixed engine.
  query.append({QStringLiteral("backend"), QStringLiteral("edge-tts")});
  co_return co_await hostQuery(QStringLiteral("/AiProvider/voices"), std::move(query), QStringLiteral("voices"),
                               QStringLiteral("Voices"));
}

QCoro::Task<VoiceProfile> AiProviderApi::getVoiceProfile() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/AiProvider/voice"));
  co_return VoiceProfile::fromJson(hostData(response));
}

QCoro::Task<bool> AiProviderApi::saveVoiceProfile(VoiceProfile profile) {
  OrderedJson body = OrderedJson::object();
  // The provider, voice and language fields go out even when empty, so a partly filled profile
  // sends empty strings for them. Callers pass the complete profile, not a change to it.
  body["sttProvider"] = OrderedJsonIo::fromQString(profile.sttProvider);
  if (!profile.sttHostDeviceId.isEmpty()) body["sttHostDeviceId"] = OrderedJsonIo::fromQString(profile.sttHostDeviceId);
  body["ttsProvider"] = OrderedJsonIo::fromQString(profile.ttsProvider);
  if (!profile.ttsHostDeviceId.isEmpty()) body["ttsHostDeviceId"] = OrderedJsonIo::fromQString(profile.ttsHostDeviceId);
  body["voice"] = OrderedJsonIo::fromQString(profile.voice);
  body["language"] = OrderedJsonIo::fromQString(profile.language);
  co_await ApiClient::request(QStringLiteral("/AiProvider/voice"), hostOptions("PUT", ApiBody(body)));
  co_return true;
}

QCoro::Task<HfTokenInfo> AiProviderApi::getHfToken() {
  try {
    const ApiResponse response =
        co_await ApiClient::request(QStringLiteral("/AiProvider/hf-token"), AiSecretRequest::options("GET"));
    co_return HfTokenInfo::fromJson(hostData(response));
  } catch (const ApiException& e) {
    // The last argument holds the secrets that the request carried; this one carried none.
    throw AiSecretRequest::reported(e, QStringLiteral("AiProviderApi.getHfToken"), {});
  }
}

QCoro::Task<bool> AiProviderApi::setHfToken(QString token) {
  OrderedJson body = OrderedJson::object();
  body["token"] = OrderedJsonIo::fromQString(token);
  ApiRequestOptions options = AiSecretRequest::options("PUT", ApiBody(body));
  // Emptied before the wait. `token` itself stays in this frame, because the failure path passes
  // it to reported().
  body = OrderedJson();
  try {
    co_await ApiClient::request(QStringLiteral("/AiProvider/hf-token"), std::move(options));
  } catch (const ApiException& e) {
    throw AiSecretRequest::reported(e, QStringLiteral("AiProviderApi.setHfToken"), {token});
  }
  co_return true;
}

QCoro::Task<QString> AiProviderApi::getDefaultHfToken() {
  try {
    const ApiResponse response =
        co_await ApiClient::request(QStringLiteral("/AiProvider/default-hf-token"), AiSecretRequest::options("GET"));
    co_return AiJsonRead::text(hostData(response), {u"token", u"Token"});
  } catch (const std::exception&) {
    // A failure and an answer without a token both give an empty string, so the caller cannot tell
    // them apart.
    co_return QString();
  }
}

QCoro::Task<QList<HubDeviceTokenInfo>> AiProviderApi::listHubDeviceTokens(QString hostId) {
  const QString path = hostPath(hostId, "/device-token");
  const ApiResponse response = co_await ApiClient::request(path, AiSecretRequest::options("GET"));
  const QJsonValue list = AiJsonRead::first(hostData(response), {u"tokens", u"Tokens"});
  QList<HubDeviceTokenInfo> out;
  // The list is read with toArray(), so a missing field or another type gives no entries instead
  // of an error; entries that are not objects are skipped.
  for (const QJsonValue& v : list.toArray())
    if (v.isObject()) out.append(HubDeviceTokenInfo::fromJson(v.toObject()));
  co_return out;
}

QCoro::Task<HubDeviceTokenMint> AiProviderApi::mintHubDeviceToken(QString hostId, QString deviceName) {
  // Built outside the try block, so the exception for an unusable id leaves unchanged and does not
  // go through reported().
  const QString path = hostPath(hostId, "/device-token");
  OrderedJson body = OrderedJson::object();
  // Without a name the body is still sent, as an empty object.
  if (!deviceName.isEmpty()) body["deviceName"] = OrderedJsonIo::fromQString(deviceName);
  try {
    const ApiResponse response = co_await ApiClient::request(path, AiSecretRequest::options("POST", ApiBody(body)));
    co_return HubDeviceTokenMint::fromJson(hostData(response));
  } catch (const ApiException& e) {
    throw AiSecretRequest::reported(e, QStringLiteral("AiProviderApi.mintHubDeviceToken"), {});
  }
}

QCoro::Task<bool> AiProviderApi::revokeHubDeviceToken(QString hostId) {
  const QString path = hostPath(hostId, "/device-token");
  // Goes out with the ordinary options and no body, since this request carries no token and its
  // answer is not read.
  co_await ApiClient::request(path, hostOptions("DELETE"));
  co_return true;
}
