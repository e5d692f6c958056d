#include "core/shared/services/auth/secure_wipe.h"

#include "core/runtime/guarded_zone.h"
#include "core/shared/services/auth/auth_process_state.h"

QString SecureWipeResult::toString() const {
  if (residual.isEmpty()) return QStringLiteral("SecureWipeResult(cleared)");
  return QStringLiteral("SecureWipeResult(residual: %1; error: %2)")
      .arg(residual.join(QStringLiteral(", ")), error.value_or(QStringLiteral("none")));
}

QObject* SecureCall::timerContext() { return &AuthProcessState::instance().secureCallTimers.get(); }

SecureStoreException SecureCall::timeoutError(const QString& what) {
  return SecureStoreException(SecureStoreException::Kind::timeout,
                              QStringLiteral("secure storage call timed out: ") + what);
}

namespace {
QString wipeQuotedKey(const QString& key) { return QLatin1Char('"') + key + QLatin1Char('"'); }

// Nothing when the key is gone, else why it may still hold a value.
QCoro::Task<std::optional<QString>> wipeOneKey(SecureStore& store, QString key, qint64 deadlineMs) {
  const auto outOfTime = [deadlineMs] { return Clock::instance().monotonicMs() >= deadlineMs; };
  QString error = QStringLiteral("secure wipe budget exhausted before ") + wipeQuotedKey(key);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (outOfTime()) co_return error;
    try {
      co_await SecureCall::within(store.remove(key), SecureCall::wipeCallLimit, QStringLiteral("delete ") + wipeQuotedKey(key));
      co_return std::nullopt;
    } catch (...) {
      error = GuardedZone::describe(std::current_exception());
    }
  }
  if (outOfTime()) co_return error;
  // A store that cannot delete may still overwrite: an empty value holds no secret.
  try {
    co_await SecureCall::within(store.write(key, QString()), SecureCall::wipeCallLimit,
                                QStringLiteral("overwrite ") + wipeQuotedKey(key));
    const auto back = co_await SecureCall::within(store.read(key), SecureCall::wipeCallLimit,
                                                  QStringLiteral("read back ") + wipeQuotedKey(key));
    if (!back || back->isEmpty()) co_return std::nullopt;
    co_return wipeQuotedKey(key) + QStringLiteral(" still holds a value after delete and overwrite both failed");
  } catch (...) {
    co_return GuardedZone::describe(std::current_exception());
  }
}
}  // namespace

QCoro::Task<SecureWipeResult> secureWipe(SecureStore& store, QStringList keys) {
  const qint64 deadline = Clock::instance().monotonicMs() + SecureCall::wipeBudget.count();
  SecureWipeResult result;
  for (const auto& key : keys) {
    const auto error = co_await wipeOneKey(store, key, deadline);
    if (!error) continue;
    result.residual << key;
    if (!result.error) result.error = *error;
  }
  co_return result;
}
