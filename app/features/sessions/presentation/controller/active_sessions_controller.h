#pragma once

// The sessions page's state: the account's sessions (this one first, then
// those that can be signed out, most recently seen first), the ids being
// signed out, and signing one session or all others out.

#include "core/runtime/clock.h"
#include "features/sessions/data/session_api.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;

struct ActiveSessionsPorts {
  // A danger-variant confirmation: true only when confirmed.
  std::function<QCoro::Task<bool>(QString title, QString body, QString confirmLabel)> confirm;
  std::function<void(const QString& text, Millis duration)> showMessage;
};

class ActiveSessionsController final : public QObject {
  Q_OBJECT
public:
  static constexpr Millis blockedMessageTime{6000};
  static constexpr Millis defaultMessageTime{4000};

  explicit ActiveSessionsController(ActiveSessionsPorts ports = {}, QObject* parent = nullptr);

  bool isLoading() const { return m_loading; }
  std::optional<QString> error() const { return m_error; }
  const QList<SessionInfo>& sessions() const { return m_sessions; }
  bool isSigningOut(const QString& sessionId) const { return m_busy.contains(sessionId); }
  bool isSigningOutAll() const { return m_signingOutAll; }
  // Whether the app bar offers signing out all others.
  bool anyCanSignOut() const;

  QCoro::Task<> load();
  QCoro::Task<> signOut(SessionInfo session);
  QCoro::Task<> signOutAll();

  // The current session, then those with an id, then by last seen (newest first).
  static void sortSessions(QList<SessionInfo>& sessions);
  static QString relative(const std::optional<QDateTime>& lastSeen, const QDateTime& nowUtc, const AppLocalizations& t);
  static QString blockedMessage(const std::optional<QDateTime>& unlockAtUtc, const QDateTime& nowUtc,
                                const AppLocalizations& t);
  // "router", "speaker", "memory" or "phone".
  static QString iconFor(const QString& deviceType);
  static QString titleOf(const SessionInfo& session, const AppLocalizations& t);
  // The kind of device in the reader's words; a kind we have no word for as sent.
  static QString typeOf(const QString& deviceType, const AppLocalizations& t);

Q_SIGNALS:
  void changed();

private:
  ActiveSessionsPorts m_ports;
  bool m_loading = true;
  std::optional<QString> m_error;
  QList<SessionInfo> m_sessions;
  QSet<QString> m_busy;
  bool m_signingOutAll = false;
};
