/*
 * Builds the texts of the API exceptions and turns a Retry-After value into a bounded wait. Each
 * constructor stores its fields, then renders toString() into m_what, so what() can return a
 * pointer that lives as long as the exception.
 */
#include "core/shared/services/api/api_exceptions.h"

#include "core/runtime/clock.h"
#include "core/shared/utils/utc_time.h"

#include <QDateTime>

#include <algorithm>

// m_what must stay declared after the fields toString() reads, since members are initialised in
// declaration order.
ApiException::ApiException(std::optional<int> status, QString message, std::optional<QString> code)
    : m_status(status), m_message(std::move(message)), m_code(std::move(code)), m_what(toString().toStdString()) {}

QString ApiException::toString() const {
  const QString status = m_status ? QString::number(*m_status) : QStringLiteral("null");
  return QStringLiteral("ApiException(%1): %2").arg(status, m_message);
}

ApiSupersededException::ApiSupersededException(int status, const QString& path)
    : ApiException(status, QStringLiteral("Request superseded by an account switch (%1)").arg(path)) {}

ApiSupersededException::ApiSupersededException(const QString& path)
    : ApiException(std::nullopt, QStringLiteral("Request superseded by an account switch (%1)").arg(path)) {}

// Clamped here too, so a caller that skips parseRetryAfter still cannot exceed 0..3600.
RateLimitedException::RateLimitedException(int retryAfterSeconds, QString message)
    : m_retryAfterSeconds(std::clamp(retryAfterSeconds, 0, maxRetryAfterSeconds)),
      m_message(std::move(message)),
      m_what(toString().toStdString()) {}

QString RateLimitedException::toString() const {
  return QStringLiteral("RateLimitedException(retryAfterSeconds=%1, message=%2)").arg(m_retryAfterSeconds).arg(m_message);
}

int RateLimitedException::parseRetryAfter(const std::optional<QString>& value) {
  if (!value) return defaultRetryAfterSeconds;
  const QString text = value->trimmed();
  if (text.isEmpty()) return defaultRetryAfterSeconds;

  bool isInt = false;
  const qint64 seconds = text.toLongLong(&isInt);
  // Clamped as 64-bit before narrowing: "-5" gives 0 and "7200" gives 3600.
  if (isInt) return static_cast<int>(std::clamp<qint64>(seconds, 0, maxRetryAfterSeconds));

  // The HTTP-date form deliberately falls through to the default.
  const auto at = UtcTime::parse(text);
  if (!at) return defaultRetryAfterSeconds;
  // A time 90,500 ms ahead gives 90; one already past gives a negative difference and so 0.
  const qint64 ms = Clock::instance().nowUtc().msecsTo(*at);
  return static_cast<int>(std::clamp<qint64>(ms / 1000, 0, maxRetryAfterSeconds));
}
