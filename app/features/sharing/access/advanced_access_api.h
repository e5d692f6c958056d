#pragma once

// The backend's access requests, emergency access, ownership transfers, the
// access ledger and the permission simulator. Stateless; every call is one
// ApiClient::request with its default switches, and failures pass to the
// caller (the ledger's refusal excepted). Every id goes into its path as one
// encoded segment; an id that is blank is refused before anything is sent.

#include "features/sharing/access/access_records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct AuditPage {
  QList<AuditEntry> entries;
  bool notPermitted = false;  // the backend answered 403: the user is no administrator
};

class AdvancedAccessApi {
public:
  static QCoro::Task<QList<AccessRequest>> incomingRequests();
  static QCoro::Task<QList<AccessRequest>> outgoingRequests();
  static QCoro::Task<AccessRequest> requestAccess(QString level, QString deviceId);
  static QCoro::Task<> approveRequest(QString requestId);
  static QCoro::Task<> rejectRequest(QString requestId);
  static QCoro::Task<> cancelRequest(QString requestId);

  static QCoro::Task<QList<EmergencyGrant>> activeEmergency();
  static QCoro::Task<EmergencyGrant> grantEmergency(QString deviceId, QString granteeUserId, QString granteeEmail,
                                                    QString reason, int minutes);
  static QCoro::Task<> revokeEmergency(QString granteeUserId, QString deviceId);

  static QCoro::Task<QList<OwnershipTransfer>> incomingTransfers();
  static QCoro::Task<QList<OwnershipTransfer>> outgoingTransfers();
  static QCoro::Task<OwnershipTransfer> proposeTransfer(QString deviceId, QString toUserId, QString toEmail);
  static QCoro::Task<> acceptTransfer(QString transferId);
  static QCoro::Task<> declineTransfer(QString transferId);
  static QCoro::Task<> cancelTransfer(QString transferId);

  // GET "/access/audit" with "subject", "sinceUtc", "resource" and "to",
  // each only when given; texts trimmed, dates sent in UTC.
  static QCoro::Task<AuditPage> queryAudit(std::optional<QDateTime> since, QString resource, QString subject,
                                          std::optional<QDateTime> until);
  static QCoro::Task<SimulateResult> simulate(QString action, QString deviceId, QString subjectUserId);

  // `id` as one path segment; throws ApiException when it is blank.
  static QString segment(const QString& id);
  // ISO-8601 in UTC with milliseconds and "Z".
  static QString utcText(const QDateTime& at);
};
