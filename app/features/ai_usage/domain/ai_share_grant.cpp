/*
 * Reads stored sharing grants, finds the one that fits a requester and judges a single use against
 * it. AiSharePolicy::decode turns the stored array into grants and holds elements it cannot read
 * apart; decide takes the first match from grantFor and hands the use to AiShareGrant::check. The
 * check reads the clock but counts nothing itself, so the caller must bring the served totals.
 * Enum values and their stored words are tied by list position, so each name list and its enum
 * must keep the same order.
 */
#include "features/ai_usage/domain/ai_share_grant.h"

#include "core/runtime/clock.h"
#include "core/shared/utils/ordered_json.h"
#include "features/ai_usage/data/ai_usage_text.h"
#include "features/ai_usage/domain/usage_buckets.h"
#include "l10n/keys/ai.h"

#include <QTimeZone>

namespace {

// Indexed by AiFeature when writing and searched to get the enum back when reading: a reordered
// entry would change the meaning of grants already stored.
const QStringList kFeatureNames{QStringLiteral("language"), QStringLiteral("vision"), QStringLiteral("voice")};
const QStringList kStatusNames{QStringLiteral("active"), QStringLiteral("paused"), QStringLiteral("revoked")};

// Thrown by the member readers below and caught inside fromJson, so one bad member drops the whole
// grant and no exception reaches the caller.
struct UnreadableGrant {};

// Missing or null: none; a number: truncated; anything else makes the grant unreadable.
std::optional<qint64> grantNumber(const OrderedJson& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) throw UnreadableGrant{};
  return UsageJson::countOf(*it);
}

// The range is tested after truncation: 23.9 becomes 23 and passes, while 24 or -1 makes the grant
// unreadable.
std::optional<int> grantHour(const OrderedJson& o, const char* key) {
  const std::optional<qint64> h = grantNumber(o, key);
  if (h && (*h < 0 || *h > 23)) throw UnreadableGrant{};
  return h ? std::optional<int>(static_cast<int>(*h)) : std::nullopt;
}

std::string grantText(const QString& s) { return s.toStdString(); }

}  // namespace

QList<AiFeature> allAiFeatures() {
  QList<AiFeature> out;
  out.reserve(3);
  out.append(AiFeature::language);
  out.append(AiFeature::vision);
  out.append(AiFeature::voice);
  return out;
}

QString aiFeatureName(AiFeature feature) { return kFeatureNames.at(static_cast<int>(feature)); }
QString aiShareStatusName(AiShareStatus status) { return kStatusNames.at(static_cast<int>(status)); }

QString aiShareDenyReasonName(AiShareDenyReason reason) {
  // One word per AiShareDenyReason in declaration order; at() takes the enum value as its index,
  // so a new reason needs its word at the same place.
  static const QStringList names{
      QStringLiteral("none"),          QStringLiteral("noGrant"),           QStringLiteral("paused"),
      QStringLiteral("revoked"),       QStringLiteral("expired"),           QStringLiteral("modelNotShared"),
      QStringLiteral("featureNotAllowed"), QStringLiteral("tokenCapReached"), QStringLiteral("dailyCapReached"),
      QStringLiteral("rateLimited"),   QStringLiteral("outsideTimeWindow")};
  return names.at(static_cast<int>(reason));
}

// The start hour is inside the window and the end hour outside it. With only one bound set, or
// both equal, every hour passes.
bool AiShareGrant::withinWindow(int h) const {
  if (!startHour || !endHour) return true;
  if (*startHour == *endHour) return true;
  if (*startHour < *endHour) return *startHour <= h && h < *endHour;
  // The window runs over midnight here: for 22 to 6, hour 23 passes the first test and 5 the
  // second, while 6 and 21 fail both.
  return h >= *startHour || h < *endHour;
}

// The first failing test names the reason, so the order matters to what the user is told: a
// revoked grant that has also expired reports revoked. The clock is read once, so expiry and hour
// are judged at the same instant.
AiShareDecision AiShareGrant::check(const AiShareUse& use) const {
  using R = AiShareDenyReason;
  const QDateTime now = Clock::instance().nowUtc();
  if (status == AiShareStatus::revoked) return AiShareDecision::deny(R::revoked);
  if (status == AiShareStatus::paused) return AiShareDecision::deny(R::paused);
  // The expiry instant itself already counts as expired.
  if (expiresAt && now >= *expiresAt) return AiShareDecision::deny(R::expired);
  // An empty model list lets every model through, but an empty feature list on the next test
  // denies every feature.
  if (!modelKeys.isEmpty() && !modelKeys.contains(use.modelKey)) return AiShareDecision::deny(R::modelNotShared);
  if (!features.contains(use.feature)) return AiShareDecision::deny(R::featureNotAllowed);
  if (!withinWindow(now.toLocalTime().time().hour())) return AiShareDecision::deny(R::outsideTimeWindow);
  // A negative estimate counts as 0, so it cannot make room under a cap.
  const qint64 estimate = std::max<qint64>(0, use.estimatedTokens);
  // Reaching the cap exactly is allowed: with a cap of 1000 and 900 served, an estimate of 100
  // passes and 101 is denied. The sum saturates because a wrapped one would turn negative and slip
  // under the cap.
  if (tokenCap && UsageMath::saturatingAdd(use.servedTotal, estimate) > *tokenCap)
    return AiShareDecision::deny(R::tokenCapReached);
  if (dailyTokenCap && UsageMath::saturatingAdd(use.servedToday, estimate) > *dailyTokenCap)
    return AiShareDecision::deny(R::dailyCapReached);
  // At the limit is already too many, unlike the token caps: with a rate of 5, four recent serves
  // pass and five are denied.
  if (ratePerMinute && use.recentServes >= *ratePerMinute) return AiShareDecision::deny(R::rateLimited);
  return AiShareDecision::allow();
}

// Optional members are written only when set; fromJson reads a missing one back as unset, so none
// and 0 stay distinct.
QByteArray AiShareGrant::toJson() const {
  OrderedJson o = OrderedJson::object();
  o["id"] = grantText(id);
  o["shareeEmail"] = grantText(shareeEmail);
  o["shareeName"] = grantText(shareeName);
  if (!shareeUserId.isEmpty()) o["shareeUserId"] = grantText(shareeUserId);
  OrderedJson keys = OrderedJson::array();
  for (const QString& k : modelKeys) keys.push_back(grantText(k));
  o["modelKeys"] = keys;
  OrderedJson names = OrderedJson::array();
  for (AiFeature f : features) names.push_back(grantText(aiFeatureName(f)));
  o["features"] = names;
  if (tokenCap) o["tokenCap"] = *tokenCap;
  if (dailyTokenCap) o["dailyTokenCap"] = *dailyTokenCap;
  if (ratePerMinute) o["ratePerMinute"] = *ratePerMinute;
  if (startHour) o["startHour"] = *startHour;
  if (endHour) o["endHour"] = *endHour;
  // Written in UTC with milliseconds, the same format fromJson parses, so the instant survives a
  // round trip.
  if (expiresAt) o["expiresAt"] = grantText(expiresAt->toUTC().toString(Qt::ISODateWithMs));
  o["status"] = grantText(aiShareStatusName(status));
  return OrderedJsonIo::toBytes(o);
}

// Fills a default grant member by member. Bytes that are not a JSON object give none, as does an
// UnreadableGrant thrown on the way; the half-filled grant is then dropped.
std::optional<AiShareGrant> AiShareGrant::fromJson(const QByteArray& bytes) {
  const std::optional<OrderedJson> parsed = OrderedJsonIo::parse(bytes);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const OrderedJson& o = *parsed;
  AiShareGrant g;
  auto text = [&o](const char* key) {
    const auto it = o.find(key);
    return it == o.end() ? QString() : UsageJson::textOf(*it);
  };
  try {
    g.id = text("id");
    g.shareeEmail = text("shareeEmail");
    g.shareeName = text("shareeName");
    g.shareeUserId = text("shareeUserId");
    if (const auto keys = o.find("modelKeys"); keys != o.end()) {
      if (!keys->is_array()) throw UnreadableGrant{};
      for (const OrderedJson& k : *keys) {
        const QString key = UsageJson::textOf(k);
        // Repeated keys are kept once, at their first position.
        if (!g.modelKeys.contains(key)) g.modelKeys.append(key);
      }
    }
    if (const auto features = o.find("features"); features != o.end() && features->is_array()) {
      // The default holds all three features, so it must be emptied before the stored list is
      // applied. Unknown names are skipped; if no known name is left, check denies every feature.
      g.features.clear();
      for (const OrderedJson& f : *features) {
        const qsizetype i = kFeatureNames.indexOf(UsageJson::textOf(f));
        if (i >= 0 && !g.features.contains(static_cast<AiFeature>(i))) g.features.append(static_cast<AiFeature>(i));
      }
    }
    g.tokenCap = grantNumber(o, "tokenCap");
    g.dailyTokenCap = grantNumber(o, "dailyTokenCap");
    g.ratePerMinute = grantNumber(o, "ratePerMinute");
    g.startHour = grantHour(o, "startHour");
    g.endHour = grantHour(o, "endHour");
  } catch (const UnreadableGrant&) {
    return std::nullopt;
  }
  if (const auto expiry = o.find("expiresAt"); expiry != o.end() && !expiry->is_null()) {
    const QDateTime t = expiry->is_string()
                            ? QDateTime::fromString(QString::fromStdString(expiry->get<std::string>()), Qt::ISODateWithMs)
                            : QDateTime();
    // An expiry that cannot be read has passed: damage never lengthens access.
    g.expiresAt = t.isValid() ? t.toUTC() : QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
  }
  if (const auto status = o.find("status"); status != o.end()) {
    // The match is exact, so even "Active" with a capital counts as unknown and pauses the grant.
    const qsizetype i = kStatusNames.indexOf(UsageJson::textOf(*status));
    g.status = i >= 0 ? static_cast<AiShareStatus>(i) : AiShareStatus::paused;
  }
  return g;
}

AiSharePolicy AiSharePolicy::decode(const std::optional<QString>& text) {
  AiSharePolicy policy;
  // No text or a blank one is simply a policy without grants; `damaged` is set only for text that
  // is there but is not a JSON array.
  if (!text || text->trimmed().isEmpty()) return policy;
  const std::optional<OrderedJson> doc = OrderedJsonIo::parse(text->toUtf8());
  if (!doc || !doc->is_array()) {
    policy.damaged = true;
    return policy;
  }
  for (const OrderedJson& e : *doc) {
    if (!e.is_object()) continue;
    // fromJson takes bytes, so each element is written out again; the same bytes are what is set
    // aside if it fails.
    const QByteArray raw = OrderedJsonIo::toBytes(e);
    if (std::optional<AiShareGrant> g = AiShareGrant::fromJson(raw))
      policy.grants.append(std::move(*g));
    else
      policy.unreadable.append(raw);
  }
  return policy;
}

// Joins the objects by hand because toJson already yields finished JSON. Without grants the result
// is "[]", which decode reads as empty and undamaged.
QString AiSharePolicy::encode() const {
  QByteArray out("[");
  for (qsizetype i = 0; i < grants.size(); ++i) {
    if (i) out += ',';
    out += grants[i].toJson();
  }
  out += ']';
  return QString::fromUtf8(out);
}

std::optional<AiShareGrant> AiSharePolicy::grantFor(const AiShareRequester& requester) const {
  const QString email = requester.attestedEmail.trimmed().toLower();
  const QString userId = requester.userId.trimmed();
  // A requester with neither id nor e-mail matches nothing, whatever the grants hold.
  if (email.isEmpty() && userId.isEmpty()) return std::nullopt;
  for (const AiShareGrant& g : grants) {
    // A grant bound to a user id never falls back to the e-mail, so another account with the same
    // address does not get it.
    if (!g.shareeUserId.isEmpty()) {
      if (!userId.isEmpty() && g.shareeUserId == userId) return g;
    } else if (!email.isEmpty() && g.shareeEmail.trimmed().toLower() == email) {
      return g;
    }
  }
  return std::nullopt;
}

// Only the first matching grant is judged: if it denies, a later grant for the same person is not
// tried.
AiShareDecision AiSharePolicy::decide(const AiShareRequester& requester, const AiShareUse& use) const {
  const std::optional<AiShareGrant> grant = grantFor(requester);
  if (!grant) return AiShareDecision::deny(AiShareDenyReason::noGrant);
  return grant->check(use);
}

QString AiShareDenyReasonL10n::localizedMessage(AiShareDenyReason reason, const AppLocalizations& t) {
  // There is no default case, so compilers that check enum switches can point out a reason without
  // a text; the return after it serves values outside the enum.
  switch (reason) {
    case AiShareDenyReason::none: return QString();
    case AiShareDenyReason::noGrant: return t.text(tx::aiShareDenyNoGrant);
    case AiShareDenyReason::paused: return t.text(tx::aiShareDenyPaused);
    case AiShareDenyReason::revoked: return t.text(tx::aiShareDenyRevoked);
    case AiShareDenyReason::expired: return t.text(tx::aiShareDenyExpired);
    case AiShareDenyReason::modelNotShared: return t.text(tx::aiShareDenyModelNotShared);
    case AiShareDenyReason::featureNotAllowed: return t.text(tx::aiShareDenyFeatureNotAllowed);
    case AiShareDenyReason::tokenCapReached: return t.text(tx::aiShareDenyTokenCapReached);
    case AiShareDenyReason::dailyCapReached: return t.text(tx::aiShareDenyDailyCapReached);
    case AiShareDenyReason::rateLimited: return t.text(tx::aiShareDenyRateLimited);
    case AiShareDenyReason::outsideTimeWindow: return t.text(tx::aiShareDenyOutsideTimeWindow);
  }
  return QString();
}
