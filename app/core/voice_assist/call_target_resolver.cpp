/*
 * Turns the words used for a person into one saved contact, the user themselves, several
 * candidates or nobody. resolve reads the signed-in user, tests for self, takes the connections
 * from the cache or else the server, and hands them to matchAgainst. Names are compared after
 * normalize on both sides, and the search goes from exact identifiers down to words within a name,
 * stopping at the first tier with a match. A session, cache or server list that cannot be read
 * counts as no data instead of an error.
 */
#include "core/voice_assist/call_target_resolver.h"

#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/auth/saved_account.h"
#include "core/services/connections/connections_api.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>

#include <initializer_list>
#include <utility>

namespace {

QSet<QString> wordTable(std::initializer_list<const char*> list) {
  QSet<QString> out;
  for (const char* word : list) out.insert(QString::fromUtf8(word));
  return out;
}

const QSet<QString>& selfWords() {
  static const QSet<QString> set =
      wordTable({"me", "myself", "my self", "self", "my devices", "my device", "my phone", "my other devices",
             "my other device", "user", "the user", "mich", "moi", "mi", "yo", "我", "من", "أنا", "خودم", "به خودم"});
  return set;
}

// Expects lower-cased input, as capitals lie outside these ranges. The signs @ . - and _ are kept
// so that e-mail addresses and account names survive normalize.
bool keptCharacter(QChar c) {
  const char16_t u = c.unicode();
  if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_') return true;
  if (u >= 0x0600 && u <= 0x06FF) return true;
  return u == u'@' || u == u'.' || u == u'-' || u == u' ';
}

QStringList splitWords(const QString& normalized) { return normalized.split(u' ', Qt::SkipEmptyParts); }

// Whether `needle`'s words run, in order and next to each other, in `haystack`.
bool hasWordRun(const QString& haystack, const QString& needle) {
  // Whole words are compared: "maria jo" is found in "anna maria jo" at start 1, but "anna jo" is
  // not, as its words are not adjacent, nor is "mar", which is part of a word.
  if (haystack.isEmpty() || needle.isEmpty()) return false;
  const QStringList hay = splitWords(haystack);
  const QStringList run = splitWords(needle);
  if (run.isEmpty() || run.size() > hay.size()) return false;
  for (qsizetype start = 0; start + run.size() <= hay.size(); ++start) {
    bool all = true;
    for (qsizetype i = 0; i < run.size() && all; ++i) all = hay.at(start + i) == run.at(i);
    if (all) return true;
  }
  return false;
}

struct SignedInUser {
  QString userId;
  QString name;
};

QCoro::Task<SignedInUser> signedInUser() {
  SignedInUser out;
  try {
    const AuthSession session = co_await AuthStorage::read();
    out.userId = session.userId.value_or(QString()).trimmed();
  } catch (...) {
    // No stored session: nobody is signed in, so no one can be called.
    out.userId.clear();
  }
  if (out.userId.isEmpty()) co_return out;
  try {
    const QList<SavedAccount> accounts = co_await AccountStore::listAccounts();
    const QString wanted = out.userId.toLower();
    for (const SavedAccount& account : accounts)
      if (account.userId.trimmed().toLower() == wanted) {
        out.name = account.displayName.trimmed();
        break;
      }
  } catch (...) {
    // The account's name is only a label; without it the user is still known by id.
    out.name.clear();
  }
  co_return out;
}

// The person of a list element: under "user" or "User", or the element itself.
std::optional<ConnectionUser> personOf(const QJsonValue& element) {
  if (!element.isObject()) return std::nullopt;
  const QJsonObject object = element.toObject();
  QJsonValue person = object.value("user");
  if (!person.isObject()) person = object.value("User");
  try {
    return ConnectionUser::fromJson(person.isObject() ? person.toObject() : object);
  } catch (...) {
    // A malformed person in a list is skipped, not the whole list.
    return std::nullopt;
  }
}

// The first entry for a trimmed id wins, so a person listed under both "connected" and "incoming"
// is kept once, from "connected".
void addOnce(QList<ConnectionUser>& into, QSet<QString>& seen, const ConnectionUser& user) {
  const QString id = user.userId.trimmed();
  if (id.isEmpty() || seen.contains(id)) return;
  seen.insert(id);
  into.append(user);
}

QCoro::Task<QList<ConnectionUser>> connectionsOf(QString userId) {
  QList<ConnectionUser> out;
  QSet<QString> seen;
  if (!userId.isEmpty()) {
    try {
      const std::optional<QJsonObject> cached =
          co_await AppDataCache::instance().readJson(QStringLiteral("connections:") + userId);
      if (cached) {
        for (const char* list : {"connected", "incoming", "outgoing"})
          for (const QJsonValue& element : cached->value(QLatin1String(list)).toArray())
            if (const std::optional<ConnectionUser> person = personOf(element)) addOnce(out, seen, *person);
      }
    } catch (...) {
      // An unreadable cache counts as none; the server's list is asked next.
      out.clear();
      // Emptied together with the list, or people read before the failure would be dropped from
      // the server's list as duplicates.
      seen.clear();
    }
  }
  // The server is asked when the cache gave nobody, and then for the connected list alone; the
  // cache also supplies incoming and outgoing people.
  if (!out.isEmpty()) co_return out;
  try {
    const QList<ConnectionListItem> items = co_await ConnectionsApi::list(QStringLiteral("connected"));
    for (const ConnectionListItem& item : items) addOnce(out, seen, item.user);
  } catch (...) {
    // No list from the server counts as nobody.
  }
  co_return out;
}

QString lowerTrimmed(const std::optional<QString>& text) { return text.value_or(QString()).trimmed().toLower(); }

// Needs at least one match, which its callers check: an empty list would come out as ambiguous
// without names. Of several matches, at most maxCandidates names are returned.
CallTargetResolution pick(const QList<const ConnectionUser*>& matches) {
  if (matches.size() == 1)
    return CallTargetResolution::resolved({matches.front()->userId.trimmed(), matches.front()->displayName()});
  QStringList names;
  for (qsizetype i = 0; i < matches.size() && i < CallTargetResolver::maxCandidates; ++i)
    names.append(matches.at(i)->displayName());
  return CallTargetResolution::ambiguous(names);
}

}  // namespace

// Lower-cases the text, turns signs that are not kept into blanks, then strips filler words from
// both ends. "To my Sara, please!" gives the words to, my, sara, please and ends as "sara". Filler
// in the middle stays, and text made of nothing but filler becomes empty.
QString CallTargetResolver::normalize(const QString& text) {
  static const QSet<QString> leading = wordTable({"my", "the", "a", "an", "to", "up", "mr", "mrs", "ms", "dr"});
  static const QSet<QString> trailing = wordTable({"please", "now", "quickly", "again", "thanks", "thank", "you"});
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  QString lowered = text.trimmed().toLower();
  for (QChar& c : lowered)
    if (!keptCharacter(c)) c = u' ';
  QStringList parts = lowered.split(blanks, Qt::SkipEmptyParts);
  while (!parts.isEmpty() && leading.contains(parts.front())) parts.removeFirst();
  while (!parts.isEmpty() && trailing.contains(parts.back())) parts.removeLast();
  return parts.join(u' ');
}

bool CallTargetResolver::isSelfTarget(const QString& target, const QString& userId, const QString& myName) {
  const QString lowered = target.trimmed().toLower();
  if (lowered.isEmpty()) return false;
  const QString id = userId.trimmed().toLower();
  if (!id.isEmpty() && id == lowered) return true;
  const QString name = normalize(myName);
  if (!name.isEmpty()) {
    const QString q = normalize(target);
    if (q == name) return true;
    const QString first = splitWords(name).value(0);
    // A first name of three or more characters is enough: for a user called "anna maria", "anna"
    // means self, while for "jo ann", "jo" does not.
    if (first.size() >= 3 && q == first) return true;
  }
  // Searched with the merely lowered text, because normalize would cut "my phone" to "phone" and
  // blank out "我", and neither would be found.
  return selfWords().contains(lowered);
}

QCoro::Task<bool> CallTargetResolver::isSelfTargetForCurrentUser(QString target) {
  const SignedInUser me = co_await signedInUser();
  co_return isSelfTarget(target, me.userId, me.name);
}

QCoro::Task<CallTargetResolution> CallTargetResolver::resolve(QString target) {
  const QString trimmed = target.trimmed();
  if (trimmed.isEmpty()) co_return CallTargetResolution::notFound();
  const SignedInUser me = co_await signedInUser();
  // Tested before the contacts, so the user's own name wins over a contact who shares it, and no
  // connections are fetched for it.
  if (isSelfTarget(trimmed, me.userId, me.name)) co_return CallTargetResolution::self();
  const QList<ConnectionUser> connections = co_await connectionsOf(me.userId);
  if (connections.isEmpty()) co_return CallTargetResolution::notFound();
  co_return matchAgainst(trimmed, connections, me.userId);
}

CallTargetResolution CallTargetResolver::matchAgainst(const QString& target, const QList<ConnectionUser>& connections,
                                                      const QString& userId) {
  const QString q = normalize(target);
  if (q.isEmpty()) return CallTargetResolution::notFound();
  const QString own = userId.trimmed().toLower();
  // Points into connections, so that list must stay alive and unchanged until this method returns.
  QList<const ConnectionUser*> people;
  for (const ConnectionUser& person : connections) {
    const QString id = person.userId.trimmed().toLower();
    // An entry without an id could not be dialled, and the user is no contact of their own, so
    // both are left out.
    if (!id.isEmpty() && id != own) people.append(&person);
  }

  for (const ConnectionUser* person : people) {
    const QString email = lowerTrimmed(person->email);
    // May be empty, hence the check below: "@" put before an empty account name would equal a
    // target of just "@".
    const QString account = lowerTrimmed(person->accountName);
    if (person->userId.trimmed().toLower() == q || (!email.isEmpty() && email == q) ||
        (!account.isEmpty() && (account == q || u'@' + account == q)))
      return CallTargetResolution::resolved({person->userId.trimmed(), person->displayName()});
  }

  // A tier that finds someone ends the search, so weaker matches do not compete. With contacts
  // displayed as "Maria" and "Anna Maria", "maria" resolves to the first; with two displayed as
  // "Maria", the answer is ambiguous.
  QList<const ConnectionUser*> byName;
  for (const ConnectionUser* person : people)
    if (normalize(person->displayName()) == q) byName.append(person);
  if (!byName.isEmpty()) return pick(byName);

  QList<const ConnectionUser*> byPart;
  for (const ConnectionUser* person : people)
    if (normalize(person->firstName.value_or(QString())) == q || normalize(person->lastName.value_or(QString())) == q)
      byPart.append(person);
  if (!byPart.isEmpty()) return pick(byPart);

  QList<const ConnectionUser*> byWords;
  for (const ConnectionUser* person : people)
    if (hasWordRun(normalize(person->displayName()), q)) byWords.append(person);
  if (!byWords.isEmpty()) return pick(byWords);
  return CallTargetResolution::notFound();
}
