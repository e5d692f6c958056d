#pragma once

// Everything of one signed-in account: its profile and settings, identity
// scope, caches, device lists and commands, the MQTT client and every hub
// connection, unread counts, calls, cameras, LAN messaging, location,
// shortcuts... (account_session_services.h lists them). A service of the
// session is made on first use inside the live session, and only there: its
// constructor takes a key that only the session makes. The session store
// ends the live session on every change of account (sign-in, sign-out,
// switch, added account, a session that could not be kept) and starts the
// next one: the old session's services are destroyed first, the connections
// in the order of `accountSessionTeardown` and then the rest newest first,
// before anything of the next account exists. Nothing of one account can
// outlive it, so nobody keeps a list of what to clear.
//
// While nobody is signed in, the live session is a signed-out one: its
// services are empty and it ends at the next sign-in like any other.
//
// Work that awaits keeps the session it started in and drops its result
// when that session is over (its services, `this` among them, may be gone):
//
//   const SessionGuard session;
//   auto names = co_await load();
//   if (!session) co_return;
//
// The session's number is the session epoch it began at; an answer for an
// older number is `ApiSupersededException`.

#include "core/app_root/account_session_services.h"
#include "core/runtime/service_owner.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

class AccountSession;

class AccountSessionEvents final : public QObject {
  Q_OBJECT

signals:
  // A session began; it is the live one now.
  void began(AccountSession* session);
  // The live session, begun before anyone signed in, took the user found at
  // start-up: it is signed in from now on, though it began signed out.
  void userAdopted(AccountSession* session);
};

class AccountSession final : public QObject, public ServiceOwner {
  Q_OBJECT

public:
  // The proof a constructor gets that a session is building it.
  class Key {
  public:
    AccountSession& session() const { return *m_session; }

  private:
    friend class AccountSession;
    explicit Key(AccountSession* session) : m_session(session) {}
    AccountSession* m_session;
  };

  ~AccountSession() override;

  // The live session; a signed-out one when nobody is signed in. Asking
  // while its session goes, or while the root closes once the last session
  // has ended, is a fault: it asserts in debug, and in release is reported
  // and answered with a session made anew.
  static AccountSession& current();
  // The live session without making anything: null when there is no root
  // or no session yet (for destructors that may run late).
  static AccountSession* currentIfAny();
  // Whether `number` is the live session's number.
  static bool isCurrent(quint64 number);

  // The session store's side: ends the live session (destroying its
  // services) and begins the one for `userId` (empty: signed out) numbered
  // `number`. A call while a session is ending is folded into that change.
  static void begin(quint64 number, const QString& userId);
  // A session found at start-up without a change: the live session, still
  // without a user, takes this one.
  static void adoptUser(const QString& userId);

  // Hears about every session that begins: services of the process that
  // follow a per-account service connect to the new one here.
  static AccountSessionEvents& events();
  // Calls `bind` with the live session now and with every session that
  // begins later, while `context` exists: a widget or service of the
  // process connects to that session's notifiers there (the connections to
  // the old session's end with its services).
  static void forEachSession(QObject* context, std::function<void(AccountSession&)> bind);

  // The names of the services that close first when a session ends, in
  // that order (core's and the features' connections).
  static QStringList closingFirstOrder();

  quint64 number() const { return m_number; }
  QString userId() const { return m_userId; }
  bool isSignedIn() const { return !m_userId.isEmpty(); }
  // True from the moment the session ends until it is gone.
  bool isEnding() const { return m_ending; }

  // T of this session, made on first use. T must be listed. Making T again
  // once the session is ending and T has gone (a destructor that reaches
  // for a sibling destroyed before it) is a fault: it asserts in debug, and
  // in release is reported and made as asked, to go in the same teardown.
  template <typename T>
  T& get() {
    static_assert(IsAccountService<T>::value, "list the service in core/app_root/account_session_services.h");
    if (T* made = find<T>()) return *made;
    noteMaking(ServiceSlots::of<T>(), typeid(T));
    return getOr<T>([this] { return std::unique_ptr<T>(new T(Key(this))); });
  }

private:
  friend class AccountSessionSlot;
  AccountSession(quint64 number, QString userId);
  // Closes the connections in their fixed order, then everything else.
  void end();
  void noteMaking(std::size_t slot, const std::type_info& type);

  quint64 m_number = 0;
  QString m_userId;
  bool m_ending = false;
  std::vector<bool> m_made;  // per service slot: made in this session at least once
};

// The session a piece of work started in: true while it is the live one.
// Once it is false, the session's services are gone or going.
class SessionGuard {
public:
  SessionGuard() : m_session(&AccountSession::current()) {}
  explicit SessionGuard(AccountSession& session) : m_session(&session) {}
  explicit operator bool() const { return m_session && !m_session->isEnding(); }
  AccountSession* get() const { return m_session.data(); }

private:
  QPointer<AccountSession> m_session;
};
