#pragma once

// What reaches the account: the account-wide push and message switches
// (read each time the sheet opens) and one switch per inbox category on the
// inbox's controller, so a change stays after the sheet closes.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class NotificationInboxController;
class QueuedRebuild;
class QVBoxLayout;

class InboxSettingsSheet final : public QWidget {
  Q_OBJECT
public:
  explicit InboxSettingsSheet(QPointer<NotificationInboxController> controller, QWidget* parent = nullptr);

  const std::optional<bool>& pushValue() const { return m_push; }
  const std::optional<bool>& chatValue() const { return m_chat; }
  bool pushBusy() const { return m_pushBusy; }

private:
  QCoro::Task<> loadMaster();
  // Shows the account's values once this sheet has read them.
  void follow();
  QCoro::Task<> setPush(bool value);
  QCoro::Task<> setChat(bool value);
  void render();

  QPointer<NotificationInboxController> m_controller;
  std::optional<QString> m_userId;
  std::optional<bool> m_push;
  std::optional<bool> m_chat;
  bool m_pushBusy = false;
  QueuedRebuild* m_rebuild = nullptr;
  QVBoxLayout* m_column = nullptr;
  QWidget* m_content = nullptr;
};
