#pragma once

// The state and operations behind the drawer's account header: who is
// signed in, the accounts saved on this computer, and switching to one,
// adding one or removing one. Every change of account goes through
// ActiveAccountChange. The controller lives with its header; work that
// finishes after the header is gone sets no state and shows nothing, but
// still navigates through the app-wide navigator.

#include "core/runtime/clock.h"
#include "core/shared/services/auth/saved_account.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class AppNavigator;

struct AccountSwitcherPorts {
  std::function<void(const QString& text)> showMessage;  // default: MessageService::show
  std::function<void()> openSheet;
  // Closes the sheet when it is open.
  std::function<void()> closeSheet;
  std::function<void()> rebuildSheet;
  std::function<void()> closeDrawer;
  // The header's own navigator, used when the app-wide one is gone.
  std::function<AppNavigator*()> ownNavigator;
};

class AccountSwitcher : public QObject {
  Q_OBJECT
public:
  static constexpr Millis profileFetchLimit{6000};

  explicit AccountSwitcher(AccountSwitcherPorts ports, QObject* parent = nullptr);

  QString userId() const { return m_userId; }
  QString displayName() const { return m_displayName; }
  QString email() const { return m_email; }
  QString picture() const { return m_picture; }
  // The display name, else the e-mail, else a blank.
  QString shownName() const;
  const QList<SavedAccount>& accounts() const { return m_accounts; }
  bool isSwitching() const { return m_switching; }
  bool isActive(const SavedAccount& account) const { return account.userId == m_userId; }

  QCoro::Task<> load();
  QCoro::Task<> openSwitcher();
  QCoro::Task<> switchTo(SavedAccount account);
  QCoro::Task<> addAccount();
  QCoro::Task<> removeAccount(SavedAccount account);

  // A picture on the local machine's address points at the API host instead.
  static QString normalizeMediaUrl(const QString& url);
  // The first ASCII letter or digit of the trimmed name, upper-cased; empty when none.
  static QString initialOf(const QString& name);
  // First and last name, else the user name.
  static QString profileDisplayName(const struct UserProfile& profile);

Q_SIGNALS:
  void changed();

private:
  void showMessage(const QString& text);
  AppNavigator* navigatorFor(AppNavigator* captured) const;

  AccountSwitcherPorts m_ports;
  QString m_userId;
  QString m_displayName;
  QString m_email;
  QString m_picture;
  QList<SavedAccount> m_accounts;
  bool m_switching = false;
};
