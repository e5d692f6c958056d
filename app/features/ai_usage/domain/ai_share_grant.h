#pragma once

// Who may use this computer's AI, and within which bounds: one grant per
// person, kept on this device only. A grant never gets wider by damage: an
// expiry that cannot be read has passed, a status that cannot be read is
// paused, and a grant with a member of the wrong type is set aside whole.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AppLocalizations;

enum class AiFeature { language, vision, voice };
enum class AiShareStatus { active, paused, revoked };
enum class AiShareDenyReason {
  none,
  noGrant,
  paused,
  revoked,
  expired,
  modelNotShared,
  featureNotAllowed,
  tokenCapReached,
  dailyCapReached,
  rateLimited,
  outsideTimeWindow,
};

QString aiFeatureName(AiFeature feature);
// language, vision and voice, in this order.
QList<AiFeature> allAiFeatures();
QString aiShareStatusName(AiShareStatus status);
QString aiShareDenyReasonName(AiShareDenyReason reason);

struct AiShareDecision {
  bool allowed = false;
  AiShareDenyReason reason = AiShareDenyReason::noGrant;

  static AiShareDecision allow() { return {true, AiShareDenyReason::none}; }
  static AiShareDecision deny(AiShareDenyReason r) { return {false, r}; }
  bool operator==(const AiShareDecision&) const = default;
};

// What a grant is checked against: counts of the requester gathered by the caller.
struct AiShareUse {
  AiFeature feature = AiFeature::language;
  QString modelKey;  // engine "::" model
  qint64 recentServes = 0;
  qint64 estimatedTokens = 0;
  qint64 servedToday = 0;
  qint64 servedTotal = 0;
};

struct AiShareGrant {
  QString id;
  QString shareeEmail;
  QString shareeName;
  QString shareeUserId;
  QStringList modelKeys;  // empty: every model
  QList<AiFeature> features = allAiFeatures();
  std::optional<qint64> tokenCap;
  std::optional<qint64> dailyTokenCap;
  std::optional<qint64> ratePerMinute;
  std::optional<int> startHour;
  std::optional<int> endHour;
  std::optional<QDateTime> expiresAt;  // UTC
  AiShareStatus status = AiShareStatus::active;

  bool sharesAllModels() const { return modelKeys.isEmpty(); }
  // At the current local time.
  AiShareDecision check(const AiShareUse& use) const;
  bool withinWindow(int localHour) const;
  AiShareGrant withStatus(AiShareStatus s) const {
    AiShareGrant g = *this;
    g.status = s;
    return g;
  }

  QByteArray toJson() const;
  // None when a member has the wrong type (the grant is then kept aside).
  static std::optional<AiShareGrant> fromJson(const QByteArray& object);
  bool operator==(const AiShareGrant&) const = default;
};

// Who asks, as the host's transport authenticated them. The e-mail is one
// the backend attested, never one the request carries.
struct AiShareRequester {
  QString userId;
  QString attestedEmail;
};

class AiSharePolicy {
public:
  QList<AiShareGrant> grants;
  // Stored elements that could not be read, as they were.
  QList<QByteArray> unreadable;
  // The stored text as a whole could not be read.
  bool damaged = false;

  static AiSharePolicy decode(const std::optional<QString>& text);
  QString encode() const;
  // A grant with a user id matches that id only; one without matches the
  // attested e-mail (trimmed, case ignored).
  std::optional<AiShareGrant> grantFor(const AiShareRequester& requester) const;
  AiShareDecision decide(const AiShareRequester& requester, const AiShareUse& use) const;
};

class AiShareDenyReasonL10n {
public:
  static QString localizedMessage(AiShareDenyReason reason, const AppLocalizations& texts);
};
