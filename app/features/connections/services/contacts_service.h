#pragma once

// The user's address book on the server: contacts typed in ("api") and
// contacts imported from the user's Google account ("google"). Failures are
// the REST client's ApiException.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

struct Contact {
  std::optional<QString> id;
  std::optional<QString> userId;  // the owner
  QString name;
  std::optional<QString> email, phone;
  std::optional<QString> resourceName;  // an imported contact's id at its source
  std::optional<QString> label;         // "api" or "google"
  std::optional<QString> createdDate;   // the server's text

  bool isGoogle() const { return label.value_or(QString()).compare(u"google", Qt::CaseInsensitive) == 0; }
  static Contact fromJson(const QJsonObject& json);
};

struct ContactFields {
  QString name, email, phone;
};

class ContactsService {
public:
  // The total and the contacts. Throws std::invalid_argument when the total
  // is not an integer or the items are not a list of objects.
  static QCoro::Task<std::pair<int, QList<Contact>>> getContacts(QString userId);
  static QCoro::Task<Contact> addContact(QString userId, ContactFields fields);
  static QCoro::Task<Contact> updateContact(QString userId, QString contactId, ContactFields fields);
  static QCoro::Task<> deleteContact(QString userId, QString contactId);
  // The contacts the user created.
  static QCoro::Task<> deleteAllContacts(QString userId);
  static QCoro::Task<> deleteAllGoogleContacts(QString userId);
  // Where the browser runs the Google sign-in and the import. Callers build
  // it for the signed-in user's own id only. Nothing in the address ties the
  // browser to this session yet: the backend is asked for a short-lived,
  // single-use import ticket from an authenticated call, to go into the
  // address in place of the bare id once it offers one.
  static QString googleImportUrl(const QString& userId);
};
