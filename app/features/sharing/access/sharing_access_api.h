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

// Who to add to a home: an e-mail address (with the user id of the connected
// user it belongs to, when there is one), a role and an optional window.
struct NewHomeMember {
  QString email;
  QString role = QStringLiteral("guest");
  std::optional<QDateTime> validFromUtc;
  std::optional<QDateTime> expiresAtUtc;
};

class SharingAccessApi {
public:
  static QCoro::Task<QList<Home>> myHomes();
  static QCoro::Task<Home> createHome(QString name);
  static QCoro::Task<QList<HomeMember>> homeMembers(QString homeId);
  // POST with "userId" when the address is a connected user's, "email"
  // when given, the role, and each bound only when set.
  static QCoro::Task<> addHomeMember(QString homeId, NewHomeMember member);
  // The connected user whose address is `email` (trimmed, any letter case);
  // none when nobody matches or the connections cannot be read.
  static QCoro::Task<std::optional<QString>> userIdForEmail(QString email);
  // The member's role with its time window; an unset bound is left out.
  static QCoro::Task<> updateHomeMember(QString homeId, QString userId, QString role,
                                        std::optional<QDateTime> validFromUtc,
                                        std::optional<QDateTime> expiresAtUtc);
  static QCoro::Task<> removeHomeMember(QString homeId, QString userId);

  // A shared device's level ("view" or "control") for one person, named by
  // user id, e-mail or both (an empty one is left out).
  static QCoro::Task<> setAccessLevel(QString deviceId, QString sharedUserId, QString sharedEmail, QString level);
  // The share's window on one device; both bounds always sent, null for none.
  static QCoro::Task<> setExpiry(QString deviceId, QString sharedUserId, QString sharedEmail,
                                 std::optional<QDateTime> validFromUtc, std::optional<QDateTime> expiresAtUtc);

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
