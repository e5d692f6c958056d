#pragma once

// The first row of the drawer: who is signed in, and the way into the
// account switcher sheet (switch, add, remove). The logic is AccountSwitcher's.

#include <QPointer>
#include <QWidget>

#include <functional>

class AccountSwitcher;
class HalvixAvatar;
class QLabel;
class QVBoxLayout;

struct AccountHeaderPorts {
  std::function<void()> closeDrawer;
};

class AccountHeader final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* sheetName = "account-switcher";
  explicit AccountHeader(AccountHeaderPorts ports, QWidget* parent = nullptr);

  AccountSwitcher* switcher() const { return m_switcher; }
  // The sheet's content while it is open.
  QWidget* sheet() const { return m_sheet; }
  QString shownName() const;
  QString shownEmail() const;

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void render();
  void openSheet();
  void closeSheet();

  AccountHeaderPorts m_ports;
  AccountSwitcher* m_switcher = nullptr;
  QVBoxLayout* m_avatarSlot = nullptr;
  HalvixAvatar* m_avatar = nullptr;
  QLabel* m_name = nullptr;
  QLabel* m_email = nullptr;
  QLabel* m_expand = nullptr;
  QPointer<QWidget> m_sheet;
};
