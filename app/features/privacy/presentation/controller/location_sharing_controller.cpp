/*
 * Keeps the location-sharing page in step with the server. Loading, revoking and granting each
 * build a LocationSharingState, publish it to the location service and then show it here; turning
 * off and changing the precision send the change and take the new state from a fresh load. After
 * each wait the coroutines check that the controller still exists, and those that store a state
 * also check the session guard. Errors are reported and passed on as a Failure naming the
 * operation.
 */
#include "features/privacy/presentation/controller/location_sharing_controller.h"

#include "core/app_root/account_session.h"
#include "core/observability/app_errors.h"
#include "core/runtime/clock.h"
#include "core/services/location/user_location_service.h"
#include "core/shared/widgets/connected_user_picker.h"
#include "l10n/keys/comm.h"

#include <QPointer>

namespace {

void publishSharing(const LocationSharingState& state) { UserLocationService::instance().sharingState().setValue(state); }

// Keeps the order of the others; an id not in the list gives an equal copy.
QList<LocationShareConsumer> consumersWithout(const QList<LocationShareConsumer>& list, const QString& consumerId) {
  QList<LocationShareConsumer> out;
  for (const LocationShareConsumer& c : list)
    if (c.consumerId != consumerId) out.append(c);
  return out;
}

}  // namespace

LocationSharingController::LocationSharingController(QObject* parent) : QObject(parent) {}

void LocationSharingController::show(const LocationSharingState& state) {
  m_state = state;
  Q_EMIT changed();
}

void LocationSharingController::setBusy(bool busy) {
  m_busy = busy;
  Q_EMIT changed();
}

QCoro::Task<> LocationSharingController::load() {
  QPointer<LocationSharingController> self(this);
  const SessionGuard account;
  // The newest load owns the number; an older one that sees a different number leaves state and
  // flags alone.
  const quint64 generation = ++m_generation;
  m_loading = true;
  Q_EMIT changed();
  try {
    const LocationSharingState state = co_await LocationShareApi::getState();
    if (!self || !account || generation != m_generation) co_return;
    // Published before show, so whoever reacts to changed finds the shared state already up to
    // date.
    publishSharing(state);
    show(state);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("privacy.sharing_load"));
    if (self && generation == m_generation) Q_EMIT failed(Failure::load);
  }
  // A newer load is still running in that case, and m_loading is its to clear.
  if (!self || generation != m_generation) co_return;
  m_loading = false;
  Q_EMIT changed();
}

QCoro::Task<> LocationSharingController::turnOff() {
  QPointer<LocationSharingController> self(this);
  setBusy(true);
  try {
    co_await LocationShareApi::setSharingEnabled(false);
    // Runs inside the busy period, so the controls stay locked until the reloaded state is on
    // show. A failed load reports itself as Failure::load, not as a failed update.
    if (self) co_await load();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("privacy.sharing_off"));
    if (self) Q_EMIT failed(Failure::update);
  }
  if (self) setBusy(false);
}

QCoro::Task<> LocationSharingController::changePrecision(LocationSharingPrecision precision) {
  QPointer<LocationSharingController> self(this);
  setBusy(true);
  try {
    // The call sets both values at once, so the present on/off choice is sent along to keep a
    // change of precision from switching sharing.
    const bool enabled = m_state.sharingEnabled;
    co_await LocationShareApi::setSharingEnabled(enabled, precision);
    if (self) co_await load();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("privacy.sharing_precision"));
    if (self) Q_EMIT failed(Failure::precision);
  }
  if (self) setBusy(false);
}

QCoro::Task<> LocationSharingController::revoke(QString consumerId) {
  QPointer<LocationSharingController> self(this);
  const SessionGuard account;
  try {
    co_await LocationShareApi::revoke(consumerId);
    if (!self || !account) co_return;
    // Built from m_state as it is after the wait, so a grant added meanwhile is kept. The answer
    // needs no reload: only the revoked id leaves the list.
    const LocationSharingState next = m_state.copyWith(std::nullopt, consumersWithout(m_state.consumers, consumerId));
    publishSharing(next);
    show(next);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("privacy.sharing_revoke"));
    if (self) Q_EMIT failed(Failure::revoke);
  }
}

QCoro::Task<> LocationSharingController::grant(QString targetId, LocationSharingPrecision precision,
                                               std::optional<int> hours) {
  QPointer<LocationSharingController> self(this);
  const SessionGuard account;
  setBusy(true);
  try {
    const LocationShareConsumer granted = co_await LocationShareApi::grant(targetId, precision, hours);
    if (!self || !account) co_return;
    // Takes out an earlier grant to the same consumer first, so each id appears once: with A and B
    // listed, a new grant to A gives B, A. The id comes from the server's answer, not from
    // targetId, which may be typed text.
    QList<LocationShareConsumer> list = consumersWithout(m_state.consumers, granted.consumerId);
    list.append(granted);
    // A first grant turns sharing on: the page that had nobody now shares.
    const bool enabled = m_state.sharingEnabled || !granted.isExpired();
    const LocationSharingState next = m_state.copyWith(enabled, list);
    publishSharing(next);
    show(next);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("privacy.sharing_grant"));
    if (self) Q_EMIT failed(Failure::grant);
  }
  if (self) setBusy(false);
}

QString LocationSharingController::grantTargetId(const PickedTarget& picked, const QString& typed) {
  // A picked person wins over whatever is left in the text field.
  if (!picked.userId.isEmpty()) return picked.userId;
  return typed.trimmed();
}

QString LocationSharingController::nameOf(const LocationShareConsumer& consumer) {
  return consumer.displayName.isEmpty() ? consumer.consumerId : consumer.displayName;
}

QString LocationSharingController::rowSubtitle(const AppLocalizations& t, const LocationShareConsumer& consumer) {
  QString text = consumer.precision == LocationSharingPrecision::approximate ? t.text(tx::commPrivacyApproxLocation)
                                                                             : t.text(tx::commPrivacyExactLocation);
  if (!consumer.expiresAt) return text;
  // An end in the past counts as 0, so the row never shows a negative time.
  const qint64 seconds = std::max<qint64>(0, Clock::instance().nowUtc().secsTo(*consumer.expiresAt));
  QString left;
  // Whole units, rounded down: 90000 s gives 1 day, 7199 s gives 1 hour and 59 s gives 0 minutes.
  if (seconds >= 86400)
    left = t.text(tx::commPrivacyExpiresInDays, int(seconds / 86400));
  else if (seconds >= 3600)
    left = t.text(tx::commPrivacyExpiresInHours, int(seconds / 3600));
  else
    left = t.text(tx::commPrivacyExpiresInMin, int(seconds / 60));
  return text + QStringLiteral(" · ") + left;
}
