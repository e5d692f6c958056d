#pragma once

// Access requests, emergency access, ownership transfers, the access ledger
// and simulator, invitations and homes on a FakeBackend, with the backend's
// rules on who may do what: only a device's owner approves, rejects or
// grants emergency access and only its granter revokes it; only the
// requester cancels; only the receiver accepts or declines a transfer and
// only its proposer cancels; an invitation is accepted once, never by its
// creator, never after its expiry; only a home's owner or parent changes its
// members; the ledger and the simulator answer 403 to all but
// administrators; an invitation is made only for devices its creator owns.
// A refusal is 403 with a message.

#include "support/fake_backend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>

class FakeAccessBackend {
public:
  // `userOf` names the caller of a request; by default its bearer token.
  explicit FakeAccessBackend(FakeBackend& backend, std::function<QString(const RecordedRequest&)> userOf = {});

  void addDevice(const QString& id, const QString& name, const QString& owner) { m_devices[id] = {name, owner}; }
  // Who owns a device not added above (the demo's many devices); none by default.
  void setOwnerOfOthers(std::function<QString(const QString& deviceId)> ownerOf) { m_ownerOfOthers = std::move(ownerOf); }
  QString ownerOf(const QString& deviceId) const {
    if (m_devices.contains(deviceId)) return m_devices.value(deviceId).owner;
    return m_ownerOfOthers ? m_ownerOfOthers(deviceId) : QString();
  }
  void addAdmin(const QString& user) { m_admins.insert(user); }
  void setEmail(const QString& user, const QString& email) { m_emails[user] = email; }

  QString addRequest(const QString& requester, const QString& deviceId, const QString& level,
                     const QString& status = QStringLiteral("pending"));
  QString addTransfer(const QString& from, const QString& to, const QString& deviceId,
                      const QString& status = QStringLiteral("pending"));
  void addEmergency(const QString& granter, const QString& grantee, const QString& deviceId, const QString& reason,
                    const QDateTime& expiresAt);
  void addInvitation(const QString& token, const QString& creator, const QStringList& deviceIds,
                     const QString& level = QStringLiteral("view"), const QString& kind = QStringLiteral("device"),
                     const QDateTime& expiresAt = {});
  void withdrawInvitation(const QString& token) { m_invitations[token].status = QStringLiteral("withdrawn"); }
  QString addHome(const QString& name, const QString& owner);
  void addMember(const QString& homeId, const QString& userId, const QString& role, const QString& email = {},
                 const QString& validFromUtc = {}, const QString& expiresAtUtc = {});
  void addAuditEntry(const QJsonObject& entry) { m_audit.append(entry); }
  // Keys laid over every answer to POST "/invitations" (a null value removes
  // the key), for answers of other shapes.
  void setCreatedOverrides(const QJsonObject& overrides) { m_createdOverrides = overrides; }
  // The token of the last invitation made through POST "/invitations".
  QString lastCreatedToken() const { return m_lastCreated; }

  QString requestStatus(const QString& id) const { return m_requests.value(id).status; }
  QString transferStatus(const QString& id) const { return m_transfers.value(id).status; }
  QString invitationStatus(const QString& token) const { return m_invitations.value(token).status; }
  QString deviceOwner(const QString& id) const { return m_devices.value(id).owner; }
  QStringList invitationUsers(const QString& token) const { return m_invitations.value(token).acceptedBy; }
  QJsonArray membersJson(const QString& homeId) const;

  // Device shares with their level and window, named by the person's user id
  // or, without one, the e-mail address. Only the device's owner changes them.
  void addShare(const QString& deviceId, const QString& person, const QString& level = QStringLiteral("control"),
                const QString& expiresAtUtc = {});
  QJsonObject shareJson(const QString& deviceId, const QString& person) const;

  static QString bearerOf(const RecordedRequest& request);

private:
  struct Device { QString name, owner; };
  struct Request { QString id, requester, deviceId, level, status; };
  struct Transfer { QString id, from, to, deviceId, status; };
  struct Emergency { QString granter, grantee, deviceId, reason; QDateTime expiresAt; };
  struct Invitation {
    QString token, creator, level, kind, status = QStringLiteral("pending");
    QString code;  // what a code invitation hands over; it stands for the token
    QStringList deviceIds, acceptedBy;
    QDateTime expiresAt;
  };
  struct Member { QString userId, role, email; QString validFrom, expiresAt; };
  struct Home { QString id, name, owner; QList<Member> members; };

  FakeReply handle(const RecordedRequest& request);
  FakeReply access(const QString& user, const RecordedRequest& r, const QStringList& parts);
  FakeReply ownership(const QString& user, const RecordedRequest& r, const QStringList& parts);
  FakeReply invitations(const QString& user, const RecordedRequest& r, const QStringList& parts);
  FakeReply createInvitation(const QString& user, const RecordedRequest& r);
  QMap<QString, Invitation>::iterator invitationByCode(const QString& code);
  FakeReply homes(const QString& user, const RecordedRequest& r, const QStringList& parts);
  FakeReply sharing(const QString& user, const RecordedRequest& r, const QStringList& parts);
  QString emailOf(const QString& user) const { return m_emails.value(user, user); }
  QString roleIn(const Home& home, const QString& user) const;
  QJsonObject requestJson(const Request& r) const;
  QJsonObject transferJson(const Transfer& t) const;

  FakeBackend& m_backend;
  std::function<QString(const RecordedRequest&)> m_userOf;
  QMap<QString, Device> m_devices;
  QMap<QString, Request> m_requests;
  QMap<QString, Transfer> m_transfers;
  QList<Emergency> m_emergency;
  QMap<QString, Invitation> m_invitations;
  QList<Home> m_homes;
  QJsonArray m_audit;
  QJsonObject m_createdOverrides;
  QString m_lastCreated;
  QSet<QString> m_admins;
  QMap<QString, QString> m_emails;
  QMap<QString, QJsonObject> m_shares;  // "<device>|<person>": level, validFromUtc, expiresAtUtc
  int m_next = 1;
  std::function<QString(const QString&)> m_ownerOfOthers;
};
