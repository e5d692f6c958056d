/*
 * Keeps one unconfirmed device registration as JSON text under a single secure-storage key. A
 * later attempt goes through claimFor(), which reads the record, judges its age by the clock and
 * hands it out only when user and device type match. Nothing expires by itself: an old record
 * stays in storage until a claim finds it, remember() overwrites it or clear() removes it.
 */
#include "core/shared/services/pending_device_registration_store.h"

#include "core/runtime/clock.h"
#include "core/shared/services/storage/secure_store.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/utc_time.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <exception>

namespace {
QString pendingRegistrationKey() { return QString::fromLatin1(PendingDeviceRegistrationStore::storageKey); }
}  // namespace

std::optional<PendingDeviceRegistration> PendingDeviceRegistration::fromJson(const QJsonValue& json) {
  if (!json.isObject()) return std::nullopt;
  const QJsonObject o = json.toObject();
  PendingDeviceRegistration r;
  r.userId = JsonRead::optString(o.value(u"userId")).value_or(QString());
  r.deviceType = JsonRead::optString(o.value(u"deviceType")).value_or(QString());
  r.deviceId = JsonRead::optString(o.value(u"deviceId")).value_or(QString());
  r.deviceToken = JsonRead::optString(o.value(u"deviceToken")).value_or(QString());
  const std::optional<QDateTime> started = UtcTime::parse(o.value(u"startedAt"));
  // value_or() above has turned a missing text into an empty one, so this single test refuses
  // both, along with a start time that does not parse.
  if (r.userId.isEmpty() || r.deviceType.isEmpty() || r.deviceId.isEmpty() || r.deviceToken.isEmpty() || !started)
    return std::nullopt;
  r.startedAt = *started;
  return r;
}

OrderedJson PendingDeviceRegistration::toJson() const {
  OrderedJson j = OrderedJson::object();
  j["userId"] = userId.toStdString();
  j["deviceType"] = deviceType.toStdString();
  j["deviceId"] = deviceId.toStdString();
  j["deviceToken"] = deviceToken.toStdString();
  j["startedAt"] = UtcTime::format(startedAt).toStdString();
  return j;
}

bool PendingDeviceRegistration::isClaimableBy(const QString& wantedType, const QDateTime& now,
                                              const QString& wantedUser) const {
  // Whole milliseconds keep the limit exact: 24 hours are 86,400,000 ms, so an age of 86,399,999
  // still passes and 86,400,000 does not. A start later than `now` gives a negative age, which the
  // lower bound refuses.
  const qint64 ageMs = startedAt.msecsTo(now);
  return userId == wantedUser && deviceType == wantedType && !deviceId.isEmpty() && !deviceToken.isEmpty() &&
         ageMs >= 0 && ageMs < std::chrono::milliseconds(maxAge).count();
}

QCoro::Task<> PendingDeviceRegistrationStore::remember(PendingDeviceRegistration registration) {
  // These are the four texts fromJson() insists on, so a record that could not be read back never
  // overwrites a usable one.
  if (registration.deviceId.isEmpty() || registration.deviceToken.isEmpty() || registration.userId.isEmpty() ||
      registration.deviceType.isEmpty())
    co_return;
  try {
    co_await SecureStore::instance().write(pendingRegistrationKey(),
                                           QString::fromUtf8(OrderedJsonIo::toBytes(registration.toJson())));
  } catch (const std::exception&) {
    // Without it the next attempt registers afresh; nothing else depends on it.
  }
}

QCoro::Task<std::optional<PendingDeviceRegistration>> PendingDeviceRegistrationStore::read() {
  std::optional<QString> stored;
  try {
    stored = co_await SecureStore::instance().read(pendingRegistrationKey());
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  if (!stored) co_return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
  // Text that is not a JSON object is passed on as a null value, which fromJson() answers with
  // absent. Damaged content therefore looks the same to callers as nothing stored.
  co_return PendingDeviceRegistration::fromJson(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue());
}

QCoro::Task<std::optional<PendingDeviceRegistration>> PendingDeviceRegistrationStore::claimFor(QString deviceType,
                                                                                              QString userId) {
  const std::optional<PendingDeviceRegistration> stored = co_await read();
  if (!stored) co_return std::nullopt;
  const QDateTime now = Clock::instance().nowUtc();
  // Age is tested before ownership: an expired record is removed whoever asks, while a younger one
  // that fails the next test stays for its own user.
  if (stored->startedAt.msecsTo(now) >= std::chrono::milliseconds(PendingDeviceRegistration::maxAge).count()) {
    co_await clear();
    co_return std::nullopt;
  }
  if (!stored->isClaimableBy(deviceType, now, userId)) co_return std::nullopt;
  // Claiming does not take the record out of storage, so the same claim can succeed again until
  // clear() or a newer registration.
  co_return stored;
}

QCoro::Task<> PendingDeviceRegistrationStore::clear() {
  try {
    co_await SecureStore::instance().remove(pendingRegistrationKey());
  } catch (const std::exception&) {
    // A leftover expires after a day or is replaced by the next registration.
  }
}
