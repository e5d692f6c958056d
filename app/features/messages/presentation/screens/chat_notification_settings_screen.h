#pragma once

// One conversation's alerts on this computer: mute it for a while or for
// good, its sound (previewed when chosen), the message preview and, in a
// group, mentions only. Read again from the store on every change.

#include <QString>
#include <QWidget>

class ChatNotificationSettingsController;
class QVBoxLayout;

class ChatNotificationSettingsScreen : public QWidget {
  Q_OBJECT
public:
  ChatNotificationSettingsScreen(QString conversationId, QString displayName, bool isGroup, QWidget* parent = nullptr);
  ~ChatNotificationSettingsScreen() override;

  ChatNotificationSettingsController* controller() const { return m_controller; }

private:
  void render();

  ChatNotificationSettingsController* m_controller;
  QWidget* m_body = nullptr;
  QVBoxLayout* m_column = nullptr;
};
