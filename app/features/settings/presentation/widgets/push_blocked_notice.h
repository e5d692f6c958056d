#pragma once

// The warning under the push switch while the system blocks notifications
// for the app: what that means and a button that asks again. Hidden for any
// other outcome of the push registration.

#include <QString>
#include <QWidget>

class QVBoxLayout;

class PushBlockedNotice final : public QWidget {
  Q_OBJECT
public:
  explicit PushBlockedNotice(QString userId, QWidget* parent = nullptr);

  QString userId() const { return m_userId; }
  // Asks for the permission again (registers); nothing without a user id.
  void askAgain();

private:
  void rebuild();

  QString m_userId;
  QVBoxLayout* m_column = nullptr;
  QWidget* m_banner = nullptr;
};
