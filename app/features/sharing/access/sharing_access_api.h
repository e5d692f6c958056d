#pragma once

// The backend's homes with their members, and invitations by link: preview,
// accept and decline. Stateless; every call is one ApiClient::request and
// its failures pass to the caller. Ids and tokens go into their paths as one
// encoded segment; a blank id or a token of another shape is refused before
// anything is sent.

#include "features/sharing/access/sharing_records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// Who to add to a home: a connection's user id, else an e-mail address.
struct NewHomeMember {
  QString email;
  QString userId;
  QString role = QStringLiteral("guest");
  std::optional<QDateTime> validFromUtc;
  std::optional<QDateTime> expiresAtUtc;
};

class SharingAccessApi {
public:
  static QCoro::Task<QList<Home>> myHomes();
  static QCoro::Task<Home> createHome(QString name);
  static QCoro::Task<QList<HomeMember>> homeMembers(QString homeId);
  static QCoro::Task<> addHomeMember(QString homeId, NewHomeMember member);
  // The member's role with its time window (none: no limit).
  static QCoro::Task<> setMemberRole(QString homeId, QString userId, QString role,
                                     std::optional<QDateTime> validFromUtc, std::optional<QDateTime> expiresAtUtc);
  static QCoro::Task<> removeMember(QString homeId, QString userId);

  static QCoro::Task<Invitation> previewInvitation(QString token);
  static QCoro::Task<> acceptInvitation(QString token);
  static QCoro::Task<> declineInvitation(QString token);

  // A device invitation to `deviceIds` (in that order); no expiry: it never
  // expires. Gives the backend's invitation.
  static QCoro::Task<Invitation> createInvitation(QString channel, QStringList deviceIds,
                                                  std::optional<QDateTime> expiresAt, QString accessLevel);

  // The token as one path segment; throws ApiException unless InviteToken::isUsable.
  static QString tokenSegment(const QString& token);
};
