#pragma once

// The member's side of support access to their own account: the requests of
// support agents that wait for the member's answer (each with its one-time
// code when it came in the app), the agents who hold access right now, and
// the revocation of either. Stateless; one constant instance serves the app.
// None of these answers is kept for offline use: a one-time code must never
// reach the disk, and an old "nobody has access" must never be shown as now.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

// An answer of the access endpoints that does not have the agreed shape.
class MySupportAccessFormatError : public std::runtime_error {
public:
  explicit MySupportAccessFormatError(const char* what) : std::runtime_error(what) {}
};

// A request of a support agent that waits for the member's answer.
struct MySupportAccessRequest {
  QString grantId;
  std::optional<QString> code;  // trimmed; none when absent or blank
  QString codeDelivery = QStringLiteral("app");  // "app", "sms", anything else: e-mail
  QString requestedBy;
  QString reason;
  QString scopeDescription;
  int secondsLeft = 0;

  bool hasCode() const { return code && !code->isEmpty(); }
  // Throws MySupportAccessFormatError when "code" is present but not text, or
  // "expiresInSeconds" present but not a number.
  static MySupportAccessRequest fromJson(const QJsonObject& json);
};

// An agent who holds access to the member's account right now.
struct MySupportAccessSession {
  QString grantId;
  QString supportEmail;
  QString reason;
  QString scopeDescription;
  std::optional<QDateTime> sessionExpiresUtc;  // none when not stated or unreadable

  bool hasExpired(const QDateTime& nowUtc) const { return sessionExpiresUtc && nowUtc > *sessionExpiresUtc; }
  static MySupportAccessSession fromJson(const QJsonObject& json);
  // An ISO-8601 date-time in UTC; one without a zone is local time.
  static std::optional<QDateTime> utc(const QString& text);
};

class MySupportAccessGateway {
public:
  static const MySupportAccessGateway& instance();

  // GET "/support/access/my-pending-code": every pending request in the
  // server's order. Entries that are not objects are skipped; a "codes" that
  // is not a list fails the read.
  QCoro::Task<QList<MySupportAccessRequest>> pendingRequests() const;
  // The first pending request alone, or none; a first entry that is not an
  // object fails the read.
  QCoro::Task<std::optional<MySupportAccessRequest>> firstPendingRequest() const;
  // GET "/support/access/my-active".
  QCoro::Task<QList<MySupportAccessSession>> activeSessions() const;
  // Revokes a pending request or live access. An id that is empty or would
  // name another path is refused before anything is sent.
  QCoro::Task<> close(QString grantId) const;

  // The text to show for a failure of these calls: the server's or the
  // client's message, without a leading "...Exception: ".
  static QString failureText(const std::exception& error);
};
