#pragma once

// Homes with their members, and invitations with the reasons one cannot be
// accepted.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

class AppLocalizations;

struct Home {
  QString id;
  QString name;
  QString role;  // the signed-in user's role in the home, as sent

  static Home fromMap(const QJsonObject& o);
};

struct HomeMember {
  QString userId;
  QString displayName;
  QString role = QStringLiteral("guest");
  std::optional<QDateTime> validFromUtc;
  std::optional<QDateTime> expiresAtUtc;

  static HomeMember fromMap(const QJsonObject& o);
};

namespace HomeRoles {
inline const QStringList all{QStringLiteral("owner"), QStringLiteral("parent"), QStringLiteral("child"),
                             QStringLiteral("guest")};
// "Owner", "Parent", "Child", "Guest"; any other role as given.
QString label(const AppLocalizations& t, const QString& role);
}  // namespace HomeRoles

struct Invitation {
  QString id;
  QString token;
  QString link;
  QString code;
  QString proposedAccessLevel = QStringLiteral("control");
  QString channel = QStringLiteral("link");
  QStringList resourceRefs;
  std::optional<QDateTime> expiresAt;
  QString kind = QStringLiteral("device");
  bool acceptable = true;
  std::optional<QString> reason;

  bool isCompanyInvite() const;
  // The link to pass on: the answer's own, else the app's invite link with
  // the token as one encoded path segment (never the configured scheme).
  QString deepLink() const;
  // The first present key wins, even with an empty text. Throws
  // std::invalid_argument when the device list is not a list.
  static Invitation fromMap(const QJsonObject& o);
};

enum class InviteFailure { notFound, notPending, expired, exhausted, ownInvitation, noSpace, cannotBeHonoured, unknown };

namespace InviteFailureReader {
std::optional<InviteFailure> fromPreviewReason(const std::optional<QString>& reason);
InviteFailure fromAcceptError(const QString& message, std::optional<int> status);
}  // namespace InviteFailureReader

namespace InviteToken {
// A token as a link may carry one: 1 to 256 of A-Z a-z 0-9 . _ ~ -, and
// neither "." nor "..".
bool isUsable(const QString& token);
// The token in what someone pasted or typed: the app's invitation link
// ("halvix://invite/<token>" or "halvix://invite?token=<token>"), the web
// site's ".../invite/<token>" or "/dashboard/invite/<token>" address, or the
// bare code. None when nothing usable comes out of it.
std::optional<QString> fromEntered(const QString& text);
}  // namespace InviteToken
