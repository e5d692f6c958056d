/*
 * Turns calls on the AI provider service into REST exchanges: an operation builds an ordered JSON
 * body where it needs one, awaits ApiClient::request and maps the answer's object to a typed
 * result. A failed request reaches the caller as an exception, except in the purchase calls, which
 * fold an ApiException into an unpaid result, and in the health read, which gives a default value.
 * Saving the configuration also makes the chat routing forget its copy. Two things outlast a
 * single exchange: the credits read in progress, which callers of one session share, and an
 * AiPackPurchase, which keeps one key across the retries of one purchase.
 */
#include "core/services/ai_platform/ai_provider_api.h"

#include "core/app_root/account_session.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/ai_platform/ai_chat_routing.h"
#include "core/services/ai_platform/ai_json_read.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QUuid>

#include <exception>
#include <optional>
#include <utility>

namespace {

// An answer without data reads as an empty object, so the parsers meet missing fields and need no
// check of their own.
QJsonObject providerData(const ApiResponse& response) { return response.data.value_or(QJsonObject()); }

ApiRequestOptions providerOptions(const char* method, std::optional<ApiBody> body = std::nullopt) {
  ApiRequestOptions options;
  options.method = QString::fromLatin1(method);
  options.body = std::move(body);
  return options;
}

// A list that the answer holds under "value" (where the REST client puts a
// bare list), else under "items".
QJsonArray providerValueOrItems(const QJsonObject& data) {
  // A null "value" counts as missing. A "value" of another wrong type, such as a string, does not
  // fall through to "items": toArray() then gives an empty list.
  QJsonValue list = data.value(QLatin1String("value"));
  if (list.isUndefined() || list.isNull()) list = data.value(QLatin1String("items"));
  return list.toArray();
}

// Carries the raw status beside the public result, because AiPackPurchase::send() decides from it
// whether the intent is settled; purchasePack() drops it.
struct PurchaseOutcome {
  AiPackPurchaseResult result;
  // The REST client's status when it refused; nullopt for an answer.
  std::optional<int> refusedStatus;
};

QCoro::Task<PurchaseOutcome> purchaseOnce(QString currency, QString idempotencyKey, QString packId) {
  OrderedJson body = OrderedJson::object();
  body["packId"] = packId.toStdString();
  body["currency"] = currency.toStdString();
  body["paymentMethod"] = "wallet";
  // Without a key the field is left out altogether, so nothing in the request ties a retry to the
  // first attempt.
  if (!idempotencyKey.isEmpty()) body["idempotencyKey"] = idempotencyKey.toStdString();
  PurchaseOutcome out;
  try {
    const ApiResponse response = co_await ApiClient::request(QStringLiteral("/AiProvider/credits/purchase"),
                                                             providerOptions("POST", ApiBody(body)));
    const QJsonObject data = providerData(response);
    out.result.paid = AiJsonRead::isTrue(data.value(QLatin1String("paid")));
    out.result.credits = AiJsonRead::wholeNumber(data, u"credits", u"Credits");
    out.result.walletBalanceMinor = AiJsonRead::wholeNumber(data, u"walletBalanceMinor", u"WalletBalanceMinor");
    out.result.currency = AiJsonRead::text(data, {u"currency", u"Currency"}, currency);
  } catch (const ApiException& e) {
    // A missing status becomes 0, which send() reads as no answer.
    const int status = e.status().value_or(0);
    const QString lower = e.message().toLower();
    // The reason rests on the wording of the message, and only for status 400: "Insufficient
    // balance" with 400 gives "insufficient_funds", the same text with 402 gives "error".
    const bool funds = status == 400 && (lower.contains(u"insufficient") || lower.contains(u"fund"));
    out.result.reason = funds ? QStringLiteral("insufficient_funds") : QStringLiteral("error");
    out.result.message = e.message();
    // Set on this path only. An answer with "paid" false leaves it nullopt and so counts as
    // settled.
    out.refusedStatus = status;
  }
  co_return out;
}

}  // namespace

QCoro::Task<AiProviderConfig> AiProviderApi::getConfig() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/AiProvider/config"));
  co_return AiProviderConfig::fromJson(providerData(response));
}

// On a refusal the caller gets a new exception with the same status and code but a masked message.
// The routing's copy is dropped only after a successful save, so a refused one leaves it in use.
QCoro::Task<bool> AiProviderApi::saveConfig(QString provider, bool useDeviceControl, AiProviderConfigChange change) {
  OrderedJson body = OrderedJson::object();
  body["provider"] = provider.toStdString();
  // An unset optional leaves its field out, while one set to an empty string is sent as an empty
  // string; the two are different requests.
  if (change.baseUrl) body["baseUrl"] = change.baseUrl->toStdString();
  if (change.model) body["model"] = change.model->toStdString();
  if (change.apiKey) body["apiKey"] = change.apiKey->toStdString();
  body["useDeviceControl"] = useDeviceControl;
  if (change.hostDeviceId) body["hostDeviceId"] = change.hostDeviceId->toStdString();
  if (change.backend) body["backend"] = change.backend->toStdString();
  if (change.keepModelLoaded) body["keepModelLoaded"] = *change.keepModelLoaded;
  if (change.sharedProviderId) body["sharedProviderId"] = change.sharedProviderId->toStdString();
  // Copied before `change` is cleared, since the failure path needs the key to find it in the
  // message.
  const QString key = change.apiKey.value_or(QString());
  // The key leaves with the body and nowhere else: the client's own failure
  // reports carry the server's message, which may echo what it was sent.
  change = {};
  ApiRequestOptions options = providerOptions("PUT", ApiBody(body));
  options.reportFailures = false;
  // Emptied before the coroutine suspends, so that this local does not hold the key while the
  // request runs.
  body = OrderedJson();
  try {
    co_await ApiClient::request(QStringLiteral("/AiProvider/config"), std::move(options));
  } catch (const ApiException& e) {
    const int status = e.status().value_or(0);
    const QString code = e.code().value_or(QString());
    // The report carries status and code but not the message, which is still unmasked at this
    // point.
    AppErrors::report(QStringLiteral("AI provider configuration not saved (status %1)").arg(status),
                      QStringLiteral("ai_provider.save_config"),
                      AppErrorReport{.extra = {{"status", status}, {"code", code}}});
    QString message = e.message();
    // The check for an empty key matters: QString::replace() with an empty search text would
    // insert the mask around every character.
    if (!key.isEmpty()) message.replace(key, QStringLiteral("***"));
    throw ApiException(e.status(), message, e.code());
  }
  // The routing decides the next turn by the new settings.
  AiChatRouting::forgetConfig();
  co_return true;
}

QCoro::Task<AiChain> AiProviderApi::getChain() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/AiProvider/chain"));
  const QJsonObject data = providerData(response);
  AiChain chain;
  const QJsonValue hops = AiJsonRead::first(data, {u"chain", u"Chain"});
  // An absent list gives an empty chain, but another type, such as a string, throws. Reading it as
  // empty would let a later save overwrite the stored chain with nothing.
  if (!hops.isUndefined() && !hops.isArray())
    throw ApiException(response.status, QStringLiteral("The fallback chain is not a list"));
  for (const QJsonValue& v : hops.toArray())
    if (v.isObject()) chain.chain.append(AiChainHop::fromJson(v.toObject()));
  chain.disableManagedFallback = AiJsonRead::isTrue(data, {u"disableManagedFallback", u"DisableManagedFallback"});
  co_return chain;
}

QCoro::Task<bool> AiProviderApi::saveChain(AiChain chain) {
  QJsonArray hops;
  // The body holds the complete list in its given order, not a change to it, so a caller that
  // edits one hop passes the others along too.
  for (const AiChainHop& hop : chain.chain) hops.append(hop.toJson());
  OrderedJson body = OrderedJson::object();
  body["chain"] = OrderedJsonIo::fromQJson(hops);
  body["disableManagedFallback"] = chain.disableManagedFallback;
  co_await ApiClient::request(QStringLiteral("/AiProvider/chain"), providerOptions("PUT", ApiBody(body)));
  co_return true;
}

QCoro::Task<QList<AiProviderInfo>> AiProviderApi::catalog() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/AiProvider/catalog"));
  QList<AiProviderInfo> out;
  for (const QJsonValue& v : providerValueOrItems(providerData(response)))
    if (v.isObject()) out.append(AiProviderInfo::fromJson(v.toObject()));
  co_return out;
}

QCoro::Task<AiTestResult> AiProviderApi::test(AiProviderTestRequest request) {
  OrderedJson body = OrderedJson::object();
  body["provider"] = request.provider.toStdString();
  // Adds a field for a set optional even if its text is empty, unlike the prompt below, which is
  // dropped when empty.
  const auto put = [&body](const char* key, const std::optional<QString>& value) {
    if (value) body[key] = value->toStdString();
  };
  put("baseUrl", request.baseUrl);
  put("model", request.model);
  put("apiKey", request.apiKey);
  put("hostDeviceId", request.hostDeviceId);
  put("backend", request.backend);
  if (!request.prompt.isEmpty()) body["prompt"] = request.prompt.toStdString();
  if (request.withSkills) body["withSkills"] = true;
  // The request, and then the body, may hold an API key, so both are emptied before the wait.
  request = {};
  ApiRequestOptions options = providerOptions("POST", ApiBody(body));
  body = OrderedJson();
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/AiProvider/test"), std::move(options));
  const QJsonObject data = providerData(response);
  AiTestResult result;
  result.ok = AiJsonRead::isTrue(data.value(QLatin1String("ok")));
  // A setup that fails its test is an answer, not an exception: "ok" false puts the "error" text
  // in the result. Only a failed exchange throws.
  result.text = result.ok ? AiJsonRead::text(data, {u"sample"}, QStringLiteral("OK"))
                          : AiJsonRead::text(data, {u"error"}, QStringLiteral("Failed"));
  co_return result;
}

QCoro::Task<QList<SharedProvider>> AiProviderApi::sharedWithMe() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/AiProvider/shared"));
  QList<SharedProvider> out;
  if (!response.data) co_return out;
  for (const QJsonValue& v : providerValueOrItems(*response.data))
    if (v.isObject()) out.append(SharedProvider::fromJson(v.toObject()));
  co_return out;
}

QCoro::Task<QString> AiProviderApi::share(QStringList emails) {
  OrderedJson body = OrderedJson::object();
  body["scope"] = "users";
  // With no addresses the scope "users" goes out without an "emails" field, not with an empty
  // array.
  if (!emails.isEmpty()) {
    OrderedJson list = OrderedJson::array();
    for (const QString& e : emails) list.push_back(e.toStdString());
    body["emails"] = list;
  }
  const ApiResponse response =
      co_await ApiClient::request(QStringLiteral("/AiProvider/share"), providerOptions("POST", ApiBody(body)));
  co_return AiJsonRead::text(providerData(response), {u"id"});
}

namespace {

// The balance read that is out now, if any, and the session that asked it.
struct CreditsRead {
  quint64 session = 0;
  // Tells this read from a later one, so that a read that ends late clears only its own entry.
  quint64 number = 0;
  Completer<AiCredits> answer;
};

std::optional<CreditsRead>& creditsReadOut() {
  static std::optional<CreditsRead> out;
  return out;
}

// Without a session the number is 0, so callers that have none share a read among themselves too.
quint64 creditsSession() {
  const AccountSession* session = AccountSession::currentIfAny();
  return session ? session->number() : 0;
}

}  // namespace

// The first caller sends the request and publishes a completer; later callers of the same session
// await it. Nothing is cached: once the read is over, the next caller sends a new one. For
// example, if session 6 asks while read 1 of session 5 is out, read 2 takes the slot; when read 1
// ends it finds number 2 there and leaves it.
QCoro::Task<AiCredits> AiProviderApi::getCredits() {
  // A page asks for the balance as it opens, and so do the plan's windows
  // and the AI button in its frame: those who ask while a read of the same
  // session is out share its answer, or its failure.
  const quint64 session = creditsSession();
  if (const std::optional<CreditsRead>& out = creditsReadOut(); out && out->session == session) {
    // Copied out of the slot, which may be reset or taken over while this coroutine is suspended.
    const Completer<AiCredits> shared = out->answer;
    const AiCredits credits = co_await shared.future();
    co_return credits;
  }
  static quint64 reads = 0;
  const quint64 number = ++reads;
  // Filled before the first co_await, so that a caller arriving while the request is out finds it.
  creditsReadOut() = CreditsRead{session, number, {}};
  Completer<AiCredits> answer = creditsReadOut()->answer;
  const auto over = [number] {
    if (creditsReadOut() && creditsReadOut()->number == number) creditsReadOut().reset();
  };
  try {
    const ApiResponse response = co_await ApiClient::request(QStringLiteral("/AiProvider/credits"));
    const AiCredits credits = AiCredits::fromJson(providerData(response));
    // The slot is cleared before the waiters are woken, so one that asks again on resuming starts
    // a new read instead of joining a finished one.
    over();
    answer.complete(credits);
    co_return credits;
  } catch (...) {
    over();
    // Waiters get the same exception as the caller that sent the request, whether the exchange or
    // the parsing threw it.
    answer.fail(std::current_exception());
    throw;
  }
}

QCoro::Task<QList<AiCreditPack>> AiProviderApi::getPacks() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/AiProvider/credits/packs"));
  QList<AiCreditPack> out;
  // Only "value" is read here, without the "items" alternative that the catalogue accepts.
  for (const QJsonValue& v : providerData(response).value(QLatin1String("value")).toArray())
    if (v.isObject()) out.append(AiCreditPack::fromJson(v.toObject()));
  co_return out;
}

QCoro::Task<AiPackPurchaseResult> AiProviderApi::purchasePack(QString currency, QString idempotencyKey,
                                                              QString packId) {
  const PurchaseOutcome out = co_await purchaseOnce(std::move(currency), std::move(idempotencyKey), std::move(packId));
  co_return out.result;
}

QCoro::Task<AiByoUsage> AiProviderApi::getByoUsage() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/AiProvider/byo-usage"));
  co_return AiByoUsage::fromJson(providerData(response));
}

QCoro::Task<AiProviderHealth> AiProviderApi::getProviderHealth() {
  try {
    const ApiResponse response = co_await ApiClient::request(QStringLiteral("/AiProvider/health"));
    co_return AiProviderHealth::fromJson(providerData(response));
  } catch (const std::exception&) {
    co_return AiProviderHealth{};
  }
}

// The key is made once per object, for example "pack:p1:1700000000000:1a2b3c4d": pack id, clock
// milliseconds and eight random characters, which tell apart two intents for one pack in the same
// millisecond. Members are initialised in the order of their declaration, so m_packId must stay
// declared before m_key, which reads the member because the parameter has been moved from.
AiPackPurchase::AiPackPurchase(QString packId, QString currency)
    : m_packId(std::move(packId)),
      m_currency(std::move(currency)),
      m_key(QStringLiteral("pack:%1:%2:%3")
                .arg(m_packId)
                .arg(Clock::instance().nowMsSinceEpoch())
                .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).left(8))) {}

// Members are written after the wait, so the object must outlive the returned task.
QCoro::Task<AiPackPurchaseResult> AiPackPurchase::send() {
  const PurchaseOutcome out = co_await purchaseOnce(m_currency, m_key, m_packId);
  // No answer, or a server that failed on its side, leaves the charge open.
  const bool open = out.refusedStatus && (*out.refusedStatus == 0 || *out.refusedStatus >= 500);
  // Status 0 or 503 keeps the intent open for a retry with the same key; status 400, or an answer
  // with "paid" false, settles it. Nothing sets the flag back to false. An exception other than
  // ApiException leaves before this line and does not change it.
  if (!open) m_settled = true;
  co_return out.result;
}
