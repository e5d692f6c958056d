/*
 * Names and pictures are both settled by fixed fallback chains over what the caller passes in and
 * the cached entry of CallerIdentityResolver. The person id is trimmed before the lookup, so stray
 * spaces do not miss an entry. Nothing here waits or stores anything.
 */
#include "features/calls/services/person_display_name.h"

#include "features/calls/services/caller_identity_resolver.h"
#include "core/shared/models/dm_roster_stability.h"

namespace {

// An empty id gives an empty entry without asking the resolver, so both callers simply fall
// through to their next source.
ResolvedCaller indexed(const QString& id) {
  if (id.isEmpty()) return {};
  return CallerIdentityResolver::instance().resolveCached(id);
}

std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
  const QString t = text.value_or(QString()).trimmed();
  if (t.isEmpty()) return std::nullopt;
  return t;
}

}  // namespace

QString resolvePersonDisplayName(const QString& fallback, const QString& personId,
                                 const std::optional<QString>& candidate,
                                 const std::optional<QString>& connectionName, const std::optional<QString>& email,
                                 const std::optional<QString>& offerLabel) {
  const QString id = personId.trimmed();
  const ResolvedCaller cached = indexed(id);
  const std::optional<QString> resolved = cached.hasName() ? cached.name : std::nullopt;
  // Only the offer's label is tested here; `candidate` goes on as it is, and bestDisplayName
  // weighs it against the other names.
  const std::optional<QString> label = isRealDisplayName(offerLabel) ? offerLabel : candidate;
  const QString best = bestDisplayName(resolved, label, connectionName, email, id);
  if (best.isEmpty() || best == QLatin1String("Unknown")) return fallback;
  return best;
}

std::optional<QString> resolvePersonAvatarUrl(const std::optional<QString>& pictureUrl, const QString& personId,
                                              const std::optional<QString>& offerPictureUrl) {
  // A picture of blanks only counts as none: "  " trims to nothing and the cached entry is tried
  // next.
  if (const auto given = trimmedOrNone(pictureUrl)) return given;
  const ResolvedCaller cached = indexed(personId.trimmed());
  if (cached.hasAvatar()) return cached.pictureUrl->trimmed();
  return trimmedOrNone(offerPictureUrl);
}
