/*
 * Filters, names and pairs connections and address-book contacts with plain functions that keep no
 * state. The list filters run a one-row test over the input and keep its order. Those tests
 * lower-case only the row's side, so the text handed to them must already have gone through
 * needle(). Labels prefer the name over the e-mail, while matchConnection() ties a contact to a
 * connection by e-mail alone.
 */
#include "features/messages/domain/people_filter.h"

#include "core/shared/utils/name_initial.h"

#include <QStringList>

namespace PeopleFilter {

namespace {

// A missing key and a null value both read as an empty string, so callers need no null checks.
QString field(const QVariantMap& m, const char* key) {
  const QVariant v = m.value(QLatin1String(key));
  return v.isNull() ? QString() : v.toString();
}

}  // namespace

QString needle(const QString& query) { return query.trimmed().toLower(); }

bool connectionMatches(const QVariantMap& connection, const QString& needle) {
  if (needle.isEmpty()) return true;
  if (field(connection, "email").toLower().contains(needle)) return true;
  // The joining space lets a needle span both names: "ann le" finds "Ann" with "Lee".
  const QString name = field(connection, "firstName") + QLatin1Char(' ') + field(connection, "lastName");
  return name.toLower().contains(needle);
}

bool contactMatches(const Contact& contact, const QString& needle) {
  if (needle.isEmpty()) return true;
  return contact.name.toLower().contains(needle) || contact.email.value_or(QString()).toLower().contains(needle) ||
         contact.phone.value_or(QString()).toLower().contains(needle);
}

QVariantList connections(const QVariantList& all, const QString& needle) {
  QVariantList out;
  for (const QVariant& v : all)
    if (connectionMatches(v.toMap(), needle)) out.append(v);
  return out;
}

QList<Contact> contacts(const QList<Contact>& all, const QString& needle) {
  QList<Contact> out;
  for (const Contact& c : all)
    if (contactMatches(c, needle)) out.append(c);
  return out;
}

QString connectionName(const QVariantMap& connection) {
  // With one name missing, the joining space sits at an edge and is trimmed off: "" and "Lee" give
  // "Lee".
  return (field(connection, "firstName") + QLatin1Char(' ') + field(connection, "lastName")).trimmed();
}

QString personLabel(const QString& email, const QString& name, const QString& unknown) {
  if (!name.trimmed().isEmpty()) return name.trimmed();
  if (!email.trimmed().isEmpty()) return email.trimmed();
  return unknown;
}

QString contactLabel(const Contact& contact, const QString& unnamed) {
  if (!contact.name.trimmed().isEmpty()) return contact.name.trimmed();
  if (contact.email) return *contact.email;
  return unnamed;
}

QString contactSubtitle(const Contact& contact) {
  QStringList parts;
  for (const std::optional<QString>& part : {contact.email, contact.phone})
    if (part && !part->trimmed().isEmpty()) parts << part->trimmed();
  return parts.join(QStringLiteral(" • "));
}

std::optional<QVariantMap> matchConnection(const Contact& contact, const QVariantList& connections) {
  const QString email = contact.email.value_or(QString()).trimmed().toLower();
  // A contact without an e-mail matches nobody, not even a connection that lacks one too.
  if (email.isEmpty()) return std::nullopt;
  for (const QVariant& v : connections) {
    const QVariantMap m = v.toMap();
    const QString theirs = field(m, "email").toLower();
    if (!theirs.isEmpty() && theirs == email) return m;
  }
  return std::nullopt;
}

QString initial(const QString& label) { return nameInitial(label, QString()); }

}  // namespace PeopleFilter
