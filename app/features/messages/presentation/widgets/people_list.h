#pragma once

// The list the new conversation and new call dialogs pick a person from:
// the user's connections that match the filter (or a line saying none do),
// then the matching address-book contacts. Each row is the person's avatar
// with their name and a muted line; the dialog says what a tap on a row
// does and which buttons end it.

#include "features/connections/services/contacts_service.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

struct PeopleListRows {
  // Object names: "<key>-connections", "<key>-no-connections", "<key>-contacts".
  QString key;
  // A tap on a connection's row; none leaves the row to its buttons.
  std::function<void(const QVariantMap& connection)> tapConnection;
  // Adds the buttons at the end of a connection's row (`tile` is the row).
  std::function<void(QHBoxLayout* row, QWidget* tile, const QVariantMap& connection)> endConnection;
  // A tap on a contact's row; none leaves the row to its buttons.
  std::function<void(const Contact& contact)> tapContact;
  // Adds the buttons at the end of a contact's row; `reachable` says whether
  // a connection has the contact's e-mail.
  std::function<void(QHBoxLayout* row, QWidget* tile, const Contact& contact, bool reachable)> endContact;
  // A contact no connection matches says so after its subtitle.
  bool markUnreachable = false;
};

namespace PeopleList {

// Empties `list` and fills it from `connections` and `contacts` as `query` filters them.
void fill(QVBoxLayout* list, QWidget* host, const QString& query, const QVariantList& connections,
          const QList<Contact>& contacts, const PeopleListRows& rows);

}  // namespace PeopleList
