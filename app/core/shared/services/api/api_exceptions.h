#pragma once

// Failures of backend calls. RateLimitedException stands outside the
// ApiException family on purpose: code that catches ApiException must not
// swallow a rate limit the sign-in screens want to count down.

#include <QString>

#include <exception>
#include <optional>
#include <string>

class ApiException : public std::exception {
public:
  // `status`: the HTTP status, 0 for a transport failure, nullopt when nothing was sent.
  ApiException(std::optional<int> status, QString message, std::optional<QString> code = std::nullopt);

  const std::optional<int>& status() const { return m_status; }
  const QString& message() const { return m_message; }
  const std::optional<QString>& code() const { return m_code; }

  // "ApiException(<status>): <message>", an absent status written as null.
  QString toString() const;
  const char* what() const noexcept override { return m_what.c_str(); }

private:
  std::optional<int> m_status;
  QString m_message;
  std::optional<QString> m_code;
  std::string m_what;
};

// 401 after the refresh could not save the session.
class SessionExpiredException : public ApiException {
public:
  explicit SessionExpiredException(QString message) : ApiException(401, std::move(message)) {}
};

// A 401 or 403 that belongs to an account that is no longer the active one,
// or (no status) a request not sent because its account is no longer live.
class ApiSupersededException : public ApiException {
public:
  ApiSupersededException(int status, const QString& path);
  explicit ApiSupersededException(const QString& path);
};

class RateLimitedException : public std::exception {
public:
  RateLimitedException(int retryAfterSeconds, QString message);

  int retryAfterSeconds() const { return m_retryAfterSeconds; }
  const QString& message() const { return m_message; }
  QString toString() const;
  const char* what() const noexcept override { return m_what.c_str(); }

  static constexpr int defaultRetryAfterSeconds = 30;
  static constexpr int maxRetryAfterSeconds = 3600;
  // Whole seconds from a Retry-After value: an integer, or an ISO-8601 time
  // (local when it names no zone). Absent, blank or anything else gives 30;
  // the result is clamped to 0..3600.
  static int parseRetryAfter(const std::optional<QString>& value);

private:
  int m_retryAfterSeconds;
  QString m_message;
  std::string m_what;
};
