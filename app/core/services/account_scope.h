#pragma once

// Everything that belongs to the signed-in account.
//
// A service that keeps anything of the account in memory (caches, rooms,
// device lists, identity scope, unread counts, pending invitations) registers
// here when it is created and keeps the registration as a member:
//
//   CallerNameCache::CallerNameCache()
//       : m_scope(AccountScope::add(QStringLiteral("CallerNameCache"), [this] { forget(); })) {}
//
// Every change of the active account (sign-in, switch, added account,
// sign-out, a session that could not be kept) moves the session epoch, and
// every move runs every registered reset, in order of registration. Nobody
// keeps a list of what to clear. A reset forgets synchronously and does not
// wait; a throw is reported and the next reset still runs. A service that
// needs an async clean-up starts it from its reset (fireAndForget).
//
// Work that awaits something takes the epoch first and drops its result when
// the account changed meanwhile:
//
//   const quint64 epoch = AccountScope::epoch();
//   auto names = co_await load();
//   if (!AccountScope::isCurrent(epoch)) co_return;
//
// Data kept on disk is keyed by `userScopeFor(userId)`, so another account
// never reads it; its owner clears it at sign-out.

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

class AccountScope {
public:
  // Unregisters when destroyed; move-only.
  class Registration {
  public:
    Registration() = default;
    Registration(Registration&& other) noexcept;
    Registration& operator=(Registration&& other) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration();

  private:
    friend class AccountScope;
    explicit Registration(quint64 id) : m_id(id) {}
    quint64 m_id = 0;
  };

  // `name` is what `services()` lists.
  [[nodiscard]] static Registration add(QString name, std::function<void()> reset);
  // Names of the registered services, in order of registration.
  static QStringList services();

  // Runs every registered reset. The session store calls it whenever the
  // epoch moves; call it directly only where state must go without an
  // account change.
  static void resetAll();

  // The session epoch, and whether `epoch` is still it.
  static quint64 epoch();
  static bool isCurrent(quint64 epoch);
};

// The account part of per-account keys: the signed-in user id, or "anon".
// Never fails: "anon" when signed out or the session cannot be read.
QCoro::Task<QString> activeUserScope();
QString userScopeFor(const QString& userId);

// The user's LAN credential lives in secure storage under these keys, so one
// account's key never signs for another; the sign-out clean-up removes them.
QString lanPskKey(const QString& userId);
QString lanPskIdKey(const QString& userId);
