/*
 * Collects the group members who carry a usable name, keyed by trimmed user id, and passes them to
 * the caller index in a single call.
 */
#include "features/messages/presentation/screens/group_call_names.h"

#include "core/app_root/account_session.h"
#include "core/shared/models/dm_roster_stability.h"
#include "features/calls/services/caller_identity_resolver.h"
#include "features/messages/data/group_message.h"

#include <QHash>
#include <QString>

#include <optional>

void rememberGroupMemberNames(const GroupChat& group) {
  if (!AccountSession::current().isSignedIn()) return;
  QHash<QString, ResolvedCaller> people;
  for (const GroupChatMember& member : group.members) {
    const QString id = member.userId.trimmed();
    const QString name = member.name.trimmed();
    // Placeholder names and names made from the id stay out of the index. A repeated id keeps its
    // last usable entry.
    if (id.isEmpty() || !isRealDisplayName(name) || isNameMadeFromId(name, id)) continue;
    const QString picture = member.pictureUrl.trimmed();
    people.insert(id, ResolvedCaller{name, picture.isEmpty() ? std::nullopt : std::optional(picture)});
  }
  if (!people.isEmpty()) CallerIdentityResolver::instance().primePeople(people);
}
