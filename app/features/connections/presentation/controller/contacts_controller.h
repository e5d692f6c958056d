#pragma once

// The address book page's state: the user's own contacts and those imported
// from Google, cached under "contacts:<user id>", their changes, the Google
// import in the browser (reloaded once when the window becomes active again)
// and the search of the "Add connection" sheet. Every outcome the user should
// see is a message.

#include "core/services/connections/connections_api.h"
#include "features/connections/services/contacts_service.h"
#include "platform/app_lifecycle.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

class ContactsController : public QObject {
  Q_OBJECT
public:
  explicit ContactsController(QObject* parent = nullptr);

  const QList<Contact>& items() const { return m_items; }
  QList<Contact> googleContacts() const;
  QList<Contact> ownContacts() const;
  bool loading() const { return m_loading; }
  bool awaitingGoogleReturn() const { return m_awaitingGoogleReturn; }

  QCoro::Task<> load();
  // At least one of the name, the e-mail and the phone is not blank.
  static bool worthSaving(const ContactFields& fields);
  // Each reports a failure as a message and leaves the list as it was; a
  // contact whose fields are all blank is not sent.
  QCoro::Task<> add(ContactFields fields);
  QCoro::Task<> edit(Contact contact, ContactFields fields);
  QCoro::Task<> remove(Contact contact);
  QCoro::Task<> removeAllUser();
  QCoro::Task<> removeAllGoogle();
  QCoro::Task<> syncGoogle();

  // The connection sheet: results of one search, and a request (true when sent).
  QCoro::Task<std::optional<QList<ConnectionSearchResult>>> searchUsers(QString query);
  QCoro::Task<bool> requestConnection(QString email);

  static QJsonObject contactToMap(const Contact& contact);
  static QString cacheKey(const QString& userId) { return QStringLiteral("contacts:") + userId; }

Q_SIGNALS:
  void changed();
  void message(const QString& text);

private:
  void onLifecycle(AppLifecycleState state);

  QList<Contact> m_items;
  bool m_loading = true;
  bool m_awaitingGoogleReturn = false;
  AppLifecycleState m_lastState;
  quint64 m_generation = 0;
};
