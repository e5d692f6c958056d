#pragma once

// How the new conversation and new call dialogs filter, name and match the
// user's connections (maps with "userId", "email", "firstName", "lastName",
// "status") and address-book contacts.

#include "features/connections/services/contacts_service.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace PeopleFilter {

// The typed filter as it is compared: trimmed, lower case.
QString needle(const QString& query);
// By e-mail or by "first last"; an empty needle keeps everything.
bool connectionMatches(const QVariantMap& connection, const QString& needle);
// By name, e-mail or phone.
bool contactMatches(const Contact& contact, const QString& needle);
QVariantList connections(const QVariantList& all, const QString& needle);
QList<Contact> contacts(const QList<Contact>& all, const QString& needle);

// "first last", trimmed.
QString connectionName(const QVariantMap& connection);
// The name, else the e-mail, else `unknown`.
QString personLabel(const QString& email, const QString& name, const QString& unknown);
// The name, else the e-mail when the contact has one (even empty), else `unnamed`.
QString contactLabel(const Contact& contact, const QString& unnamed);
// The e-mail and the phone that are not empty, joined by " • ".
QString contactSubtitle(const Contact& contact);
// The first connection whose e-mail equals the contact's in any letter case.
std::optional<QVariantMap> matchConnection(const Contact& contact, const QVariantList& connections);
// The label's first character in upper case; empty for an empty label.
QString initial(const QString& label);

}  // namespace PeopleFilter
