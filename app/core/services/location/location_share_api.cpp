/*
 * Reads and changes who may see the user's location through the /UserLocation/share endpoints,
 * turning the server's grants into consumers and a sharing state. The list held by
 * UserLocationService is shared by these calls: getState replaces it, sendGrant and revoke change
 * one consumer in it, and setSharingEnabled walks it. Both grant overloads only settle the end
 * time before sendGrant does the request. Switching off revokes the known consumers one by one;
 * switching on only sends running grants again with the given precision.
 */
#include "core/services/location/location_share_api.h"

#include "core/runtime/clock.h"
#include "core/services/location/user_location_service.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/api_id_segment.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/ordered_json.h"


namespace {

// A reference into the service, so assigning through it changes the list for the other callers
// too.
QList<LocationShareConsumer>& lastKnownShares() { return UserLocationService::instance().lastKnownShares(); }

QList<LocationShareConsumer> withoutConsumer(const QList<LocationShareConsumer>& list, const QString& consumerId) {
  QList<LocationShareConsumer> out;
  for (const LocationShareConsumer& c : list)
    if (c.consumerId != consumerId) out.append(c);
  return out;
}

// Empty when the consumer is not listed or is listed without a grant id; revoke then asks the
// server once more.
QString knownGrantId(const QString& consumerId) {
  for (const LocationShareConsumer& c : lastKnownShares())
    if (c.consumerId == consumerId && !c.grantId.isEmpty()) return c.grantId;
  return {};
}

// A time of 10:00:00 without a zone becomes 10:00 UTC on a machine in any zone, while
// 10:00:00+02:00 becomes 08:00 UTC. Empty or unreadable text gives null.
std::optional<QDateTime> parseUtc(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!at.isValid()) at = QDateTime::fromString(text, Qt::ISODate);
  if (!at.isValid()) return std::nullopt;
  // The server's times are UTC; one written without a zone is read so too.
  if (at.timeSpec() == Qt::LocalTime) at.setTimeSpec(Qt::UTC);
  return at.toUTC();
}

QString isoUtc(const QDateTime& at) { return at.toUTC().toString(Qt::ISODateWithMs); }

}  // namespace

QString locationSharingPrecisionName(LocationSharingPrecision precision) {
  return precision == LocationSharingPrecision::approximate ? QStringLiteral("approximate") : QStringLiteral("exact");
}

// A share without an end never expires, and one with an end still counts at that exact moment.
bool LocationShareConsumer::isExpired() const { return expiresAt && Clock::instance().nowUtc() > *expiresAt; }

QList<LocationShareConsumer> LocationSharingState::activeConsumers() const {
  QList<LocationShareConsumer> out;
  for (const LocationShareConsumer& c : consumers)
    if (!c.isExpired()) out.append(c);
  return out;
}

// A null argument keeps the present value. A list that is given but empty is not null, so it
// clears the consumers.
LocationSharingState LocationSharingState::copyWith(std::optional<bool> enabled,
                                                    std::optional<QList<LocationShareConsumer>> list,
                                                    std::optional<LocationSharingPrecision> chosen) const {
  LocationSharingState copy = *this;
  if (enabled) copy.sharingEnabled = *enabled;
  if (list) copy.consumers = *list;
  if (chosen) copy.precision = *chosen;
  return copy;
}

// Case and outer spaces do not matter: " City " is approximate. Text other than the two names,
// empty text included, means exact.
LocationSharingPrecision locationSharePrecisionFromServer(const QString& text) {
  const QString lower = text.trimmed().toLower();
  return lower == QLatin1String("approximate") || lower == QLatin1String("city") ? LocationSharingPrecision::approximate
                                                                                 : LocationSharingPrecision::exact;
}

LocationShareConsumer locationShareConsumerFromGrant(const QJsonObject& grant) {
  LocationShareConsumer c;
  c.expiresAt = parseUtc(JsonRead::firstNonEmpty(grant, {u"expiresAtUtc"}));
  c.grantId = JsonRead::firstNonEmpty(grant, {u"id", u"grantId"});
  c.consumerId = JsonRead::firstNonEmpty(grant, {u"consumerId", u"userId"});
  c.displayName = JsonRead::firstNonEmpty(grant, {u"displayName", u"userName"});
  c.precision = locationSharePrecisionFromServer(JsonRead::firstNonEmpty(grant, {u"precision"}));
  return c;
}

LocationSharingState locationShareStateFromGrants(const QJsonArray& grants) {
  LocationSharingState state;
  for (const QJsonValue& item : grants) {
    if (!item.isObject()) continue;
    const QJsonObject grant = item.toObject();
    const std::optional<QString> kind = JsonRead::optString(grant, u"consumerKind");
    // A grant that names no kind is taken as one for a user; other kinds are left out.
    if (kind && kind->toLower() != QLatin1String("user")) continue;
    const LocationShareConsumer c = locationShareConsumerFromGrant(grant);
    if (c.consumerId.isEmpty()) continue;
    state.consumers.append(c);
    // Expired consumers stay in the list but do not switch sharing on. One approximate grant makes
    // the whole state approximate: an expired exact grant beside a running approximate one gives
    // two consumers, sharing on, approximate.
    if (!c.isExpired()) state.sharingEnabled = true;
    if (c.precision == LocationSharingPrecision::approximate) state.precision = LocationSharingPrecision::approximate;
  }
  return state;
}

// Null, zero and negative hours all mean no end. 24 hours add 86400 seconds; the product is taken
// in 64 bits, since 600000 hours are already 2160000000 seconds, more than an int holds.
std::optional<QString> locationShareExpiryToUtc(std::optional<int> hours) {
  if (!hours || *hours <= 0) return std::nullopt;
  return isoUtc(Clock::instance().nowUtc().addSecs(qint64(*hours) * 3600));
}

QCoro::Task<LocationSharingState> LocationShareApi::getState() {
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/UserLocation/share"));
  QJsonArray grants;
  if (response.data) {
    for (const char* key : {"value", "grants", "shares"}) {
      const QString name = QString::fromLatin1(key);
      // The first name present decides, even if its list is empty; the later names are then not
      // looked at.
      if (!response.data->contains(name)) continue;
      grants = response.data->value(name).toArray();
      break;
    }
  }
  const LocationSharingState state = locationShareStateFromGrants(grants);
  lastKnownShares() = state.consumers;
  co_return state;
}

QCoro::Task<LocationShareConsumer> LocationShareApi::sendGrant(QString consumerId, LocationSharingPrecision precision,
                                                               std::optional<QString> expiresAtUtc) {
  OrderedJson body = OrderedJson::object();
  body["consumerKind"] = "user";
  body["consumerId"] = OrderedJsonIo::fromQString(consumerId);
  body["precision"] = OrderedJsonIo::fromQString(locationSharingPrecisionName(precision));
  // For a grant without end the member is left out, not sent as null.
  if (expiresAtUtc) body["expiresAtUtc"] = OrderedJsonIo::fromQString(*expiresAtUtc);
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = ApiBody(std::move(body));
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/UserLocation/share/grant"), std::move(options));
  const LocationShareConsumer granted = locationShareConsumerFromGrant(response.data.value_or(QJsonObject()));
  // The list follows the server's answer, not the request. It is read only now, after the wait, so
  // changes made meanwhile are kept. An answer without a consumer id adds nothing.
  QList<LocationShareConsumer> next = withoutConsumer(lastKnownShares(), granted.consumerId);
  if (!granted.consumerId.isEmpty()) next.append(granted);
  lastKnownShares() = next;
  co_return granted;
}

QCoro::Task<LocationShareConsumer> LocationShareApi::grant(QString consumerId, LocationSharingPrecision precision,
                                                           std::optional<int> hours) {
  const std::optional<QString> expiry = locationShareExpiryToUtc(hours);
  co_return co_await sendGrant(consumerId, precision, expiry);
}

QCoro::Task<LocationShareConsumer> LocationShareApi::grant(QString consumerId, LocationSharingPrecision precision,
                                                           QDateTime expiresAt) {
  // Passes the given moment on as it is, so a grant sent again keeps its end instead of counting
  // hours from now.
  const std::optional<QString> expiry = isoUtc(expiresAt);
  co_return co_await sendGrant(consumerId, precision, expiry);
}

QCoro::Task<> LocationShareApi::revoke(QString consumerId) {
  QString grantId = knownGrantId(consumerId);
  // The grant may be missing here only because the list was not loaded yet, so it is fetched once.
  // If the id is still unknown, no request is sent and the consumer is just taken off the list.
  if (grantId.isEmpty()) {
    (void)co_await getState();
    grantId = knownGrantId(consumerId);
  }
  if (!grantId.isEmpty()) {
    ApiRequestOptions options;
    options.method = QStringLiteral("DELETE");
    const QString path = QStringLiteral("/UserLocation/share/") + ApiPath::idSegment(grantId);
    (void)co_await ApiClient::request(path, std::move(options));
  }
  // Comes after the request, so a DELETE that throws leaves the consumer listed and revoke can be
  // tried again.
  lastKnownShares() = withoutConsumer(lastKnownShares(), consumerId);
}

QCoro::Task<> LocationShareApi::setSharingEnabled(bool enabled, std::optional<LocationSharingPrecision> precision) {
  // An empty list may just mean that nothing was loaded yet.
  if (lastKnownShares().isEmpty()) (void)co_await getState();
  // Without a precision there is nothing to send: switching on creates no grants by itself.
  if (enabled && !precision) co_return;
  // A copy, because revoke and grant replace the shared list while the loop is still running.
  const QList<LocationShareConsumer> known = lastKnownShares();
  for (const LocationShareConsumer& c : known) {
    if (!enabled) {
      co_await revoke(c.consumerId);
      continue;
    }
    // An ended grant stays ended, and a running one keeps its own end:
    // a precision change never turns a grant into one without end.
    if (c.isExpired()) continue;
    if (c.expiresAt) {
      const QDateTime end = *c.expiresAt;
      (void)co_await grant(c.consumerId, *precision, end);
    } else {
      // The typed empty value selects the overload that takes hours, which turns it into a grant
      // without end.
      const std::optional<int> noEnd;
      (void)co_await grant(c.consumerId, *precision, noEnd);
    }
  }
}
