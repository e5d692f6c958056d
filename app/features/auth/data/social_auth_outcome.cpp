/*
 * Turns the status and body of a code exchange into one of four outcomes. parseExchange reads the
 * body as a JSON object, and the helpers look fields up under several spellings, at the top level
 * or inside a data object. With status 200, tokens win over a second-factor demand, and having
 * neither is an error. With another status, the wording of the message decides between a new user
 * and an error. A success carries no tokens, only the fact that they were present.
 */
#include "features/auth/data/social_auth_outcome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <initializer_list>

namespace {
// Gives nothing for a blank body, malformed JSON or a top-level array, so callers have one case
// for "no object".
std::optional<QJsonObject> socialParseObject(const QByteArray& body) {
  if (body.trimmed().isEmpty()) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (!doc.isObject()) return std::nullopt;
  return doc.object();
}

// The first key with a non-null value wins: {"data": null, "Data": {}} gives the second. An empty
// string counts as a value and ends the search.
QJsonValue socialFirst(const QJsonObject& o, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    const QJsonValue v = o.value(QLatin1String(k));
    if (!v.isUndefined() && !v.isNull()) return v;
  }
  return QJsonValue::Undefined;
}

std::optional<QString> socialText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  // Seventeen significant digits bring a double back exactly, and a numeric id such as 12345678
  // prints without an exponent.
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return std::nullopt;
}

QString socialMessage(const std::optional<QJsonObject>& o) {
  if (!o) return {};
  return socialText(socialFirst(*o, {"message", "Message"})).value_or(QString());
}

// All three values must be non-empty. A numeric user id counts too, since socialText turns numbers
// into text.
bool socialHasTokens(const QJsonObject& d) {
  auto present = [&](std::initializer_list<const char*> keys) {
    return !socialText(socialFirst(d, keys)).value_or(QString()).isEmpty();
  };
  return present({"Token", "token", "accessToken"}) && present({"RefreshToken", "refreshToken"}) &&
         present({"UserId", "userId"});
}

bool socialTwoFactorRequired(const QJsonObject& d) {
  const QJsonValue v = socialFirst(d, {"twoFactorRequired", "TwoFactorRequired"});
  if (v.isBool()) return v.toBool();
  if (v.isDouble()) return v.toDouble() == 1;
  // The comparison is case-sensitive: "true" passes, "True" does not.
  if (v.isString()) return v.toString() == u"1" || v.toString() == u"true";
  return false;
}

std::optional<QString> socialEmail(const QJsonObject& o) {
  const QJsonValue data = socialFirst(o, {"data", "Data"});
  if (data.isObject()) {
    const QJsonValue e = socialFirst(data.toObject(), {"email", "Email"});
    // An empty or non-text address inside data does not end the search; the top level is tried
    // next.
    if (e.isString() && !e.toString().isEmpty()) return e.toString();
  }
  return socialText(socialFirst(o, {"email", "Email"}));
}
}  // namespace

SocialAuthOutcome SocialAuthOutcome::error(QString message) {
  SocialAuthOutcome o;
  o.status = SocialAuthStatus::error;
  o.message = std::move(message);
  return o;
}

SocialAuthOutcome SocialAuthOutcome::newUser(std::optional<QString> email) {
  SocialAuthOutcome o;
  o.status = SocialAuthStatus::newUser;
  o.email = std::move(email);
  return o;
}

SocialAuthOutcome SocialAuthOutcome::twoFactor(std::optional<QString> challengeId, std::optional<QString> primaryMethod) {
  SocialAuthOutcome o;
  o.status = SocialAuthStatus::twoFactor;
  o.challengeId = std::move(challengeId);
  o.primaryMethod = std::move(primaryMethod);
  return o;
}

SocialAuthOutcome SocialAuthResponseParser::parseExchange(int status, const QByteArray& body) {
  const std::optional<QJsonObject> object = socialParseObject(body);
  if (status == 200) {
    // An unreadable body becomes an empty object, so a 200 without JSON runs through the checks
    // below and ends as an error.
    const QJsonObject top = object.value_or(QJsonObject());
    const QJsonValue dataValue = socialFirst(top, {"data", "Data"});
    const QJsonObject data = dataValue.isObject() ? dataValue.toObject() : top;
    if (socialHasTokens(data)) return SocialAuthOutcome::success();
    // The flag may stand at either level. The challenge id and method are read from the object
    // that carried it, never mixed from both.
    for (const QJsonObject& candidate : {data, top}) {
      if (socialTwoFactorRequired(candidate))
        return SocialAuthOutcome::twoFactor(socialText(socialFirst(candidate, {"challengeId", "ChallengeId"})),
                                            socialText(socialFirst(candidate, {"primaryMethod", "PrimaryMethod"})));
    }
    return SocialAuthOutcome::error(friendlyMessage(status, socialMessage(object)));
  }
  const QString message = socialMessage(object);
  if (looksLikeNoAccount(message)) return SocialAuthOutcome::newUser(object ? socialEmail(*object) : std::nullopt);
  return SocialAuthOutcome::error(friendlyMessage(status, message));
}

bool SocialAuthResponseParser::looksLikeNoAccount(const QString& message) {
  const QString m = message.toLower();
  if (m.isEmpty()) return false;
  // These words are ruled out first: "Authorization code does not exist" would otherwise match
  // "does not exist" below and send an existing user to sign-up.
  for (const char* word : {"authorization code", "token exchange failed", "pkce"})
    if (m.contains(QLatin1String(word))) return false;
  for (const char* word : {"not registered", "no account", "does not exist", "user not found", "account not found",
                           "no user", "unregistered", "please sign up", "please register"})
    if (m.contains(QLatin1String(word))) return true;
  // Catches wordings with something in between, such as "User 42 was not found".
  return m.contains(u"user") && m.contains(u"not found");
}

QString SocialAuthResponseParser::friendlyMessage(int status, const QString& message) {
  const QString trimmed = message.trimmed();
  const QString lower = trimmed.toLower();
  // Only a short single line without braces or error jargon is shown as it came; 140 UTF-16 units
  // pass, 141 do not.
  const bool showable = !trimmed.isEmpty() && trimmed.size() <= 140 && !trimmed.contains(u'{') && !trimmed.contains(u'}') &&
                        !trimmed.contains(u'\n') && !lower.contains(u"exception") && !lower.contains(u"token exchange failed");
  if (showable) return trimmed;
  // Must come before the test for statuses under 500, which would take 429 as well. That test also
  // covers a 200 without usable content.
  if (status == 429) return QStringLiteral("Too many attempts — please wait a minute and try again.");
  if (status < 500) return QStringLiteral("We couldn't complete sign-in. Please try again.");
  return QStringLiteral("Server is having trouble — please try again in a moment.");
}
