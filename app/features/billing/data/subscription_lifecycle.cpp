/*
 * Talks to the subscription endpoints in three ways. getState reads and lets request failures
 * through. Previews go through subscriptionPreview, which reports a failure and gives no quote.
 * Changes go through subscriptionMutate, which turns failures into a LifecycleResult with ok
 * false, so the caller can show the message. SubscriptionQuoteLoaders binds these calls to one
 * audience and to pounds sterling.
 */
#include "features/billing/data/subscription_lifecycle.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/utils/ordered_json.h"

namespace {

namespace sj = SubscriptionJson;

const QString kSubscriptionPath = QStringLiteral("/Billing/subscription");

// Shared by all requests here; a missing or empty audience leaves the query out instead of sending
// a blank one.
ApiRequestOptions subscriptionOptions(const QString& method, const std::optional<QString>& audience) {
  ApiRequestOptions options;
  options.method = method;
  if (audience && !audience->isEmpty()) options.query = {{QStringLiteral("audience"), *audience}};
  return options;
}

// Previews: every failure, a refusal included, is "no quote".
QCoro::Task<std::optional<QJsonObject>> subscriptionPreview(QString path, OrderedJson body,
                                                            std::optional<QString> audience, QString site) {
  // The request is built inside the try as well, so an error while preparing it also ends as a
  // reported "no quote" under the caller's site name.
  try {
    ApiRequestOptions options = subscriptionOptions(QStringLiteral("POST"), audience);
    options.body = ApiBody(body);
    const QString url = kSubscriptionPath + path;
    const ApiResponse response = co_await ApiClient::request(url, std::move(options));
    const QJsonObject data = response.data.value_or(QJsonObject());
    // An answer without data holds nothing to quote from, so it is treated like a failure and the
    // fromJson of the quote types never sees an empty object.
    if (data.isEmpty()) co_return std::nullopt;
    co_return data;
  } catch (const std::exception&) {
    AppErrors::reportCaught(site);
  }
  co_return std::nullopt;
}

// Changes: one attempt each, since a change may move money.
QCoro::Task<LifecycleResult> subscriptionMutate(QString method, QString path, std::optional<OrderedJson> body,
                                                std::optional<QString> audience, bool withCodes) {
  LifecycleResult result;
  try {
    ApiRequestOptions options = subscriptionOptions(method, audience);
    // A repeated request could apply the change twice if the first one went through but its answer
    // was lost.
    options.allowRetry = false;
    if (body) options.body = ApiBody(*body);
    const QString url = kSubscriptionPath + path;
    const ApiResponse response = co_await ApiClient::request(url, std::move(options));
    const QJsonObject data = response.data.value_or(QJsonObject());
    // The server may refuse in a normal answer, so ok follows its success flag and not merely the
    // fact that the request came back.
    result.ok = response.success;
    result.message = sj::text(data, QStringLiteral("message"));
    // Code and client secret are filled in only for callers that ask for them; otherwise both keep
    // their defaults.
    if (withCodes) {
      result.code = sj::nonEmptyText(data, QStringLiteral("code"));
      result.clientSecret = sj::nonEmptyText(data, QStringLiteral("clientSecret"));
    }
  } catch (const ApiException& e) {
    result.ok = false;
    result.message = e.message();
    // A thrown refusal brings no data to read a code from, so the code is derived from the wording
    // of its message. This handler stands before the general one, which sets no code.
    if (withCodes) result.code = SubscriptionLifecycleApi::codeFromMessage(e.message());
  } catch (const std::exception& e) {
    result.ok = false;
    result.message = QString::fromUtf8(e.what());
  }
  co_return result;
}

}  // namespace

// The one call here without a catch: a failed request reaches the caller, while a missing data
// object is parsed as an empty one.
QCoro::Task<SubscriptionState> SubscriptionLifecycleApi::getState(Audience audience) {
  ApiRequestOptions options = subscriptionOptions(QStringLiteral("GET"), audience);
  const QString url = kSubscriptionPath;
  const ApiResponse response = co_await ApiClient::request(url, std::move(options));
  co_return SubscriptionState::fromJson(response.data.value_or(QJsonObject()));
}

QCoro::Task<std::optional<PlanChangeQuote>> SubscriptionLifecycleApi::previewChange(Audience audience, QString currency,
                                                                                    qint64 periodMonths,
                                                                                    QString planKey) {
  // The same three fields as in change(), so that the quote and the later change describe the same
  // purchase; a field added to one belongs in the other too.
  OrderedJson body = OrderedJson::object();
  body["currency"] = currency.toStdString();
  body["planKey"] = planKey.toStdString();
  body["periodMonths"] = periodMonths;
  const QString path = QStringLiteral("/change/preview");
  const QString site = QStringLiteral("subscription_lifecycle.preview_change");
  const std::optional<QJsonObject> data = co_await subscriptionPreview(path, body, audience, site);
  // No data means the failure has already been reported, so it is passed on silently.
  if (!data) co_return std::nullopt;
  co_return PlanChangeQuote::fromJson(*data);
}

QCoro::Task<LifecycleResult> SubscriptionLifecycleApi::change(Audience audience, QString currency, qint64 periodMonths,
                                                              QString planKey) {
  OrderedJson body = OrderedJson::object();
  body["currency"] = currency.toStdString();
  body["planKey"] = planKey.toStdString();
  body["periodMonths"] = periodMonths;
  const QString method = QStringLiteral("POST");
  const QString path = QStringLiteral("/change");
  const std::optional<OrderedJson> sent = body;
  // The last argument asks for code and client secret, which a change of plan may bring back with
  // its result.
  const LifecycleResult r = co_await subscriptionMutate(method, path, sent, audience, true);
  co_return r;
}

QCoro::Task<std::optional<RenewalQuote>> SubscriptionLifecycleApi::previewRenew(Audience audience, QString currency) {
  OrderedJson body = OrderedJson::object();
  body["currency"] = currency.toStdString();
  // The caller has no period to choose here; every renewal preview sends 0.
  body["periodMonths"] = 0;
  const QString path = QStringLiteral("/renew/preview");
  const QString site = QStringLiteral("subscription_lifecycle.preview_renew");
  const std::optional<QJsonObject> data = co_await subscriptionPreview(path, body, audience, site);
  if (!data) co_return std::nullopt;
  co_return RenewalQuote::fromJson(*data);
}

// All three settings travel in each call, so a caller changing one of them has to pass the current
// values of the other two.
QCoro::Task<LifecycleResult> SubscriptionLifecycleApi::setRenewPolicy(Audience audience, bool autoRenew,
                                                                      QString policy, qint64 thresholdPercent) {
  OrderedJson body = OrderedJson::object();
  body["autoRenew"] = autoRenew;
  body["policy"] = policy.toStdString();
  body["thresholdPercent"] = thresholdPercent;
  const QString method = QStringLiteral("POST");
  const QString path = QStringLiteral("/renew-policy");
  const std::optional<OrderedJson> sent = body;
  const LifecycleResult r = co_await subscriptionMutate(method, path, sent, audience, true);
  co_return r;
}

QCoro::Task<LifecycleResult> SubscriptionLifecycleApi::resume(Audience audience) {
  // The body is an empty object and not absent: the optional below holds a value, so "{}" is sent.
  // cancelScheduledChange, by contrast, sends no body.
  const OrderedJson body = OrderedJson::object();
  const QString method = QStringLiteral("POST");
  const QString path = QStringLiteral("/resume");
  const std::optional<OrderedJson> sent = body;
  const LifecycleResult r = co_await subscriptionMutate(method, path, sent, audience, true);
  co_return r;
}

QCoro::Task<std::optional<CancellationQuote>> SubscriptionLifecycleApi::previewCancel(Audience audience,
                                                                                      bool immediate) {
  OrderedJson body = OrderedJson::object();
  body["immediate"] = immediate;
  const QString path = QStringLiteral("/cancel/preview");
  const QString site = QStringLiteral("subscription_lifecycle.preview_cancel");
  const std::optional<QJsonObject> data = co_await subscriptionPreview(path, body, audience, site);
  if (!data) co_return std::nullopt;
  co_return CancellationQuote::fromJson(*data);
}

// The parameters stand in the opposite order to previewCancel, flag first and audience second.
QCoro::Task<LifecycleResult> SubscriptionLifecycleApi::cancel(bool immediate, Audience audience) {
  OrderedJson body = OrderedJson::object();
  body["immediate"] = immediate;
  const QString method = QStringLiteral("POST");
  const QString path = QStringLiteral("/cancel");
  const std::optional<OrderedJson> sent = body;
  const LifecycleResult r = co_await subscriptionMutate(method, path, sent, audience, true);
  co_return r;
}

QCoro::Task<LifecycleResult> SubscriptionLifecycleApi::cancelScheduledChange(Audience audience) {
  // The empty optional makes subscriptionMutate skip the body. The path is the one change() posts
  // to; only the DELETE method tells the two apart.
  const std::optional<OrderedJson> none;
  const QString method = QStringLiteral("DELETE");
  const QString path = QStringLiteral("/change");
  // With false as the last argument the result carries just ok and message, even when the request
  // is refused.
  const LifecycleResult r = co_await subscriptionMutate(method, path, none, audience, false);
  co_return r;
}

// The message is lower-cased first, so the phrases searched for must be written in lower case.
// They depend on the server's wording: a rephrased message gives no code, though its text still
// reaches the user through the result.
std::optional<QString> SubscriptionLifecycleApi::codeFromMessage(const QString& message) {
  const QString m = message.toLower();
  // The first match wins, so the order matters: "Insufficient funds, you need more than 5" gives
  // insufficient_funds and not would_strip_allowance, although it contains "more than" as well.
  if (m.contains(u"insufficient") || m.contains(u"top up your wallet")) return QStringLiteral("insufficient_funds");
  if (m.contains(u"already on this plan")) return QStringLiteral("use_renew");
  if (m.contains(u"would leave you with none") || m.contains(u"more than")) return QStringLiteral("would_strip_allowance");
  if (m.contains(u"already set to end")) return QStringLiteral("already_cancelled");
  return std::nullopt;
}

// The loaders are plain functions that pass on the task. The audience is handed over by value into
// the coroutine, so the task does not depend on the loader object staying alive.
QCoro::Task<std::optional<PlanChangeQuote>> SubscriptionQuoteLoaders::change(qint64 periodMonths, QString planKey) const {
  return SubscriptionLifecycleApi::previewChange(m_audience, QStringLiteral("GBP"), periodMonths, std::move(planKey));
}
QCoro::Task<std::optional<RenewalQuote>> SubscriptionQuoteLoaders::renew() const {
  return SubscriptionLifecycleApi::previewRenew(m_audience, QStringLiteral("GBP"));
}
// Quotes a cancellation that is not immediate; the flag is fixed here, whereas doCancel takes it
// from its caller.
QCoro::Task<std::optional<CancellationQuote>> SubscriptionQuoteLoaders::cancel() const {
  return SubscriptionLifecycleApi::previewCancel(m_audience, false);
}
// Uses the same currency as change(), which keeps the amount charged comparable with the one
// quoted.
QCoro::Task<LifecycleResult> SubscriptionQuoteLoaders::doChange(qint64 periodMonths, QString planKey) const {
  return SubscriptionLifecycleApi::change(m_audience, QStringLiteral("GBP"), periodMonths, std::move(planKey));
}
QCoro::Task<LifecycleResult> SubscriptionQuoteLoaders::doSetRenewPolicy(bool autoRenew, QString policy,
                                                                        qint64 thresholdPercent) const {
  return SubscriptionLifecycleApi::setRenewPolicy(m_audience, autoRenew, std::move(policy), thresholdPercent);
}
QCoro::Task<LifecycleResult> SubscriptionQuoteLoaders::doResume() const { return SubscriptionLifecycleApi::resume(m_audience); }
QCoro::Task<LifecycleResult> SubscriptionQuoteLoaders::doCancel(bool immediate) const {
  return SubscriptionLifecycleApi::cancel(immediate, m_audience);
}
QCoro::Task<LifecycleResult> SubscriptionQuoteLoaders::doCancelScheduledChange() const {
  return SubscriptionLifecycleApi::cancelScheduledChange(m_audience);
}
