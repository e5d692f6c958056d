/*
 * Chooses a display name for each peer and remembers the better ones, in memory and in the
 * preferences. load() and seedFromPeople() fill the remembered names, setPeople() holds the
 * records that resolve() draws on, and resolve() feeds its result back through remember(), so a
 * later call can build on it.
 */
#include "features/messages/services/inbox_names.h"

#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/util.h"
#include "core/shared/models/dm_roster_stability.h"
#include "features/messages/data/dm_row_values.h"

#include <optional>

namespace {

// First and last name, else the display name, else the e-mail.
QString personName(const QVariantMap& person) {
  // The second spelling is read only when the first key is absent; a first key with an empty value
  // still counts as present.
  const auto field = [&person](const char* a, const char* b) {
    const QVariant v = person.contains(QLatin1String(a)) ? person.value(QLatin1String(a)) : person.value(QLatin1String(b));
    return Util::trimUnicode(DmRow::text(v));
  };
  const QString first = field("firstName", "firstname");
  const QString last = field("lastName", "lastname");
  // The space is added only when both parts exist, so "Ana" with no last name stays "Ana".
  const QString joined = (first.isEmpty() || last.isEmpty()) ? first + last : first + QLatin1Char(' ') + last;
  if (!joined.isEmpty()) return joined;
  const QString display = field("displayName", "DisplayName");
  if (!display.isEmpty()) return display;
  return field("email", "Email");
}

std::optional<QString> optional(const QString& text) {
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

}  // namespace

QString InboxNames::prefKey(const QString& userId, const QString& peerId) {
  return QStringLiteral("dm_name_") + userId + QLatin1Char('_') + peerId;
}

void InboxNames::load() {
  if (m_userId.isEmpty()) return;
  Preferences& prefs = Preferences::instance();
  // With an empty peer id the key is just this user's prefix, so what follows it in a stored key
  // is the peer id.
  const QString prefix = prefKey(m_userId, QString());
  for (const QString& key : prefs.keysWithPrefix(prefix)) {
    const QString peer = key.mid(prefix.size());
    if (peer.isEmpty() || m_names.contains(peer)) continue;
    const QString name = Util::trimUnicode(prefs.getString(key).value_or(QString()));
    if (!isRealDisplayName(name)) continue;
    m_names.insert(peer, name);
  }
}

void InboxNames::setPeople(const QVariantList& people) {
  // The new list replaces the old one, so people no longer in it stop giving names. For a repeated
  // id the last record wins.
  m_people.clear();
  for (const QVariant& v : people) {
    const QVariantMap person = v.toMap();
    const QString id = DmRow::text(person.value(QStringLiteral("userId")));
    if (!id.isEmpty()) m_people.insert(id, person);
  }
}

void InboxNames::seedFromPeople(const QVariantList& people) {
  for (const QVariant& v : people) {
    const QVariantMap person = v.toMap();
    const QString id = DmRow::text(person.value(QStringLiteral("userId")));
    if (id.isEmpty()) continue;
    const QString name = personName(person);
    if (isRealDisplayName(name)) remember(id, name);
  }
}

QString InboxNames::resolve(const QString& peerId, const QString& serverName, const QString& unknown) {
  // Without a peer id there is nothing to look up or remember, so only the server's name or the
  // fallback can be shown.
  if (peerId.isEmpty()) return isRealDisplayName(serverName) ? Util::trimUnicode(serverName) : unknown;
  const auto person = m_people.constFind(peerId);
  QString contactName, email;
  if (person != m_people.constEnd()) {
    contactName = personName(*person);
    // A contact name that does not pass as real is dropped here, so it is not offered as a
    // candidate.
    if (!isRealDisplayName(contactName)) contactName.clear();
    email = DmRow::text(person->value(QStringLiteral("email")));
  }
  const auto cached = m_names.constFind(peerId);
  const QString name = bestDisplayName(cached == m_names.constEnd() ? std::nullopt : std::optional<QString>(*cached),
                                       optional(serverName), optional(contactName), optional(email), peerId);
  remember(peerId, name);
  return name;
}

void InboxNames::remember(const QString& peerId, const QString& name) {
  if (peerId.isEmpty()) return;
  const auto cached = m_names.constFind(peerId);
  // Names that are no upgrade stop here, which also spares the preferences a write on each
  // repeated resolve().
  if (!isNameUpgrade(cached == m_names.constEnd() ? std::nullopt : std::optional<QString>(*cached), name)) return;
  const QString trimmed = Util::trimUnicode(name);
  m_names.insert(peerId, trimmed);
  // The result of the write is ignored: if it fails, the name still holds in memory for this
  // object's life.
  if (!m_userId.isEmpty()) (void)Preferences::instance().setString(prefKey(m_userId, peerId), trimmed);
}
